// Settings files on their way to the disk and back: a save that cannot complete leaves the old
// file whole, killed saves leave no temporaries for good, a new copy never replaces a file, and a
// file that cannot be loaded is kept aside and told.
#include "foundation/settingsfiles.h"
#include "foundation/ttreefilernode.h"

#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QRegularExpression kTemporary(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList temporaries(const QString &folder)
{
    return entries(folder).filter(kTemporary);
}

// Fills the volume of folder with "filler" until at most freeBytes are left.
void fill(const QString &folder, qint64 freeBytes)
{
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    const QByteArray byte(1, 'f');
    while (filler.write(page) == page.size()) {
    }
    // The last page may have been refused as a whole; bytes fit into what is left of it.
    while (filler.write(byte) == 1) {
    }
    filler.close();
    if (freeBytes > 0)
        QVERIFY(filler.resize(filler.size() - freeBytes));
}

void setAge(const QString &path, int seconds)
{
    const struct timespec now = {::time(nullptr) - seconds, 0};
    const struct timespec times[2] = {now, now};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW)
            == 0);
}

} // namespace

class tst_SettingsFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ScratchVolume::PrepareNamespace(); }
    void cleanup() { SetSettingsProblemHandler({}); }

    // A save that fails while writing or flushing returns false, leaves the old file byte for
    // byte and removes its temporary; the reason is the system's. The settings tree's own save
    // goes the same way.
    void failedSaveKeepsOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("newSize");
        QTest::addColumn<int>("error");
        QTest::newRow("disk full before the first byte") << "full" << 3000 << ENOSPC;
        // The first page is taken, the rest is refused: a cut file is the danger here.
        QTest::newRow("disk full halfway") << "one page free" << 9000 << ENOSPC;
        QTest::newRow("read-only volume") << "read-only" << 100 << EROFS;
    }
    void failedSaveKeepsOldFile()
    {
        QFETCH(QString, fault);
        QFETCH(int, newSize);
        QFETCH(int, error);
        TempTree tree;
        ScratchVolume volume;
        QString why;
        const QString folder = tree.path(QStringLiteral("volume"));
        if (!volume.mount(folder, why, "size=32k,mode=0755"))
            QSKIP(qPrintable(why));
        const QString fileName = folder + QStringLiteral("/Settings.xml");
        const QByteArray old = QByteArray("<?xml version=\"1.0\" ?>\r\n<NODE>\r\n")
                               + QByteArray(2500, 'o') + "\r\n</NODE>\r\n";
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        file.close();
        if (fault == u"full")
            fill(folder, 0);
        else if (fault == u"one page free")
            fill(folder, 4096);
        else if (!volume.remountReadOnly(why))
            QFAIL(qPrintable(why));
        const QStringList before = entries(folder);

        QString reason;
        QVERIFY(!SaveFileReplacing(fileName, QByteArray(newSize, 'n'), &reason));
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(error)));
        TTreeFilerNode settings;
        settings.WriteString(QStringLiteral("Big"), QString(newSize, u'n'));
        QVERIFY(!settings.SaveToXML(fileName));

        QFile check(fileName);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), old);
        QCOMPARE(entries(folder), before);
    }

    // A successful save replaces the content and keeps the file's permissions; a new file is the
    // owner's alone. A link in the file's place is replaced, never written through: the file it
    // leads to may be anybody's.
    void saveKeepsModeNotLink()
    {
        TempTree tree;
        const QString kept = tree.file(QStringLiteral("Settings.xml"), "old");
        QVERIFY(
            QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(SaveFileReplacing(kept, "new content"));
        QCOMPARE(tree.read(QStringLiteral("Settings.xml")), QByteArray("new content"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));

        const QString fresh = tree.path(QStringLiteral("Zelvo.xml"));
        QVERIFY(SaveFileReplacing(fresh, "fresh"));
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));

        const QString target = tree.file(QStringLiteral("real/fav.dat"), "the target");
        const QString link = tree.path(QStringLiteral("fav.dat"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(SaveFileReplacing(link, "saved"));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(tree.read(QStringLiteral("fav.dat")), QByteArray("saved"));
        QCOMPARE(tree.read(QStringLiteral("real/fav.dat")), QByteArray("the target"));
        QVERIFY(temporaries(tree.path(QStringLiteral("real"))).isEmpty());
        QVERIFY(temporaries(tree.path()).isEmpty());
    }

    // A save removes what killed saves of the same file left, and nothing else: not a temporary
    // that a running copy holds locked, not one made a moment ago, not another file's.
    void staleTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a killed save") << "Settings.xml.a1B2c3" << 600 << false << true;
        QTest::newRow("left by an older save") << "Settings.xml.QxYz09" << 86400 << false << true;
        QTest::newRow("being written by another copy")
            << "Settings.xml.Q9w8E7" << 600 << true << false;
        QTest::newRow("just made") << "Settings.xml.Zz00Aa" << 0 << false << false;
        QTest::newRow("of another file") << "Zelvo.xml.a1B2c3" << 600 << false << false;
        // Copies a person made and named are none of ours.
        QTest::newRow("a word") << "Settings.xml.backup" << 600 << false << false;
        QTest::newRow("a capitalised word") << "Settings.xml.Backup" << 600 << false << false;
        QTest::newRow("a date") << "Settings.xml.202412" << 600 << false << false;
        QTest::newRow("seven letters") << "Settings.xml.a1B2c3d" << 600 << false << false;
    }
    void staleTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(int, age);
        QFETCH(bool, locked);
        QFETCH(bool, removed);
        TempTree tree;
        const QString stale = tree.file(name, "partial");
        setAge(stale, age);
        // flock conflicts between two opens even within one process: as another copy would hold it.
        const int fd = ::open(QFile::encodeName(stale).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        if (locked)
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

        QVERIFY(SaveFileReplacing(tree.path(QStringLiteral("Settings.xml")), "saved"));
        ::close(fd);
        QCOMPARE(QFileInfo::exists(stale), !removed);
        QCOMPARE(tree.read(QStringLiteral("Settings.xml")), QByteArray("saved"));
    }

    // Saves killed at any moment leave the old or the new content, never a mix or a cut; what
    // they leave behind goes with the next save once it is no longer fresh.
    void killedSaves()
    {
        TempTree tree;
        ScratchVolume volume;
        QString why;
        const QString folder = tree.path(QStringLiteral("volume"));
        if (!volume.mount(folder, why))
            QSKIP(qPrintable(why));
        const QString fileName = folder + QStringLiteral("/Settings.xml");
        const QByteArray first(300000, 'a');
        const QByteArray second(200000, 'b');
        QVERIFY(SaveFileReplacing(fileName, first));
        int left = 0;
        for (int round = 0; round < 60; ++round) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (int i = 0;; ++i)
                    SaveFileReplacing(fileName, i % 2 ? first : second);
            }
            QVERIFY(pid > 0);
            QThread::usleep(QRandomGenerator::global()->bounded(200, 5000));
            ::kill(pid, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            QVERIFY2(
                content == first || content == second,
                qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(content.size())));
            left = qMax(left, int(temporaries(folder).size()));
        }
        qInfo("temporaries left by the killed saves: up to %d", left);
        for (const QString &name : temporaries(folder))
            setAge(folder + u'/' + name, 10);
        QVERIFY(SaveFileReplacing(fileName, "last"));
        QCOMPARE(entries(folder), QStringList{QStringLiteral("Settings.xml")});
    }

    // A new copy takes the first free numbered name and never replaces a file.
    void saveAsNewNeverReplaces()
    {
        TempTree tree;
        const QString name = tree.path(QStringLiteral("Backup (10-Dec-2026).config.zip"));
        const QString suffix = QStringLiteral(".config.zip");
        QCOMPARE(SaveFileAsNew(name, "one", suffix), name);
        tree.file(QStringLiteral("Backup (10-Dec-2026) (3).config.zip"), "three");
        const QString second = tree.path(QStringLiteral("Backup (10-Dec-2026) (2).config.zip"));
        QCOMPARE(SaveFileAsNew(name, "two", suffix), second);
        QCOMPARE(SaveFileAsNew(name, "four", suffix),
                 tree.path(QStringLiteral("Backup (10-Dec-2026) (4).config.zip")));
        QCOMPARE(tree.read(QStringLiteral("Backup (10-Dec-2026).config.zip")), QByteArray("one"));
        QCOMPARE(tree.read(QStringLiteral("Backup (10-Dec-2026) (2).config.zip")),
                 QByteArray("two"));
        QCOMPARE(tree.read(QStringLiteral("Backup (10-Dec-2026) (3).config.zip")),
                 QByteArray("three"));
        QVERIFY(temporaries(tree.path()).isEmpty());
    }

    // A damaged file is kept aside once per content, never over another kept file, and told; the
    // file itself stays.
    void damagedFileKeptAside()
    {
        TempTree tree;
        QStringList told;
        SetSettingsProblemHandler([&told](const QString &message) { told << message; });
        const QString fileName = tree.file(QStringLiteral("Settings.xml"),
                                           "<?xml version=\"1.0\" ?>\r\n<NODE>\r\n  <A>1</A");
        const QString today = DamagedFileName(fileName, QDate::currentDate());
        tree.file(QFileInfo(today).fileName(), "kept by hand"); // not ours to replace
        const QString firstCopy = today + QStringLiteral(" (2)");

        TTreeFilerNode settings;
        QCOMPARE(LoadSettingsFile(settings, fileName), TSettingsFileLoad::sflDamaged);
        QCOMPARE(told.size(), 1);
        QVERIFY(told.last().contains(fileName));
        QVERIFY(told.last().contains(firstCopy));
        QCOMPARE(tree.read(QFileInfo(firstCopy).fileName()),
                 tree.read(QStringLiteral("Settings.xml")));
        QCOMPARE(tree.read(QFileInfo(today).fileName()), QByteArray("kept by hand"));

        // The same damage at the next start: told again, no second copy.
        QCOMPARE(LoadSettingsFile(settings, fileName), TSettingsFileLoad::sflDamaged);
        QCOMPARE(told.size(), 2);
        QVERIFY(told.last().contains(firstCopy));
        QCOMPARE(entries(tree.path()).size(), 3);

        // Other damage is kept as well.
        tree.file(QStringLiteral("Settings.xml"), "\x01\x02garbage");
        QCOMPARE(LoadSettingsFile(settings, fileName), TSettingsFileLoad::sflDamaged);
        QCOMPARE(tree.read(QFileInfo(today + QStringLiteral(" (3)")).fileName()),
                 QByteArray("\x01\x02garbage"));

        QCOMPARE(LoadSettingsFile(settings, tree.path(QStringLiteral("Missing.xml"))),
                 TSettingsFileLoad::sflMissing);
        tree.file(QStringLiteral("Good.xml"),
                  "<?xml version=\"1.0\" ?>\r\n<NODE><A>1</A></NODE>\r\n");
        QCOMPARE(LoadSettingsFile(settings, tree.path(QStringLiteral("Good.xml"))),
                 TSettingsFileLoad::sflLoaded);
        QCOMPARE(settings.ReadInteger(QStringLiteral("A"), 0), 1);
        QCOMPARE(told.size(), 3);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsFiles)
#include "tst_settingsfiles.moc"
