// The one file writer: a file appears under its name only whole, never through a link, never over
// an entry it must not replace, never outside the folder it pinned; what it does not commit goes.
#include "platform/filewriter.h"
#include "platform/leftovers.h"

#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QByteArray bytesOf(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_FileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ScratchVolume::PrepareNamespace(); }

    // Each way of making the temporary ends with the file whole under its name, the mode given,
    // and nothing else left in the folder.
    void commits_data()
    {
        QTest::addColumn<bool>("nameless");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<bool>("durable");
        QTest::newRow("nameless, replacing") << true << true << true;
        QTest::newRow("nameless, new name") << true << false << true;
        QTest::newRow("named, replacing") << false << true << true;
        QTest::newRow("named, new name") << false << false << false;
    }
    void commits()
    {
        QFETCH(bool, nameless);
        QFETCH(bool, replacing);
        QFETCH(bool, durable);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file"));
        if (replacing)
            writeAll(target, "old content that is longer");
        const mode_t oldMask = ::umask(022);
        Platform::FileWriter writer;
        writer.SetNamelessAllowed(nameless);
        writer.SetDurable(durable);
        QCOMPARE(writer.PinFolder(bytesOf(dir.path())), 0);
        QCOMPARE(writer.Create(0640), 0);
        ::umask(oldMask);
        QCOMPARE(writer.TemporaryName().isEmpty(), nameless);
        QCOMPARE(writer.Write(QByteArray("new")), 0);
        // Nothing shows under the name before the commit.
        QCOMPARE(readAll(target),
                 replacing ? QByteArray("old content that is longer") : "<unreadable>");
        QCOMPARE(replacing ? writer.CommitReplacing("file") : writer.CommitNoReplace("file"), 0);
        QCOMPARE(readAll(target), QByteArray("new"));
        struct stat st;
        QCOMPARE(::lstat(bytesOf(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("file")});
    }

    // A link at the name is replaced as an entry: the file it leads to, here another user's,
    // keeps its content.
    void linkAtTheNameIsNotFollowed()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        writeAll(victim, "victim");
        const QString target = dir.filePath(QStringLiteral("file"));
        QVERIFY(QFile::link(victim, target));
        Platform::FileWriter writer;
        QCOMPARE(writer.PinFolder(bytesOf(dir.path())), 0);
        QCOMPARE(writer.Create(0600), 0);
        QCOMPARE(writer.Write(QByteArray("new")), 0);
        // Never replaces: the link stays, the file is still unfinished and may go elsewhere.
        QCOMPARE(writer.CommitNoReplace("file"), EEXIST);
        QCOMPARE(writer.FailedStep(), Platform::FileWriter::Step::Name);
        QCOMPARE(writer.CommitReplacing("file"), 0);
        QCOMPARE(readAll(victim), QByteArray("victim"));
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(readAll(target), QByteArray("new"));
    }

    // Another user who may write into the folder plants links at every name the old fixed-name
    // writers used; the writer's random temporaries never meet them, and what they lead to stays.
    void plantedLinksAreNeverOpened()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(::chmod(bytesOf(dir.path()).constData(), 0777) == 0);
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        writeAll(victim, "victim");
        bool ran = false;
        const QByteArray planted = otheruser::Run(
            [&] {
                const QByteArray folder = bytesOf(dir.path());
                for (const char *name : {"/.file.zelvo-part", "/.file.zelvo-tmp", "/file.tmp"})
                    if (::symlink(bytesOf(victim).constData(), (folder + name).constData()) != 0)
                        return QByteArray("no link");
                return QByteArray("planted");
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(planted, QByteArray("planted"));
        for (const bool nameless : {true, false}) {
            Platform::FileWriter writer;
            writer.SetNamelessAllowed(nameless);
            QCOMPARE(writer.PinFolder(bytesOf(dir.path())), 0);
            QCOMPARE(writer.Create(0600), 0);
            QCOMPARE(writer.Write(QByteArray("download")), 0);
            QCOMPARE(writer.CommitReplacing("file"), 0);
            QCOMPARE(readAll(victim), QByteArray("victim"));
            QCOMPARE(readAll(dir.filePath(QStringLiteral("file"))), QByteArray("download"));
        }
    }

    // The folder is the one pinned: renamed and a link to elsewhere put at its old path, the file
    // still goes into it.
    void folderStaysPinned()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("a")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("elsewhere")));
        Platform::FileWriter writer;
        QCOMPARE(writer.PinFolder(bytesOf(root.filePath(QStringLiteral("a")))), 0);
        QCOMPARE(writer.Create(0600), 0);
        QVERIFY(QDir(root.path()).rename(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")),
                            root.filePath(QStringLiteral("a"))));
        QCOMPARE(writer.Write(QByteArray("x")), 0);
        QCOMPARE(writer.CommitReplacing("file"), 0);
        QCOMPARE(readAll(root.filePath(QStringLiteral("b/file"))), QByteArray("x"));
        QVERIFY(entries(root.filePath(QStringLiteral("elsewhere"))).isEmpty());
    }

    // What is not committed goes, whichever way it ended; the old file stays whole.
    void unfinishedGoes()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file"));
        writeAll(target, "old");
        for (const bool nameless : {true, false}) {
            {
                Platform::FileWriter writer;
                writer.SetNamelessAllowed(nameless);
                QCOMPARE(writer.PinFolder(bytesOf(dir.path())), 0);
                QCOMPARE(writer.Create(0600), 0);
                QCOMPARE(writer.Write(QByteArray("half")), 0);
                QCOMPARE(writer.CloseNamed(), 0);
                QVERIFY(!writer.TemporaryName().isEmpty());
                QCOMPARE(entries(dir.path()).size(), 2);
            }
            QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("file")});
            QCOMPARE(readAll(target), QByteArray("old"));
        }
    }

    // A volume that fills up: the write or the sync fails, the old file stays, nothing is left.
    void fullVolume()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QString target = volume.path(QStringLiteral("file"));
        writeAll(target, "old");
        Platform::FileWriter writer;
        QCOMPARE(writer.PinFolder(bytesOf(volume.path())), 0);
        QCOMPARE(writer.Create(0600), 0);
        int error = writer.Write(QByteArray(64 * 1024, 'x'));
        if (error == 0)
            error = writer.CommitReplacing("file");
        QCOMPARE(error, ENOSPC);
        QVERIFY(writer.FailedStep() == Platform::FileWriter::Step::Write
                || writer.FailedStep() == Platform::FileWriter::Step::Sync);
        writer.Discard();
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(entries(volume.path()), QStringList{QStringLiteral("file")});
    }

    // The hook sees each attempt: the nameless one (EOPNOTSUPP: names instead), each name with
    // the affixes (EEXIST: another name), and its other errors end the creation.
    // What a killed run leaves is known by name alone; a user's own names that look alike are not
    // taken, since finishing or removing them would lose the user's files.
    void leftoverNames_data()
    {
        using Kind = Platform::Leftover::Kind;
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QByteArray>("original");
        QTest::newRow("written") << QByteArray(".zelvo-812-k3x9.part") << true << int(Kind::Partial)
                                 << qint64(812) << QByteArray();
        QTest::newRow("extract") << QByteArray(".zelvo-extract-77-ab") << true << int(Kind::Partial)
                                 << qint64(77) << QByteArray();
        QTest::newRow("replaced") << QByteArray(".zelvo-5-zz.replaced") << true
                                  << int(Kind::ReplacedAside) << qint64(5) << QByteArray();
        QTest::newRow("rename") << QByteArray(".zelvo-rename-4242-0") << true
                                << int(Kind::RenameAside) << qint64(4242) << QByteArray();
        QTest::newRow("record") << QByteArray(".zelvo-rename-4242-0.names") << true
                                << int(Kind::RenameRecord) << qint64(4242) << QByteArray();
        QTest::newRow("archive") << QByteArray("a-b.7z.zelvo-31.tmp") << true
                                 << int(Kind::ArchiveUpdate) << qint64(31) << QByteArray("a-b.7z");
        QTest::newRow("archive next")
            << QByteArray("x.zip.zelvo-31-2.tmp") << true << int(Kind::ArchiveUpdate) << qint64(31)
            << QByteArray("x.zip");
        for (const char *name : {"notes.tmp",
                                 ".zelvo-k3x9.part",
                                 ".zelvo-recovery",
                                 ".zelvo-rename-",
                                 ".zelvo-12-",
                                 "x.zelvo-.tmp",
                                 "x.zelvo-1-2-3.tmp",
                                 "x.zelvo-a.tmp",
                                 ".zelvo-"})
            QTest::newRow(name) << QByteArray(name) << false << 0 << qint64(0) << QByteArray();
    }
    void leftoverNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, taken);
        QFETCH(int, kind);
        Platform::Leftover leftover;
        QCOMPARE(Platform::ParseLeftover(name, leftover), taken);
        if (!taken)
            return;
        QVERIFY(Platform::MayBeLeftover(name.constData(), std::size_t(name.size())));
        QCOMPARE(int(leftover.kind), kind);
        QTEST(leftover.pid, "pid");
        QTEST(leftover.original, "original");
    }

    // Only a process that is gone left something behind: this one's and a running one's
    // temporaries are theirs, and what another user planted is not the user's to finish.
    void deadLeftoversOnly()
    {
        QTemporaryDir dir;
        const QByteArray folder = bytesOf(dir.path());
        QVERIFY(::chmod(folder.constData(), 0777) == 0);
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        const QByteArray planted = ".zelvo-" + QByteArray::number(gone) + "-planted.part";
        // Another user's record beside an aside of the user's own would send Finish elsewhere.
        const QByteArray plantedFor = ".zelvo-rename-" + QByteArray::number(gone) + "-1";
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [&] {
                QFile file(QString::fromUtf8(folder + '/' + planted));
                QFile record(
                    QString::fromUtf8(folder + '/' + Platform::RenameRecordName(plantedFor)));
                const bool made = file.open(QIODevice::NewOnly) && record.open(QIODevice::NewOnly)
                                  && record.write(QByteArray("x\0/tmp/elsewhere", 16)) == 16;
                return QByteArray(made ? "planted" : "not planted");
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray("planted"));
        const QByteArray dead = ".zelvo-" + QByteArray::number(gone) + "-a.part";
        const QByteArray running = ".zelvo-" + QByteArray::number(::getppid()) + "-a.part";
        const QByteArray own = Platform::TemporaryEntryName(".part");
        const QByteArray aside = ".zelvo-rename-" + QByteArray::number(gone) + "-0";
        // A record of the user's own naming another folder as the entry's own name.
        const QByteArray climbing = ".zelvo-rename-" + QByteArray::number(gone) + "-2";
        for (const QByteArray &name : {dead, running, own, aside, plantedFor, climbing})
            writeAll(QString::fromUtf8(folder + '/' + name), name);
        QCOMPARE(Platform::WriteRenameRecord(folder + '/' + aside, "mine", folder + "/yours"), 0);
        QCOMPARE(Platform::WriteRenameRecord(folder + '/' + climbing, "../up", folder + "/up"), 0);
        QList<QByteArray> names{planted,
                                dead,
                                running,
                                own,
                                aside,
                                Platform::RenameRecordName(aside),
                                plantedFor,
                                Platform::RenameRecordName(plantedFor),
                                climbing,
                                Platform::RenameRecordName(climbing)};
        QList<Platform::Leftover> found = Platform::DeadLeftovers(folder, names);
        QCOMPARE(found.size(), 4);
        QCOMPARE(found[0].name, dead);
        QCOMPARE(found[1].name, aside);
        QCOMPARE(found[1].original, QByteArray("mine"));
        QCOMPARE(found[1].target, folder + "/yours");
        // Neither record is followed: the entries are named, with nowhere to finish them to.
        for (const qsizetype at : {2, 3}) {
            QCOMPARE(found[at].name, at == 2 ? plantedFor : climbing);
            QVERIFY(found[at].original.isEmpty() && found[at].target.isEmpty());
        }
        // Finishing takes the target's name, the record going with the hidden one.
        QByteArray placed;
        QCOMPARE(Platform::FinishLeftover(folder, found[1], &placed), 0);
        QCOMPARE(placed, folder + "/yours");
        QCOMPARE(readAll(QString::fromUtf8(placed)), aside);
        QVERIFY(
            !QFile::exists(QString::fromUtf8(folder + '/' + Platform::RenameRecordName(aside))));
    }

    void createHook()
    {
        QTemporaryDir dir;
        QList<QByteArray> seen;
        Platform::FileWriter writer;
        writer.SetTemporaryAffixes(".t-", ".part");
        QCOMPARE(writer.PinFolder(bytesOf(dir.path())), 0);
        QCOMPARE(writer.Create(0600,
                               [&seen](const QByteArray &name) {
                                   seen.append(name);
                                   if (name.isEmpty())
                                       return EOPNOTSUPP;
                                   return seen.size() == 2 ? EEXIST : 0;
                               }),
                 0);
        QCOMPARE(seen.size(), 3);
        QVERIFY(seen[0].isEmpty());
        QCOMPARE(writer.TemporaryName(), seen[2]);
        QVERIFY(seen[1] != seen[2]);
        QVERIFY(seen[2].startsWith(".t-") && seen[2].endsWith(".part"));
        QCOMPARE(entries(dir.path()), QStringList{QString::fromUtf8(seen[2])});

        QCOMPARE(writer.Create(0600, [](const QByteArray &) { return EACCES; }), EACCES);
        QCOMPARE(writer.FailedStep(), Platform::FileWriter::Step::Create);
        QCOMPARE(writer.Descriptor(), -1);
        QVERIFY(entries(dir.path()).isEmpty());
        QCOMPARE(writer.PinFolder(bytesOf(dir.filePath(QStringLiteral("missing")))), ENOENT);
        QCOMPARE(writer.FailedStep(), Platform::FileWriter::Step::Pin);
    }

    // The bits of temporary names repeat neither between threads drawing at once nor between a
    // process and a child forked from it (which starts from the parent's state).
    void nameBitsNeverRepeat()
    {
        constexpr int kThreads = 4;
        constexpr int kDraws = 5000;
        std::vector<std::vector<quint64>> drawn(kThreads);
        std::vector<std::thread> threads;
        for (auto &values : drawn)
            threads.emplace_back([&values] {
                for (int i = 0; i < kDraws; ++i)
                    values.push_back(Platform::RandomNameBits());
            });
        for (std::thread &thread : threads)
            thread.join();
        std::set<quint64> seen;
        for (const auto &values : drawn)
            seen.insert(values.begin(), values.end());
        QCOMPARE(seen.size(), std::size_t(kThreads * kDraws));

        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        constexpr int kForked = 64;
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            for (int i = 0; i < kForked; ++i) {
                const quint64 value = Platform::RandomNameBits();
                if (::write(pipeFds[1], &value, sizeof value) != sizeof value)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::set<quint64> parent;
        for (int i = 0; i < kForked; ++i)
            parent.insert(Platform::RandomNameBits());
        int fromChild = 0;
        quint64 value = 0;
        while (::read(pipeFds[0], &value, sizeof value) == sizeof value) {
            ++fromChild;
            QVERIFY2(!parent.count(value), "a forked child drew its parent's name");
        }
        ::close(pipeFds[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(fromChild, kForked);
    }
};

QTEST_GUILESS_MAIN(tst_FileWriter)
#include "tst_filewriter.moc"
