/*
 * Expands a private copy of a file collection on a worker thread and hands it over when that has
 * finished. The constructor copies its inputs, Execute fills the collection and the totals, and
 * fDone then opens ExtractFiles.
 */
#include "filesystem/tzelvoexpandfilethread.h"

#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/zelvofiletypes.h"

TZelvoExpandFileThread::TZelvoExpandFileThread(void *aOwner,
                                               const TZelvoFileCollection &files,
                                               bool keepFolders,
                                               bool includeSubFolders,
                                               const TZelvoFilter *filter,
                                               TWorkDoneEvent onWorkDone)
    : TMirelWorkerThread(aOwner, std::move(onWorkDone))
    , aFiles(std::make_unique<TZelvoFileCollection>())
    , fKeepFolders(keepFolders)
    , fIncludeSubFolders(includeSubFolders)
{
    aFiles->Assign(files, false);
    if (filter) {
        fFilter = std::make_unique<TZelvoFilter>();
        fFilter->Assign(*filter);
    }
}

TZelvoExpandFileThread::~TZelvoExpandFileThread() = default;

void TZelvoExpandFileThread::Terminate()
{
    TMirelWorkerThread::Terminate();
    // Expand polls this flag through the pointer it was given, so the walk ends early but Execute
    // still completes.
    fAbort.store(true);
}

void TZelvoExpandFileThread::Execute()
{
    // fAbort is not reset here: a terminate request that came before the start must hold.
    aFiles->Expand(
        fTotalSize, fTotalFiles, fTotalFolders, fIncludeSubFolders, fFilter.get(), &fAbort, {});
    // Comes last, so whoever reads fDone as true also sees the finished totals and collection. If
    // Expand raises, it stays false.
    fDone.store(true);
}

std::unique_ptr<TZelvoFileCollection> TZelvoExpandFileThread::ExtractFiles()
{
    if (!fDone.load())
        throw EZelvoFileException(
            QStringLiteral("Cannot extract files when thread is still running"));
    return std::move(aFiles);
}
