#pragma once

#include "foundation/tmirelthread.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class TFolderSizeIterator;
class TZelvoFile;
class TZelvoFileCollection;

// The thread of a TFolderSizeIterator: counts its copy of the items base folder by base folder,
// listing each folder tree through the folder registry, and raises the iterator's events on the
// main thread while it waits. Frees itself when it ends; made and started only by the iterator.
class TFolderSizeIteratorThread : public TMirelThread
{
public:
    TFolderSizeIteratorThread(TFolderSizeIterator *iterator,
                              std::unique_ptr<TZelvoFileCollection> folders);

    // Main thread: no event reaches the iterator from now on.
    void DetachIterator() { fIterator = nullptr; }

protected:
    ~TFolderSizeIteratorThread() override;
    void Execute() override;

private:
    void CountBaseFolder(const TZelvoFile &folder);
    // Runs event on the main thread with the iterator, unless the thread was terminated or the
    // iterator detached meanwhile.
    void RaiseEvent(const std::function<void(TFolderSizeIterator *iterator)> &event);
    void ReportTotals();

    TFolderSizeIterator *fIterator;                 // main thread only; null once detached
    std::unique_ptr<TZelvoFileCollection> fFolders; // this thread's own copy
    // Counts of the base folder in progress; written here, read by events while the thread waits.
    qint64 fSize = 0;
    quint32 fFileCount = 0;
    quint32 fFolderCount = 0;
    std::unique_ptr<TZelvoFile> fCurrentFolder;
    const bool CountBase;
};
