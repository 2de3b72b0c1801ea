#pragma once

#include "platform/trash.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class TFastCopy;

enum TFastCopyTransferType { fcttAutoHDD, fcttDifferentHDD, fcttSameHDD };
enum TFastCopyConfirmationType {
    fcctFileExists,
    fcctCannotOpen,
    fcctCannotCreate,
    fcctCannotDelete
};
enum TFastCopyConfirmationAction {
    fccrUnknown,
    fccrSkip,
    fccrOverwrite,
    fccrRename,
    fccrAbort,
    fccrContinue
};
// The answers a confirmation handler may give: fccrSkip to fccrContinue.
using TFastCopyConfirmationResult = TFastCopyConfirmationAction;
// fcetChanged: the source changed (grew, shrank, was replaced) while it was read.
enum TFastCopyError { fcetNoError, fcetCannotOpen, fcetCannotCreate, fcetChanged };
// The priority asked for the transfer threads, tpIdle to tpHighest.
enum TFastCopyPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest };

// One file of a job. Paths are bytes: a name need not be UTF-8.
struct TFastCopyFile
{
    QByteArray Source;
    QByteArray Destination; // a rename while settling changes it
    TFastCopyConfirmationAction Action = fccrUnknown;
    qint64 Size = 0;
    TFastCopyError Error = fcetNoError;
    // Settling marks a destination to replace once the copy is complete; the replaced entry goes to
    // the trash with ReplaceToTrash (Trashed then tells where it lies).
    bool Replace = false;
    bool ReplaceToTrash = false;
    // Set by the writer once the copy has its name.
    bool Written = false;
    Platform::TrashEntry Trashed;
};

using TFastCopyFileList = std::vector<std::unique_ptr<TFastCopyFile>>;

// Raised by Execute for a file without a source path.
class EFastCopyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The engine's time and sleeps: the transfer threads ask it for the time (milliseconds of a
// monotonic clock) and sleep through it, so a test can drive both. SleepKind says why.
class TFastCopyClock
{
public:
    enum class SleepKind { Throttle, Pause, Wait };
    virtual ~TFastCopyClock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(qint64 ms, SleepKind kind) = 0;
};
// The monotonic clock and real sleeps.
TFastCopyClock &SystemFastCopyClock();

// A copy job: a list of regular files from one local path to another. Small files are copied
// through large buffers; a large file goes from file to file in the kernel (which may clone it or
// have the server copy it) and ends with its data on the disk. With WindowsReadBuffering or
// WindowsWriteBuffering turned off, large files go through the buffers too, uncached on that side
// where the volume allows it. The caller builds the job (Clear, Add), sets its tuning and calls
// Execute on its own worker thread: the destinations are settled on that thread (OnConfirmation
// may ask), then a transfer thread moves the data (with a writer thread between different disks)
// while Execute relays progress (OnProgress) on the caller's thread. Failed files go to the error
// list; the run goes on with the next file.
//
// Every file is written through TFileCopyUnit: nothing is ever under a destination's name before
// it is complete, and settling deletes nothing (a destination to overwrite is replaced once its
// copy is complete).
// A large file's wait for its data and its naming overlap the next file's copy (one file at a
// time): the disk's latency at each file's end would otherwise stop the reading too.
//
// Threads: the caller's thread for everything but the transfer; the progress figures, Paused, the
// error list and the questions of the writer are guarded by fLock; Aborted is atomic.
class TFastCopy
{
public:
    static constexpr qint64 kDefaultBufferSize = 67108864;
    static constexpr qint64 kMaxBufferSize = 536870912;
    static constexpr qint64 kMinBufferSize = 65536;

    using TProgressEvent = std::function<void(
        TFastCopy *sender, int filesWritten, qint64 bytesWritten, int fileIndex)>;
    using TConfirmationEvent = std::function<void(TFastCopy *sender,
                                                  TFastCopyConfirmationType type,
                                                  int fileIndex,
                                                  QByteArray &info,
                                                  TFastCopyConfirmationResult &result)>;
    using TFinishedEvent = std::function<void(TFastCopy *sender)>;

    TFastCopy();
    // Waits for a transfer started without blocking.
    ~TFastCopy();
    TFastCopy(const TFastCopy &) = delete;
    TFastCopy &operator=(const TFastCopy &) = delete;

    void Add(const QByteArray &sourceFile,
             const QByteArray &destinationFile,
             qint64 size,
             TFastCopyConfirmationAction action);
    void Clear();
    // Settles, chooses the transfer type and starts the transfer. Blocked: relays progress until
    // the transfer thread has ended. False, with nothing started, when a conflict was answered
    // fccrAbort. Raises EFastCopyError "Invalid source filename" for an empty source path.
    bool Execute(bool blocked);

    TFastCopyFileList &Files() { return fFiles; }
    int ErrorCount() const;
    int GetErrorIndex(int index) const;
    QString GetErrorText(int index) const;
    // The log line of error index: the file and what happened to it.
    QString GetErrorLine(int index) const;

    qint64 BufferSize() const { return fBufferSize; }
    void SetBufferSize(qint64 value);
    TFastCopyTransferType TransferType() const { return fTransferType; }
    void SetTransferType(TFastCopyTransferType value) { fTransferType = value; }
    TFastCopyPriority Priority() const { return fPriority; }
    void SetPriority(TFastCopyPriority value) { fPriority = value; }
    bool WindowsReadBuffering() const { return fReadBuffering; }
    void SetWindowsReadBuffering(bool value) { fReadBuffering = value; }
    bool WindowsWriteBuffering() const { return fWriteBuffering; }
    void SetWindowsWriteBuffering(bool value) { fWriteBuffering = value; }
    unsigned SpeedPerc() const { return fSpeedPerc; }
    void SetSpeedPerc(unsigned value) { fSpeedPerc = std::min(value, 100u); }
    bool Aborted() const { return fAborted.load(); }
    void SetAborted(bool value) { fAborted.store(value); }
    bool Paused() const;
    void SetPaused(bool value);
    // The time and sleeps of the transfer (the system's by default); set while nothing runs.
    void SetClock(TFastCopyClock *clock) { fClock = clock ? clock : &SystemFastCopyClock(); }
    TFastCopyClock &Clock() const { return *fClock; }

    TProgressEvent OnProgress;
    TConfirmationEvent OnConfirmation;
    // Queued to the main thread once the transfer thread has ended; dropped when the job is gone.
    TFinishedEvent OnFinised;

    // Results of the last run.
    qint64 InitialTotalSize() const { return fInitialTotalSize; }
    int TotalFiles() const { return fTotalFiles; }
    qint64 TotalSize() const { return fTotalSize; }
    qint64 TotalReadTime() const { return fTotalReadTime; }
    qint64 TotalWriteTime() const { return fTotalWriteTime; }
    qint64 TotalTime() const { return fTotalTime; }
    qint64 CopyReadSpeedSize() const { return fCopyReadSpeedSize; }
    qint64 CopyWriteSpeedSize() const { return fCopyWriteSpeedSize; }
    qint64 CopySpeedSize() const { return fCopySpeedSize; }
    qint64 CopyReadSpeedCount() const { return fCopyReadSpeedCount; }
    qint64 CopyWriteSpeedCount() const { return fCopyWriteSpeedCount; }
    qint64 CopySpeedCount() const { return fCopySpeedCount; }
    // The memory the last transfer used: the buffer size, its buffers (1 or 8) and the allocation
    // (64 KiB more, for the alignment).
    qint64 ActualBufferSize() const { return fActualBufferSize; }
    int BufferCount() const { return fBufferCount; }
    qint64 AllocatedSize() const { return fAllocatedSize; }

    // Whether two folders lie on one physical disk (the auto transfer type's test): one volume is
    // one disk, a memory or network volume never the same disk as another, else the drive list
    // tells by the disks behind the volumes.
    static bool SameDisk(const QByteArray &a, const QByteArray &b);

    // --- Used by the transfer threads ---

    // Records a failure of the file: its message and kind.
    void RecordError(int fileIndex, TFastCopyError kind, const QString &text);
    // Adds read or written figures to the shared progress (tried, never waited for, unless force);
    // false when the lock was busy. paused receives Paused.
    bool ReportProgress(qint64 size, qint64 count, int fileIndex, bool force, bool &paused);
    // Asks the caller's thread (OnConfirmation, from the relay) and waits for the answer; the
    // answer is defaultAnswer when nobody relays or the job is aborted.
    TFastCopyConfirmationResult AskFromTransfer(TFastCopyConfirmationType type,
                                                int fileIndex,
                                                QByteArray info,
                                                TFastCopyConfirmationResult defaultAnswer);
    // Lines of what a copy could not keep of its source (attributes, mode, times).
    void AddNotKept(const QStringList &lines);
    QStringList NotKept() const;
    // Results of a routine.
    void
    SetResults(qint64 totalSize, int totalFiles, qint64 readTime, qint64 writeTime, qint64 time);
    void SetBufferFigures(qint64 actual, int count, qint64 allocated);
    // Nice value of the transfer threads for Priority; the calling thread takes it.
    void ApplyPriorityToThisThread() const;

private:
    struct TQuestion;
    bool settle();
    void detectTransferType();
    void runTransfer();
    void relay();
    void serveQuestion(std::unique_lock<std::mutex> &lock);
    void finished();

    TFastCopyFileList fFiles;
    qint64 fInitialTotalSize = 0;
    qint64 fBufferSize = kDefaultBufferSize;
    TFastCopyTransferType fTransferType = fcttAutoHDD;
    TFastCopyPriority fPriority = tpHigher;
    // Uncached only when asked: through the cache large files copy faster, and they still end on
    // the disk.
    bool fReadBuffering = true;
    bool fWriteBuffering = true;
    unsigned fSpeedPerc = 0;
    std::atomic<bool> fAborted{false};
    TFastCopyClock *fClock;

    // Guarded by fLock.
    mutable std::mutex fLock;
    std::condition_variable fProgressEvent; // the relay waits on it
    std::condition_variable fAnswerEvent;   // a transfer thread waits on it for its answer
    qint64 fSafeProgressSize = 0;
    qint64 fSafeProgressCount = 0;
    bool fSafeProgressCompleted = false;
    int fSafeProgressFileIndex = -1;
    bool fSignalled = false;
    bool fPaused = false;
    bool fRelaying = false;
    std::vector<std::pair<QString, int>> fError;
    QStringList fNotKept;
    std::unique_ptr<TQuestion> fQuestion;

    int fTotalFiles = 0;
    qint64 fTotalSize = 0;
    qint64 fTotalReadTime = 0;
    qint64 fTotalWriteTime = 0;
    qint64 fTotalTime = 0;
    qint64 fCopyReadSpeedSize = 0;
    qint64 fCopyWriteSpeedSize = 0;
    qint64 fCopySpeedSize = 0;
    qint64 fCopyReadSpeedCount = 0;
    qint64 fCopyWriteSpeedCount = 0;
    qint64 fCopySpeedCount = 0;
    qint64 fActualBufferSize = 0;
    int fBufferCount = 0;
    qint64 fAllocatedSize = 0;

    std::thread fThread; // the transfer thread of the running job
    // Tells a queued OnFinised whether the job is still there.
    std::shared_ptr<std::atomic<TFastCopy *>> fAlive;
};
