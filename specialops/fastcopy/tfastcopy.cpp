/*
 * Drives a copy job from the caller's side while other threads move the data. Execute resolves
 * destination conflicts on the caller's thread, picks the one-buffer or the reader-and-writer
 * routine by the disks involved, and starts the transfer thread. A blocked call then stays in a
 * relay loop that passes progress and questions from the transfer side to the caller's handlers.
 * Both sides meet in figures guarded by fLock, with one condition variable waking the relay and
 * another waking a thread that waits for an answer. The handlers run with fLock released, so they
 * may call the job's locking methods.
 */
#include "specialops/fastcopy/tfastcopy.h"

#include "foundation/tzelvodrives.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"
#include "specialops/fastcopy/tfastcopybuffer.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>

#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fastcopy {

class TSystemClock final : public TFastCopyClock
{
public:
    qint64 NowMs() override
    {
        // Steady time does not jump when the system's date is set; its start is arbitrary, so only
        // differences between two readings mean anything.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepMs(qint64 ms, SleepKind) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

// Figures per second over a time base of at least 1 ms, rounded half to even.
qint64 perSecond(qint64 amount, qint64 ms)
{
    // 5 in 2000 ms is 2.5 and gives 2, while 7 in 2000 ms is 3.5 and gives 4; a time of 0 ms
    // counts as 1 ms.
    return qint64(std::nearbyint(double(amount) / (double(std::max<qint64>(ms, 1)) / 1000.0)));
}

} // namespace fastcopy

bool TFastCopy::SameDisk(const QByteArray &a, const QByteArray &b)
{
    struct stat first = {};
    struct stat second = {};
    // If either path cannot be examined, both quick tests are passed over and the drive list
    // decides.
    if (::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0) {
        if (first.st_dev == second.st_dev)
            return true;
        // The device numbers differ here, so one path on a memory, network or FUSE volume is
        // enough to say no. A path whose statfs fails is left to the drive list.
        for (const QByteArray &path : {a, b}) {
            struct statfs fs = {};
            if (::statfs(path.constData(), &fs) != 0)
                continue;
            switch (quint64(fs.f_type)) {
            case 0x01021994: // tmpfs
            case 0x858458f6: // ramfs
            case 0x6969:     // NFS
            case 0xff534d42: // CIFS
            case 0xfe534d42: // SMB2
            case 0x65735546: // FUSE
                return false;
            default:
                break;
            }
        }
    }
    return DriveList().EqualDriveID(Platform::PathText(a), Platform::PathText(b));
}

TFastCopyClock &SystemFastCopyClock()
{
    static fastcopy::TSystemClock clock;
    return clock;
}

// A question of a transfer thread waiting for the caller's thread.
struct TFastCopy::TQuestion
{
    TFastCopyConfirmationType type;
    int fileIndex;
    QByteArray info;
    // Starts as the asker's default; serveQuestion hands it to the handler as the initial result,
    // so a handler that sets nothing confirms the default.
    TFastCopyConfirmationResult answer;
    bool answered = false;
};

TFastCopy::TFastCopy()
    : fClock(&SystemFastCopyClock())
    , fAlive(std::make_shared<std::atomic<TFastCopy *>>(this))
{}

TFastCopy::~TFastCopy()
{
    // Comes first, so that an OnFinised call still waiting in the event queue finds a null job and
    // does nothing.
    fAlive->store(nullptr);
    if (fThread.joinable()) {
        fAborted.store(true);
        {
            // Taking the lock after setting fAborted closes a gap: a thread that tested its wait
            // condition just before is already waiting by now, so the wake-up reaches it and the
            // join below can end.
            std::lock_guard lock(fLock);
            fAnswerEvent.notify_all();
        }
        fThread.join();
    }
}

void TFastCopy::Add(const QByteArray &sourceFile,
                    const QByteArray &destinationFile,
                    qint64 size,
                    TFastCopyConfirmationAction action)
{
    auto file = std::make_unique<TFastCopyFile>();
    file->Source = sourceFile;
    file->Destination = destinationFile;
    file->Size = size;
    file->Action = action;
    fFiles.push_back(std::move(file));
    // The sum decides the buffer size and whether the reader-and-writer routine uses its ring of
    // buffers. Files that settle drops later stay counted in it.
    if (action != fccrSkip)
        fInitialTotalSize += size;
}

void TFastCopy::Clear()
{
    fFiles.clear();
    fInitialTotalSize = 0;
}

void TFastCopy::SetBufferSize(qint64 value)
{
    // Only the upper limit is applied here; the routines raise a value under 64 KiB when they size
    // their memory.
    fBufferSize = std::min(value, kMaxBufferSize);
}

bool TFastCopy::Paused() const
{
    std::lock_guard lock(fLock);
    return fPaused;
}

void TFastCopy::SetPaused(bool value)
{
    std::lock_guard lock(fLock);
    // The transfer side learns of this from its next successful ReportProgress, so copying goes on
    // for a while: a report needs at least 1 MiB or 10 files counted and more than 250 ms since
    // the last one.
    fPaused = value;
}

int TFastCopy::ErrorCount() const
{
    std::lock_guard lock(fLock);
    return int(fError.size());
}

int TFastCopy::GetErrorIndex(int index) const
{
    std::lock_guard lock(fLock);
    // An index outside the list, negative ones included, throws std::out_of_range.
    return fError.at(size_t(index)).second;
}

QString TFastCopy::GetErrorText(int index) const
{
    std::lock_guard lock(fLock);
    return fError.at(size_t(index)).first;
}

QString TFastCopy::GetErrorLine(int index) const
{
    std::lock_guard lock(fLock);
    const auto &[text, fileIndex] = fError.at(size_t(index));
    if (fileIndex < 0 || size_t(fileIndex) >= fFiles.size())
        return text;
    const TFastCopyFile &file = *fFiles[size_t(fileIndex)];
    switch (file.Error) {
    // The stored text is left out: for this kind it is just the system's wording of ESTALE.
    case fcetChanged:
        return QStringLiteral("%1 changed while it was being copied: it was not copied")
            .arg(Platform::PathText(file.Source));
    case fcetCannotOpen:
        return QStringLiteral("Cannot open %1: %2").arg(Platform::PathText(file.Source), text);
    case fcetNoError:
    case fcetCannotCreate:
        break;
    }
    return QStringLiteral("Cannot create %1: %2").arg(Platform::PathText(file.Destination), text);
}

void TFastCopy::RecordError(int fileIndex, TFastCopyError kind, const QString &text)
{
    std::lock_guard lock(fLock);
    fError.emplace_back(text, fileIndex);
    if (fileIndex >= 0 && size_t(fileIndex) < fFiles.size())
        fFiles[size_t(fileIndex)]->Error = kind;
}

bool TFastCopy::ReportProgress(qint64 size, qint64 count, int fileIndex, bool force, bool &paused)
{
    // Without force a busy lock means nothing was added, and the caller must keep its figures for
    // the next try. This keeps the copying threads from stalling on the relay. The last figures of
    // a buffer are sent with force, since no later try would carry them.
    std::unique_lock lock(fLock, std::defer_lock);
    if (force)
        lock.lock();
    else if (!lock.try_lock())
        return false;
    fSafeProgressSize += size;
    fSafeProgressCount += count;
    // -1 means no new file to name, as in the empty reports sent while paused; the last index
    // stays.
    if (fileIndex != -1)
        fSafeProgressFileIndex = fileIndex;
    paused = fPaused;
    fSignalled = true;
    fProgressEvent.notify_all();
    return true;
}

TFastCopyConfirmationResult TFastCopy::AskFromTransfer(TFastCopyConfirmationType type,
                                                       int fileIndex,
                                                       QByteArray info,
                                                       TFastCopyConfirmationResult defaultAnswer)
{
    // There is room for one question at a time. That suffices because questions come from ending a
    // file, and the writer waits for its finisher before it ends a file itself.
    std::unique_lock lock(fLock);
    if (!fRelaying || !OnConfirmation || fAborted.load())
        return defaultAnswer;
    fQuestion
        = std::make_unique<TQuestion>(TQuestion{type, fileIndex, std::move(info), defaultAnswer});
    fSignalled = true;
    fProgressEvent.notify_all();
    // Waiting releases fLock, which the relay needs to serve the question. An abort also ends the
    // wait, and the default is then returned unless an answer has arrived.
    fAnswerEvent.wait(lock,
                      [this] { return !fQuestion || fQuestion->answered || fAborted.load(); });
    const TFastCopyConfirmationResult answer
        = fQuestion && fQuestion->answered ? fQuestion->answer : defaultAnswer;
    fQuestion.reset();
    return answer;
}

void TFastCopy::serveQuestion(std::unique_lock<std::mutex> &lock)
{
    if (!fQuestion || fQuestion->answered)
        return;
    const TFastCopyConfirmationType type = fQuestion->type;
    const int index = fQuestion->fileIndex;
    QByteArray info = fQuestion->info;
    TFastCopyConfirmationResult answer = fQuestion->answer;
    // fLock is not recursive: a handler calling Paused or ErrorCount would deadlock if it were
    // still held. The handler works on copies because the question may be gone by the time the
    // lock is taken again. Its changes to info are not passed back; only the answer is.
    lock.unlock();
    OnConfirmation(this, type, index, info, answer);
    lock.lock();
    if (answer == fccrAbort)
        fAborted.store(true);
    if (fQuestion) {
        fQuestion->answer = answer;
        fQuestion->answered = true;
    }
    fAnswerEvent.notify_all();
}

void TFastCopy::AddNotKept(const QStringList &lines)
{
    std::lock_guard lock(fLock);
    fNotKept << lines;
}

QStringList TFastCopy::NotKept() const
{
    std::lock_guard lock(fLock);
    return fNotKept;
}

void TFastCopy::SetResults(
    qint64 totalSize, int totalFiles, qint64 readTime, qint64 writeTime, qint64 time)
{
    using namespace fastcopy;
    fTotalSize = totalSize;
    fTotalFiles = totalFiles;
    fTotalReadTime = std::max<qint64>(readTime, 1);
    fTotalWriteTime = std::max<qint64>(writeTime, 1);
    fTotalTime = std::max<qint64>(time, 1);
    // The three size speeds divide the same written bytes by different times. With two threads
    // reading and writing overlap, so the total time can be shorter than their sum; with one
    // buffer it is exactly their sum.
    fCopyReadSpeedSize = perSecond(totalSize, fTotalReadTime);
    fCopyWriteSpeedSize = perSecond(totalSize, fTotalWriteTime);
    fCopySpeedSize = perSecond(totalSize, fTotalTime);
    fCopyReadSpeedCount = perSecond(totalFiles, fTotalReadTime);
    fCopyWriteSpeedCount = perSecond(totalFiles, fTotalWriteTime);
    fCopySpeedCount = perSecond(totalFiles, fTotalTime);
}

void TFastCopy::SetBufferFigures(qint64 actual, int count, qint64 allocated)
{
    fActualBufferSize = actual;
    fBufferCount = count;
    fAllocatedSize = allocated;
}

void TFastCopy::ApplyPriorityToThisThread() const
{
    // An ordinary user cannot raise a thread above the process: the higher priorities are 0.
    static constexpr int kNice[] = {19, 10, 5, 0, 0, 0};
    const int nice = kNice[std::clamp(int(fPriority), 0, 5)];
    // Linux keeps nice values per thread, so naming this thread's id leaves the caller's thread as
    // it was. Each transfer thread therefore calls this method itself.
    const auto tid = id_t(::syscall(SYS_gettid));
    if (nice > 0)
        ::setpriority(PRIO_PROCESS, tid, nice);
    if (fPriority == tpIdle) {
        // The idle I/O class: the disk serves this thread only when nobody else wants it.
        constexpr int kIoprioWhoProcess = 1;
        constexpr int kIoprioClassIdle = 3;
        // The class lies above 13 bits of level: 3 << 13 is 24576, the idle class with level 0.
        constexpr int kIoprioClassShift = 13;
        ::syscall(
            SYS_ioprio_set, kIoprioWhoProcess, int(tid), kIoprioClassIdle << kIoprioClassShift);
    }
}

bool TFastCopy::settle()
{
    size_t index = 0;
    while (index < fFiles.size() && !fAborted.load()) {
        TFastCopyFile &file = *fFiles[index];
        struct stat there = {};
        // A path that cannot be examined counts as free; a real obstacle then shows up when the
        // copy is created or named.
        if (Platform::StatBytes(file.Destination, there, false) != 0) {
            ++index;
            continue;
        }
        TFastCopyConfirmationResult decision = file.Action;
        if (decision == fccrUnknown) {
            QByteArray info = file.Destination;
            decision = fccrContinue;
            // Called directly, since this is already the caller's thread and fLock is not held.
            // The handler may put another path in info, which is taken without a second look at
            // the disk. Without a handler the file goes on with its path unchanged and Replace
            // unset.
            if (OnConfirmation)
                OnConfirmation(this, fcctFileExists, int(index), info, decision);
            file.Destination = info;
        }
        if (decision == fccrAbort) {
            fAborted.store(true);
            return false;
        }
        if (decision == fccrSkip) {
            // The next file moves into this position, so index must not advance.
            fFiles.erase(fFiles.begin() + qsizetype(index));
            continue;
        }
        if (decision == fccrRename) {
            // NextFreeNameBytes takes the first free numbered name beside the one given.
            file.Destination = Platform::NextFreeNameBytes(file.Destination);
        } else if (decision == fccrOverwrite) {
            // Replaced once the copy is complete, never before; a folder is never replaced.
            if (S_ISDIR(there.st_mode)) {
                RecordError(int(index), fcetCannotCreate, Platform::ErrorText(EISDIR));
                fFiles.erase(fFiles.begin() + qsizetype(index));
                continue;
            }
            // Acted on when the finished copy gets its name; without it a name already taken is an
            // error and no question is asked.
            file.Replace = true;
        }
        ++index;
    }
    return !fAborted.load();
}

void TFastCopy::detectTransferType()
{
    // The type found below replaces fcttAutoHDD, so a later Execute keeps it unless
    // SetTransferType asks for auto again.
    if (fTransferType != fcttAutoHDD)
        return;
    fTransferType = fcttSameHDD;
    if (fFiles.empty())
        return;
    // The physical disks of the folders, asked once per pair of folders.
    QHash<QByteArray, bool> known;
    const auto sameDisk = [&](const QByteArray &a, const QByteArray &b) {
        // A path cannot contain a zero byte, so the key is unambiguous: without it "/a" with
        // "/b/c" and "/a/b" with "/c" would both give "/a/b/c".
        const QByteArray key = a + '\0' + b;
        auto it = known.constFind(key);
        if (it != known.constEnd())
            return *it;
        const bool same = SameDisk(a, b);
        known.insert(key, same);
        return same;
    };
    const QByteArray first = Platform::FolderOfPathBytes(fFiles.front()->Source);
    for (const auto &file : fFiles) {
        const QByteArray source = Platform::FolderOfPathBytes(file->Source);
        // Each source folder is held against the first one and against its own destination; a
        // single mismatch gives the whole job separate reading and writing.
        if (!sameDisk(source, first)
            || !sameDisk(source, Platform::FolderOfPathBytes(file->Destination))) {
            fTransferType = fcttDifferentHDD;
            return;
        }
    }
}

bool TFastCopy::Execute(bool blocked)
{
    // An earlier unblocked run must end before its figures are reset, and assigning to a thread
    // that is still joinable would terminate the program.
    if (fThread.joinable())
        fThread.join();
    {
        std::lock_guard lock(fLock);
        fSafeProgressSize = 0;
        fSafeProgressCount = 0;
        fSafeProgressCompleted = false;
        fSafeProgressFileIndex = -1;
        fSignalled = false;
        fRelaying = blocked;
    }
    // Nothing runs before the transfer thread: no question may wait for a relay.
    const auto stopRelaying = [this] {
        std::lock_guard lock(fLock);
        fRelaying = false;
    };
    // fAborted is not reset by Execute: while it is still set from an earlier run, settle returns
    // false and nothing starts. Call SetAborted(false) before reusing such a job.
    if (!settle()) {
        stopRelaying();
        return false;
    }
    // Checked before the thread starts, so the exception leaves no copy under way. Files dropped
    // by settle are no longer looked at.
    for (const auto &file : fFiles)
        if (file->Source.isEmpty()) {
            stopRelaying();
            throw EFastCopyError("Invalid source filename");
        }
    detectTransferType();
    fThread = std::thread([this] { runTransfer(); });
    if (!blocked)
        return true;
    relay();
    fThread.join();
    stopRelaying();
    finished();
    return true;
}

void TFastCopy::runTransfer()
{
    ApplyPriorityToThisThread();
    if (fTransferType == fcttDifferentHDD)
        TFastCopyRoutines::ReaderAndWriter(*this);
    else
        TFastCopyRoutines::OneBuffer(*this);
    // Held from setting the completed flag until fRelaying is read. The relay cannot return and
    // clear fRelaying in between, which would queue OnFinised twice.
    std::lock_guard lock(fLock);
    fSafeProgressCompleted = true;
    fSignalled = true;
    fProgressEvent.notify_all();
    // A job started without blocking is joined by the next Execute or by its end.
    if (!fRelaying)
        finished();
}

void TFastCopy::finished()
{
    if (!QCoreApplication::instance())
        return;
    // The lambda owns a share of fAlive, so the pointer it tests outlives the job. Queuing also
    // makes the call harmless under fLock, as the handler runs later.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = fAlive] {
            if (TFastCopy *job = alive->load(); job && job->OnFinised)
                job->OnFinised(job);
        },
        Qt::QueuedConnection);
}

void TFastCopy::relay()
{
    qint64 previousSize = 0;
    quint32 previousCount = 0;
    std::unique_lock lock(fLock);
    for (;;) {
        // The safety net: a missed wake-up costs at most a second.
        fProgressEvent.wait_for(
            lock, std::chrono::milliseconds(1000), [this] { return fSignalled; });
        serveQuestion(lock);
        if (!fSignalled)
            continue;
        const qint64 size = fSafeProgressSize;
        const auto count = quint32(fSafeProgressCount);
        const bool completed = fSafeProgressCompleted;
        const int fileIndex = fSafeProgressFileIndex;
        // Cleared under the lock, before the handlers run: a report arriving meanwhile sets it
        // again and gets its own round.
        fSignalled = false;
        lock.unlock();
        // Every file and byte was counted when read and when written: the halves average both.
        const int files = int(count / 2 - previousCount / 2);
        // The running totals are halved before subtracting, so odd remainders carry over: totals
        // of 3 and then 6 report 1 and 2, whereas halving each step of 3 would report 1 and 1.
        const qint64 bytes = size / 2 - previousSize / 2;
        if (OnProgress)
            OnProgress(this, files, bytes, fileIndex);
        previousSize = size;
        previousCount = count;
        lock.lock();
        if (completed && !fQuestion)
            return;
    }
}
