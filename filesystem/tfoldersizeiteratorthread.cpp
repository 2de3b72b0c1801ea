/*
 * Walks each base folder breadth-first on a worker thread, caches the direct contents of the
 * folders it can list and reports totals to the iterator. The thread's counters cover the base
 * folder in progress; at its end they are added to the iterator's totals and zeroed. While the
 * thread runs, it reaches the iterator only through RaiseEvent, which makes it wait for the main
 * thread, so the counters need no lock.
 */
#include "filesystem/tfoldersizeiteratorthread.h"

#include "filesystem/tfoldersizeiterator.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "foundation/tmirelthread.h"

#include <QElapsedTimer>

#include <deque>
#include <vector>

namespace foldersizeiteratorthread {
// Running totals reach the owner at most once a second while a large folder is counted.
constexpr qint64 ReportInterval = 1000;
} // namespace foldersizeiteratorthread

// CountBase is read once, on construction; a later SetCountBase on the iterator does not change a
// running count.
TFolderSizeIteratorThread::TFolderSizeIteratorThread(TFolderSizeIterator *iterator,
                                                     std::unique_ptr<TZelvoFileCollection> folders)
    : TMirelThread(QStringLiteral("Folder size"))
    , fIterator(iterator)
    , fFolders(std::move(folders))
    , CountBase(iterator->CountBase())
{}

TFolderSizeIteratorThread::~TFolderSizeIteratorThread() = default;

void TFolderSizeIteratorThread::RaiseEvent(
    const std::function<void(TFolderSizeIterator *iterator)> &event)
{
    if (Terminated())
        return;
    // fIterator is tested inside the call because it may be detached while the call is still
    // queued. Capturing event by reference relies on this thread waiting until the call has run.
    Synchronize([this, &event] {
        // Abort runs on the main thread too, so it cannot slip in while the event runs.
        if (fIterator && !Terminated())
            event(fIterator);
    });
}

// Adds the counts in progress to the iterator's finished base folders: with 100 bytes finished and
// 35 counted so far, the owner hears 135.
void TFolderSizeIteratorThread::ReportTotals()
{
    RaiseEvent([this](TFolderSizeIterator *iterator) {
        if (iterator->OnTotalSize)
            iterator->OnTotalSize(iterator,
                                  iterator->fSize + fSize,
                                  qint32(iterator->fFileCount + fFileCount),
                                  qint32(iterator->fFolderCount + fFolderCount));
    });
}

void TFolderSizeIteratorThread::Execute()
{
    TZelvoFolderSubSize &cache = GlobalFolderSubSize();
    // All base folders are invalidated before the first is counted, so that no invalidation can
    // hit an entry which the count of an earlier base folder has just added.
    for (int i = 0; i < fFolders->Count(); ++i) {
        TZelvoFile *item = fFolders->GetFiles(i);
        if (item->IsFolder())
            cache.Invalidate(item->ZelvoPath());
    }

    for (int i = 0; i < fFolders->Count() && !Terminated(); ++i) {
        TZelvoFile *item = fFolders->GetFiles(i);
        if (item->IsFolder())
            CountBaseFolder(*item);
    }

    // From here the counters hold the base items that are not folders. They reach the owner only
    // in the last OnTotalSize and are not added to the iterator: folders of 35 bytes and a base
    // file of 7 report 42, while Size() stays 35.
    fSize = 0;
    fFileCount = 0;
    fFolderCount = 0;
    for (int i = 0; i < fFolders->Count(); ++i) {
        TZelvoFile *item = fFolders->GetFiles(i);
        if (item->IsFolder())
            continue;
        fSize += item->GetSize();
        if (CountBase)
            ++fFileCount;
    }

    ReportTotals();
    RaiseEvent([](TFolderSizeIterator *iterator) {
        if (iterator->OnFinished)
            iterator->OnFinished(iterator);
    });
}

void TFolderSizeIteratorThread::CountBaseFolder(const TZelvoFile &folder)
{
    // The timer starts anew for each base folder, so one that is counted within a second reports
    // no running totals.
    QElapsedTimer sinceReport;
    sinceReport.start();
    fCurrentFolder = folder.Clone();
    RaiseEvent([this](TFolderSizeIterator *iterator) {
        if (iterator->OnFolderStart)
            iterator->OnFolderStart(iterator, fCurrentFolder.get());
    });

    std::deque<std::unique_ptr<TZelvoFile>> work;
    // A second clone, because the registry takes over the queued one while fCurrentFolder must
    // last until the OnFolderSize event.
    work.push_back(folder.Clone());
    if (CountBase)
        ++fFolderCount;

    const TZelvoFolders &registry = GlobalFolders();
    while (!work.empty() && !Terminated()) {
        // CreateFolder takes a raw pointer and, when it succeeds, the item with it; after a null
        // answer the item is still owned here and is deleted below.
        TZelvoFile *next = work.front().release();
        work.pop_front();
        TZelvoFolderPtr listed;
        try {
            // With transferOwner the registry frees the item when the folder's constructor raises.
            listed.reset(registry.CreateFolder(next, true, false));
            if (!listed)
                delete next;
        } catch (...) {
            qWarning("No folder for the size count: %s",
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
            listed.reset();
        }
        if (!listed)
            continue;

        try {
            listed->OpenFolder(TZelvoEnumerationOption{eoIgnoreLinks});
        } catch (...) {
            // An unreadable folder must not end the count of the others; it gets no entry.
            qWarning("Folder %s not counted: %s",
                     qUtf8Printable(listed->Folder()->GetName()),
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
            continue;
        }

        // Take the items over first, so that each has exactly one owner whatever raises below.
        std::vector<std::unique_ptr<TZelvoFile>> items;
        items.reserve(size_t(listed->Count()));
        for (int i = 0; i < listed->Count(); ++i)
            items.emplace_back(listed->GetFiles(i));
        listed->Clear(false);

        // The cache entry covers only what lies directly in this folder, while the f counters
        // cover the whole tree. With files of 10 and 20 bytes and a subfolder holding 5, this
        // entry gets 30 bytes, 2 files and 1 folder; fSize ends at 35.
        qint64 ownSize = 0;
        qint32 ownFiles = 0;
        qint32 ownFolders = 0;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if ((*it)->IsFolder()) {
                ++fFolderCount;
                ++ownFolders;
                work.push_back(std::move(*it));
            } else {
                const qint64 size = (*it)->GetSize();
                ++fFileCount;
                ++ownFiles;
                fSize += size;
                ownSize += size;
            }
            if (sinceReport.elapsed() > foldersizeiteratorthread::ReportInterval) {
                ReportTotals();
                sinceReport.restart();
            }
        }
        TZelvoFile *folderItem = listed->Folder();
        GlobalFolderSubSize().Add(
            folderItem->ZelvoPath(), ownSize, ownFiles, ownFolders, folderItem->GetDate());
    }

    // The totals are added before OnFolderSize is raised, so a handler that reads Size() finds
    // this folder included. After termination nothing is added, but the counters are still zeroed
    // below.
    RaiseEvent([this](TFolderSizeIterator *iterator) {
        iterator->fSize += fSize;
        iterator->fFileCount += fFileCount;
        iterator->fFolderCount += fFolderCount;
        if (iterator->OnFolderSize)
            iterator->OnFolderSize(
                iterator, fCurrentFolder.get(), fSize, qint32(fFileCount), qint32(fFolderCount));
    });
    fCurrentFolder.reset();
    fSize = 0;
    fFileCount = 0;
    fFolderCount = 0;
}
