// The library files: what a settings folder lists, what a file reads as, what the setters and
// Write leave in it byte for byte, a damaged file kept aside, and a writer killed mid-save.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilecollection.h"
#include "foundation/settingsfiles.h"
#include "foundation/ttreefilernode.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kWriteLoopSwitch = "--library-write-loop";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a that b does not have, and the other way round.
QList<QByteArray> changedLines(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> la = a.split('\n');
    const QList<QByteArray> lb = b.split('\n');
    QList<QByteArray> changed;
    for (const QByteArray &line : la)
        if (!lb.contains(line))
            changed << line.trimmed();
    for (const QByteArray &line : lb)
        if (!la.contains(line))
            changed << line.trimmed();
    return changed;
}

// The child of killedWhileWriting: the library written again and again, one entry more each
// round (the entries count up from 1, so a loaded file shows whether it is whole).
int writeLoop(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitializeFileModel();
    InitializeDiskFiles();
    const QString path = TZelvoVirtualLibraries::PathOf(QStringLiteral("Loop"));
    TZelvoVirtualLibrary library(path);
    for (int round = 1;; ++round) {
        library.Files().AddFile(
            DiskFileFromPathUnchecked(QStringLiteral("/loop/%1").arg(round), false).release(),
            QString());
        if (!library.Write())
            return 2;
        if (round == 1) {
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

class tst_VirtualLibraries : public QObject
{
    Q_OBJECT

    TempTree fTree;
    QString fSettings;
    QStringList fReports;

    QString lib(const QString &name) const { return TZelvoVirtualLibraries::PathOf(name); }
    void clearSettings()
    {
        QDir dir(fSettings);
        dir.removeRecursively();
        QDir().mkpath(fSettings);
        FreeGlobalVirtualLibraries();
        fReports.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fSettings = fTree.folder(QStringLiteral("settings"));
        // Another user reaches the settings folder (and is refused writing there).
        QFile::setPermissions(fTree.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::ExeOther);
        qputenv("ZELVO_SETTINGS_DIR", fSettings.toUtf8());
        InitializeFileModel();
        InitializeDiskFiles();
        SetSettingsProblemHandler([this](const QString &message) { fReports << message; });
    }
    void cleanupTestCase()
    {
        SetSettingsProblemHandler({});
        FreeGlobalVirtualLibraries();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init() { clearSettings(); }

    // Only files ending in ".xvf" (any letter case) are libraries; names keep their case.
    void listing()
    {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        {
            TVirtualLibrariesLock lock(list);
            list.Refresh();
            QCOMPARE(list.Count(), 0);
        }
        QDir(fSettings).mkdir(QStringLiteral("x.xvf"));
        fTree.file(QStringLiteral("settings/Work.xvf"), "<?xml?>");
        fTree.file(QStringLiteral("settings/work.XVF"), QByteArray());
        fTree.file(QStringLiteral("settings/notes.xml"), QByteArray());
        TVirtualLibrariesLock lock(list);
        list.Refresh();
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.GetItem(i)->Name();
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("Work"), QStringLiteral("work")}));
        QVERIFY(list.GetLib(lib(QStringLiteral("Work"))));
        QVERIFY(!list.GetLib(lib(QStringLiteral("WORK"))));
    }

    // An empty tree and a missing file read as an empty library; entries of a disk item, of an
    // unknown class and of a name that is not UTF-8 read back, and the next Write drops the
    // unknown one only.
    void entries()
    {
        QVERIFY(TTreeFilerNode::CreateEmptyXML(lib(QStringLiteral("Empty"))));
        TZelvoVirtualLibrary empty(lib(QStringLiteral("Empty")));
        empty.Refresh();
        QCOMPARE(empty.Files().Count(), 0);
        QVERIFY(!empty.DisplayAsLibrary());
        QVERIFY(empty.IconPath().isEmpty());
        QVERIFY(!empty.Damaged());

        const QString file = fTree.file(QStringLiteral("data/a.txt"), "a");
        QByteArray rawName = QFile::encodeName(fTree.path(QStringLiteral("data"))) + "/b\xff.txt";
        {
            FILE *f = std::fopen(rawName.constData(), "w");
            QVERIFY(f);
            std::fclose(f);
        }
        TZelvoVirtualLibrary library(lib(QStringLiteral("Mixed")));
        library.Files().AddFile(DiskFileFromPath(file).release(), QString());
        library.Files().AddFile(DiskFileFromRawPath(rawName).release(), QString());
        QVERIFY(library.SetIconPath(QStringLiteral("/icons/a.ico")));
        QVERIFY(library.Write());
        // An entry of a class that no module registered.
        TTreeFilerNode tree;
        QVERIFY(tree.LoadFromXML(library.Path()));
        TTreeFilerNode *unknown = tree.GetNodes(QStringLiteral("Files"), 2);
        unknown->WriteString(QStringLiteral("ClassName"), QStringLiteral("TNoSuchFile"));
        QVERIFY(tree.SaveToXML(library.Path()));

        library.Refresh();
        QCOMPARE(library.Files().Count(), 2);
        QCOMPARE(library.Files().GetFiles(0)->GetFileSystemPath(), file);
        const auto *rawItem = dynamic_cast<const TZelvoDiskFile *>(library.Files().GetFiles(1));
        QVERIFY(rawItem);
        QCOMPARE(rawItem->RawFileSystemPath(), rawName);
        QVERIFY(rawItem->GetFileExists());
        QCOMPARE(library.IconPath(), QStringLiteral("/icons/a.ico"));
        QVERIFY(readAll(library.Path()).contains("TNoSuchFile"));
        QVERIFY(library.Write());
        QVERIFY(!readAll(library.Path()).contains("TNoSuchFile"));
        library.Refresh();
        QCOMPARE(library.Files().Count(), 2);
        QCOMPARE(library.IconPath(), QStringLiteral("/icons/a.ico"));
        // A name that is not UTF-8 is removed by its bytes.
        QCOMPARE(::unlink(rawName.constData()), 0);
    }

    // The same value writes nothing; another value changes only its own node.
    void setters()
    {
        TZelvoVirtualLibrary library(lib(QStringLiteral("Modes")));
        library.Files().AddFile(DiskFileFromPathUnchecked(QStringLiteral("/x/y"), true).release(),
                                QString());
        QVERIFY(library.Write());
        library.Refresh();
        const QByteArray before = readAll(library.Path());
        struct stat st1
        {
        };
        QCOMPARE(::stat(QFile::encodeName(library.Path()).constData(), &st1), 0);
        QVERIFY(library.SetDisplayAsLibrary(false));
        QVERIFY(library.SetIconPath(QString()));
        struct stat st2
        {
        };
        QCOMPARE(::stat(QFile::encodeName(library.Path()).constData(), &st2), 0);
        QCOMPARE(st2.st_ino, st1.st_ino); // never replaced
        QCOMPARE(readAll(library.Path()), before);

        QVERIFY(library.SetDisplayAsLibrary(true));
        const QByteArray after = readAll(library.Path());
        const QList<QByteArray> changed = changedLines(before, after);
        QCOMPARE(changed.size(), 2);
        for (const QByteArray &line : changed)
            QVERIFY2(line.contains("DisplayAsLibrary"), line.constData());
        library.Refresh();
        QVERIFY(library.DisplayAsLibrary());
        QCOMPARE(library.Files().Count(), 1);
    }

    // Add leaves an existing library alone; the clip box is written once.
    void addAndClipBox()
    {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        const QByteArray content = "<?xml version=\"1.0\"?>\r\n<Root>\r\n</Root>\r\n";
        fTree.file(QStringLiteral("settings/Kept.xvf"), content);
        bool existed = false;
        QVERIFY(list.Add(QStringLiteral("Kept"), nullptr, &existed));
        QVERIFY(existed);
        QCOMPARE(readAll(lib(QStringLiteral("Kept"))), content);
        QVERIFY(list.Add(QStringLiteral("New one"), nullptr, &existed));
        QVERIFY(!existed);
        QVERIFY(QFileInfo::exists(lib(QStringLiteral("New one"))));

        list.Lock();
        TZelvoVirtualLibrary *clip = list.DropBoxLibrary();
        QVERIFY(clip);
        QCOMPARE(clip->Path(), lib(QStringLiteral("ClipBox")));
        list.Unlock();
        // A change by another program must survive the second question.
        fTree.file(QStringLiteral("settings/ClipBox.xvf"), content);
        list.Lock();
        QCOMPARE(list.DropBoxLibrary(), clip);
        list.Unlock();
        QCOMPARE(readAll(lib(QStringLiteral("ClipBox"))), content);
    }

    // A file that does not parse reads as empty, is kept aside and told once; a write then
    // replaces it.
    void damaged()
    {
        const QByteArray garbage = "<Root><Files Name=\"";
        fTree.file(QStringLiteral("settings/Broken.xvf"), garbage);
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        for (int round = 0; round < 2; ++round) {
            const qsizetype told = fReports.size();
            TVirtualLibrariesLock lock(list);
            list.Refresh();
            TZelvoVirtualLibrary *library = list.GetLib(lib(QStringLiteral("Broken")));
            QVERIFY(library);
            library->Refresh();
            QVERIFY(library->Damaged());
            QCOMPARE(library->Files().Count(), 0);
            // Kept aside at once: a write under the same lock may replace the file.
            QCOMPARE(QDir(fSettings)
                         .entryList({QStringLiteral("Broken.xvf.damaged*")}, QDir::Files)
                         .size(),
                     1);
            QCOMPARE(fReports.size(), told); // never told under the lock
        }
        QCOMPARE(fReports.size(), 1);
        QVERIFY(fReports[0].contains(lib(QStringLiteral("Broken"))));
        const QStringList kept
            = QDir(fSettings).entryList({QStringLiteral("Broken.xvf.damaged*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readAll(fSettings + u'/' + kept[0]), garbage);

        TZelvoVirtualLibrary library(lib(QStringLiteral("Broken")));
        library.Refresh();
        QVERIFY(library.SetDisplayAsLibrary(true));
        library.Refresh();
        QVERIFY(!library.Damaged());
        QVERIFY(library.DisplayAsLibrary());
    }

    // A library file this user cannot read is never replaced by an empty one.
    void unreadable()
    {
        const QByteArray content = "<?xml version=\"1.0\"?>\r\n<NODE>\r\n</NODE>\r\n";
        const QString path = fTree.file(QStringLiteral("settings/Private.xvf"), content);
        QFile::setPermissions(fSettings,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const auto attempt = [&path] {
            TZelvoVirtualLibrary library(path);
            library.Refresh();
            library.Files().AddFile(
                DiskFileFromPathUnchecked(QStringLiteral("/z"), false).release(), QString());
            const bool written = library.Write();
            const bool set = library.SetDisplayAsLibrary(true);
            return QByteArray(library.Damaged() ? "d" : "-") + (written ? "w" : "-")
                   + (set ? "s" : "-");
        };
        QByteArray answer;
        if (::geteuid() == 0) {
            bool ran = false;
            answer = otheruser::Run(attempt, ran);
            QVERIFY(ran);
        } else {
            QFile::setPermissions(path, {});
            answer = attempt();
        }
        QFile::setPermissions(fSettings, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(answer, QByteArray("d--"));
        QCOMPARE(readAll(path), content);
    }

    // Names that are no single file name are refused.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dotdot") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) << false;
        QTest::newRow("plain") << QStringLiteral("Work 2") << true;
        QTest::newRow("colon") << QStringLiteral("a:b?") << true;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(TZelvoVirtualLibraries::ValidName(name), valid);
    }

    // A writer killed at random moments leaves a file that loads whole every time.
    void killedWhileWriting()
    {
        const QString path = lib(QStringLiteral("Loop"));
        for (int kill = 0; kill < 6; ++kill) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kWriteLoopSwitch)});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(600000));
            QTest::qSleep(QRandomGenerator::global()->bounded(1, 60));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(600000));
            TZelvoVirtualLibrary library(path);
            library.Refresh();
            QVERIFY(!library.Damaged());
            const int count = library.Files().Count();
            QVERIFY(count >= 1);
            QCOMPARE(library.Files().GetFiles(count - 1)->GetFileSystemPath(),
                     QStringLiteral("/loop/%1").arg(count));
        }
        QVERIFY(fReports.isEmpty());
    }

    // A settings folder that cannot be written (another user's): Write answers false with the
    // reason, the file stays as it was.
    void readOnlyFolder()
    {
        TZelvoVirtualLibrary library(lib(QStringLiteral("Fixed")));
        QVERIFY(library.Write());
        const QByteArray before = readAll(library.Path());
        QFile::setPermissions(fSettings,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(library.Path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const auto write = [&library] {
            library.Files().AddFile(
                DiskFileFromPathUnchecked(QStringLiteral("/z"), false).release(), QString());
            QString error;
            const bool written = library.Write(&error);
            return QByteArray(written ? "1" : "0") + error.toUtf8();
        };
        QByteArray answer;
        if (::geteuid() == 0) {
            bool ran = false;
            answer = otheruser::Run(write, ran);
            QVERIFY(ran);
        } else {
            QFile::setPermissions(fSettings, QFile::ReadOwner | QFile::ExeOwner);
            answer = write();
            QFile::setPermissions(fSettings,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY2(answer.startsWith('0') && answer.size() > 1, answer.constData());
        QCOMPARE(readAll(library.Path()), before);
        QCOMPARE(QDir(fSettings).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("Fixed.xvf")}));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], kWriteLoopSwitch) == 0)
        return writeLoop(argc, argv);
    QCoreApplication app(argc, argv);
    tst_VirtualLibraries test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_virtuallibraries.moc"
