// The freedesktop trash: the home trash made when missing, info files, names taken, restore that
// never replaces, long paths and names, a second volume's trash folders, trash folders another
// user prepared on a shared volume, the format other trash programs write, and names in bytes.
#include "platform/rawfiles.h"
#include "platform/trash.h"

#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Qt holds names as QString while the platform calls take bytes. A name that is not valid UTF-8
// cannot be made this way, so bytesNamesAndLinks builds its raw path by hand.
QByteArray bytesOf(const QString &path)
{
    return QFile::encodeName(path);
}

// The content of a file named by bytes (QFile would lose bytes that are not UTF-8).
QByteArray readAll(const QByteArray &path)
{
    // A file that cannot be opened gives the same empty array as an empty file. The tests
    // therefore compare with content that is not empty, so a missing file fails them.
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t n;
    // The loop ends at the end of the file (0) and on an error (-1) alike. After an error the
    // caller gets what was read so far.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

// Resolves links on the way to path, the form in which the tests expect original paths.
// canonicalFilePath is empty for a path that does not exist, so call this before the item is
// trashed, or on its folder, which stays.
QByteArray canonical(const QString &path)
{
    return bytesOf(QFileInfo(path).canonicalFilePath());
}

// The decimal user id, as it ends the names ".Trash-<uid>" and ".Trash/<uid>" on a volume.
QByteArray uid()
{
    return QByteArray::number(::geteuid());
}

// The entry of list whose original path is path; an empty entry when none is.
Platform::TrashEntry findEntry(const QList<Platform::TrashEntry> &list, const QByteArray &path)
{
    // Paths are compared byte for byte, so a caller passes the canonical path. A caller checks for
    // "not found" by an empty name.
    for (const Platform::TrashEntry &entry : list) {
        if (entry.originalPath == path)
            return entry;
    }
    return {};
}

// Runs step in a child process as the unprivileged user "nobody": the other user of a shared
// volume. True when step succeeded there.
bool runAsOtherUser(const std::function<bool()> &step)
{
    // The child works on a copy of this process's memory. The step can read what its lambda
    // captured, but changes it makes to variables are lost; the exit status is the one result that
    // comes back.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group. Setting the real, effective and saved ids together leaves no way
        // back. If either call is refused, exit code 100 makes the caller see false.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(100);
        ::_exit(step() ? 0 : 1);
    }
    // waitpid must not run after a failed fork, because a pid of -1 would wait for whichever child
    // ends first. A child killed by a signal counts as a failure too.
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)
           && WEXITSTATUS(status) == 0;
}

// A folder with exactly this mode (mkdir alone is cut by the umask).
bool makeFolder(const QByteArray &path, mode_t mode)
{
    // With a umask of 022, mkdir with 0777 gives 0755, and chmod then sets 0777. mkdir fails on a
    // path that exists, so a folder already there is not taken over.
    return ::mkdir(path.constData(), mode) == 0 && ::chmod(path.constData(), mode) == 0;
}

bool writeFile(const QByteArray &path, const QByteArray &content)
{
    // O_EXCL makes an existing name an error instead of overwriting it. Links are refused for the
    // last part of the path alone: a linked folder before it is followed, which the "info link"
    // case relies on.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// Names and contents of everything below folder, hashed: any change to it shows.
QByteArray treeDigest(const QString &folder)
{
    QStringList names;
    // Hidden and System bring in dot files, broken links and special files. Without FollowSymlinks
    // the iterator does not descend into linked folders.
    QDirIterator it(folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    // The iterator promises no order, so without sorting two digests of an unchanged folder could
    // differ.
    names.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : std::as_const(names)) {
        hash.addData(QFile::encodeName(name));
        // A zero byte cannot occur in a file name, so it marks where the name ends. Without it a
        // file "ab" holding "c" and a file "a" holding "bc" would feed the hash the same bytes.
        hash.addData(QByteArrayView("\0", 1));
        QFile file(name);
        if (QFileInfo(name).isFile() && file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

// The warnings logged while it lives.
class WarningRecorder
{
public:
    // The message handler belongs to the whole process, so recorders must not overlap except
    // strictly nested, and nested ones would share one list.
    WarningRecorder() { fPrevious = qInstallMessageHandler(&WarningRecorder::record); }
    ~WarningRecorder()
    {
        // The earlier handler comes back before the list is emptied, so the next recorder starts
        // with no warnings from this one.
        qInstallMessageHandler(fPrevious);
        sWarnings.clear();
    }
    static QStringList &warnings() { return sWarnings; }

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Messages of other types are dropped, and nothing is passed on to the earlier handler
        // while the recorder lives.
        if (type == QtWarningMsg)
            sWarnings.append(text);
    }
    // Static because Qt takes a plain function as handler, which has no object to store into.
    static inline QStringList sWarnings;
    QtMessageHandler fPrevious = nullptr;
};

} // namespace

// Runs the trash functions against real files. Qt Test calls initTestCase once, then init and
// cleanup around each test and each data row, so no case sees entries left by another. The
// environment variable XDG_DATA_HOME steers where the home trash is, which keeps the user's real
// trash out of it. Tests that need a second volume mount a ScratchVolume and skip when that is
// impossible.
class tst_Trash : public QObject
{
    Q_OBJECT

private:
    // Held by pointer because a fresh folder replaces it for each test; resetting it deletes the
    // folder with its content.
    std::unique_ptr<QTemporaryDir> fHome;
    // The variable as it was before the first init changed it.
    QByteArray fSavedDataHome;
    QByteArray fDataHome;

private Q_SLOTS:
    void initTestCase()
    {
        // Done once, ahead of the tests that mount a volume.
        ScratchVolume::PrepareNamespace();
        fSavedDataHome = qgetenv("XDG_DATA_HOME");
    }

    // Every test gets a data folder of its own that does not exist yet.
    void init()
    {
        fHome = std::make_unique<QTemporaryDir>();
        QVERIFY(fHome->isValid());
        // Several missing levels, so making the home trash must also make the folders above it.
        fDataHome = bytesOf(fHome->path()) + "/not/yet/there";
        qputenv("XDG_DATA_HOME", fDataHome);
    }

    void cleanup()
    {
        // The variable goes back first, so it does not point into a deleted folder.
        qputenv("XDG_DATA_HOME", fSavedDataHome);
        fHome.reset();
    }

    // Follows one item through the whole round: trashed, info file read as text, listed, looked up
    // by name, restored.
    void homeTrashMadeWithInfoFile()
    {
        TempTree tree;
        // The space and the percent sign both need encoding in the info file: "a b%.txt" becomes
        // "a%20b%25.txt".
        const QString file = tree.file(QStringLiteral("docs/a b%.txt"), "content");
        const QByteArray original = canonical(file);
        QCOMPARE(Platform::HomeTrashDir(), fDataHome + "/Trash");

        // The info file keeps whole seconds. An item trashed at 12:00:05.7 is dated 12:00:05,
        // which is before the moment the test began, so the lower bound is moved back by a second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        Platform::TrashEntry entry;
        QCOMPARE(Platform::MoveToTrash(bytesOf(file), &entry), 0);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(entry.trashDir, fDataHome + "/Trash");
        QCOMPARE(entry.name, QByteArray("a b%.txt"));
        QCOMPARE(entry.originalPath, original);
        QCOMPARE(readAll(entry.FilesPath()), QByteArray("content"));

        const QList<QByteArray> lines = readAll(entry.InfoPath()).split('\n');
        QCOMPARE(lines.value(0), QByteArray("[Trash Info]"));
        // The "/" argument leaves the slashes between folders unencoded.
        QCOMPARE(lines.value(1), "Path=" + original.toPercentEncoding("/"));
        QVERIFY(lines.value(1).contains("a%20b%25.txt"));
        QVERIFY(lines.value(2).startsWith("DeletionDate="));
        // "DeletionDate=" has 13 characters, so mid(13) is the bare date. It carries no zone and
        // is read as local time.
        const QDateTime written = QDateTime::fromString(QString::fromLatin1(lines.value(2).mid(13)),
                                                        QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        QVERIFY(written.isValid());
        QVERIFY(written >= before && written <= QDateTime::currentDateTime());

        const Platform::TrashEntry listed = findEntry(Platform::ListTrash(), original);
        QCOMPARE(listed.name, entry.name);
        QCOMPARE(listed.deletionDate, written);
        // absoluteFilePath works on the text of the path, so it still answers here although the
        // file is gone.
        QCOMPARE(listed.OriginalPathText(), QFileInfo(file).absoluteFilePath());
        Platform::TrashEntry found;
        QCOMPARE(Platform::FindTrashEntry(entry.trashDir, entry.name, found), 0);
        QCOMPARE(found.originalPath, original);
        QCOMPARE(found.deletionDate, written);
        QCOMPARE(Platform::FindTrashEntry(entry.trashDir, "missing", found), ENOENT);
        // An entry name must be a single name. "../info" would lead from the files folder to the
        // info folder, which does exist, so it is refused as invalid and not reported as missing.
        QCOMPARE(Platform::FindTrashEntry(entry.trashDir, "../info", found), EINVAL);

        // Restoring takes away both halves of the entry, the item and its info file.
        QCOMPARE(Platform::RestoreFromTrash(listed), 0);
        QCOMPARE(tree.read(QStringLiteral("docs/a b%.txt")), QByteArray("content"));
        QVERIFY(!QFileInfo::exists(QFile::decodeName(entry.InfoPath())));
        QVERIFY(Platform::ListTrashDir(entry.trashDir).isEmpty());
    }

    // The number goes before the suffix and counts from 2, so the type of the file stays visible.
    void sameNamesTakeTheirOwnEntries()
    {
        TempTree tree;
        const QString one = tree.file(QStringLiteral("one/same.txt"), "1");
        const QString two = tree.file(QStringLiteral("two/same.txt"), "2");
        const QString three = tree.file(QStringLiteral("three/same.txt"), "3");
        Platform::TrashEntry first, second, third;
        QCOMPARE(Platform::MoveToTrash(bytesOf(one), &first), 0);
        QCOMPARE(Platform::MoveToTrash(bytesOf(two), &second), 0);
        QCOMPARE(Platform::MoveToTrash(bytesOf(three), &third), 0);
        QCOMPARE(first.name, QByteArray("same.txt"));
        QCOMPARE(second.name, QByteArray("same.2.txt"));
        QCOMPARE(third.name, QByteArray("same.3.txt"));

        const QList<Platform::TrashEntry> listed = Platform::ListTrashDir(Platform::HomeTrashDir());
        QCOMPARE(listed.size(), 3);
        // The name in the trash no longer tells which "same.txt" this is; the original path does.
        // The folder "two" is still there, so its canonical path can be asked for.
        QCOMPARE(findEntry(listed, canonical(tree.path(QStringLiteral("two"))) + "/same.txt").name,
                 QByteArray("same.2.txt"));
        // The three items have one original name between them, so each can return to its own
        // folder only through the path in its entry.
        for (const Platform::TrashEntry &entry : listed)
            QCOMPARE(Platform::RestoreFromTrash(entry), 0);
        QCOMPARE(tree.read(QStringLiteral("one/same.txt")), QByteArray("1"));
        QCOMPARE(tree.read(QStringLiteral("two/same.txt")), QByteArray("2"));
        QCOMPARE(tree.read(QStringLiteral("three/same.txt")), QByteArray("3"));
    }

    void restoreNeverReplaces()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("keep/x.txt"), "old");
        Platform::TrashEntry entry;
        QCOMPARE(Platform::MoveToTrash(bytesOf(file), &entry), 0);
        tree.file(QStringLiteral("keep/x.txt"), "new");
        // A refused restore must leave both sides alone: the new file keeps its content, and the
        // entry stays whole and listed so that it can be tried again.
        QCOMPARE(Platform::RestoreFromTrash(entry), EEXIST);
        QCOMPARE(tree.read(QStringLiteral("keep/x.txt")), QByteArray("new"));
        QCOMPARE(readAll(entry.FilesPath()), QByteArray("old"));
        QCOMPARE(Platform::ListTrashDir(entry.trashDir).size(), 1);

        // The original folder is gone: it is made again.
        QVERIFY(QDir(tree.path(QStringLiteral("keep"))).removeRecursively());
        // The same entry is used again, now that nothing stands at its original path.
        QCOMPARE(Platform::RestoreFromTrash(entry), 0);
        QCOMPARE(tree.read(QStringLiteral("keep/x.txt")), QByteArray("old"));
    }

    void longPathsAndNames()
    {
        TempTree tree;
        // Far beyond 260 characters, and a name too long to take ".trashinfo" as it is.
        QString deep;
        // Six folders of 100 characters and a slash make 606 characters, and "f.txt" brings it to
        // 611 even before the test's own folder. Each single name stays below the usual limit of
        // 255 bytes.
        for (int i = 0; i < 6; ++i)
            deep += QString(100, QChar(u'a' + i)) + u'/';
        const QString deepFile = tree.file(deep + QStringLiteral("f.txt"), "deep");
        QVERIFY(deepFile.size() > 600);
        // 246 + 4 = 250 bytes is a valid name, but with the 10 bytes of ".trashinfo" it would be
        // 260. The name in the trash therefore has to be cut to 245 bytes or fewer.
        const QString longName = QString(246, u'n') + QStringLiteral(".txt");
        const QString longFile = tree.file(longName, "long");

        Platform::TrashEntry deepEntry, longEntry;
        QCOMPARE(Platform::MoveToTrash(bytesOf(deepFile), &deepEntry), 0);
        QCOMPARE(Platform::MoveToTrash(bytesOf(longFile), &longEntry), 0);
        QVERIFY(longEntry.name.size() + 10 <= 255);
        QVERIFY(longEntry.name.startsWith("nnnn"));
        // Cutting affects the name in the trash alone; the entry and its Path line keep the full
        // name, and the restore below depends on that.
        QCOMPARE(longEntry.originalPath, canonical(tree.path()) + '/' + bytesOf(longName));

        const QList<QByteArray> lines = readAll(longEntry.InfoPath()).split('\n');
        QCOMPARE(lines.value(1), "Path=" + longEntry.originalPath.toPercentEncoding("/"));
        QCOMPARE(Platform::ListTrashDir(Platform::HomeTrashDir()).size(), 2);
        QCOMPARE(Platform::RestoreFromTrash(deepEntry), 0);
        QCOMPARE(Platform::RestoreFromTrash(longEntry), 0);
        QCOMPARE(tree.read(deep + QStringLiteral("f.txt")), QByteArray("deep"));
        QCOMPARE(tree.read(longName), QByteArray("long"));
    }

    // The user's folder inside ".Trash" is taken when ".Trash" is a real folder with the sticky
    // bit. In the other rows ".Trash-<uid>" beside it is used. expectedDir counts from the top of
    // the volume.
    void secondVolume_data()
    {
        QTest::addColumn<QString>("shared"); // what "$topdir/.Trash" is before the item goes
        QTest::addColumn<QByteArray>("expectedDir");
        QTest::newRow("no shared folder") << QString() << ".Trash-" + uid();
        QTest::newRow("sticky shared folder") << QStringLiteral("sticky") << ".Trash/" + uid();
        QTest::newRow("shared folder without sticky bit")
            << QStringLiteral("plain") << ".Trash-" + uid();
        QTest::newRow("shared folder is a link") << QStringLiteral("link") << ".Trash-" + uid();
    }

    void secondVolume()
    {
        QFETCH(QString, shared);
        QFETCH(QByteArray, expectedDir);
        TempTree tree;
        ScratchVolume volume;
        QString why;
        const QString top = tree.path(QStringLiteral("vol"));
        if (!volume.mount(top, why))
            QSKIP(qPrintable(why));
        const QByteArray topBytes = canonical(top);
        if (shared == u"sticky" || shared == u"plain") {
            QVERIFY(QDir().mkdir(top + QStringLiteral("/.Trash")));
            // chmod sets the mode in full, since mkdir is subject to the umask. The two rows
            // differ in the sticky bit alone.
            QCOMPARE(
                ::chmod((topBytes + "/.Trash").constData(), shared == u"sticky" ? 01777 : 0777), 0);
        } else if (shared == u"link") {
            // The folder behind the link is itself sticky, so being a link is the one reason to
            // refuse it.
            QVERIFY(QDir().mkdir(top + QStringLiteral("/elsewhere")));
            QCOMPARE(::chmod((topBytes + "/elsewhere").constData(), 01777), 0);
            QCOMPARE(::symlink("elsewhere", (topBytes + "/.Trash").constData()), 0);
        }
        const QString file = tree.file(QStringLiteral("vol/sub/f.txt"), "on the volume");

        Platform::TrashEntry entry;
        QCOMPARE(Platform::MoveToTrash(bytesOf(file), &entry), 0);
        QCOMPARE(entry.trashDir, topBytes + '/' + expectedDir);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(readAll(entry.FilesPath()), QByteArray("on the volume"));
        // Inside a volume's trash the path counts from the volume's top folder.
        QCOMPARE(readAll(entry.InfoPath()).split('\n').value(1), QByteArray("Path=sub/f.txt"));
        // The item must stay on its own volume, not be carried over to the home trash.
        QVERIFY(!QFileInfo::exists(QFile::decodeName(fDataHome + "/Trash/files/f.txt")));
        struct stat st;
        // lstat looks at the trash folder itself and would show a link as a link. Mode 0700 keeps
        // other users of the volume out.
        QCOMPARE(::lstat(entry.trashDir.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);

        QVERIFY(Platform::TrashDirs().contains(entry.trashDir));
        // The info file says "sub/f.txt", but a listed entry has the full path again, with the top
        // of the volume put before it.
        const Platform::TrashEntry listed
            = findEntry(Platform::ListTrash(), topBytes + "/sub/f.txt");
        QCOMPARE(listed.name, QByteArray("f.txt"));
        QCOMPARE(listed.trashDir, entry.trashDir);
        QCOMPARE(Platform::RestoreFromTrash(listed), 0);
        QCOMPARE(tree.read(QStringLiteral("vol/sub/f.txt")), QByteArray("on the volume"));
    }

    // Trash folders on a shared volume (mode 1777) that are not the user's own, sound ones: none
    // is listed, none takes an item, and erasing or restoring through them touches nothing of the
    // user's outside the trash.
    void hostileTrashFolders_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("hostile");   // the refused trash folder, below the volume
        QTest::addColumn<QByteArray>("trashedTo"); // where trashing goes; empty: refused

        // The rows that spoil ".Trash-<uid>" leave no other place on the volume, so trashing is
        // refused. The rows that spoil ".Trash" or what is in it can still fall back to
        // ".Trash-<uid>".
        const QByteArray own = ".Trash-" + uid();
        const QByteArray shared = ".Trash/" + uid();
        QTest::newRow("another user's .Trash-<uid>") << "foreign own" << own << QByteArray();
        QTest::newRow(".Trash-<uid> of mode 0755") << "open own" << own << QByteArray();
        QTest::newRow("files a link into the user's folder") << "files link" << own << QByteArray();
        QTest::newRow("info a link to another user's folder") << "info link" << own << QByteArray();
        QTest::newRow(".Trash without sticky bit") << "plain shared" << shared << own;
        QTest::newRow(".Trash a link to a sticky folder") << "linked shared" << shared << own;
        QTest::newRow("another user's .Trash/<uid>") << "foreign shared" << shared << own;
    }

    // Prepares one bad trash folder, then checks in turn that listing passes over it, that erasing
    // and restoring refuse it, and that trashing goes elsewhere or fails. The digest of "victim",
    // which lies outside the volume, must stay the same throughout.
    void hostileTrashFolders()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, hostile);
        QFETCH(QByteArray, trashedTo);
        TempTree tree;
        // The other user must reach the volume through the test's folder.
        QCOMPARE(::chmod(bytesOf(tree.path()).constData(), 0755), 0);
        ScratchVolume volume;
        QString why;
        if (!volume.mount(tree.path(QStringLiteral("vol")), why))
            QSKIP(qPrintable(why));
        const QByteArray top = canonical(tree.path(QStringLiteral("vol")));
        // With this mode the other user can make folders at the top of the volume, as on a shared
        // disk.
        QCOMPARE(::chmod(top.constData(), 01777), 0);
        const QString victim = tree.folder(QStringLiteral("victim"));
        tree.file(QStringLiteral("victim/precious"), "precious");
        tree.file(QStringLiteral("victim/docs/a.txt"), "a");
        const QByteArray victimBytes = canonical(victim);
        const QByteArray victimDigest = treeDigest(victim);

        const QByteArray trashDir = top + '/' + hostile;
        // The entry is well formed, so a refusal comes from the folder and not from a broken info
        // file.
        const QByteArray info = "[Trash Info]\nPath=precious\nDeletionDate=2024-01-01T00:00:00\n";
        // A trash folder at path with a "precious" entry; files or info may be links.
        const auto fillTrash = [&](const QByteArray &path,
                                   mode_t mode,
                                   const QByteArray &files,
                                   const QByteArray &infoLink) {
            // Once a step fails, ok skips the later ones. When files is a link to "victim", the
            // entry "precious" stands for the user's real file of that name, so erasing through
            // the link would delete it.
            bool ok = makeFolder(path, mode);
            if (files.isEmpty())
                ok = ok && makeFolder(path + "/files", 0700)
                     && writeFile(path + "/files/precious", "decoy");
            else
                ok = ok && ::symlink(files.constData(), (path + "/files").constData()) == 0;
            if (infoLink.isEmpty())
                ok = ok && makeFolder(path + "/info", 0700);
            else
                ok = ok && ::symlink(infoLink.constData(), (path + "/info").constData()) == 0;
            // With a linked info folder this file lands in the folder the link leads to.
            return ok && writeFile(path + "/info/precious.trashinfo", info);
        };
        const QByteArray sharedDir = top + "/.Trash";
        if (setup == u"foreign own") {
            QVERIFY(runAsOtherUser([&] { return fillTrash(trashDir, 0700, victimBytes, {}); }));
        } else if (setup == u"open own") {
            // The user owns this folder and its content is real; the mode, open to other users, is
            // what is wrong.
            QVERIFY(fillTrash(trashDir, 0755, {}, {}));
        } else if (setup == u"files link") {
            QVERIFY(fillTrash(trashDir, 0700, victimBytes, {}));
        } else if (setup == u"info link") {
            // Mode 0777 lets the test's user write the info file into the other user's folder.
            QVERIFY(runAsOtherUser([&] { return makeFolder(top + "/theirs", 0777); }));
            QVERIFY(fillTrash(trashDir, 0700, {}, top + "/theirs"));
        } else if (setup == u"plain shared") {
            QVERIFY(runAsOtherUser([&] { return makeFolder(sharedDir, 0777); }));
            // The inner folder is the user's own, with mode 0700, so the refusal must come from
            // the ".Trash" above it.
            QVERIFY(fillTrash(trashDir, 0700, {}, {}));
        } else if (setup == u"linked shared") {
            QVERIFY(runAsOtherUser([&] {
                return makeFolder(top + "/elsewhere", 01777)
                       && ::symlink("elsewhere", sharedDir.constData()) == 0;
            }));
            QVERIFY(fillTrash(trashDir, 0700, {}, {}));
        } else if (setup == u"foreign shared") {
            QVERIFY(makeFolder(sharedDir, 01777));
            QVERIFY(runAsOtherUser([&] { return fillTrash(trashDir, 0700, victimBytes, {}); }));
        }
        // Shows that the entry is really in place; otherwise an empty listing below would prove
        // nothing.
        QVERIFY(Platform::EntryExists(trashDir + "/info/precious.trashinfo"));

        // Not listed, and said so once.
        {
            // The inner block limits the recording to the listing calls, so messages from the
            // erasing and restoring below are not counted.
            WarningRecorder recorder;
            QVERIFY(!Platform::TrashDirs().contains(trashDir));
            for (const Platform::TrashEntry &entry : Platform::ListTrash())
                QVERIFY2(!entry.trashDir.startsWith(top), entry.trashDir.constData());
            QVERIFY(Platform::ListTrashDir(trashDir).isEmpty());
            Platform::ListTrash();
            // Several calls above come across the same folder, yet one warning naming the volume
            // is expected. The filter leaves out warnings about other places.
            const QStringList told = recorder.warnings().filter(QFile::decodeName(top));
            QCOMPARE(told.size(), 1);
        }

        // Erasing and restoring through it are refused.
        Platform::TrashEntry entry;
        // Listing does not give out this entry, so it is filled in by hand, as a caller with an
        // outdated or made-up entry would pass it.
        entry.trashDir = trashDir;
        entry.name = "precious";
        entry.originalPath = top + "/restored";
        QCOMPARE(Platform::FindTrashEntry(trashDir, entry.name, entry), EPERM);
        QCOMPARE(Platform::RemoveFromTrash(entry), EPERM);
        QCOMPARE(Platform::RestoreFromTrash(entry), EPERM);
        QVERIFY(!Platform::EntryExists(entry.originalPath));
        QCOMPARE(treeDigest(victim), victimDigest);
        QVERIFY(Platform::EntryExists(trashDir + "/info/precious.trashinfo"));

        // Trashing makes a sound folder of its own, or fails and leaves the item where it is.
        const QString file = tree.file(QStringLiteral("vol/sub/f.txt"), "mine");
        Platform::TrashEntry trashed;
        // The same call has two right results: EPERM with the file still in place, or success in a
        // new folder of mode 0700.
        const int error = Platform::MoveToTrash(bytesOf(file), &trashed);
        if (trashedTo.isEmpty()) {
            QCOMPARE(error, EPERM);
            QCOMPARE(tree.read(QStringLiteral("vol/sub/f.txt")), QByteArray("mine"));
        } else {
            QCOMPARE(error, 0);
            QCOMPARE(trashed.trashDir, top + '/' + trashedTo);
            struct stat st;
            QCOMPARE(::lstat(trashed.trashDir.constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0700);
            // The new folder holds the one item just trashed, nothing taken over from the refused
            // folder.
            QCOMPARE(Platform::ListTrashDir(trashed.trashDir).size(), 1);
            QCOMPARE(Platform::RemoveFromTrash(trashed), 0);
        }
        QCOMPARE(treeDigest(victim), victimDigest);
    }

    // The trash another desktop program writes is ours too: an item trashed by gio is listed,
    // found by its name and restored.
    void entryOfGioIsListedAndRestored()
    {
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (gio.isEmpty())
            QSKIP("gio (libglib2.0-bin) is not installed");
        TempTree tree;
        const QString file = tree.file(QStringLiteral("from gio/%x.txt"), "gio");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // gio has to write to this test's trash, not to the user's own.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(fDataHome));
        process.setProcessEnvironment(environment);
        process.start(gio, {QStringLiteral("trash"), file});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(file));

        const Platform::TrashEntry listed
            = findEntry(Platform::ListTrash(), canonical(tree.path()) + "/from gio/%x.txt");
        QCOMPARE(listed.trashDir, Platform::HomeTrashDir());
        QVERIFY(listed.deletionDate.isValid());
        Platform::TrashEntry found;
        // The restore below uses the entry found by name, so the lookup has to give the original
        // path just as the listing does.
        QCOMPARE(Platform::FindTrashEntry(listed.trashDir, listed.name, found), 0);
        QCOMPARE(found.originalPath, listed.originalPath);
        QCOMPARE(Platform::RestoreFromTrash(found), 0);
        QCOMPARE(tree.read(QStringLiteral("from gio/%x.txt")), QByteArray("gio"));
    }

    void removeKeepsWhatLinksLeadTo()
    {
        TempTree tree;
        tree.file(QStringLiteral("outside/keep.txt"), "keep");
        const QString victim = tree.folder(QStringLiteral("victim"));
        tree.file(QStringLiteral("victim/sub/inner.txt"), "x");
        // The link targets are full paths, so the links still lead to "outside" after the move
        // into the trash. Relative ones would break there, and the test could not show that
        // erasing stops at a link.
        QCOMPARE(::symlink(bytesOf(tree.path(QStringLiteral("outside"))).constData(),
                           bytesOf(victim + QStringLiteral("/dirlink")).constData()),
                 0);
        QCOMPARE(::symlink(bytesOf(tree.path(QStringLiteral("outside/keep.txt"))).constData(),
                           bytesOf(victim + QStringLiteral("/filelink")).constData()),
                 0);
        Platform::TrashEntry entry;
        QCOMPARE(Platform::MoveToTrash(bytesOf(victim), &entry), 0);
        QCOMPARE(Platform::RemoveFromTrash(entry), 0);
        QVERIFY(!Platform::EntryExists(entry.FilesPath()));
        QVERIFY(!Platform::EntryExists(entry.InfoPath()));
        QCOMPARE(tree.read(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
        // An empty name is how findEntry says that no entry has this path.
        QVERIFY(findEntry(Platform::ListTrash(), entry.originalPath).name.isEmpty());
    }

    void listingSkipsBrokenEntries()
    {
        TempTree tree;
        Platform::TrashEntry good;
        // One real entry makes the trash folders and shows that the broken ones beside it do not
        // stop the listing.
        QCOMPARE(Platform::MoveToTrash(bytesOf(tree.file(QStringLiteral("good.txt"), "g")), &good),
                 0);
        const QByteArray info = good.trashDir + "/info/";
        const auto write = [](const QByteArray &path, const QByteArray &content) {
            QFile file(QFile::decodeName(path));
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        // An info file whose item is gone, one without its group, one without a path, and a FIFO
        // that would block a reader that opened it plainly.
        QVERIFY(write(info + "orphan.trashinfo", "[Trash Info]\nPath=/x/orphan\n"));
        // The item is there, so the missing group is the only reason to leave this entry out.
        // "nopath" and "fifo" get an item for the same reason.
        QVERIFY(write(good.trashDir + "/files/nogroup", "n"));
        QVERIFY(write(info + "nogroup.trashinfo", "Path=/x/nogroup\n"));
        QVERIFY(write(good.trashDir + "/files/nopath", "n"));
        QVERIFY(
            write(info + "nopath.trashinfo", "[Trash Info]\nDeletionDate=2020-01-01T00:00:00\n"));
        QCOMPARE(::mkfifo((good.trashDir + "/files/fifo").constData(), 0600), 0);
        QCOMPARE(::mkfifo((info + "fifo.trashinfo").constData(), 0600), 0);

        const QList<Platform::TrashEntry> listed = Platform::ListTrashDir(good.trashDir);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().originalPath, good.originalPath);
    }

    void bytesNamesAndLinks()
    {
        TempTree tree;
        const QByteArray folder = canonical(tree.path());
        // The bytes 0xff and 0xfe do not occur in UTF-8. A hex escape runs on over further hex
        // digits; here the dot ends the second one.
        const QByteArray raw = folder + "/r\xff\xfe.bin";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "raw", 3), ssize_t(3));
        ::close(fd);
        const QString target = tree.file(QStringLiteral("target.txt"), "target");
        const QByteArray link = folder + "/link";
        // A relative target, which leads nowhere from inside the trash. Moving the link must
        // therefore not depend on following it.
        QCOMPARE(::symlink("target.txt", link.constData()), 0);

        Platform::TrashEntry rawEntry, linkEntry;
        QCOMPARE(Platform::MoveToTrash(raw, &rawEntry), 0);
        QCOMPARE(rawEntry.name, QByteArray("r\xff\xfe.bin"));
        QVERIFY(readAll(rawEntry.InfoPath()).contains("r%FF%FE.bin"));
        QCOMPARE(Platform::MoveToTrash(link, &linkEntry), 0);
        struct stat st;
        // lstat asks about the link itself; stat would follow it and fail here.
        QCOMPARE(::lstat(linkEntry.FilesPath().constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
        QCOMPARE(tree.read(QStringLiteral("target.txt")), QByteArray("target"));

        const Platform::TrashEntry listed = findEntry(Platform::ListTrash(), raw);
        QCOMPARE(listed.name, rawEntry.name);
        // The text form shows the replacement character for bytes it cannot decode, so it serves
        // for display. Restoring relies on the bytes in originalPath.
        QVERIFY(listed.OriginalPathText().contains(QChar(0xFFFD)));
        QCOMPARE(Platform::RestoreFromTrash(listed), 0);
        QCOMPARE(readAll(raw), QByteArray("raw"));
        QCOMPARE(Platform::RemoveEntry(raw), 0); // QTemporaryDir cannot remove it
        QCOMPARE(Platform::RestoreFromTrash(linkEntry), 0);
        QCOMPARE(::lstat(link.constData(), &st), 0);
        QVERIFY(S_ISLNK(st.st_mode));
    }

    // Input that is turned down: an item that does not exist, the root folder, which has no name
    // to store, and an entry without a full original path.
    void refusals()
    {
        TempTree tree;
        QCOMPARE(Platform::MoveToTrash(bytesOf(tree.path(QStringLiteral("missing")))), ENOENT);
        QCOMPARE(Platform::MoveToTrash("/"), EINVAL);
        Platform::TrashEntry noPlace;
        noPlace.trashDir = Platform::HomeTrashDir();
        noPlace.name = "x";
        // A relative path would depend on the program's current folder, so it is refused as a
        // place to restore to.
        noPlace.originalPath = "relative/x";
        QCOMPARE(Platform::RestoreFromTrash(noPlace), EINVAL);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_Trash)
#include "tst_trash.moc"
