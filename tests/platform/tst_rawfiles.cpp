// File calls on path bytes: renames that never replace (also the way taken where the file system
// refuses the flag), trees removed without leaving them, links followed, folders made level by
// level, exact times, the ".hidden" list, listing a folder whose names are not UTF-8, folders that
// another user may not read or not search, and what a copy keeps: extended attributes (and where
// they cannot go) and the owner as an ordinary user may give it.
#include "platform/rawfiles.h"

#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    return QFile::encodeName(path);
}

// What the other user's listing of folder finds: the open's errno, each entry as
// "name:type:statError" in name order, LastError at the end, and ProbeFolderEntries.
QByteArray listingSeen(const QByteArray &folder)
{
    Platform::RawDirectory dir;
    const int opened = dir.Open(folder);
    QList<QByteArray> entries;
    Platform::RawDirectory::Entry entry;
    while (dir.Next(entry)) {
        const char type = S_ISDIR(entry.entry.st_mode)   ? 'd'
                          : S_ISREG(entry.entry.st_mode) ? 'f'
                                                         : '?';
        entries << QByteArray(entry.name, qsizetype(entry.nameLength)) + ':' + type + ':'
                       + QByteArray::number(entry.statError);
    }
    std::sort(entries.begin(), entries.end());
    bool hasEntries = false;
    const int probe = Platform::ProbeFolderEntries(folder, hasEntries);
    return "open " + QByteArray::number(opened) + " entries " + entries.join(',') + " last "
           + QByteArray::number(dir.LastError()) + " probe " + QByteArray::number(probe) + '/'
           + QByteArray::number(int(hasEntries));
}

int openFile(const QString &path, int flags)
{
    return ::open(bytesOf(path).constData(), flags | O_CLOEXEC);
}

QByteArray attribute(const QString &path, const char *name)
{
    QByteArray value(256, '\0');
    const ssize_t size
        = ::getxattr(bytesOf(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray("(none)") : value.left(size);
}

} // namespace

class tst_RawFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ScratchVolume::PrepareNamespace(); }

    void renameNeverReplaces_data()
    {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("from"); // "file" or "folder"
        QTest::addColumn<QString>("to");   // "missing", "file", "empty folder", "full folder"
        QTest::addColumn<int>("expected");
        for (const bool fallback : {false, true}) {
            const char *way = fallback ? "fallback" : "renameat2";
            for (const char *from : {"file", "folder"}) {
                QTest::addRow("%s: %s to a free name", way, from)
                    << fallback << QString::fromLatin1(from) << QStringLiteral("missing") << 0;
                for (const char *to : {"file", "empty folder", "full folder"}) {
                    QTest::addRow("%s: %s onto %s", way, from, to)
                        << fallback << QString::fromLatin1(from) << QString::fromLatin1(to)
                        << int(EEXIST);
                }
            }
        }
    }

    void renameNeverReplaces()
    {
        QFETCH(bool, fallback);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, expected);
        TempTree tree;
        const QString source = from == u"file" ? tree.file(QStringLiteral("src"), "source")
                                               : tree.file(QStringLiteral("src/inside"), "source");
        const QString target = tree.path(QStringLiteral("dst"));
        if (to == u"file")
            tree.file(QStringLiteral("dst"), "target");
        else if (to == u"empty folder")
            tree.folder(QStringLiteral("dst"));
        else if (to == u"full folder")
            tree.file(QStringLiteral("dst/keep"), "target");

        const QByteArray s = bytesOf(tree.path(QStringLiteral("src")));
        const QByteArray d = bytesOf(target);
        const int result
            = fallback ? Platform::RenameNoReplaceFallback(s, d) : Platform::RenameNoReplace(s, d);
        QCOMPARE(result, expected);
        if (expected == 0) {
            QVERIFY(!QFileInfo::exists(tree.path(QStringLiteral("src"))));
            QCOMPARE(
                tree.read(from == u"file" ? QStringLiteral("dst") : QStringLiteral("dst/inside")),
                QByteArray("source"));
            return;
        }
        // Both sides as they were.
        QCOMPARE(tree.read(from == u"file" ? QStringLiteral("src") : QStringLiteral("src/inside")),
                 QByteArray("source"));
        if (to == u"file")
            QCOMPARE(tree.read(QStringLiteral("dst")), QByteArray("target"));
        else if (to == u"full folder")
            QCOMPARE(tree.read(QStringLiteral("dst/keep")), QByteArray("target"));
        else
            QVERIFY(QFileInfo(target).isDir() && QDir(target).isEmpty());
    }

    void removeTreeStaysInside()
    {
        TempTree tree;
        tree.file(QStringLiteral("outside/keep.txt"), "keep");
        tree.file(QStringLiteral("victim/a/b/c.txt"), "c");
        const QByteArray victim = bytesOf(tree.path(QStringLiteral("victim")));
        QCOMPARE(::symlink(bytesOf(tree.path(QStringLiteral("outside"))).constData(),
                           (victim + "/a/dirlink").constData()),
                 0);
        QCOMPARE(::symlink("../../outside/keep.txt", (victim + "/filelink").constData()), 0);
        QCOMPARE(Platform::RemoveTree(victim), 0);
        QVERIFY(!Platform::EntryExists(victim));
        QCOMPARE(tree.read(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
        QCOMPARE(Platform::RemoveTree(victim), ENOENT);
    }

    void removeTreeLeavesMountedVolumes()
    {
        TempTree tree;
        tree.file(QStringLiteral("victim/plain.txt"), "p");
        ScratchVolume volume;
        QString why;
        if (!volume.mount(tree.path(QStringLiteral("victim/mnt")), why))
            QSKIP(qPrintable(why));
        tree.file(QStringLiteral("victim/mnt/on-volume.txt"), "v");
        QCOMPARE(Platform::RemoveTree(bytesOf(tree.path(QStringLiteral("victim")))), EXDEV);
        QCOMPARE(tree.read(QStringLiteral("victim/mnt/on-volume.txt")), QByteArray("v"));
        QVERIFY(!tree.exists(QStringLiteral("victim/plain.txt")));
        // The mount point itself given as the tree is refused as well.
        QCOMPARE(Platform::RemoveTree(bytesOf(tree.path(QStringLiteral("victim/mnt")))), EXDEV);
        QCOMPARE(tree.read(QStringLiteral("victim/mnt/on-volume.txt")), QByteArray("v"));
    }

    void removeTreeLeavesBindMounts()
    {
        TempTree tree;
        tree.file(QStringLiteral("elsewhere/keep.txt"), "keep");
        tree.file(QStringLiteral("victim/plain.txt"), "p");
        ScratchVolume bound;
        QString why;
        if (!bound.bind(
                tree.path(QStringLiteral("elsewhere")), tree.path(QStringLiteral("victim/b")), why))
            QSKIP(qPrintable(why));
        QCOMPARE(Platform::RemoveTree(bytesOf(tree.path(QStringLiteral("victim")))), EXDEV);
        QCOMPARE(tree.read(QStringLiteral("elsewhere/keep.txt")), QByteArray("keep"));
        QCOMPARE(tree.read(QStringLiteral("victim/b/keep.txt")), QByteArray("keep"));
    }

    // Links are followed to the entry the last one names, a relative one from its own folder,
    // whether that entry exists or not; a loop ends in ELOOP. The links' owners come in order.
    void followLinks_data()
    {
        QTest::addColumn<QByteArrayList>("links"); // "name>text", made in this order
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("expected"); // "@" stands for the tree's path
        QTest::addColumn<int>("followed");
        QTest::addColumn<int>("error");
        const auto b = [](const char *text) {
            return QByteArray(text);
        };
        QTest::newRow("no link") << QByteArrayList{} << b("@/file") << b("@/file") << 0 << 0;
        QTest::newRow("absolute") << QByteArrayList{"a>@/file"} << b("@/a") << b("@/file") << 1
                                  << 0;
        QTest::newRow("relative, then relative in a subfolder")
            << QByteArrayList{"a>sub/b", "sub/b>../file"} << b("@/a") << b("@/sub/../file") << 2
            << 0;
        QTest::newRow("dangling") << QByteArrayList{"a>nowhere"} << b("@/a") << b("@/nowhere") << 1
                                  << 0;
        QTest::newRow("a loop") << QByteArrayList{"a>b", "b>a"} << b("@/a") << QByteArray() << 40
                                << int(ELOOP);
    }
    void followLinks()
    {
        QFETCH(QByteArrayList, links);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, expected);
        QFETCH(int, followed);
        QFETCH(int, error);
        TempTree tree;
        const QByteArray root = bytesOf(tree.path());
        tree.file(QStringLiteral("file"), "x");
        tree.folder(QStringLiteral("sub"));
        for (QByteArray link : links) {
            link.replace('@', root);
            const QList<QByteArray> parts = link.split('>');
            QCOMPARE(::symlink(parts.at(1).constData(), (root + '/' + parts.at(0)).constData()), 0);
        }
        QByteArray target;
        QList<uid_t> owners;
        QCOMPARE(Platform::FollowLinksBytes(start.replace('@', root), target, &owners), error);
        if (error == 0)
            QCOMPARE(target, expected.replace('@', root));
        QCOMPARE(owners.size(), followed);
        QVERIFY(std::all_of(
            owners.cbegin(), owners.cend(), [](uid_t owner) { return owner == ::geteuid(); }));
    }

    void makeFoldersLevelByLevel()
    {
        TempTree tree;
        tree.folder(QStringLiteral("a"));
        QList<QByteArray> created;
        const QByteArray base = bytesOf(tree.path());
        QCOMPARE(Platform::MakeFolders(base + "/a/b/c/", &created), 0);
        QCOMPARE(created, (QList<QByteArray>{base + "/a/b", base + "/a/b/c"}));
        created.clear();
        QCOMPARE(Platform::MakeFolders(base + "/a/b/c", &created), 0);
        QVERIFY(created.isEmpty());
        tree.file(QStringLiteral("file"), "x");
        QCOMPARE(Platform::MakeFolders(base + "/file/sub", &created), ENOTDIR);
    }

    void exactTimes()
    {
        TempTree tree;
        const QByteArray file = bytesOf(tree.file(QStringLiteral("t"), "x"));
        const int64_t write = 1234567890123456789LL; // 2009, with nanoseconds
        const int64_t access = 987654321000000001LL;
        QCOMPARE(Platform::SetTimesBytes(file, access, write, true), 0);
        struct stat st;
        QCOMPARE(::stat(file.constData(), &st), 0);
        QCOMPARE(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, write);
        QCOMPARE(int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec, access);
        QCOMPARE(Platform::SetTimesBytes(file, Platform::KeepTime, 1000000000LL, true), 0);
        QCOMPARE(::stat(file.constData(), &st), 0);
        QCOMPARE(int64_t(st.st_mtim.tv_sec), int64_t(1));
        QCOMPARE(int64_t(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec, access);
    }

    void hiddenList()
    {
        TempTree tree;
        const QByteArray folder = bytesOf(tree.path());
        QCOMPARE(Platform::SetHiddenListed(folder, "one", true), 0);
        QCOMPARE(Platform::SetHiddenListed(folder, "t\xffo", true), 0);
        QCOMPARE(Platform::SetHiddenListed(folder, "one", true), 0); // listed once only
        QCOMPARE(tree.read(QStringLiteral(".hidden")), QByteArray("one\nt\xffo\n"));
        QCOMPARE(Platform::ReadHiddenList(folder), (QSet<QByteArray>{"one", "t\xffo"}));
        QCOMPARE(Platform::SetHiddenListed(folder, "one", false), 0);
        QCOMPARE(Platform::SetHiddenListed(folder, "t\xffo", false), 0);
        QVERIFY(!tree.exists(QStringLiteral(".hidden"))); // nothing left to list

        // A FIFO of that name is not read (opening it plainly would wait for a writer).
        QCOMPARE(::mkfifo((folder + "/.hidden").constData(), 0644), 0);
        QVERIFY(Platform::ReadHiddenList(folder).isEmpty());
        QCOMPARE(Platform::SetHiddenListed(folder, "x", true), EINVAL);
    }

    // An entry deleted after readdir read it and before its fstatat is not listed: listing it
    // would show an item that is already gone. The first Next reads the whole small folder into
    // the directory buffer, so the two later names come from the buffer after their files went.
    void vanishedEntriesAreSkipped()
    {
        TempTree tree;
        for (const char *name : {"a", "b", "c"})
            tree.file(QString::fromLatin1(name));
        Platform::RawDirectory dir;
        QCOMPARE(dir.Open(bytesOf(tree.path())), 0);
        Platform::RawDirectory::Entry entry;
        QVERIFY(dir.Next(entry));
        const QString first = QString::fromLatin1(entry.name);
        for (const char *name : {"a", "b", "c"}) {
            if (first != QLatin1String(name))
                QVERIFY(QFile::remove(tree.path(QString::fromLatin1(name))));
        }
        QVERIFY(!dir.Next(entry));
        QCOMPARE(dir.LastError(), 0);
    }

    // A large folder is read ahead in chunks whose entries helper threads look at: every entry
    // comes once, in readdir's order, with what fstatat tells of it (a link described by its
    // target, a dangling one by itself), with or without helpers; entries deleted while the
    // listing runs are not listed.
    void largeFoldersListInChunks_data()
    {
        QTest::addColumn<int>("helpers");
        QTest::addRow("caller only") << 0;
        QTest::addRow("one helper") << 1;
        QTest::addRow("three helpers") << 3;
    }
    void largeFoldersListInChunks()
    {
        QFETCH(int, helpers);
        TempTree tree;
        const QByteArray root = bytesOf(tree.path());
        constexpr int kFiles = 3000;
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray name = root + "/f" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::ftruncate(fd, i), 0);
            ::close(fd);
        }
        tree.folder(QStringLiteral("sub"));
        QCOMPARE(::symlink("f7", (root + "/link").constData()), 0);
        QCOMPARE(::symlink("nowhere", (root + "/dangling").constData()), 0);

        // What readdir and one fstatat after another give, in readdir's order.
        QList<QByteArray> expected;
        DIR *plain = ::opendir(root.constData());
        QVERIFY(plain);
        while (const dirent *found = ::readdir(plain)) {
            const QByteArray name(found->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st;
            QCOMPARE(::fstatat(::dirfd(plain), found->d_name, &st, 0) == 0, name != "dangling");
            if (name == "dangling")
                QCOMPARE(::fstatat(::dirfd(plain), found->d_name, &st, AT_SYMLINK_NOFOLLOW), 0);
            expected << name + ':' + QByteArray::number(qint64(st.st_size)) + ':'
                            + QByteArray::number(st.st_mode & S_IFMT);
        }
        ::closedir(plain);
        QCOMPARE(expected.size(), kFiles + 3);

        Platform::RawDirectory dir;
        dir.SetStatHelpers(helpers);
        QCOMPARE(dir.Open(root), 0);
        QList<QByteArray> seen;
        Platform::RawDirectory::Entry entry;
        const auto describe = [&entry] {
            const struct stat &st = entry.targetFound ? entry.target : entry.entry;
            return QByteArray(entry.name, qsizetype(entry.nameLength)) + ':'
                   + QByteArray::number(qint64(st.st_size)) + ':'
                   + QByteArray::number(st.st_mode & S_IFMT);
        };
        while (seen.size() < 300 && dir.Next(entry))
            seen << describe();
        // Past the first chunk: the last hundred names of the folder go now.
        QList<QByteArray> deleted;
        const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(rootFd >= 0);
        for (qsizetype k = expected.size() - 100; k < expected.size(); ++k) {
            const QByteArray name = expected[k].left(expected[k].indexOf(':'));
            const int flags = name == "sub" ? AT_REMOVEDIR : 0;
            QCOMPARE(::unlinkat(rootFd, name.constData(), flags), 0);
            deleted << expected[k];
        }
        ::close(rootFd);
        while (dir.Next(entry))
            seen << describe();
        QCOMPARE(dir.LastError(), 0);
        for (const QByteArray &gone : deleted)
            expected.removeOne(gone);
        QCOMPARE(seen, expected);
        dir.Close();

        // Opened again, it lists the folder again from its start.
        QCOMPARE(dir.Open(root), 0);
        int count = 0;
        while (dir.Next(entry))
            ++count;
        QCOMPARE(count, expected.size());
    }

    // As an ordinary user: a folder that may be read but not searched (r--) still lists every
    // name with the type readdir gave, the fstatat error kept beside it and in LastError, as ls
    // does; a folder that may not be read does not open, and the probe tells it from an empty one.
    void unreadableFolders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray denied = QByteArray::number(EACCES);
        QTest::newRow("r-x") << 0500
                             << QByteArray("open 0 entries a.txt:f:0,b.txt:f:0,sub:d:0 "
                                           "last 0 probe 0/1");
        QTest::newRow("r--") << 0400
                             << "open 0 entries a.txt:f:" + denied + ",b.txt:f:" + denied
                                    + ",sub:d:" + denied + " last " + denied + " probe 0/1";
        QTest::newRow("-wx") << 0300
                             << "open " + denied + " entries  last " + denied + " probe " + denied
                                    + "/0";
        QTest::newRow("---") << 0
                             << "open " + denied + " entries  last " + denied + " probe " + denied
                                    + "/0";
    }

    void unreadableFolders()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, expected);
        TempTree tree;
        tree.file(QStringLiteral("locked/a.txt"), "a");
        tree.file(QStringLiteral("locked/b.txt"), "b");
        tree.folder(QStringLiteral("locked/sub"));
        const QByteArray locked = bytesOf(tree.path(QStringLiteral("locked")));
        QVERIFY(otheruser::GiveTree(bytesOf(tree.path())));
        QCOMPARE(::chmod(locked.constData(), mode_t(mode)), 0);
        bool ran = false;
        const QByteArray seen = otheruser::Run([&] { return listingSeen(locked); }, ran);
        QVERIFY(ran);
        QCOMPARE(seen, expected);
    }

    // User attributes and access lists go along; trusted (and security) attributes stay behind.
    // A destination that takes none (ramfs) gives each kind's errno.
    void copiesUserAttributesAndAccessLists()
    {
        TempTree tree;
        const QString from = tree.file(QStringLiteral("from"), "x");
        const QString to = tree.file(QStringLiteral("to"), "y");
        const QByteArray fromBytes = bytesOf(from);
        QCOMPARE(::setxattr(fromBytes.constData(), "user.note", "kept", 4, 0), 0);
        QCOMPARE(::setxattr(fromBytes.constData(), "trusted.zelvo", "left", 4, 0), 0);
        // owner rw-, user 1235 r--, group r--, mask r--, others ---
        const QByteArray acl = QByteArray::fromHex("02000000"
                                                   "01000600ffffffff"
                                                   "02000400d3040000"
                                                   "04000400ffffffff"
                                                   "10000400ffffffff"
                                                   "20000000ffffffff");
        QCOMPARE(::setxattr(fromBytes.constData(),
                            "system.posix_acl_access",
                            acl.constData(),
                            size_t(acl.size()),
                            0),
                 0);
        const int source = openFile(from, O_RDONLY);
        const int target = openFile(to, O_WRONLY);
        const Platform::KeptAttributes kept = Platform::CopyExtendedAttributes(source, target);
        ::close(target);
        QVERIFY(kept.aclWritten);
        QCOMPARE(kept.userError, 0);
        QCOMPARE(kept.aclError, 0);
        QCOMPARE(attribute(to, "user.note"), QByteArray("kept"));
        QCOMPARE(attribute(to, "system.posix_acl_access"),
                 attribute(from, "system.posix_acl_access"));
        QCOMPARE(attribute(to, "trusted.zelvo"), QByteArray("(none)"));

        ScratchVolume volume;
        QString why;
        if (!volume.mount(tree.path(QStringLiteral("ramfs")), why, nullptr, "ramfs"))
            QSKIP(qPrintable(why));
        const int bare = openFile(tree.file(QStringLiteral("ramfs/to"), "z"), O_WRONLY);
        const Platform::KeptAttributes lost = Platform::CopyExtendedAttributes(source, bare);
        ::close(bare);
        ::close(source);
        volume.unmount();
        QVERIFY(!lost.aclWritten);
        QCOMPARE(lost.userError, int(EOPNOTSUPP));
        QCOMPARE(lost.aclError, int(EOPNOTSUPP));
    }

    // An ordinary user cannot give a file away, but may give it a group of their own: the owner
    // is refused (the answer says so), the group is kept.
    void ownerAsAnOrdinaryUser()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        TempTree tree;
        QVERIFY(QFile::setPermissions(tree.path(), QFile::Permissions(0x7777)));
        const QString file = tree.file(QStringLiteral("mine"), "x");
        QCOMPARE(::chown(bytesOf(file).constData(), 65534, 65534), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const gid_t groups[] = {65534, 4242};
            if (::setgroups(2, groups) != 0 || ::setresgid(65534, 65534, 65534) != 0
                || ::setresuid(65534, 65534, 65534) != 0)
                _exit(100);
            int folder = -1;
            if (Platform::OpenFolderPath(bytesOf(tree.path()), folder) != 0)
                _exit(101);
            struct stat current = {};
            if (::fstatat(folder, "mine", &current, AT_SYMLINK_NOFOLLOW) != 0)
                _exit(102);
            _exit(Platform::KeepOwnerAt(folder, "mine", current, 4321, 4242));
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), int(EPERM));
        struct stat st = {};
        QCOMPARE(::stat(bytesOf(file).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(4242));
    }

    void listsBytesNames()
    {
        TempTree tree;
        const QByteArray folder = bytesOf(tree.path());
        const QByteArray raw = "bad\xc3\x28name";
        const int fd = ::open((folder + '/' + raw).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(::symlink("nowhere", (folder + "/dangling").constData()), 0);
        Platform::RawDirectory dir;
        QCOMPARE(dir.Open(folder), 0);
        QMap<QByteArray, Platform::RawDirectory::Entry> found;
        Platform::RawDirectory::Entry entry;
        while (dir.Next(entry))
            found.insert(QByteArray(entry.name, qsizetype(entry.nameLength)), entry);
        QCOMPARE(dir.LastError(), 0);
        QCOMPARE(found.keys(), (QList<QByteArray>{raw, "dangling"}));
        QVERIFY(!found.value("dangling").targetFound);
        QVERIFY(S_ISLNK(found.value("dangling").entry.st_mode));
        QVERIFY(!Platform::IsTextRoundTrip(raw));
        QVERIFY(Platform::PathText(raw).contains(QChar(0xFFFD)));
        QVERIFY(Platform::IsTextRoundTrip("caf\xc3\xa9"));
        QCOMPARE(Platform::RemoveEntry(folder + '/' + raw), 0);
        QCOMPARE(dir.Open(folder + "/missing"), ENOENT);
    }

    // A name edited as text: what the edit kept of a name that is not UTF-8 keeps its bytes,
    // wherever the edit was; typed characters are UTF-8, a typed U+FFFD too.
    void editedNameBytes_data()
    {
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QByteArray>("bytes");
        const QString bad = QStringLiteral("bad\uFFFD\uFFFDname");
        QTest::newRow("the extension changed")
            << QByteArray("bad\xff\xfename.txt") << bad + ".md" << QByteArray("bad\xff\xfename.md");
        QTest::newRow("typed before and after")
            << QByteArray("bad\xff\xfename.txt") << "a " + bad + ".txt 2"
            << QByteArray("a bad\xff\xfename.txt 2");
        QTest::newRow("typed between the bytes")
            << QByteArray("bad\xff\xfename") << QStringLiteral("bad\uFFFD-\uFFFDname")
            << QByteArray("bad\xff-\xfename");
        QTest::newRow("one of them deleted")
            << QByteArray("bad\xff\xfename") << QStringLiteral("bad\uFFFDname")
            << QByteArray("bad\xffname");
        QTest::newRow("a typed replacement character")
            << QByteArray("x\xff") << QStringLiteral("\uFFFDx\uFFFD")
            << QByteArray("\xef\xbf\xbdx\xff");
        QTest::newRow("valid characters beside them, one outside the plane")
            << QByteArray("caf\xc3\xa9\xe9 \xf0\x9f\x98\x80.txt")
            << QStringLiteral("Caf\u00e9\uFFFD \U0001F600!.txt")
            << QByteArray("Caf\xc3\xa9\xe9 \xf0\x9f\x98\x80!.txt");
        QTest::newRow("a cut sequence and a lone continuation byte")
            << QByteArray("a\xe2\x82"
                          "b\x80")
            << QStringLiteral("A\uFFFD\uFFFDb\uFFFD")
            << QByteArray("A\xe2\x82"
                          "b\x80");
        QTest::newRow("all of it typed anew")
            << QByteArray("bad\xff") << QStringLiteral("plain.txt") << QByteArray("plain.txt");
        QTest::newRow("a name that is UTF-8")
            << QByteArray("caf\xc3\xa9") << QStringLiteral("caf\u00e9\uFFFD")
            << QByteArray("caf\xc3\xa9\xef\xbf\xbd");
    }
    void editedNameBytes()
    {
        QFETCH(QByteArray, old);
        QFETCH(QString, edited);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Platform::EditedNameBytes(old, Platform::PathText(old)), old);
        QCOMPARE(Platform::EditedNameBytes(old, edited), bytes);
    }
};

QTEST_GUILESS_MAIN(tst_RawFiles)
#include "tst_rawfiles.moc"
