// Settings files on their way to the disk and back: a save that cannot complete leaves the old
// file whole, killed saves leave no temporaries for good, a new copy never replaces a file, and a
// file that cannot be loaded is kept aside and told. The user's files: links and hard links stay
// what they are, group, attributes and access lists survive a save, and a save in place killed or
// failing halfway leaves a complete recovery copy that is found.
#include "foundation/languages.h"
#include "foundation/saverecovery.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "platform/rawfiles.h"

#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

QByteArray bytesOf(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QByteArray &path)
{
    struct stat st = {};
    ::lstat(path.constData(), &st);
    return st;
}

struct stat statOf(const QString &path)
{
    return statOf(bytesOf(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The same for a name that QString cannot carry.
QByteArray readBytes(const QByteArray &path)
{
    const Platform::ScopedFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    QByteArray content;
    char buffer[4096];
    ssize_t n = 0;
    while (fd.get() >= 0 && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    return fd.get() < 0 ? QByteArray("<missing>") : content;
}

// Bytes that differ from block to block, so that a content mixed with another one shows.
QByteArray pattern(qint64 size, char first)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(first + (i * 7 + i / 4096) % 23);
    return bytes;
}

// The value of an extended attribute, "(none)" without one.
QByteArray attribute(const QString &path, const char *name)
{
    QByteArray value(256, '\0');
    const ssize_t size = ::lgetxattr(bytesOf(path).constData(), name, value.data(), value.size());
    return size < 0 ? QByteArray("(none)") : value.left(size);
}

// A group that the user may give a file besides their primary one (root may give any), or -1.
gid_t otherGroup()
{
    if (::geteuid() == 0)
        return ::getegid() != otheruser::kGid ? otheruser::kGid : 1;
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] != ::getegid())
            return groups[i];
    }
    return gid_t(-1);
}

// The names in a folder as bytes (QDir leaves out those that are not UTF-8).
QByteArrayList rawEntries(const QByteArray &folder)
{
    QByteArrayList names;
    Platform::RawDirectory dir;
    Platform::RawDirectory::Entry entry;
    if (dir.Open(folder) == 0) {
        while (dir.Next(entry))
            names.append(QByteArray(entry.name, qsizetype(entry.nameLength)));
    }
    return names;
}

// Reads one byte from fd, waiting at most a generous while (a safety net, never a clock): 1, or
// 0 when the writer ended without one.
ssize_t readMark(int fd)
{
    struct pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, 120000) != 1)
        return -1;
    char mark = 0;
    return ::read(fd, &mark, 1);
}

} // namespace

class tst_SettingsFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;

    QString recoveryFolder() const { return fSettings.filePath(QStringLiteral("Recovery")); }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        // The program's recovery folder lies in a settings folder of the test's own.
        QVERIFY(fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        // The shipped English texts: a failed save names its recovery copy in one of them.
        SetLanguageFolder(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages"));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    }
    void cleanupTestCase() { FinalizeLanguages(); }
    void cleanup()
    {
        SetSettingsProblemHandler({});
        SetUserSaveFaultHook({});
    }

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
    // owner's alone.
    void saveKeepsMode()
    {
        TempTree tree;
        const QString kept = tree.file(QStringLiteral("Settings.xml"), "old");
        QVERIFY(
            QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(SaveFileReplacing(kept, "new content"));
        QCOMPARE(tree.read(QStringLiteral("Settings.xml")), QByteArray("new content"));
        QCOMPARE(statOf(kept).st_mode & 07777, mode_t(0640));

        const QString fresh = tree.path(QStringLiteral("Zelvo.xml"));
        QVERIFY(SaveFileReplacing(fresh, "fresh"));
        QCOMPARE(statOf(fresh).st_mode & 07777, mode_t(0600));
    }

    // A settings file that is a link of the user's own to a file of theirs (a folder of dotfiles)
    // is saved through it, and the link stays; where any link on the way or the file belongs to
    // another user, the link is replaced and the file it leads to left alone.
    void settingsLinks_data()
    {
        QTest::addColumn<bool>("chain");      // through a second, relative link
        QTest::addColumn<QString>("foreign"); // what belongs to another user
        QTest::addColumn<bool>("followed");
        QTest::newRow("own link, own file") << false << "" << true;
        QTest::newRow("own links in a chain") << true << "" << true;
        QTest::newRow("another user's file") << false << "file" << false;
        QTest::newRow("another user's link") << false << "link" << false;
        QTest::newRow("another user's link in a chain") << true << "second link" << false;
    }
    void settingsLinks()
    {
        QFETCH(bool, chain);
        QFETCH(QString, foreign);
        QFETCH(bool, followed);
        if (!foreign.isEmpty() && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        TempTree tree;
        const QString target = tree.file(QStringLiteral("dotfiles/Settings.xml"), "the target");
        QCOMPARE(::chmod(bytesOf(target).constData(), 0640), 0);
        const QString link = tree.folder(QStringLiteral("Zelvo")) + QStringLiteral("/Settings.xml");
        const QString second = tree.path(QStringLiteral("dotfiles/current.xml"));
        QCOMPARE(::symlink(bytesOf(chain ? second : target).constData(), bytesOf(link).constData()),
                 0);
        if (chain)
            QCOMPARE(::symlink("Settings.xml", bytesOf(second).constData()), 0);
        const auto giveAway = [](const QString &path) {
            return ::lchown(bytesOf(path).constData(), otheruser::kUid, otheruser::kGid) == 0;
        };
        if (foreign == u"file")
            QVERIFY(giveAway(target));
        else if (foreign == u"link")
            QVERIFY(giveAway(link));
        else if (foreign == u"second link")
            QVERIFY(giveAway(second));

        QVERIFY(SaveFileReplacing(link, "saved"));
        QCOMPARE(QFileInfo(link).isSymLink(), followed);
        QCOMPARE(readFile(link), QByteArray("saved"));
        QCOMPARE(readFile(target), followed ? QByteArray("saved") : QByteArray("the target"));
        QCOMPARE(statOf(target).st_mode & 07777, mode_t(0640));
        QVERIFY(temporaries(tree.path(QStringLiteral("dotfiles"))).isEmpty());
        QVERIFY(temporaries(tree.path(QStringLiteral("Zelvo"))).isEmpty());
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

    // A file the user chose stays the file it was: a link's file is written and the link stays
    // (a dangling one gets its file), a hard link keeps its partner, another user's file stays
    // theirs, a name that is not UTF-8 is written by its bytes; nothing is left beside it or in
    // the program's recovery folder.
    void userFileStaysWhatItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("relative links in a chain") << "chain";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("hard link") << "hard";
        QTest::newRow("another user's file") << "foreign";
        QTest::newRow("name not UTF-8") << "bytes";
    }
    void userFileStaysWhatItWas()
    {
        QFETCH(QString, kind);
        if (kind == u"foreign" && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        TempTree tree;
        const QByteArray root = bytesOf(tree.path());
        const QByteArray file = root + (kind == u"bytes" ? "/docs/r\xff.txt" : "/docs/real.txt");
        // QTemporaryDir cannot remove a name that is not UTF-8.
        const auto removeRaw = qScopeGuard([file] { ::unlink(file.constData()); });
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("docs"))));
        if (kind != u"dangling") {
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
            QVERIFY(fd >= 0);
            QCOMPARE(Platform::WriteAllBytes(fd, QByteArray("the old content")), 0);
            ::close(fd);
        }
        QByteArray saved = file;
        int names = 1; // in "docs"
        if (kind == u"link" || kind == u"dangling") {
            saved = root + "/doc.txt";
            QCOMPARE(
                ::symlink(kind == u"link" ? file.constData() : "docs/real.txt", saved.constData()),
                0);
        } else if (kind == u"chain") {
            saved = root + "/doc.txt";
            QCOMPARE(::symlink("docs/step", saved.constData()), 0);
            QCOMPARE(::symlink("real.txt", (root + "/docs/step").constData()), 0);
            names = 2;
        } else if (kind == u"hard") {
            QCOMPARE(::link(file.constData(), (root + "/partner.txt").constData()), 0);
        } else if (kind == u"foreign") {
            QCOMPARE(::chown(file.constData(), otheruser::kUid, otheruser::kGid), 0);
        }
        const struct stat before = statOf(file);

        QString error;
        const QByteArray content("the new content, longer");
        QVERIFY2(SaveUserPathFrom(saved, content.size(), SaveSourceOf(content), error),
                 qPrintable(error));
        QCOMPARE(readBytes(file), content);
        const struct stat after = statOf(file);
        if (saved != file)
            QVERIFY(S_ISLNK(statOf(saved).st_mode));
        if (kind == u"hard" || kind == u"foreign") {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_nlink, before.st_nlink);
            QCOMPARE(after.st_uid, before.st_uid);
        }
        if (kind == u"hard")
            QCOMPARE(readBytes(root + "/partner.txt"), content);
        if (kind != u"dangling")
            QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(rawEntries(root + "/docs").size(), names);
        QVERIFY(entries(recoveryFolder()).isEmpty());
    }

    // A replacing save gives the new file the old one's group, "user." attributes and access
    // list before it takes the name: the user's files and the program's own alike.
    void replacingSaveKeepsAttributes_data()
    {
        QTest::addColumn<bool>("userFile");
        QTest::newRow("the user's file") << true;
        QTest::newRow("a settings file") << false;
    }
    void replacingSaveKeepsAttributes()
    {
        QFETCH(bool, userFile);
        const gid_t group = otherGroup();
        if (group == gid_t(-1))
            QSKIP("the user belongs to no group besides their primary one");
        TempTree tree;
        const QString file = tree.file(QStringLiteral("report.txt"), "old");
        const QByteArray path = bytesOf(file);
        QCOMPARE(::chown(path.constData(), uid_t(-1), group), 0);
        QCOMPARE(::chmod(path.constData(), 0640), 0);
        if (::setxattr(path.constData(), "user.origin", "scanner", 7, 0) != 0)
            QSKIP(qPrintable(QStringLiteral("the test folder keeps no user attributes: ")
                             + Platform::ErrorText(errno)));
        // owner rw-, user 65534 r--, group r--, mask r--, others ---
        const QByteArray acl = QByteArray::fromHex("02000000"
                                                   "01000600ffffffff"
                                                   "02000400feff0000"
                                                   "04000400ffffffff"
                                                   "10000400ffffffff"
                                                   "20000000ffffffff");
        if (::setxattr(path.constData(), "system.posix_acl_access", acl.constData(), acl.size(), 0)
            != 0)
            QSKIP(qPrintable(QStringLiteral("the test folder keeps no access lists: ")
                             + Platform::ErrorText(errno)));
        const QByteArray keptAcl = attribute(file, "system.posix_acl_access");
        const struct stat before = statOf(file);

        QString error;
        QVERIFY2(userFile ? SaveUserFile(file, "new", error)
                          : SaveFileReplacing(file, "new", &error),
                 qPrintable(error));
        const struct stat after = statOf(file);
        QVERIFY(after.st_ino != before.st_ino); // a new file took the name
        QCOMPARE(readFile(file), QByteArray("new"));
        QCOMPARE(after.st_gid, group);
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(attribute(file, "user.origin"), QByteArray("scanner"));
        QCOMPARE(attribute(file, "system.posix_acl_access"), keptAcl);
        QCOMPARE(entries(tree.path()), QStringList{QStringLiteral("report.txt")});
    }

    // Where the new file cannot be given the old one's group (an ordinary user not in it), the
    // user's file is rewritten in place instead: it keeps its group and its inode.
    void groupNotGivenSavesInPlace()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        TempTree tree;
        QCOMPARE(::chmod(bytesOf(tree.path()).constData(), 0777), 0);
        const QString file = tree.file(QStringLiteral("shared.txt"), "old");
        QCOMPARE(::chown(bytesOf(file).constData(), otheruser::kUid, 0), 0);
        QCOMPARE(::chmod(bytesOf(file).constData(), 0640), 0);
        const struct stat before = statOf(file);
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [file] {
                QString error;
                return SaveUserFile(file, "new", error) ? QByteArray("saved") : error.toUtf8();
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray("saved"));
        const struct stat after = statOf(file);
        QCOMPARE(readFile(file), QByteArray("new"));
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_gid, gid_t(0));
        QCOMPARE(after.st_uid, uid_t(otheruser::kUid));
        QCOMPARE(entries(tree.path()), QStringList{QStringLiteral("shared.txt")});
    }

    // A save in place killed halfway through its rewrite leaves the file partly rewritten and a
    // complete copy of the new content, beside the file or in the program's folder, which is
    // found through the file's name and through a link to it, and listed for the start. A later
    // save leaves that copy to the user and no copy of its own.
    void killedRewriteLeavesRecovery_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("copy beside the file") << true;
        QTest::newRow("copy in the program's folder") << false;
    }
    void killedRewriteLeavesRecovery()
    {
        QFETCH(bool, beside);
        constexpr qint64 kBlock = 1 << 20;
        TempTree tree;
        const QByteArray old = pattern(3 * kBlock, 'A');
        const QByteArray fresh = pattern(3 * kBlock + 100, 'a');
        const QString file = tree.file(QStringLiteral("data.bin"), old);
        QCOMPARE(::link(bytesOf(file).constData(), bytesOf(tree.path("partner.bin")).constData()),
                 0);
        const QString link = tree.path(QStringLiteral("shortcut.bin"));
        QVERIFY(QFile::link(file, link));
        int ready[2];
        QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            const int mark = ready[1];
            SetUserSaveFaultHook([beside, mark](TUserSaveStep step, qint64 offset) {
                if (step == TUserSaveStep::RecoveryBeside)
                    return beside ? 0 : EACCES;
                if (offset >= kBlock) {
                    (void)!::write(mark, "x", 1);
                    for (;;)
                        ::pause(); // killed here, one block rewritten
                }
                return 0;
            });
            QString error;
            SaveUserFile(file, fresh, error);
            ::_exit(1); // a save that never reached its second block
        }
        ::close(ready[1]);
        const ssize_t marked = readMark(ready[0]);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(marked, ssize_t(1));

        const QByteArray now = readFile(file);
        QCOMPARE(now.left(kBlock), fresh.left(kBlock));
        QCOMPARE(now.mid(kBlock, old.size() - kBlock), old.mid(kBlock));
        const QString recovery = FindSaveRecovery(file);
        QVERIFY(!recovery.isEmpty());
        QCOMPARE(FindSaveRecovery(link), recovery);
        QCOMPARE(readFile(recovery), fresh);
        QCOMPARE(QFileInfo(recovery).absolutePath(), beside ? tree.path() : recoveryFolder());
        // What the start offers: the copy in the program's folder, or the one beside, noted there.
        const QList<TSaveRecovery> listed = ListSaveRecoveries();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().Target, file);
        QCOMPARE(listed.first().Recovery, recovery);

        QString error;
        QVERIFY2(SaveUserFile(file, "finished", error), qPrintable(error));
        QCOMPARE(readFile(tree.path(QStringLiteral("partner.bin"))), QByteArray("finished"));
        QCOMPARE(FindSaveRecovery(file), recovery);
        QCOMPARE(readFile(recovery), fresh);
        QCOMPARE(entries(tree.path()).size(), beside ? 4 : 3);
        // The copy's note, or the copy and its record.
        QCOMPARE(entries(recoveryFolder()).size(), beside ? 1 : 2);

        QVERIFY(DiscardSaveRecovery({file, recovery}, error));
        QVERIFY(FindSaveRecovery(file).isEmpty());
        QVERIFY(entries(recoveryFolder()).isEmpty());
        QCOMPARE(entries(tree.path()).size(), 3);
    }

    // A save in place that fails: on a full volume before any old byte is touched (the old file
    // whole, no copy left anywhere); with a write error halfway, the copy stays and the reason
    // names it.
    void failedRewrite_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("volume full") << true;
        QTest::newRow("write error halfway") << false;
    }
    void failedRewrite()
    {
        QFETCH(bool, full);
        constexpr qint64 kBlock = 1 << 20;
        TempTree tree;
        ScratchVolume volume;
        QString folder = tree.path();
        if (full) {
            QString why;
            folder = tree.path(QStringLiteral("volume"));
            if (!volume.mount(folder, why, "size=64k,mode=0755"))
                QSKIP(qPrintable(why));
        }
        const QByteArray old = pattern(full ? 20000 : 2 * kBlock, 'A');
        const QByteArray fresh = pattern(full ? 200000 : 2 * kBlock + 10, 'a');
        const QString file = folder + QStringLiteral("/data.bin");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(old) == old.size());
        out.close();
        QCOMPARE(::link(bytesOf(file).constData(), bytesOf(folder + "/partner.bin").constData()),
                 0);
        if (!full)
            SetUserSaveFaultHook([](TUserSaveStep step, qint64 offset) {
                return step == TUserSaveStep::Rewrite && offset >= kBlock ? EIO : 0;
            });

        QString error;
        QVERIFY(!SaveUserFile(file, fresh, error));
        SetUserSaveFaultHook({});
        const QString recovery = FindSaveRecovery(file);
        if (full) {
            QCOMPARE(error, Platform::ErrorText(ENOSPC));
            QCOMPARE(readFile(file), old);
            QVERIFY(recovery.isEmpty());
            QCOMPARE(entries(folder).size(), 2);
        } else {
            QVERIFY2(error.startsWith(Platform::ErrorText(EIO)) && error.contains(recovery),
                     qPrintable(error));
            QCOMPARE(readFile(file).left(kBlock), fresh.left(kBlock));
            QCOMPARE(readFile(recovery), fresh);
            QCOMPARE(ListSaveRecoveries().size(), 1);
            QVERIFY(DiscardSaveRecovery({file, recovery}, error));
        }
        QVERIFY(entries(recoveryFolder()).isEmpty());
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
