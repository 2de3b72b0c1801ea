#pragma once

#include "specialops/fastcopy/tfastcopy.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

class TFileCopyUnit;
class TFastCopyWriteThread;
class TFastCopyFinisher;

enum TBufferedFileStatusFlag : unsigned { bfsStart = 1, bfsEnd = 2 };
enum TFastCopyResult { bcrOK, bcrFileError, bcrBufferFull };
enum TFastCopyBufferLockType { ltNone, ltLockedForReading, ltLockedForWriting };

// A source as opened: kept open until its copy has taken the source's extended attributes.
struct TFastCopySource
{
    ~TFastCopySource();
    int fd = -1;
    struct stat opened = {};
};

// A destination folder held open: the copies made in it are named through it.
struct TFastCopyFolder
{
    ~TFastCopyFolder();
    int fd = -1;
};

// One piece of one file inside a buffer.
struct TFastCopyHeader
{
    QByteArray Source;
    QByteArray Destination;
    TFastCopyError Error = fcetNoError;
    int FileIndex = -1;
    unsigned FileStatus = 0; // bfsStart, bfsEnd
    qint64 NumRead = 0;      // bytes of the file in this piece
    qint64 RndNumRead = 0;   // the space the piece takes: a short last piece ends on a sector
    qint64 FileSize = 0;
    qint64 TotalRead = 0;
    qint64 TotalWritten = 0;
    qint64 BytesPerSector = 4096; // the larger alignment of the two volumes
    // The data is not in the buffer: the writer has the kernel copy the whole file from the open
    // source, in steps of Step bytes.
    bool InKernel = false;
    qint64 Step = 0;
    char *fStart = nullptr;
    std::shared_ptr<TFastCopySource> SourceFile; // mode, times, attributes
};

// The open file of the reader or of the writer, kept from one buffer to the next.
struct TFastCopyState
{
    TFastCopyState();
    ~TFastCopyState();
    TFastCopyState(const TFastCopyState &) = delete;
    TFastCopyState &operator=(const TFastCopyState &) = delete;

    TFastCopyHeader Actual;
    std::shared_ptr<TFastCopySource> Handle; // the reader's open source
    bool UnbufferedRead = false;
    bool UnbufferedWrite = false;
    // The writer's unfinished copy and the file it belongs to.
    std::unique_ptr<TFileCopyUnit> Output;
    int OutputIndex = -1;
    qint64 OutputOffset = 0; // where the next piece of the open copy goes
    QByteArray DestinationEx;
    bool FellBackToBuffered = false;
    // The destination folder the writer holds open, and the folders freed of stale copies.
    QByteArray PinnedFolder;
    std::shared_ptr<TFastCopyFolder> Pinned; // held by a copy being ended there too
    QSet<QByteArray> CleanedFolders;
    // The writer's block for a kernel copy that the volumes refuse, made on first use.
    std::unique_ptr<char[]> Spare;
    // Ends the writer's copies on the disk and names them while the next file is copied; made on
    // first use.
    std::unique_ptr<TFastCopyFinisher> Finisher;
};

// A copy whose data is all written, on its way to the disk and to its name.
struct TFastCopyFinish
{
    std::shared_ptr<TFastCopyFolder> Folder; // the folder Output was made in, outliving it
    std::unique_ptr<TFileCopyUnit> Output;
    TFastCopyHeader Header;
    bool Sync = false;      // its data is to be waited for (fdatasync) before it is named
    bool DropCache = false; // written through the cache where uncached was asked
};

// The thread ending the writer's copies: one copy at a time waits for its data and takes its name
// while the writer copies the next. Whatever the writer records or names of a later file waits
// for it (Wait), so errors and names keep the files' order.
class TFastCopyFinisher
{
public:
    explicit TFastCopyFinisher(TFastCopy &owner);
    // Waits for the copy in hand, if any.
    ~TFastCopyFinisher();
    TFastCopyFinisher(const TFastCopyFinisher &) = delete;
    TFastCopyFinisher &operator=(const TFastCopyFinisher &) = delete;

    // Takes the copy once the one before it is done.
    void Hand(TFastCopyFinish finish);
    // Until the copy in hand is done.
    void Wait();
    // Syncs (when asked), ends and names the copy on the calling thread; on failure records the
    // error for its file and removes the copy. False on failure.
    static bool Finish(TFastCopy &job, TFastCopyFinish &finish);

private:
    void run();

    TFastCopy &fBC;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::unique_ptr<TFastCopyFinish> fInHand; // guarded by fLock
    bool fStop = false;                       // guarded by fLock
    std::thread fThread;
};

// One buffer over memory it does not own: the headers of the pieces it holds and their bytes.
// Its lock state says which side holds it; fLock is read and changed only under fLockCS.
class TFastCopyBuffer
{
public:
    TFastCopyBuffer(TFastCopy &owner, char *buffer, qint64 size);

    // Appends one header and fills the rest of the buffer from the file.
    TFastCopyResult ReadFile(TFastCopyState &state,
                             const QByteArray &sourceFileName,
                             const QByteArray &destinationFileName,
                             int fileIndex,
                             qint64 fileSize);
    // Writes every header in order, then empties the buffer.
    void WriteBuffer(TFastCopyState &state);
    // Removes the writer's unfinished copy, if any.
    static void CloseFiles(TFastCopyState &state);
    // The end of the writer's run: removes its unfinished copy and waits for the copy being ended.
    static void EndFiles(TFastCopyState &state);
    // Hands what the counters hold to the job, waiting for its lock.
    void FlushProgress();

    std::mutex fLockCS;
    TFastCopyBufferLockType fLock = ltNone; // guarded by fLockCS
    std::condition_variable fFreed;         // the writer has set fLock to ltNone
    int fLastFileIndex = -1;
    // Results, changed only by the side writing the buffer.
    int fTotalFiles = 0;
    qint64 fTotalFileSize = 0;
    qint64 fWriteTime = 0;

private:
    bool writeHeader(TFastCopyState &state, TFastCopyHeader &header);
    bool startOutput(TFastCopyState &state, TFastCopyHeader &header, int &error);
    bool finishOutput(TFastCopyState &state, TFastCopyHeader &header);
    // Records a failure of a file once the copy before it has been ended.
    void recordWriteError(TFastCopyState &state, int fileIndex, TFastCopyError kind, int error);
    int readPieces(TFastCopyState &state, TFastCopyHeader &header, qint64 room, qint64 &got);
    int writePieces(TFastCopyState &state, TFastCopyHeader &header, qint64 length);
    TFastCopyResult handOverInKernel(TFastCopyState &state, TFastCopyHeader &header);
    bool copyInKernel(TFastCopyState &state, TFastCopyHeader &header);
    void readFailed(TFastCopyState &state,
                    TFastCopyHeader &header,
                    int error,
                    TFastCopyError kind = fcetCannotOpen);
    void throttle();
    void countProgress(qint64 bytes, qint64 files);

    TFastCopy &fBC;
    char *fBuffer;
    char *fPos;
    char *fEnd;
    std::vector<TFastCopyHeader> fFiles;
    int fFileCount = 0;
    qint64 fLastProgressSize = 0;
    qint64 fLastProgressCount = 0;
    qint64 fLastProgress = 0;
    qint64 fLastTick = 0;
    QByteArray fSectorFolder; // the destination folder last asked for its alignment
    qint64 fSectorFolderSize = 0;
    unsigned fSpeedPerc;
    bool fWindowsReadBuffering;
    bool fWindowsWriteBuffering;
};

// The writer of the reader-and-writer routine: writes the buffers handed to it, in order.
class TFastCopyWriteThread
{
public:
    explicit TFastCopyWriteThread(TFastCopy &owner);
    ~TFastCopyWriteThread();
    TFastCopyWriteThread(const TFastCopyWriteThread &) = delete;
    TFastCopyWriteThread &operator=(const TFastCopyWriteThread &) = delete;

    // Hands a buffer (locked for writing here), or null as the end marker, to the writer.
    void Enqueue(TFastCopyBuffer *buffer);
    // Waits for the writer to end.
    void Wait();

    TFastCopyState WriteState;

private:
    void run();

    TFastCopy &fBC;
    std::mutex fWriteQueueCS;
    std::condition_variable fQueued;
    QList<TFastCopyBuffer *> fWriteQueue; // guarded by fWriteQueueCS
    std::thread fThread;
};

// The two transfer routines the job's transfer thread runs.
namespace TFastCopyRoutines {
// One buffer: read until it is full, then write it (same disk, and small jobs).
void OneBuffer(TFastCopy &job);
// Eight buffers in a ring: this thread reads while a writer thread empties them in order.
void ReaderAndWriter(TFastCopy &job);
// The alignment of uncached I/O for the volume holding path: the kernel's direct-I/O alignment,
// else the device's logical block size, else 4096; cached per device.
// known, when not 0, is the device of path, to look up before asking.
qint64 BytesPerSector(const QByteArray &path, dev_t known = 0);
} // namespace TFastCopyRoutines
