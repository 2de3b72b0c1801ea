/*
 * Lets a test steer and watch operations that other code creates. TFakeOperation holds no state of
 * its own: its answers come from the one script behind FakeScript(), and its calls are counted
 * there. That script lives as long as the program, so settings from one test reach the next unless
 * ResetFakeScript() runs between them. Settings and callbacks carry no lock and must be in place
 * before a start, while the observations are atomic or guarded. TFakeUndoHistory keeps its groups
 * in memory for later inspection, and pumpUntil lets the main thread wait without ceasing to serve
 * other threads.
 */
#pragma once

// Fake operation classes and folders for the tests of the operation handler and the processes:
// folders of items held in memory, an operation class whose every step a test scripts, and a
// scripted undo history.

#include "filesystem/tzelvofolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/izelvoundohistory.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvoprogressinfo.h"
#include "tests/filesystem/testfilesystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

// Serves the main thread's calls and events until cond holds or ms passed.
inline bool pumpUntil(const std::function<bool()> &cond, int ms = 10000)
{
    // The condition is tested before the clock, so one that already holds gives true even with ms
    // = 0. The limit is checked once a round, so a slow call or event can overrun it.
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > ms)
            return false;
        // A condition that depends on a queued call or event would never come true if this loop
        // only slept.
        MainThreadCalls().ProcessPending();
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// A folder "MEM:/<name>" holding items "MEM:/<name>/<item>" (folder items for names ending in "/").
inline TZelvoFolderPtr MakeMemFolder(const QString &name, const QStringList &items = {})
{
    const QString path = QStringLiteral("MEM:/") + name;
    TZelvoFolderPtr folder(new TZelvoFolder(TTestFile::Folder(path, false)));
    for (const QString &item : items) {
        // For the name "a", the item "x" becomes the file "MEM:/a/x" and "sub/" the folder
        // "MEM:/a/sub", its slash chopped off. release() ends the smart pointer's ownership,
        // leaving the item to the folder.
        if (item.endsWith(u'/'))
            folder->AddFile(TTestFile::Folder(path + u'/' + item.chopped(1), false).release());
        else
            folder->AddFile(
                TTestFile::Make(path + u'/' + item, 10, QDateTime(), {}, false).release());
    }
    return folder;
}

// What TFakeOperation does; tests set the members they need (main thread, before the start).
struct TFakeScript
{
    // Returned for copy and move only; other types get chrNo whatever is set here.
    TZelvoOperationCanHandleResult rank = chrFast;
    TZelvoOperationExOptions exOptions{ooExecuteDirect};
    TZelvoOperationOptions available{ooLinked};
    TZelvoOperationOptions defaults{ooLinked};
    bool requireElevation = false;
    // An empty callback makes its step return orSuccess. Callbacks run on the thread that runs the
    // step, so whatever they capture must outlive the operation.
    std::function<TZelvoOperationResult(TZelvoOperation &)> prepare;
    std::function<TZelvoOperationResult(TZelvoOperation &)> execute;
    std::function<TZelvoOperationResult(TZelvoOperation &)> finalize;

    // Observations, any thread.
    std::atomic<int> prepared{0};
    std::atomic<int> executed{0};
    std::atomic<int> finalized{0};
    std::atomic<int> suspended{0};
    std::atomic<int> resumed{0};
    // Goes false on the first suspend or resume off the main thread and stays so until the reset.
    std::atomic<bool> suspendOnMainThread{true};
    std::mutex lock;
    QStringList sourceNames; // the items the last Execute saw; guarded by lock
};

inline TFakeScript &FakeScript()
{
    static TFakeScript script;
    return script;
}

// Resets the script to its defaults.
inline void ResetFakeScript()
{
    // Assigned member by member because the atomics and the mutex make the struct unassignable. A
    // default changed in TFakeScript must be changed here too. No operation may be running, as the
    // callbacks are replaced without a lock.
    TFakeScript &s = FakeScript();
    s.rank = chrFast;
    s.exOptions = {ooExecuteDirect};
    s.available = {ooLinked};
    s.defaults = {ooLinked};
    s.requireElevation = false;
    s.prepare = nullptr;
    s.execute = nullptr;
    s.finalize = nullptr;
    s.prepared = 0;
    s.executed = 0;
    s.finalized = 0;
    s.suspended = 0;
    s.resumed = 0;
    s.suspendOnMainThread = true;
    std::lock_guard lock(s.lock);
    s.sourceNames.clear();
}

class TFakeOperation : public TZelvoOperation
{
    ZELVO_OPERATION_CLASS(TFakeOperation)

public:
    explicit TFakeOperation(TZelvoBaseProcess *process)
        : TZelvoOperation(process)
    {}

    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool,
                                             TZelvoFolder *,
                                             TZelvoFolder *,
                                             const QString &) const override
    {
        return operation == otCopy || operation == otMove ? FakeScript().rank : chrNo;
    }
    TZelvoOperationExOptions GetOperationExOptions() const override
    {
        return FakeScript().exOptions;
    }
    TZelvoOperationOptions GetAvailableOperationOptions() const override
    {
        return FakeScript().available;
    }
    TZelvoOperationOptions GetDefaultOperationOptions() const override
    {
        return FakeScript().defaults;
    }
    bool RequireElevation() const override { return FakeScript().requireElevation; }

    TZelvoOperationResult Prepare() override
    {
        // Counted before the callback runs, so the first callback already sees prepared == 1.
        ++FakeScript().prepared;
        return FakeScript().prepare ? FakeScript().prepare(*this) : orSuccess;
    }
    TZelvoOperationResult Execute() override
    {
        ++FakeScript().executed;
        {
            // The inner block releases the lock before the execute callback runs; a callback that
            // locks it to read sourceNames would otherwise deadlock. Without a source folder the
            // list ends up empty.
            std::lock_guard lock(FakeScript().lock);
            FakeScript().sourceNames.clear();
            for (int i = 0; SourceFolder() && i < SourceFolder()->Count(); ++i)
                FakeScript().sourceNames << SourceFolder()->GetFiles(i)->GetName();
        }
        return FakeScript().execute ? FakeScript().execute(*this) : orSuccess;
    }
    TZelvoOperationResult Finalize() override
    {
        ++FakeScript().finalized;
        return FakeScript().finalize ? FakeScript().finalize(*this) : orSuccess;
    }
    void OperationSuspend() override
    {
        ++FakeScript().suspended;
        if (!TMainThreadCallQueue::IsMainThread())
            FakeScript().suspendOnMainThread = false;
    }
    void OperationResume() override
    {
        ++FakeScript().resumed;
        if (!TMainThreadCallQueue::IsMainThread())
            FakeScript().suspendOnMainThread = false;
    }
};

// An undo history that records what the processes do with their groups.
class TFakeUndoHistory : public IZelvoUndoHistory
{
public:
    // Keeps each step as one line of text, in the order added: AddMove("/b/x", "/a/x") gives "move
    // /b/x /a/x".
    class Group : public IZelvoUndoGroup
    {
    public:
        void AddCopy(const QByteArray &newPath) override
        {
            add(QStringLiteral("copy ") + QString::fromUtf8(newPath));
        }
        void AddCreate(const QByteArray &newPath, bool folder) override
        {
            add((folder ? QStringLiteral("folder ") : QStringLiteral("create "))
                + QString::fromUtf8(newPath));
        }
        void AddDelete(const QByteArray &path, const QByteArray &temp) override
        {
            add(QStringLiteral("delete ") + QString::fromUtf8(path) + u' '
                + QString::fromUtf8(temp));
        }
        void AddMove(const QByteArray &newPath, const QByteArray &restorePath) override
        {
            add(QStringLiteral("move ") + QString::fromUtf8(newPath) + u' '
                + QString::fromUtf8(restorePath));
        }
        int StepCount() const override
        {
            std::lock_guard guard(lock);
            return int(steps.size());
        }
        int GroupID() const override { return id; }
        // Only sets the flag; steps can still be added afterwards.
        void Unlock() override { unlocked = true; }

        int id = 0;
        QString multiFormat;
        QString singleFormat;
        QString iconName;
        std::atomic<bool> unlocked{false};
        // Mutable so that the const StepCount() can lock it. Code that reads steps directly while
        // an operation may add to it must hold this lock.
        mutable std::mutex lock;
        QStringList steps;

    private:
        void add(const QString &step)
        {
            std::lock_guard guard(lock);
            steps << step;
        }
    };

    IZelvoUndoGroup *AddLockedGroup(const QString &multiFormat,
                                    const QString &singleFormat,
                                    const QString &iconName) override
    {
        std::lock_guard guard(fLock);
        auto group = std::make_unique<Group>();
        // Numbers run from 1 in order of creation; they stay unique only as long as no group is
        // removed.
        group->id = int(groups.size()) + 1;
        group->multiFormat = multiFormat;
        group->singleFormat = singleFormat;
        group->iconName = iconName;
        groups.push_back(std::move(group));
        // The history keeps ownership. Each group has its own allocation, so the pointer survives
        // growth of the vector and holds until the group or the history is destroyed.
        return groups.back().get();
    }

    Group *last()
    {
        std::lock_guard guard(fLock);
        return groups.empty() ? nullptr : groups.back().get();
    }

    // Its lock is private, so read this directly only when no thread can be adding a group; last()
    // takes the lock itself.
    std::vector<std::unique_ptr<Group>> groups;

private:
    std::mutex fLock;
};
