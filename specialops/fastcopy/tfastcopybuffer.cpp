#include "specialops/fastcopy/tfastcopybuffer.h"

#include "operations/filecopyfaults.h"
#include "operations/tfilecopyunit.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fastcopybuffer {

// One system read or write. Pieces end where the file's offsets reach a multiple of it: the eighth
// of a ring starts mid-block, and uncached calls straddling the storage's large blocks ran several
// times slower than aligned ones (and larger calls slower than these).
constexpr qint64 kPiece = 1048576;
constexpr qint64 kUncachedFrom = 1048576; // files from this size bypass the cache
constexpr qint64 kAlignment = 65536;      // every buffer starts on it
constexpr qint64 kRingUnit = 524288;      // the ring's size is a multiple of it
constexpr int kRingBuffers = 8;
constexpr qint64 kReportBytes = 1048576; // progress is reported from this many bytes
constexpr qint64 kReportFiles = 10;      // or files
constexpr qint64 kReportEveryMs = 250;
constexpr qint64 kPauseSleepMs = 250;
constexpr qint64 kThrottleAfterMs = 10;
constexpr qint64 kStaleTemporaryNs = 24 * 3600 * qint64(1000000000);
// The largest step of a kernel copy: one call copies it (or clones it, or has the server copy it),
// then its write-back starts while the next steps are copied. Smaller buffers take smaller steps.
constexpr qint64 kKernelStep = 8 * 1048576;
// The steps written back at once: what lies further behind is waited for, so that the dirty pages
// stay bounded. Waiting for each step before the next (a window of one) made every step pay the
// disk's latency, which a busy disk raised to twice the copy's time.
constexpr qint64 kWritebackSteps = 8;

std::mutex gSectorLock;
QHash<dev_t, qint64> gSectorSizes; // guarded by gSectorLock

qint64 deviceBlockSize(dev_t device)
{
    // A partition has no queue of its own: its disk's is one folder up.
    const QByteArray base = "/sys/dev/block/" + QByteArray::number(major(device)) + ':'
                            + QByteArray::number(minor(device));
    for (const char *relative : {"/queue/logical_block_size", "/../queue/logical_block_size"}) {
        QFile file(QString::fromLatin1(base + relative));
        if (file.open(QIODevice::ReadOnly)) {
            const qint64 size = file.readAll().trimmed().toLongLong();
            if (size > 0)
                return size;
        }
    }
    return 0;
}

bool isDirect(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT);
}

bool setDirect(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0;
}

// Whether the source still is the version that was opened.
bool unchanged(const struct stat &now, const struct stat &opened)
{
    return now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec
           && now.st_ctim.tv_sec == opened.st_ctim.tv_sec
           && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

// The next piece of a transfer at fileOffset with left bytes to go.
qint64 pieceAt(qint64 fileOffset, qint64 left)
{
    return std::min(kPiece - fileOffset % kPiece, left);
}

char *alignUp(char *p, qint64 alignment, char *base)
{
    const qint64 offset = p - base;
    return base + (offset + alignment - 1) / alignment * alignment;
}

} // namespace fastcopybuffer

TFastCopySource::~TFastCopySource()
{
    if (fd >= 0)
        ::close(fd);
}

TFastCopyFolder::~TFastCopyFolder()
{
    if (fd >= 0)
        ::close(fd);
}

TFastCopyState::TFastCopyState() = default;

TFastCopyState::~TFastCopyState()
{
    if (Output)
        Output->Discard();
}

qint64 TFastCopyRoutines::BytesPerSector(const QByteArray &path, dev_t known)
{
    using namespace fastcopybuffer;
    if (known != 0) {
        std::lock_guard lock(gSectorLock);
        if (const auto it = gSectorSizes.constFind(known); it != gSectorSizes.constEnd())
            return *it;
    }
    struct statx sx = {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_DIOALIGN, &sx) != 0)
        return 4096;
    const dev_t device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    {
        std::lock_guard lock(gSectorLock);
        if (const auto it = gSectorSizes.constFind(device); it != gSectorSizes.constEnd())
            return *it;
    }
    qint64 size = 0;
    if ((sx.stx_mask & STATX_DIOALIGN) && sx.stx_dio_offset_align > 0)
        size = std::max<qint64>(sx.stx_dio_offset_align, sx.stx_dio_mem_align);
    if (size <= 0)
        size = deviceBlockSize(device);
    // Whatever the volume says, the pieces stay whole in a buffer of 64 KiB steps.
    if (size <= 0 || size > kAlignment || (size & (size - 1)) != 0)
        size = 4096;
    std::lock_guard lock(gSectorLock);
    gSectorSizes.insert(device, size);
    return size;
}

TFastCopyBuffer::TFastCopyBuffer(TFastCopy &owner, char *buffer, qint64 size)
    : fBC(owner)
    , fBuffer(buffer)
    , fPos(buffer)
    , fEnd(buffer + size)
    , fSpeedPerc(owner.SpeedPerc())
    , fWindowsReadBuffering(owner.WindowsReadBuffering())
    , fWindowsWriteBuffering(owner.WindowsWriteBuffering())
{
    fLastProgress = fLastTick = owner.Clock().NowMs();
}

void TFastCopyBuffer::throttle()
{
    using namespace fastcopybuffer;
    if (fSpeedPerc == 0)
        return;
    TFastCopyClock &clock = fBC.Clock();
    const qint64 elapsed = clock.NowMs() - fLastTick;
    if (elapsed <= kThrottleAfterMs)
        return;
    const qint64 sleep = (elapsed * fSpeedPerc + 50) / 100;
    if (sleep > 0) {
        clock.SleepMs(sleep, TFastCopyClock::SleepKind::Throttle);
        fLastTick = clock.NowMs();
    }
}

void TFastCopyBuffer::countProgress(qint64 bytes, qint64 files)
{
    using namespace fastcopybuffer;
    fLastProgressSize += bytes;
    fLastProgressCount += files;
    if (fLastProgressSize < kReportBytes && fLastProgressCount < kReportFiles)
        return;
    TFastCopyClock &clock = fBC.Clock();
    if (clock.NowMs() - fLastProgress <= kReportEveryMs)
        return;
    bool paused = false;
    if (!fBC.ReportProgress(fLastProgressSize, fLastProgressCount, fLastFileIndex, false, paused))
        return;
    fLastProgress = clock.NowMs();
    fLastProgressSize = 0;
    fLastProgressCount = 0;
    fLastFileIndex = -1;
    // Paused: this thread holds here, before its next piece of I/O.
    while (paused && !fBC.Aborted()) {
        clock.SleepMs(kPauseSleepMs, TFastCopyClock::SleepKind::Pause);
        fBC.ReportProgress(0, 0, -1, false, paused);
    }
}

void TFastCopyBuffer::FlushProgress()
{
    bool paused = false;
    if (fLastProgressSize || fLastProgressCount)
        fBC.ReportProgress(fLastProgressSize, fLastProgressCount, fLastFileIndex, true, paused);
    fLastProgressSize = 0;
    fLastProgressCount = 0;
}

void TFastCopyBuffer::readFailed(TFastCopyState &state,
                                 TFastCopyHeader &header,
                                 int error,
                                 TFastCopyError kind)
{
    // Recorded once, here; the writer drops what it wrote of the file when it meets the header.
    header.Error = kind;
    // A file stopped by an abort is no failure of its own.
    if (!fBC.Aborted())
        fBC.RecordError(header.FileIndex, kind, Platform::ErrorText(error));
    state.Actual = header;
    state.Handle.reset();
    countProgress(0, 1);
}

int TFastCopyBuffer::readPieces(TFastCopyState &state,
                                TFastCopyHeader &header,
                                qint64 room,
                                qint64 &got)
{
    using namespace fastcopybuffer;
    got = 0;
    const int fd = state.Handle->fd;
    while (got < room) {
        const qint64 ask = pieceAt(header.TotalRead + got, room - got);
        if (const int error
            = FileCopyFault(TFileCopyStep::Read, header.Source, header.TotalRead + got))
            return error;
        if (fBC.Aborted())
            return ECANCELED;
        ssize_t n = ::read(fd, header.fStart + got, size_t(ask));
        if (n < 0 && errno == EINVAL && isDirect(fd)) {
            // The volume takes no uncached reads (tmpfs, some network and overlay volumes).
            setDirect(fd, false);
            state.UnbufferedRead = false;
            n = ::read(fd, header.fStart + got, size_t(ask));
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        got += n;
        throttle();
        countProgress(n, 0);
        if (n < ask)
            break; // the end of the file
    }
    return 0;
}

TFastCopyResult TFastCopyBuffer::ReadFile(TFastCopyState &state,
                                          const QByteArray &sourceFileName,
                                          const QByteArray &destinationFileName,
                                          int fileIndex,
                                          qint64 fileSize)
{
    using namespace fastcopybuffer;
    const int index = fFileCount++;
    if (size_t(fFileCount) > fFiles.size())
        fFiles.resize(size_t((fFileCount / 1024 + 1) * 1024));
    TFastCopyHeader &header = fFiles[size_t(index)];
    const bool continues = index == 0 && state.Handle && state.Actual.FileIndex == fileIndex
                           && !(state.Actual.FileStatus & bfsEnd)
                           && state.Actual.Error == fcetNoError;
    if (continues) {
        header = state.Actual;
        if (header.InKernel)
            return handOverInKernel(state, header);
        header.FileStatus = 0;
        header.fStart = alignUp(fPos, header.BytesPerSector, fBuffer);
        header.NumRead = header.RndNumRead = 0;
    } else {
        header = TFastCopyHeader();
        header.Source = sourceFileName;
        header.Destination = destinationFileName;
        header.FileIndex = fileIndex;
        state.Handle.reset();
        auto source = std::make_shared<TFastCopySource>();
        int error = FileCopyFault(TFileCopyStep::OpenSource, sourceFileName, 0);
        if (!error) {
            // Regular files only, never through a link, never waiting for a FIFO's writer.
            source->fd = ::open(sourceFileName.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (source->fd < 0 || ::fstat(source->fd, &source->opened) != 0)
                error = errno;
            else if (!S_ISREG(source->opened.st_mode))
                error = EINVAL;
        }
        if (error) {
            readFailed(state, header, error);
            return bcrFileError;
        }
        header.FileSize = qint64(source->opened.st_size);
        // Files of one folder follow each other: its volume is asked once for them all.
        const QByteArray destinationFolder = Platform::FolderOfPathBytes(destinationFileName);
        if (destinationFolder != fSectorFolder) {
            fSectorFolder = destinationFolder;
            fSectorFolderSize = TFastCopyRoutines::BytesPerSector(destinationFolder);
        }
        header.BytesPerSector
            = std::max(TFastCopyRoutines::BytesPerSector(sourceFileName, source->opened.st_dev),
                       fSectorFolderSize);
        header.FileStatus = bfsStart;
        header.fStart = alignUp(fPos, header.BytesPerSector, fBuffer);
        header.SourceFile = source;
        state.Handle = source;
        if (fWindowsReadBuffering && fWindowsWriteBuffering && header.FileSize >= kUncachedFrom) {
            // Large files through the cache go from file to file in the kernel: the writer's part.
            header.InKernel = true;
            header.Step
                = std::clamp((fEnd - fBuffer) / kAlignment * kAlignment, kAlignment, kKernelStep);
            ::posix_fadvise(source->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            // O_NONBLOCK was for FIFOs: a kernel copy must not stop short at pages not yet read.
            ::fcntl(source->fd, F_SETFL, ::fcntl(source->fd, F_GETFL) & ~O_NONBLOCK);
            if (index > 0 && fPos >= fEnd) {
                // The buffer holds one already: this one goes in the next.
                fFileCount = index;
                state.Actual = header;
                return bcrBufferFull;
            }
            return handOverInKernel(state, header);
        }
        state.UnbufferedRead = !fWindowsReadBuffering && header.FileSize >= kUncachedFrom
                               && setDirect(source->fd, true);
        if (header.FileSize >= kUncachedFrom)
            ::posix_fadvise(source->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    fLastFileIndex = fileIndex;
    const qint64 room = header.fStart >= fEnd ? 0
                                              : (fEnd - header.fStart) / header.BytesPerSector
                                                    * header.BytesPerSector;
    if (room == 0) {
        // Nothing of the file fits: it goes on in the next buffer.
        state.Actual = header;
        return bcrBufferFull;
    }
    qint64 got = 0;
    if (header.FileSize > 0) {
        if (const int error = readPieces(state, header, room, got)) {
            readFailed(state, header, error);
            return bcrFileError;
        }
    }
    header.TotalRead += got;
    header.NumRead = got;
    header.RndNumRead
        = got == room ? got : (got / header.BytesPerSector + 1) * header.BytesPerSector;
    fPos = header.fStart + header.RndNumRead;
    if (got == room && header.TotalRead < header.FileSize) {
        header.FileStatus &= ~unsigned(bfsEnd);
        state.Actual = header;
        return bcrBufferFull;
    }
    // The file ended: it must still be the version opened, of the length read.
    struct stat now = {};
    if (header.TotalRead != header.FileSize || ::fstat(state.Handle->fd, &now) != 0
        || !unchanged(now, state.Handle->opened)) {
        readFailed(state, header, ESTALE, fcetChanged);
        return bcrFileError;
    }
    if (!state.UnbufferedRead && header.FileSize >= kUncachedFrom && !fWindowsReadBuffering)
        ::posix_fadvise(state.Handle->fd, 0, 0, POSIX_FADV_DONTNEED);
    // Most files have no extended attributes: their sources need not stay open for the writer
    // (a buffer of small files would hold thousands).
    if (::flistxattr(state.Handle->fd, nullptr, 0) <= 0) {
        ::close(state.Handle->fd);
        state.Handle->fd = -1;
    }
    header.FileStatus |= bfsEnd;
    state.Actual = header;
    state.Handle.reset();
    countProgress(0, 1);
    return bcrOK;
}

TFastCopyResult TFastCopyBuffer::handOverInKernel(TFastCopyState &state, TFastCopyHeader &header)
{
    // The buffer goes to the writer with it, so that one such source at a time is open.
    header.FileStatus = bfsStart | bfsEnd;
    fPos = fEnd;
    fLastFileIndex = header.FileIndex;
    state.Actual = header;
    state.Handle.reset();
    return bcrOK;
}

void TFastCopyBuffer::CloseFiles(TFastCopyState &state)
{
    if (state.Output)
        state.Output->Discard();
    state.Output.reset();
    state.OutputIndex = -1;
}

void TFastCopyBuffer::EndFiles(TFastCopyState &state)
{
    CloseFiles(state);
    if (state.Finisher)
        state.Finisher->Wait();
}

TFastCopyFinisher::TFastCopyFinisher(TFastCopy &owner)
    : fBC(owner)
{
    fThread = std::thread([this] {
        fBC.ApplyPriorityToThisThread();
        run();
    });
}

TFastCopyFinisher::~TFastCopyFinisher()
{
    {
        std::lock_guard lock(fLock);
        fStop = true;
        fChanged.notify_all();
    }
    fThread.join();
}

void TFastCopyFinisher::Hand(TFastCopyFinish finish)
{
    auto next = std::make_unique<TFastCopyFinish>(std::move(finish));
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [this] { return !fInHand; });
    fInHand = std::move(next);
    fChanged.notify_all();
}

void TFastCopyFinisher::Wait()
{
    std::unique_lock lock(fLock);
    fChanged.wait(lock, [this] { return !fInHand; });
}

void TFastCopyFinisher::run()
{
    std::unique_lock lock(fLock);
    for (;;) {
        fChanged.wait(lock, [this] { return fInHand || fStop; });
        if (!fInHand)
            return;
        // Stays in hand while it is ended: Wait returns only once it is named or gone.
        TFastCopyFinish &finish = *fInHand;
        lock.unlock();
        Finish(fBC, finish);
        finish.Output.reset();
        finish.Folder.reset();
        finish.Header.SourceFile.reset();
        lock.lock();
        fInHand.reset();
        fChanged.notify_all();
    }
}

bool TFastCopyFinisher::Finish(TFastCopy &job, TFastCopyFinish &finish)
{
    TFileCopyUnit &output = *finish.Output;
    const TFastCopyHeader &header = finish.Header;
    int error = 0;
    if (finish.Sync && ::fdatasync(output.Descriptor()) != 0)
        error = errno;
    if (!error) {
        QStringList notKept;
        error = output.Finish(
            header.SourceFile->fd, header.SourceFile->opened, header.FileSize, notKept);
        if (!notKept.isEmpty())
            job.AddNotKept(notKept);
    }
    if (!error && finish.DropCache) {
        // What is written need not stay in the cache.
        ::sync_file_range(output.Descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
        ::posix_fadvise(output.Descriptor(), 0, 0, POSIX_FADV_DONTNEED);
    }
    TFastCopyFile &file = *job.Files()[size_t(header.FileIndex)];
    for (int attempt = 0; !error; ++attempt) {
        Platform::TrashEntry trashed;
        error = output.Name(header.Destination, file.Replace, file.ReplaceToTrash, &trashed);
        if (!error) {
            file.Written = true;
            file.Trashed = trashed;
            return true;
        }
        // Only a replace is asked about; a name taken since settling is a failure, never replaced.
        if (!file.Replace || error == EISDIR || attempt > 0)
            break;
        const TFastCopyConfirmationResult answer
            = job.AskFromTransfer(fcctCannotDelete, header.FileIndex, header.Destination, fccrSkip);
        if (answer == fccrAbort)
            job.SetAborted(true);
        if (answer != fccrOverwrite && answer != fccrContinue)
            break;
        error = 0;
    }
    job.RecordError(
        header.FileIndex, fcetCannotCreate, Platform::ErrorText(error ? error : ECANCELED));
    output.Discard();
    return false;
}

bool TFastCopyBuffer::startOutput(TFastCopyState &state, TFastCopyHeader &header, int &error)
{
    using namespace fastcopybuffer;
    CloseFiles(state);
    const QByteArray folder = Platform::FolderOfPathBytes(header.Destination);
    if (folder != state.PinnedFolder || !state.Pinned) {
        state.Pinned.reset();
        state.PinnedFolder.clear();
        auto pinned = std::make_shared<TFastCopyFolder>();
        if ((error = Platform::OpenFolderPath(folder, pinned->fd)) != 0)
            return false;
        state.Pinned = std::move(pinned);
        state.PinnedFolder = folder;
    }
    if (!state.CleanedFolders.contains(folder)) {
        // What a killed copy left there a day ago or more.
        state.CleanedFolders.insert(folder);
        struct timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        Platform::RemoveStaleEntries(state.Pinned->fd,
                                     TFileCopyUnit::kTemporaryPrefix,
                                     TFileCopyUnit::kTemporarySuffix,
                                     now.tv_sec * qint64(1000000000) + now.tv_nsec
                                         - kStaleTemporaryNs);
    }
    auto output = std::make_unique<TFileCopyUnit>();
    const mode_t mode = header.SourceFile ? header.SourceFile->opened.st_mode : 0600;
    if ((error = output->Create(state.Pinned->fd, header.Destination, mode)) != 0)
        return false;
    if ((error = output->Preallocate(header.FileSize)) != 0) {
        output->Discard();
        return false;
    }
    state.UnbufferedWrite = !fWindowsWriteBuffering && header.FileSize >= kUncachedFrom
                            && setDirect(output->Descriptor(), true);
    state.FellBackToBuffered = false;
    state.Output = std::move(output);
    state.OutputIndex = header.FileIndex;
    state.OutputOffset = 0;
    state.DestinationEx = header.Destination;
    ++fTotalFiles;
    return true;
}

int TFastCopyBuffer::writePieces(TFastCopyState &state, TFastCopyHeader &header, qint64 length)
{
    using namespace fastcopybuffer;
    const int fd = state.Output->Descriptor();
    qint64 done = 0;
    // Of the padding of an uncached tail, only the file's own bytes count as progress.
    qint64 realLeft = header.NumRead;
    while (done < length) {
        const qint64 offset = state.OutputOffset + done;
        const qint64 piece = pieceAt(offset, length - done);
        if (const int error = FileCopyFault(TFileCopyStep::Write, header.Destination, offset))
            return error;
        if (fBC.Aborted())
            return ECANCELED;
        ssize_t n = ::pwrite(fd, header.fStart + done, size_t(piece), off_t(offset));
        if (n < 0 && errno == EINVAL && isDirect(fd)) {
            setDirect(fd, false);
            state.UnbufferedWrite = false;
            state.FellBackToBuffered = true;
            // Buffered now: the padding of the tail is not written.
            const qint64 real = header.NumRead;
            if (length > real)
                length = real;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += n;
        fTotalFileSize += n;
        throttle();
        const qint64 real = std::min<qint64>(n, realLeft);
        realLeft -= real;
        countProgress(real, 0);
    }
    state.OutputOffset += header.NumRead;
    header.TotalWritten = state.OutputOffset;
    return 0;
}

bool TFastCopyBuffer::copyInKernel(TFastCopyState &state, TFastCopyHeader &header)
{
    using namespace fastcopybuffer;
    const int in = header.SourceFile->fd;
    const int out = state.Output->Descriptor();
    const qint64 size = header.FileSize;
    bool kernel = true;
    qint64 done = 0;
    qint64 flushed = 0; // on the disk up to here
    int error = 0;
    TFastCopyError kind = fcetCannotCreate;
    while (done < size) {
        const qint64 step = std::min(header.Step - done % header.Step, size - done);
        if ((error = FileCopyFault(TFileCopyStep::Read, header.Source, done)) != 0) {
            kind = fcetCannotOpen;
            break;
        }
        if ((error = FileCopyFault(TFileCopyStep::Write, header.Destination, done)) != 0)
            break;
        if (fBC.Aborted()) {
            error = ECANCELED;
            break;
        }
        qint64 n = 0;
        if (kernel) {
            loff_t from = done;
            loff_t to = done;
            do
                n = ::copy_file_range(in, &from, out, &to, size_t(step), 0);
            while (n < 0 && errno == EINTR);
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
                error = errno;
                break;
            }
            // Refused (another file system, one that cannot) or nothing copied: plain reads and
            // writes go on from here, and tell which side failed, if any, or where the source ends.
            if (n <= 0) {
                kernel = false;
                n = 0;
            }
        }
        if (!kernel) {
            if (!state.Spare)
                state.Spare = std::make_unique<char[]>(size_t(kPiece));
            char *block = state.Spare.get();
            while (n < step && !error) {
                const ssize_t got
                    = ::pread(in, block, size_t(std::min(kPiece, step - n)), done + n);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    error = errno;
                    kind = fcetCannotOpen;
                    break;
                }
                if (got == 0)
                    break;
                for (ssize_t put = 0; put < got;) {
                    const ssize_t w = ::pwrite(out, block + put, size_t(got - put), done + n + put);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0) {
                        error = w < 0 ? errno : ENOSPC;
                        break;
                    }
                    put += w;
                }
                n += got;
            }
            if (error)
                break;
        }
        if (n == 0)
            break; // the source ended early: told below
        ::sync_file_range(out, done, n, SYNC_FILE_RANGE_WRITE);
        done += n;
        if (const qint64 behind = done - kWritebackSteps * header.Step; behind > flushed) {
            ::sync_file_range(out,
                              flushed,
                              behind - flushed,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE
                                  | SYNC_FILE_RANGE_WAIT_AFTER);
            flushed = behind;
        }
        fTotalFileSize += n;
        throttle();
        // Read and written at once: counted for both sides.
        countProgress(2 * n, 0);
    }
    struct stat now = {};
    if (!error
        && (done != size || ::fstat(in, &now) != 0 || !unchanged(now, header.SourceFile->opened))) {
        error = ESTALE;
        kind = fcetChanged;
    }
    header.TotalRead = header.TotalWritten = done;
    if (!error)
        return true;
    CloseFiles(state);
    if (error != ECANCELED || !fBC.Aborted())
        recordWriteError(state, header.FileIndex, kind, error);
    countProgress(0, 2);
    return false;
}

void TFastCopyBuffer::recordWriteError(TFastCopyState &state,
                                       int fileIndex,
                                       TFastCopyError kind,
                                       int error)
{
    if (state.Finisher)
        state.Finisher->Wait();
    fBC.RecordError(fileIndex, kind, Platform::ErrorText(error));
}

bool TFastCopyBuffer::finishOutput(TFastCopyState &state, TFastCopyHeader &header)
{
    using namespace fastcopybuffer;
    TFastCopyFinish finish;
    finish.Output = std::move(state.Output);
    finish.Folder = state.Pinned;
    state.OutputIndex = -1;
    finish.Header = header;
    finish.DropCache = (state.FellBackToBuffered || !state.UnbufferedWrite)
                       && header.FileSize >= kUncachedFrom && !fWindowsWriteBuffering;
    // A copy in the kernel ends with its data on the disk, as uncached writing leaves it. The
    // wait is the finisher's, so that the next file is copied meanwhile.
    if (header.InKernel) {
        finish.Sync = true;
        if (!state.Finisher)
            state.Finisher = std::make_unique<TFastCopyFinisher>(fBC);
        state.Finisher->Hand(std::move(finish));
        return true;
    }
    if (state.Finisher)
        state.Finisher->Wait();
    return TFastCopyFinisher::Finish(fBC, finish);
}

bool TFastCopyBuffer::writeHeader(TFastCopyState &state, TFastCopyHeader &header)
{
    if (header.Error != fcetNoError) {
        // The reader failed the file (mid-file, or it changed): its unfinished copy goes.
        if (state.OutputIndex == header.FileIndex)
            CloseFiles(state);
        return true;
    }
    int error = 0;
    if (header.FileStatus & bfsStart) {
        if (!startOutput(state, header, error)) {
            CloseFiles(state);
            recordWriteError(state, header.FileIndex, fcetCannotCreate, error);
            // A file copied in the kernel was not counted as read either.
            countProgress(0, header.InKernel ? 2 : 1);
            return false;
        }
    } else if (state.OutputIndex != header.FileIndex) {
        return true; // its start failed and was recorded
    }
    if (header.InKernel) {
        if (!copyInKernel(state, header))
            return false;
        countProgress(0, 2);
        return finishOutput(state, header);
    }
    const qint64 length = state.UnbufferedWrite ? header.RndNumRead : header.NumRead;
    if (length > 0 && (error = writePieces(state, header, length)) != 0) {
        CloseFiles(state);
        if (error != ECANCELED || !fBC.Aborted())
            recordWriteError(state, header.FileIndex, fcetCannotCreate, error);
        countProgress(0, 1);
        return false;
    }
    if (header.FileStatus & bfsEnd) {
        countProgress(0, 1);
        return finishOutput(state, header);
    }
    return true;
}

void TFastCopyBuffer::WriteBuffer(TFastCopyState &state)
{
    TFastCopyClock &clock = fBC.Clock();
    const qint64 start = clock.NowMs();
    for (int i = 0; i < fFileCount; ++i) {
        writeHeader(state, fFiles[size_t(i)]);
        if (fBC.Aborted())
            break;
    }
    // The sources whose copies are done need not stay open.
    for (int i = 0; i < fFileCount; ++i)
        if (fFiles[size_t(i)].FileStatus & bfsEnd)
            fFiles[size_t(i)].SourceFile.reset();
    fPos = fBuffer;
    fFileCount = 0;
    fWriteTime += clock.NowMs() - start;
}

TFastCopyWriteThread::TFastCopyWriteThread(TFastCopy &owner)
    : fBC(owner)
{
    fThread = std::thread([this] {
        fBC.ApplyPriorityToThisThread();
        run();
    });
}

TFastCopyWriteThread::~TFastCopyWriteThread()
{
    Wait();
}

void TFastCopyWriteThread::Enqueue(TFastCopyBuffer *buffer)
{
    if (buffer) {
        std::lock_guard lock(buffer->fLockCS);
        buffer->fLock = ltLockedForWriting;
    }
    std::lock_guard lock(fWriteQueueCS);
    fWriteQueue.append(buffer);
    fQueued.notify_one();
}

void TFastCopyWriteThread::Wait()
{
    if (fThread.joinable())
        fThread.join();
}

void TFastCopyWriteThread::run()
{
    for (;;) {
        TFastCopyBuffer *buffer = nullptr;
        {
            std::unique_lock lock(fWriteQueueCS);
            fQueued.wait(lock, [this] { return !fWriteQueue.isEmpty(); });
            buffer = fWriteQueue.takeFirst();
        }
        if (!buffer) {
            // The end marker; after an abort an unfinished copy may still be open.
            TFastCopyBuffer::EndFiles(WriteState);
            return;
        }
        buffer->WriteBuffer(WriteState);
        std::lock_guard lock(buffer->fLockCS);
        buffer->fLock = ltNone;
        buffer->fFreed.notify_all();
    }
}

namespace fastcopybuffer {

// The buffer size for the job: its total, at least 64 KiB, at most BufferSize (never below 64 KiB).
qint64 bufferSizeFor(const TFastCopy &job)
{
    const qint64 limit = std::max(job.BufferSize(), TFastCopy::kMinBufferSize);
    return std::min(std::max(job.InitialTotalSize(), TFastCopy::kMinBufferSize), limit);
}

struct TAlignedMemory
{
    explicit TAlignedMemory(qint64 size)
        : block(new char[size_t(size + kAlignment)])
    {
        const auto address = reinterpret_cast<quintptr>(block.get());
        start = block.get() + ((address / kAlignment + 1) * kAlignment - address);
    }
    std::unique_ptr<char[]> block;
    char *start;
};

} // namespace fastcopybuffer

void TFastCopyRoutines::OneBuffer(TFastCopy &job)
{
    using namespace fastcopybuffer;
    const qint64 size = bufferSizeFor(job);
    TAlignedMemory memory(size);
    job.SetBufferFigures(size, 1, size + kAlignment);
    TFastCopyState readState;
    TFastCopyState writeState;
    TFastCopyBuffer buffer(job, memory.start, size);
    TFastCopyClock &clock = job.Clock();
    qint64 readTime = 1;
    qint64 writeTime = 1;
    qint64 mark = clock.NowMs();
    TFastCopyFileList &files = job.Files();
    for (size_t i = 0; i < files.size() && !job.Aborted();) {
        const TFastCopyFile &file = *files[i];
        const TFastCopyResult result
            = buffer.ReadFile(readState, file.Source, file.Destination, int(i), file.Size);
        if (result != bcrBufferFull) {
            ++i;
            continue;
        }
        const qint64 now = clock.NowMs();
        readTime += now - mark;
        buffer.WriteBuffer(writeState);
        mark = clock.NowMs();
        writeTime += mark - now;
    }
    readTime += clock.NowMs() - mark;
    const qint64 start = clock.NowMs();
    if (!job.Aborted())
        buffer.WriteBuffer(writeState);
    TFastCopyBuffer::EndFiles(writeState);
    writeTime += clock.NowMs() - start;
    buffer.FlushProgress();
    job.SetResults(
        buffer.fTotalFileSize, buffer.fTotalFiles, readTime, writeTime, readTime + writeTime);
}

void TFastCopyRoutines::ReaderAndWriter(TFastCopy &job)
{
    using namespace fastcopybuffer;
    if (job.InitialTotalSize() < kUncachedFrom) {
        OneBuffer(job);
        return;
    }
    const qint64 size = (bufferSizeFor(job) / kRingUnit + 1) * kRingUnit;
    TAlignedMemory memory(size);
    job.SetBufferFigures(size, kRingBuffers, size + kAlignment);
    TFastCopyClock &clock = job.Clock();
    const qint64 start = clock.NowMs();
    auto writer = std::make_unique<TFastCopyWriteThread>(job);
    std::vector<std::unique_ptr<TFastCopyBuffer>> buffers;
    const qint64 eighth = size / kRingBuffers;
    for (int i = 0; i < kRingBuffers; ++i)
        buffers.push_back(
            std::make_unique<TFastCopyBuffer>(job, memory.start + i * eighth, eighth));
    TFastCopyState readState;
    qint64 readTime = 1;
    qint64 mark = clock.NowMs();
    int current = 0;
    {
        std::lock_guard lock(buffers[0]->fLockCS);
        buffers[0]->fLock = ltLockedForReading;
    }
    TFastCopyFileList &files = job.Files();
    for (size_t i = 0; i < files.size() && !job.Aborted();) {
        const TFastCopyFile &file = *files[i];
        TFastCopyBuffer &buffer = *buffers[size_t(current)];
        const TFastCopyResult result
            = buffer.ReadFile(readState, file.Source, file.Destination, int(i), file.Size);
        if (result != bcrBufferFull) {
            ++i;
            continue;
        }
        readTime += clock.NowMs() - mark;
        writer->Enqueue(&buffer);
        current = (current + 1) % kRingBuffers;
        TFastCopyBuffer &next = *buffers[size_t(current)];
        {
            // The ring is full: wait for the writer to free the next buffer.
            std::unique_lock lock(next.fLockCS);
            next.fFreed.wait(lock, [&next] { return next.fLock == ltNone; });
            next.fLock = ltLockedForReading;
        }
        mark = clock.NowMs();
    }
    readTime += clock.NowMs() - mark;
    if (!job.Aborted())
        writer->Enqueue(buffers[size_t(current)].get());
    writer->Enqueue(nullptr);
    writer->Wait();
    const qint64 end = clock.NowMs();
    qint64 totalSize = 0;
    int totalFiles = 0;
    qint64 writeTime = 1;
    for (const auto &buffer : buffers) {
        buffer->FlushProgress();
        totalSize += buffer->fTotalFileSize;
        totalFiles += buffer->fTotalFiles;
        writeTime += buffer->fWriteTime;
    }
    writer.reset();
    job.SetResults(totalSize, totalFiles, readTime, writeTime, end - start);
}
