#pragma once

// Shared by the end-to-end tests of the file copy and move: the modules they need, a test tree,
// a snapshot of a tree (content checksums, times, modes, link targets) to compare trees by, the
// owner and extended attributes of one entry, runs through StartOperations with scripted answers,
// the change reports that reached the views, and a counter of the looks at destinations. A second
// volume or a full disk is a ScratchVolume (tests/common/scratchvolume.h).

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"
#include "operations/zelvooperationslog.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"
#include "tests/common/operationrequest.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace copytest {

// Every entry below a folder: relative path bytes -> "file <sha256> <mtime> <mode>", "link
// <target>", "dir <mode> <mtime>", or "other <mode>". Links are never followed.
using TTreeState = QMap<QByteArray, QByteArray>;

inline QByteArray fileDigest(const QByteArray &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "unreadable";
    thread_local QByteArray buffer(1 << 16, Qt::Uninitialized);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), size_t(buffer.size()))) > 0)
        hash.addData(QByteArrayView(buffer.constData(), n));
    ::close(fd);
    return hash.result().toHex();
}

inline void collectState(const QByteArray &root, const QByteArray &relative, TTreeState &state)
{
    Platform::RawDirectory directory;
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    if (directory.Open(folder) != 0)
        return;
    Platform::RawDirectory::Entry entry;
    QList<QByteArray> subfolders;
    while (directory.Next(entry)) {
        const QByteArray name(entry.name, qsizetype(entry.nameLength));
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        const struct stat &st = entry.entry;
        const QByteArray full = root + '/' + path;
        if (S_ISLNK(st.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(full.constData(), target.data(), 4096);
            target.truncate(qsizetype(std::max<ssize_t>(length, 0)));
            state.insert(path, "link " + target);
        } else if (S_ISDIR(st.st_mode)) {
            state.insert(path,
                         "dir " + QByteArray::number(st.st_mode & 07777, 8) + ' '
                             + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                             + QByteArray::number(qint64(st.st_mtim.tv_nsec)));
            subfolders << path;
        } else if (S_ISREG(st.st_mode)) {
            state.insert(path,
                         "file " + fileDigest(full) + ' '
                             + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                             + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' '
                             + QByteArray::number(st.st_mode & 07777, 8));
        } else {
            state.insert(path, "other " + QByteArray::number(st.st_mode, 8));
        }
    }
    directory.Close();
    for (const QByteArray &sub : std::as_const(subfolders))
        collectState(root, sub, state);
}

inline TTreeState treeState(const QString &root)
{
    TTreeState state;
    collectState(Platform::PathBytes(root), QByteArray(), state);
    return state;
}

// Unfinished copies left behind ("./.zelvo-*.part" files) anywhere below root.
inline QList<QByteArray> partialFiles(const QString &root)
{
    QList<QByteArray> found;
    const TTreeState state = treeState(root);
    for (auto it = state.begin(); it != state.end(); ++it) {
        const QByteArray name = it.key().mid(it.key().lastIndexOf('/') + 1);
        if (name.startsWith(".zelvo-"))
            found << it.key();
    }
    return found;
}

inline void writeFile(const QByteArray &path, const QByteArray &content)
{
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    Platform::MakeFolders(folder);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

inline QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    return data;
}

// A tree with every kind of entry a copy must carry: nested folders, a 20 MB file, 1,000 small
// files, a link, a read-only file, a hidden file, an empty folder and a name that is not UTF-8.
inline void makeTestTree(const QString &root, int smallFiles = 1000)
{
    const QByteArray base = Platform::PathBytes(root);
    writeFile(base + "/a/b/c/deep.txt", "deep down");
    writeFile(base + "/a/top.txt", "top");
    writeFile(base + "/big.bin", randomBytes(20 * 1024 * 1024));
    for (int i = 0; i < smallFiles; ++i)
        writeFile(base + "/many/f" + QByteArray::number(i).rightJustified(4, '0') + ".txt",
                  "small file " + QByteArray::number(i));
    QCOMPARE(::symlink("a/top.txt", (base + "/link").constData()), 0);
    QCOMPARE(::symlink("/nonexistent/target", (base + "/a/dangling").constData()), 0);
    writeFile(base + "/ro.txt", "read only");
    QCOMPARE(::chmod((base + "/ro.txt").constData(), 0444), 0);
    writeFile(base + "/.hidden", "hidden");
    writeFile(base + "/raw\xff\xfe.txt", "not utf-8");
    Platform::MakeFolders(base + "/empty");
    // Times in the past, with nanoseconds, so that a copy that keeps the time shows it.
    const struct timespec times[2] = {{1500000000, 123456789}, {1500000000, 987654321}};
    ::utimensat(AT_FDCWD, (base + "/big.bin").constData(), times, 0);
}

// What a copy may keep of an entry besides its data.
struct TEntryAttributes
{
    uid_t uid = 0;
    gid_t gid = 0;
    QByteArray mode;                     // octal, with the set-id bits
    QByteArray mtime;                    // seconds.nanoseconds
    QMap<QByteArray, QByteArray> xattrs; // every extended attribute, by name
};

inline TEntryAttributes entryAttributes(const QString &path)
{
    TEntryAttributes attributes;
    const QByteArray bytes = Platform::PathBytes(path);
    struct stat st = {};
    if (::lstat(bytes.constData(), &st) != 0)
        return attributes;
    attributes.uid = st.st_uid;
    attributes.gid = st.st_gid;
    attributes.mode = QByteArray::number(st.st_mode & 07777, 8);
    attributes.mtime = QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                       + QByteArray::number(qint64(st.st_mtim.tv_nsec));
    QByteArray names(4096, '\0');
    const ssize_t length = ::llistxattr(bytes.constData(), names.data(), size_t(names.size()));
    for (const QByteArray &name : names.left(std::max<ssize_t>(length, 0)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t size
            = ::lgetxattr(bytes.constData(), name.constData(), value.data(), size_t(value.size()));
        attributes.xattrs.insert(name, value.left(std::max<ssize_t>(size, 0)));
    }
    return attributes;
}

// A POSIX access control list as the kernel keeps it in system.posix_acl_access or
// system.posix_acl_default: version 2, then (tag, permissions, id) entries sorted by tag and id.
// Written directly, so that the tests need no acl tools.
struct TAclEntry
{
    quint16 tag; // 0x01 owner, 0x02 user, 0x04 group, 0x08 named group, 0x10 mask, 0x20 others
    quint16 permissions;
    quint32 id;
};

inline QByteArray aclValue(const QList<TAclEntry> &entries)
{
    QByteArray value;
    const auto append = [&value](auto number) {
        for (size_t i = 0; i < sizeof number; ++i)
            value.append(char((quint64(number) >> (8 * i)) & 0xff));
    };
    append(quint32(2));
    for (const TAclEntry &entry : entries) {
        append(entry.tag);
        append(entry.permissions);
        append(entry.id);
    }
    return value;
}

inline int setAcl(const QString &path, const QList<TAclEntry> &entries, bool folderDefault = false)
{
    const QByteArray value = aclValue(entries);
    const char *name = folderDefault ? "system.posix_acl_default" : "system.posix_acl_access";
    return ::setxattr(
        Platform::PathBytes(path).constData(), name, value.constData(), size_t(value.size()), 0);
}

// Another user's files, as root makes them: a set-user and set-group program with a user
// attribute and an access list, a private folder (0700, a default access list) holding a private
// file, and a plain folder; every time in the past, folders' times set after their contents.
constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 1234;

inline void makeOtherUsersTree(const QString &root)
{
    const QByteArray base = Platform::PathBytes(root);
    const auto own = [](const QByteArray &path) {
        QCOMPARE(::lchown(path.constData(), kOtherUser, kOtherGroup), 0);
    };
    const auto past = [](const QByteArray &path, time_t seconds) {
        const struct timespec times[2] = {{seconds, 111}, {seconds, 222222222}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    writeFile(base + "/prog", randomBytes(200 * 1024));
    own(base + "/prog");
    QCOMPARE(setAcl(root + QStringLiteral("/prog"),
                    {{0x01, 7, quint32(-1)},
                     {0x02, 6, 1235},
                     {0x04, 5, quint32(-1)},
                     {0x10, 7, quint32(-1)},
                     {0x20, 5, quint32(-1)}}),
             0);
    QCOMPARE(::setxattr((base + "/prog").constData(), "user.origin", "zelvo test", 10, 0), 0);
    QCOMPARE(::chmod((base + "/prog").constData(), 06755), 0);
    past(base + "/prog", 1400000000);

    writeFile(base + "/private/notes.txt", "private notes");
    QCOMPARE(::chmod((base + "/private/notes.txt").constData(), 0600), 0);
    own(base + "/private/notes.txt");
    past(base + "/private/notes.txt", 1410000000);
    own(base + "/private");
    QCOMPARE(setAcl(root + QStringLiteral("/private"),
                    {{0x01, 7, quint32(-1)},
                     {0x02, 5, 1235},
                     {0x04, 0, quint32(-1)},
                     {0x10, 5, quint32(-1)},
                     {0x20, 0, quint32(-1)}},
                    true),
             0);
    QCOMPARE(::chmod((base + "/private").constData(), 0700), 0);
    past(base + "/private", 1420000000);

    writeFile(base + "/shared/readme.txt", "read me");
    own(base + "/shared/readme.txt");
    past(base + "/shared/readme.txt", 1430000000);
    own(base + "/shared");
    QCOMPARE(::chmod((base + "/shared").constData(), 0751), 0);
    past(base + "/shared", 1440000000);
}

// Records the reports that reach the views.
class TReportRecorder : public TZelvoUpdateItemContainer
{
public:
    QList<QPair<TZelvoUpdateType, QString>> reports;
    TReportRecorder() { GlobalContainers()->RegisterUpdateItemContainer(this); }
    ~TReportRecorder() override { GlobalContainers()->UnRegisterUpdateItemContainer(this); }
    void UpdateItem(TZelvoFile *item, TZelvoUpdateType updateType, TZelvoHighLight, qint32) override
    {
        reports.append({updateType, item ? item->ZelvoPath() : QString()});
    }
    int count(TZelvoUpdateType type) const
    {
        int n = 0;
        for (const auto &report : reports)
            n += report.first == type ? 1 : 0;
        return n;
    }
    // Delivers everything queued.
    static void flush()
    {
        for (int i = 0; i < 100 && GlobalContainers()->QueuedCount() > 0; ++i)
            GlobalContainers()->DeliveryTick();
    }
};

// Counts through the copy's fault hook (which it takes for its life) how often a run looked at
// each destination path and how often it asked a destination volume for its free space. act, when
// given, runs at every step of the copy before it is counted (as the hook would).
class TLookCounter
{
public:
    explicit TLookCounter(TFileCopyFaultHook act = {})
        : fCounts(std::make_shared<TCounts>())
    {
        SetFileCopyFaultHook([counts = fCounts, act = std::move(act)](
                                 TFileCopyStep step, const QByteArray &path, qint64 offset) {
            {
                std::lock_guard lock(counts->lock);
                if (step == TFileCopyStep::LookUpDestination)
                    ++counts->lookups[path];
                else if (step == TFileCopyStep::VolumeSpace)
                    ++counts->spaceQuestions;
            }
            return act ? act(step, path, offset) : 0;
        });
    }
    ~TLookCounter() { SetFileCopyFaultHook({}); }
    TLookCounter(const TLookCounter &) = delete;
    TLookCounter &operator=(const TLookCounter &) = delete;

    QMap<QByteArray, int> lookups() const
    {
        std::lock_guard lock(fCounts->lock);
        return fCounts->lookups;
    }
    int spaceQuestions() const
    {
        std::lock_guard lock(fCounts->lock);
        return fCounts->spaceQuestions;
    }

private:
    struct TCounts
    {
        std::mutex lock;
        QMap<QByteArray, int> lookups; // guarded by lock
        int spaceQuestions = 0;        // guarded by lock
    };
    std::shared_ptr<TCounts> fCounts;
};

// Every path once: what a run that looks at each destination once counts.
inline QMap<QByteArray, int> onceEach(const QByteArray &folder, const QList<QByteArray> &names)
{
    QMap<QByteArray, int> counts;
    for (const QByteArray &name : names)
        counts.insert(folder + '/' + name, 1);
    return counts;
}

// One start through StartOperations with direct execution, its questions answered from the
// script, until the process has gone.
struct TRun
{
    TStartOperationResult start = sorNotSupported;
    QList<TConfirmationType> asked;
    QStringList messages;
    QStringList log; // the block the process appended to "Operations.log"
};

struct TScript
{
    QList<TConfirmationResult> confirmations; // default crOneYes
    QList<int> messageAnswers;                // default mrOk
    bool nonStop = false;
    TZelvoNonStopConflict conflict = nscSkip;
    TZelvoNonStopError error = nseSkipOnError;
    TZelvoOperationOptions include;
    TZelvoOperationOptions exclude;
    QStringList names;            // the items to work on; empty: everything in the folder
    bool rememberAnswers = false; // every message answered with "remember this answer"
};

inline TZelvoFolderPtr sourceFolderOf(const QString &path, const QStringList &names)
{
    TZelvoFolderPtr folder(DiskFolderFromPath(path));
    if (!folder)
        return folder;
    if (names.isEmpty()) {
        folder->OpenFolder({});
    } else {
        for (const QString &name : names)
            folder->AddFile(DiskFileFromPath(path + u'/' + name).release(), false);
    }
    return folder;
}

inline TRun runOperation(TZelvoOperationType type,
                         const QString &source,
                         const QString &destination,
                         const TScript &script = {})
{
    TRun run;
    QList<TConfirmationResult> confirmations = script.confirmations;
    QList<int> messageAnswers = script.messageAnswers;
    SetShowConfirmationHook([&](TConfirmationType confirmationType,
                                TZelvoFile *,
                                TZelvoFile *,
                                bool *,
                                TZelvoOperationType,
                                TConfirmationResults) {
        run.asked.append(confirmationType);
        return confirmations.isEmpty() ? crOneYes : confirmations.takeFirst();
    });
    SetMessageDlgCheckHook(
        [&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &remember) {
            run.messages.append(msg);
            remember = script.rememberAnswers;
            return messageAnswers.isEmpty() ? int(mrOk) : messageAnswers.takeFirst();
        });
    SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        run.messages.append(msg);
        return messageAnswers.isEmpty() ? int(mrOk) : messageAnswers.takeFirst();
    });
    const QString logFile = OperationsLogFileName();
    QFile::remove(logFile);

    TZelvoFolderPtr sourceFolder = sourceFolderOf(source, script.names);
    TZelvoFolderPtr destinationFolder(DiskFolderFromPath(destination));
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    extra->SetIncludeOperationOptions(script.include);
    extra->SetExcludeOperationOptions(script.exclude);
    if (script.nonStop) {
        extra->SetNonStop(true);
        extra->SetNonStopConflict(script.conflict);
        extra->SetNonStopError(script.error);
    }
    run.start = GlobalOperationHandler()->StartOperations(
        MakeRequest(type,
                    CloneOf(sourceFolder.get(), false),
                    CloneOf(destinationFolder.get(), true),
                    nullptr,
                    std::move(extra)));
    WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 300000);
    ClearOperationHooks();
    QFile file(logFile);
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return run;
}

// The modules every test needs, and a settings folder of its own for "Operations.log".
inline void initModules(QTemporaryDir &settings)
{
    qputenv("ZELVO_SETTINGS_DIR", settings.path().toUtf8());
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler();
    RegisterFileOperations();
    GlobalContainers();
}

inline void finalizeModules()
{
    ClearOperationHooks();
    SetFileCopyFaultHook({});
    FreeGlobalOperationHandler();
    FinalizeDiskFiles();
    FinalizeFileModel();
}

} // namespace copytest
