#pragma once

#include <QtGlobal>

#include <functional>

class TFolderSizeIteratorThread;
class TZelvoFile;
class TZelvoFileCollection;

// Counts the sizes of a set of folders on a thread of its own, fills the folder-size cache folder
// by folder and reports to its owner on the main thread: the start of each base folder, its
// result, running totals at most once a second and at the end, then OnFinished.
//
// Lifetime: the iterator frees itself when its thread ends (also after Abort), on the main thread.
// The owner drops its reference after OnFinished, or right after calling Abort, and never frees
// it; an iterator that never iterated is ended with Abort as well (it is freed at once).
// Main thread only; events run there while the thread waits.
class TFolderSizeIterator
{
public:
    using TOnFolderSize = std::function<void(TFolderSizeIterator *sender,
                                             TZelvoFile *folder,
                                             qint64 size,
                                             qint32 fileCount,
                                             qint32 folderCount)>;
    using TOnFolderStart = std::function<void(TFolderSizeIterator *sender, TZelvoFile *folder)>;
    using TOnTotalSize = std::function<void(
        TFolderSizeIterator *sender, qint64 size, qint32 fileCount, qint32 folderCount)>;
    using TNotifyEvent = std::function<void(TFolderSizeIterator *sender)>;

    TFolderSizeIterator();
    TFolderSizeIterator(const TFolderSizeIterator &) = delete;
    TFolderSizeIterator &operator=(const TFolderSizeIterator &) = delete;

    // Starts counting the given items (copied): folders are counted with everything below them,
    // other items add their own size. A second call raises "Cannot call more than once".
    void Iterate(const TZelvoFileCollection &folders);
    // No event reaches the owner any more; the thread stops at its next check and then frees the
    // iterator. Without a thread the iterator is freed at once.
    void Abort();

    // Totals of the base folders finished so far.
    qint64 Size() const { return fSize; }
    quint32 FileCount() const { return fFileCount; }
    quint32 FolderCount() const { return fFolderCount; }
    // Whether the base folders and base files themselves count (true by default). Set before
    // Iterate.
    bool CountBase() const { return fCountBase; }
    void SetCountBase(bool value) { fCountBase = value; }

    TOnFolderSize OnFolderSize;
    TOnFolderStart OnFolderStart;
    TOnTotalSize OnTotalSize;
    TNotifyEvent OnFinished;

private:
    friend class TFolderSizeIteratorThread;
    ~TFolderSizeIterator();

    TFolderSizeIteratorThread *fThread = nullptr; // null when none runs
    bool fIterated = false;
    qint64 fSize = 0;
    quint32 fFileCount = 0;
    quint32 fFolderCount = 0;
    bool fCountBase = true;
};
