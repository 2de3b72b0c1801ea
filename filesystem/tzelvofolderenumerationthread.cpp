#include "filesystem/tzelvofolderenumerationthread.h"

#include "filesystem/tzelvofile.h"
#include "foundation/threadcheck.h"
#include "platform/threadpriority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// A report that carries new items and nothing else may wait and be joined with the next.
bool batchOnly(TItemAvailableFlags flags)
{
    return !flags.contains(afFolderOpen) && !flags.contains(afFinished) && !flags.contains(afError);
}

} // namespace

// A listing thread's request that the main thread hand its reports over.
class TZelvoFolderEnumerationThread::THandOverEvent : public QEvent
{
public:
    explicit THandOverEvent(std::shared_ptr<TGate> gate)
        : QEvent(Type())
        , fGate(std::move(gate))
    {}
    static QEvent::Type Type()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const std::shared_ptr<TGate> fGate;
};

namespace {

// Receives the handover requests on the main thread.
class THandOverReceiver : public QObject
{
public:
    using QObject::QObject;
    bool event(QEvent *event) override
    {
        // Before anything of the event is read (no other kind of event is posted here).
        threadcheck::HappensAfter(event);
        if (event->type() != TZelvoFolderEnumerationThread::HandOverEventType())
            return QObject::event(event);
        TZelvoFolderEnumerationThread::HandOverRequested(event);
        return true;
    }
};

// Lives on the application's thread for the rest of the process, whoever asks first.
QObject *handOverReceiver()
{
    static QObject *const receiver = [] {
        auto *made = new THandOverReceiver;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return receiver;
}

} // namespace

TZelvoFolderEnumerationThread::TZelvoFolderEnumerationThread(
    TZelvoFolder *aFolder,
    const TZelvoListingParameters &aParameters,
    TFolderItemAvailableEvent onItemAvailable,
    std::function<void(TZelvoFolderEnumerationThread *)> onTerminateEvent)
    : TMirelThread(QStringLiteral("Folder listing"))
    , Options(aParameters.options)
    , Folder(aFolder)
    , FirstBatchSize(std::max(aParameters.firstBatchSize, 0))
    , BatchInterval(std::max(aParameters.batchIntervalMs, 1))
    , BatchLimit(std::max(aParameters.batchLimit, 0))
    , fOnThreadItemAvailable(std::move(onItemAvailable))
    , fOnTerminateEvent(std::move(onTerminateEvent))
    , fBeforeListing(aParameters.beforeListing)
    , fGate(std::make_shared<TGate>())
{
    fGate->thread.store(this);
    fReceiver = QCoreApplication::instance() ? handOverReceiver() : nullptr;
    SetFreeOnTerminate(true);
    OnTerminate = [this](TMirelThread *) {
        fTerminateHandled = true;
        if (fHandingOver) {
            // The view runs an event loop inside a report (a tool that opens lets events through):
            // the report under way still uses this object and the folder, so the end waits for
            // it, and this object stays until then.
            SetFreeOnTerminate(false);
            fEndPending = true;
            return;
        }
        end();
    };
}

void TZelvoFolderEnumerationThread::end()
{
    // What the main thread has not handled yet reaches the view before the folder may go.
    handOver(true);
    fGate->thread.store(nullptr);
    if (fOnTerminateEvent)
        fOnTerminateEvent(this);
}

TZelvoFolderEnumerationThread::~TZelvoFolderEnumerationThread() = default;

bool TZelvoFolderEnumerationThread::batchDue(std::chrono::steady_clock::duration since,
                                             size_t batch,
                                             size_t reported)
{
    if (since <= std::chrono::milliseconds(BatchInterval))
        return false;
    // A shorter interval goes only with a batch of a quarter of what the view holds: the view's
    // work for each batch grows with its items, and a large folder is left the usual interval.
    if (since > std::chrono::milliseconds(BatchIntervalMs) || batch * 4 >= reported)
        return true;
    if (BatchLimit <= 0 || batch < size_t(BatchLimit))
        return false;
    // While reports wait for the main thread, this batch grows instead: the waiting ones would
    // be joined with it there anyway.
    std::lock_guard lock(fLock);
    return fQueued.empty() && !fPosted;
}

void TZelvoFolderEnumerationThread::Execute()
{
    Platform::LowerCurrentThreadPriority();
    // Before the batches' clock starts: what it runs is no part of the listing's time.
    if (fBeforeListing)
        fBeforeListing();
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    bool opened = false;
    try {
        opened = Folder->OpenFolder(Options);
        if (!opened) {
            Flags = {afFinished, afError};
            report();
        } else {
            Flags = {afFolderOpen};
            report();
            Flags = {afFirstItem, afNewAvailable};
            // A disk item's unified path is worked out here, off the main thread, which asks
            // every item for it as it takes it in (an item of another source may need the main
            // thread for it).
            const bool pathsHere = Folder->IsFileSystem();
            size_t reported = 0;
            // The listing may already be over when the folder listed everything at once.
            while (!Terminated() && Folder->FolderStates().contains(fsEnumerating)
                   && Folder->ThreadedIterateItem(NewZelvoItem)) {
                // So is whether it is a link file, which reads the file: never on the main
                // thread, where a dead mount would hang the program.
                if (pathsHere && NewZelvoItem) {
                    NewZelvoItem->ZelvoPath();
                    NewZelvoItem->GetAttributes();
                }
                // The first batch goes once it fills the view's screen; later ones by the clock.
                const size_t batch = Folder->fThreadBatch.size();
                const bool firstFull = FirstBatchSize > 0 && Flags.contains(afFirstItem)
                                       && batch >= size_t(FirstBatchSize);
                if (Folder->FolderStates().contains(fsUpdateDuringThread)
                    && (firstFull || batchDue(Clock::now() - last, batch, reported))) {
                    reported += batch;
                    report();
                    Flags.exclude(afFirstItem);
                    last = Clock::now();
                }
            }
            NewZelvoItem = nullptr;
            Flags += {afFinished};
            // The view keeps what came and shows why the rest did not.
            if (Folder->ListingFailed())
                Flags += {afError};
            report();
            Folder->endListing();
        }
    } catch (...) {
        NewZelvoItem = nullptr;
        const std::exception_ptr error = std::current_exception();
        if (opened)
            Folder->endListing();
        // The view must learn that the listing is over, or it stays busy for good.
        if (Folder->fErrorMessage.isEmpty())
            Folder->fErrorMessage = ExceptionText(error);
        Flags = {afFinished, afError};
        report();
        if (Options.contains(eoDestroyAfterEnumeration))
            Folder->AddFolderStates({fsDestroying});
        std::rethrow_exception(error);
    }
    if (Options.contains(eoDestroyAfterEnumeration))
        Folder->AddFolderStates({fsDestroying});
}

void TZelvoFolderEnumerationThread::report()
{
    TReport queued{Flags, std::move(Folder->fThreadBatch)};
    Folder->fThreadBatch.clear();
    bool post = false;
    {
        std::lock_guard lock(fLock);
        fQueued.push_back(std::move(queued));
        post = !fPosted;
        fPosted = true;
    }
    // Without an event loop the termination handler hands everything over.
    if (post)
        postHandOver(0);
}

void TZelvoFolderEnumerationThread::postHandOver(int delayMs)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || !fReceiver)
        return;
    if (delayMs <= 0) {
        // Made whole before it is handed over, and read only after: what Qt's event queue orders
        // (unseen by a thread checker) is stated for it.
        auto *event = new THandOverEvent(fGate);
        threadcheck::HappensBefore(event);
        QCoreApplication::postEvent(fReceiver, event);
        return;
    }
    QTimer::singleShot(delayMs, application, [gate = fGate] {
        if (TZelvoFolderEnumerationThread *thread = gate->thread.load())
            thread->handOver(false);
    });
}

QEvent::Type TZelvoFolderEnumerationThread::HandOverEventType()
{
    return THandOverEvent::Type();
}

void TZelvoFolderEnumerationThread::HandOverRequested(QEvent *event)
{
    const auto *request = static_cast<THandOverEvent *>(event);
    if (TZelvoFolderEnumerationThread *thread = request->fGate->thread.load())
        thread->handOver(false);
}

void TZelvoFolderEnumerationThread::handOver(bool all)
{
    // A report's receiver may let events through: a handover asked for meanwhile is left to the
    // one under way, which looks again before it returns.
    if (fHandingOver) {
        fHandOverAgain = true;
        return;
    }
    fHandingOver = true;
    do {
        fHandOverAgain = false;
        handOverQueued(all || fEndPending);
    } while (fHandOverAgain);
    fHandingOver = false;
    if (fEndPending) {
        fEndPending = false;
        end();
        Release(); // freed now, or by the thread as it returns
    }
}

void TZelvoFolderEnumerationThread::handOverQueued(bool all)
{
    std::vector<TReport> queued;
    {
        std::lock_guard lock(fLock);
        queued.swap(fQueued);
        fPosted = false;
    }
    // Batches join the batch that waits before them; any other report takes the waiting batch's
    // items and flags along, so nothing overtakes it.
    for (TReport &report : queued) {
        if (!fWaiting.empty() && batchOnly(fWaiting.back().flags)) {
            TReport &waiting = fWaiting.back();
            waiting.flags += report.flags;
            waiting.items.insert(waiting.items.end(),
                                 std::make_move_iterator(report.items.begin()),
                                 std::make_move_iterator(report.items.end()));
        } else {
            fWaiting.push_back(std::move(report));
        }
    }
    size_t handled = 0;
    for (; handled < fWaiting.size(); ++handled) {
        TReport &report = fWaiting[handled];
        if (!all && batchOnly(report.flags) && fSinceBatch.isValid()
            && fSinceBatch.elapsed() < BatchInterval) {
            if (!fTimerPending) {
                fTimerPending = true;
                const int rest = int(BatchInterval - fSinceBatch.elapsed());
                QTimer::singleShot(std::max(rest, 1), QCoreApplication::instance(), [gate = fGate] {
                    TZelvoFolderEnumerationThread *thread = gate->thread.load();
                    if (!thread)
                        return;
                    thread->fTimerPending = false;
                    thread->handOver(false);
                });
            }
            break;
        }
        deliver(report);
        if (batchOnly(report.flags))
            fSinceBatch.start();
    }
    fWaiting.erase(fWaiting.begin(), fWaiting.begin() + qsizetype(handled));
}

void TZelvoFolderEnumerationThread::deliver(TReport &report)
{
    // An aborted or released listing keeps what it found (a released folder frees it when it
    // goes), but the view hears no more; both terminate the thread, and the aborted state goes
    // with the end of the listing.
    Folder->appendListed(std::move(report.items));
    if (report.flags.contains(afFinished))
        Folder->shrinkItems();
    if (Terminated() || Folder->FolderStates().contains(fsEnumerationAborted))
        return;
    // No exception of the receiver may end the listing half-way or cross into this thread.
    try {
        Folder->UpdateStatusText();
        if (fOnThreadItemAvailable)
            fOnThreadItemAvailable(Folder, PreviousIndex, report.flags);
    } catch (const std::exception &e) {
        qWarning("A listing report failed: %s", e.what());
    } catch (...) {
        qWarning("A listing report failed");
    }
    PreviousIndex = Folder->Count();
}

void TZelvoFolderEnumerationThread::DoTerminate()
{
    TMirelThread::DoTerminate();
    // The main thread no longer takes calls (the program is ending): the folder must still forget
    // this thread before it frees itself.
    if (!fTerminateHandled) {
        fGate->thread.store(nullptr);
        TZelvoFolder::threadEndedUnhandled(Folder, this);
    }
}
