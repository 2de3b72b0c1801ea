#pragma once

#include "foundation/tmirelworkerthread.h"

#include <QtGlobal>

#include <atomic>
#include <memory>

class TZelvoFileCollection;
class TZelvoFilter;

// A worker job that expands a copy of a collection into every item below its folders (through an
// optional filter) and counts size, files and folders; the operation dialog shows the totals. The
// owner reads the totals and takes the expanded collection in its work-done handler (main thread).
// Started through WorkerThreads().Execute; frees itself when it ends.
class TZelvoExpandFileThread : public TMirelWorkerThread
{
public:
    // The collection and the filter (null: none) are copied. keepFolders is kept and changes
    // nothing.
    TZelvoExpandFileThread(void *aOwner,
                           const TZelvoFileCollection &files,
                           bool keepFolders,
                           bool includeSubFolders,
                           const TZelvoFilter *filter,
                           TWorkDoneEvent onWorkDone = {});

    // Also stops a running expansion at its next check; the totals then cover what was walked.
    void Terminate() override;

    // The expanded collection (the caller owns it); null once taken. Raises "Cannot extract files
    // when thread is still running" before the expansion has ended.
    std::unique_ptr<TZelvoFileCollection> ExtractFiles();

    // Read them once the expansion has ended (in the work-done handler).
    qint64 TotalSize() const { return fTotalSize; }
    qint32 TotalFiles() const { return fTotalFiles; }
    qint32 TotalFolders() const { return fTotalFolders; }

protected:
    ~TZelvoExpandFileThread() override;
    void Execute() override;

private:
    std::unique_ptr<TZelvoFileCollection> aFiles; // expanded in place on the thread
    qint64 fTotalSize = 0;
    int fTotalFiles = 0;
    int fTotalFolders = 0;
    std::unique_ptr<TZelvoFilter> fFilter;
    bool fKeepFolders;
    bool fIncludeSubFolders;
    std::atomic<bool> fAbort{false}; // set by the main thread, polled by the expansion
    std::atomic<bool> fDone{false};
};
