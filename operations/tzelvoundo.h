#pragma once

#include "operations/izelvoundohistory.h"
#include "platform/trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class TTreeFilerNode;
class TZelvoUndo;
class TZelvoUndoGroup;

// Raised for a group locked twice.
class EZelvoUndoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the last attempt on a step gave: none yet, success, the file operation failed, or the step
// can no longer be carried out (found by the validity check). Stored as its ordinal.
enum TZelvoUndoState : uint8_t { usNone, usSucces, usFailed, usInvalid };
// What can be done next with a step or a group. Stored as its ordinal.
enum TZelvoUndoMode : uint8_t { umUndo, umRedo, umNone };

// The questions a step asks while it is undone (on the main thread).
enum class TZelvoUndoQuestion {
    ChangedSince, // the copy or created file differs from what was recorded: trash it anyway?
    NoTrash,      // no trash can take it: delete it for good?
    EmptyTrash,   // empty every trash folder?
};

// One undo step. Paths are kept as the bytes the disk has; the texts shown are made from them.
// A step belongs to one group; it is changed only by whoever holds that group's lock (the process
// that records it, the dialog, or the validity check), except State and Mode, which may be read at
// any time.
class TZelvoUndoItem
{
public:
    TZelvoUndoItem() = default;
    virtual ~TZelvoUndoItem() = default;
    TZelvoUndoItem(const TZelvoUndoItem &) = delete;
    TZelvoUndoItem &operator=(const TZelvoUndoItem &) = delete;

    QString Name() const { return GetName(); }
    QString FileName() const { return GetFileName(); }
    TZelvoUndoMode Mode() const { return fMode.load(); }
    void SetMode(TZelvoUndoMode value) { fMode.store(value); }
    TZelvoUndoState State() const { return fState.load(); }
    void SetState(TZelvoUndoState value) { fState.store(value); }
    TZelvoUndoMode LastAction() const { return fLastAction; }
    TZelvoUndoGroup *Group() const { return fGroup; }

    // The class name stored in the history file.
    virtual QString ClassName() const = 0;
    virtual QString GetName() const { return QString(); }
    virtual QString GetFileName() const { return QString(); }
    // Whether a step just undone can be done again (not after a delete for good).
    virtual bool CanRedo() const { return true; }
    // Whether the step can still be carried out in its mode; false in mode umNone.
    virtual bool IsValid() const { return false; }
    virtual bool DoUndo() { return false; }
    virtual bool DoRedo() { return false; }
    virtual void WriteToFiler(TTreeFilerNode &node) const;
    virtual void ReadFromFiler(TTreeFilerNode &node);

    // Undoes the step when its mode allows it; state, mode and last action follow the outcome.
    bool ExecuteUndo();
    bool ExecuteRedo();
    // Takes the step out of its group and frees it.
    void Delete();

protected:
    friend class TZelvoUndoGroup;
    // The history the group belongs to (null for a loose group).
    TZelvoUndo *History() const;
    // Writes path as "key" (text) and, when the text cannot hold its bytes, "Raw" + key (base64).
    static void WritePath(TTreeFilerNode &node, const QString &key, const QByteArray &path);
    static QByteArray ReadPath(TTreeFilerNode &node, const QString &key);

    TZelvoUndoGroup *fGroup = nullptr;
    std::atomic<TZelvoUndoState> fState{usNone};
    std::atomic<TZelvoUndoMode> fMode{umUndo};
    TZelvoUndoMode fLastAction = umNone;
};

// A move or rename: undone by moving NewPath back to RestorePath, never replacing anything.
class TZelvoUndoItemMove : public TZelvoUndoItem
{
public:
    TZelvoUndoItemMove() = default;
    TZelvoUndoItemMove(const QByteArray &newPath, const QByteArray &restorePath);

    QByteArray NewPath() const { return fNewPath; }
    QByteArray RestorePath() const { return fRestorePath; }

    QString ClassName() const override { return QStringLiteral("TZelvoUndoItemMove"); }
    QString GetName() const override;
    QString GetFileName() const override;
    bool IsValid() const override;
    bool DoUndo() override;
    bool DoRedo() override;
    void WriteToFiler(TTreeFilerNode &node) const override;
    void ReadFromFiler(TTreeFilerNode &node) override;

private:
    QByteArray fRestorePath;
    QByteArray fNewPath;
};

// A created file: undone by moving it to the trash (TempPath then names its place there), redone
// by taking that exact entry back. Its size and last write time are taken when it is recorded; a
// file that differs now is not taken back without asking, and where no trash can take it the user
// is asked before it is deleted for good (No keeps it).
class TZelvoUndoItemCreate : public TZelvoUndoItem
{
public:
    TZelvoUndoItemCreate() = default;
    // Takes the file's size and write time now.
    explicit TZelvoUndoItemCreate(const QByteArray &path);

    QByteArray Path() const { return fPath; }
    // Where the file lies in the trash after an undo; empty otherwise.
    QByteArray TempPath() const { return fTempPath; }
    bool HasStamp() const { return fHasStamp; }

    QString ClassName() const override { return QStringLiteral("TZelvoUndoItemCreate"); }
    QString GetName() const override;
    QString GetFileName() const override;
    bool CanRedo() const override { return !fTempPath.isEmpty(); }
    bool IsValid() const override;
    bool DoUndo() override;
    bool DoRedo() override;
    void WriteToFiler(TTreeFilerNode &node) const override;
    void ReadFromFiler(TTreeFilerNode &node) override;

protected:
    QByteArray fPath;
    QByteArray fTempPath;
    bool fHasStamp = false;
    qint64 fSize = 0;
    qint64 fWriteTimeNs = 0;
};

// A copied file; undone and redone as a created one.
class TZelvoUndoItemCopy : public TZelvoUndoItemCreate
{
public:
    TZelvoUndoItemCopy() = default;
    explicit TZelvoUndoItemCopy(const QByteArray &path);

    QString ClassName() const override { return QStringLiteral("TZelvoUndoItemCopy"); }
    QString GetName() const override;
};

// A deleted item: undone by taking the recorded trash entry back to Path (never replacing), redone
// by trashing Path again. Without a recorded entry the trash entry of Path deleted nearest to the
// time the step was recorded is taken.
class TZelvoUndoItemDelete : public TZelvoUndoItem
{
public:
    TZelvoUndoItemDelete() = default;
    // trashPath: where the item lies in the trash ("<trash>/files/<name>"), or empty.
    TZelvoUndoItemDelete(const QByteArray &path, const QByteArray &trashPath);

    QByteArray Path() const { return fPath; }
    QByteArray TempPath() const { return fTempPath; }

    QString ClassName() const override { return QStringLiteral("TZelvoUndoItemDelete"); }
    QString GetName() const override;
    QString GetFileName() const override;
    bool IsValid() const override;
    bool DoUndo() override;
    bool DoRedo() override;
    void WriteToFiler(TTreeFilerNode &node) const override;
    void ReadFromFiler(TTreeFilerNode &node) override;

private:
    // The trash entry that holds the item now; false when there is none.
    bool FindEntry(Platform::TrashEntry &entry) const;

    QByteArray fPath;
    QByteArray fTempPath;
    qint64 fRecordedMs = 0; // when the step was recorded (ms since 1970)
};

// A created folder: undone by removing it while it is empty, redone by making it again.
class TZelvoUndoFolderCreate : public TZelvoUndoItem
{
public:
    TZelvoUndoFolderCreate() = default;
    explicit TZelvoUndoFolderCreate(const QByteArray &path);

    QByteArray Path() const { return fPath; }

    QString ClassName() const override { return QStringLiteral("TZelvoUndoFolderCreate"); }
    QString GetName() const override;
    QString GetFileName() const override;
    bool IsValid() const override;
    bool DoUndo() override;
    bool DoRedo() override;
    void WriteToFiler(TTreeFilerNode &node) const override;
    void ReadFromFiler(TTreeFilerNode &node) override;

private:
    QByteArray fPath;
};

// The steps of one run of an operation (or one rename). Locked while its process adds steps and
// while the validity check or the dialog works on it; the lock flags of all groups are guarded by
// the history's one undo lock. The step list has a lock of its own, so that counting and adding
// may come from any thread.
class TZelvoUndoGroup : public IZelvoUndoGroup
{
public:
    // history: the history it belongs to (null for a loose group).
    explicit TZelvoUndoGroup(TZelvoUndo *history = nullptr);
    ~TZelvoUndoGroup() override;

    // IZelvoUndoGroup, from the process's thread.
    void AddCopy(const QByteArray &newPath) override;
    void AddCreate(const QByteArray &newPath, bool createFolder) override;
    void AddDelete(const QByteArray &path, const QByteArray &trashPath) override;
    void AddMove(const QByteArray &newPath, const QByteArray &restorePath) override;
    int StepCount() const override { return Count(); }
    int GroupID() const override { return int(ID()); }
    void Unlock() override;

    // Takes the step over and sets its group.
    void Add(std::unique_ptr<TZelvoUndoItem> item);
    int Count() const;
    TZelvoUndoItem *GetItem(int index) const;
    int IndexOf(const TZelvoUndoItem *item) const;
    // Takes the step out and frees it.
    void Remove(TZelvoUndoItem *item);
    void ClearItems();

    // Raises EZelvoUndoError "undo group already locked" when it is locked.
    void Lock();
    bool TryLock();
    bool Locked() const;

    // The common mode of the steps; umNone when they differ or one is invalid; unchanged when
    // there is none.
    void UpdateGroupMode();
    void RemoveFinishedStates() {}

    // Writes only the steps a restart brings back (RestorableCount of them).
    void WriteToFiler(TTreeFilerNode &node) const;
    int RestorableCount() const;
    // Reads the group; a group older than one day (by the history's clock) gets no steps.
    void ReadFromFiler(TTreeFilerNode &node);

    // Every step undone, whether or not it can be done again (a file deleted for good cannot).
    bool FullyUndone() const;
    QString Title() const;
    QString FormatMulti() const { return fFormatMulti; }
    void SetFormatMulti(const QString &value) { fFormatMulti = value; }
    QString FormatSingle() const { return fFormatSingle; }
    void SetFormatSingle(const QString &value) { fFormatSingle = value; }
    QString IconName() const { return fIconName; }
    void SetIconName(const QString &value) { fIconName = value; }
    QDateTime DateTime() const { return fDateTime; }
    void SetDateTime(const QDateTime &value) { fDateTime = value; }
    qint64 ID() const { return fID.load(); }
    void SetID(qint64 value) { fID.store(value); }
    TZelvoUndoMode Mode() const { return fMode.load(); }
    TZelvoUndo *History() const { return fHistory; }

private:
    friend class TZelvoUndo;
    static std::unique_ptr<TZelvoUndoItem> CreateItem(const QString &className);

    TZelvoUndo *fHistory;
    QString fFormatMulti;
    QString fFormatSingle;
    QDateTime fDateTime;
    bool fLocked = false; // guarded by the history's undo lock
    QString fIconName;
    std::atomic<qint64> fID{10000};
    std::atomic<TZelvoUndoMode> fMode{umUndo};
    mutable std::mutex fItemsLock;
    std::vector<std::unique_ptr<TZelvoUndoItem>> fItems; // guarded by fItemsLock
};

using TZelvoUndoGroupPtr = std::shared_ptr<TZelvoUndoGroup>;

class TZelvoUndoCheckThread;

// The undo history: the groups of the operations run, kept in "ZelvoUndo.xml" from one run to the
// next (the groups of the last day), undone and redone by the undo dialog.
//
// Threads: groups are added from processes' threads and the main thread; the group list and the
// last number are guarded by fListLock, the groups' lock flags by the undo lock. Readers take a
// snapshot of shared pointers, so a group removed meanwhile stays alive while they use it. One
// validity check runs at a time on a worker thread: a Check asked while one runs makes it start
// over when it is done. Undo, redo, Clear and the callbacks run on the main thread.
class TZelvoUndo : public IZelvoUndoHistory
{
public:
    // The history file "ZelvoUndo.xml" is never read or written larger than this.
    static constexpr qint64 MaxFileSize = 5000000;

    // fileName: the history file; empty keeps the history in memory only.
    explicit TZelvoUndo(const QString &fileName);
    // Stops the validity check and waits for it; saves nothing (Save does).
    ~TZelvoUndo() override;

    IZelvoUndoGroup *AddLockedGroup(const QString &multiFormat,
                                    const QString &singleFormat,
                                    const QString &iconName) override;
    // A new group, numbered, dated now, appended.
    TZelvoUndoGroup *Add(bool locked);
    qint64 NextID();
    qint64 LastID() const;

    int Count() const;
    TZelvoUndoGroupPtr GetGroup(int index) const;
    QList<TZelvoUndoGroupPtr> Groups() const;
    TZelvoUndoGroupPtr FindGroup(qint64 id) const;
    // Takes the group out of the history when nothing holds its lock; false otherwise.
    bool RemoveGroup(TZelvoUndoGroup *group);

    // Loads "ZelvoUndo.xml" in addition to what the history holds; nothing for a missing file or
    // one larger than MaxFileSize. Start-up, main thread.
    bool Read();
    // Writes the history atomically, dropping the oldest groups until the file fits MaxFileSize.
    bool Save() const;
    QString FileName() const { return fFileName; }

    // Starts the validity check (see the class comment). Main thread.
    void Check();
    bool CheckRunning() const;
    // Main thread: waits, serving calls into the main thread, until no check runs; false on time
    // out (negative: no limit).
    bool WaitForCheck(int timeoutMs);
    // Asks the running check to stop and waits for it.
    void StopCheck();

    void UpdateGroupUndoMode();
    // Refills the restore list from the trash; before a batch of undo or redo steps.
    void UpdateRecycleBinList();
    // Empties every trash first when emptyRecycleBin (asking OnAsk; false and nothing removed
    // when declined or when anything stays in the trash), then removes every unlocked group.
    bool Clear(bool emptyRecycleBin);
    // Trashes fileName; trashPath receives where it lies in the trash. True on success.
    bool DeleteLongFile(const QByteArray &fileName, QByteArray &trashPath);

    // Used by the steps.
    bool DeleteToRecycleBin(const QByteArray &path, Platform::TrashEntry *entry = nullptr);
    // The restore list's entry of path deleted nearest to nearMs (ms since 1970); false when none.
    bool FindInRecycleBin(const QByteArray &path, qint64 nearMs, Platform::TrashEntry &entry) const;
    // Whether path is the original path of an entry of the trash as the running check saw it.
    bool IsInCheckedRecycleBin(const QByteArray &path) const;
    // Whether the path exists, through the bounded path probe.
    static bool PathExistsBounded(const QByteArray &path);
    // The number and total size of the items of every trash folder; false when none could be read.
    static bool TrashSummary(qint64 &count, qint64 &size);

    // Asks a question; No when nothing answers. Main thread.
    bool Ask(TZelvoUndoQuestion question, const QString &path) const;
    QDateTime Now() const;

    // Raised on the main thread each time the check has finished a group. Main thread only.
    std::function<void(TZelvoUndoGroup *group)> OnCheckDone;
    // Answers the steps' questions (true: yes). Main thread only.
    std::function<bool(TZelvoUndoQuestion question, const QString &path)> OnAsk;
    // The clock of group dates and of the one-day rule; empty for the system clock.
    std::function<QDateTime()> Clock;

private:
    friend class TZelvoUndoCheckThread;
    struct TCheckControl;
    void StartCheckThread();
    // On the check thread.
    void RunCheck(const std::atomic<bool> &stop,
                  const std::function<void(TZelvoUndoGroup *)> &done);
    void CheckDone(TZelvoUndoGroup *group);

    const QString fFileName;
    mutable std::mutex fListLock;
    std::vector<TZelvoUndoGroupPtr> fGroups; // guarded by fListLock
    qint64 fLastID = 0;                      // guarded by fListLock

    // Main thread: the restore list, original path -> entries.
    QHash<QByteArray, QList<Platform::TrashEntry>> fRecycleBin;
    // The check thread's: the original paths of the trash as it found them.
    mutable std::mutex fCheckListLock;
    QSet<QByteArray> fCheckRecycleBin; // guarded by fCheckListLock

    std::shared_ptr<TCheckControl> fCheck;
};

// The undo lock: guards the lock flag of every group.
std::mutex &UndoLock();

// The program's history, made on first use (ZelvoUndo.xml in the settings folder).
TZelvoUndo *GlobalUndo();
// Makes the program's history and registers it with the engine (SetZelvoUndoHistory). Module
// start-up, main thread; GlobalUndo()->Read() loads the stored history afterwards.
void RegisterUndoHistory();
// Unregisters it, stops and waits for its check, saves it and frees it. Module clean-up.
void FreeUndoHistory();
