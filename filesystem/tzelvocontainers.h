#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class IZelvoFileContainer;
class QTimer;
class TZelvoFile;
class TZelvoUpdateItemContainer;
struct TZelvoShellNotification;

// The kind of a text handed to the main window by the change hub.
enum TZelvoSystemMessageType : uint8_t { smtOperationComplete, smtQuery };

// One queued change report. The item (null for some refresh reports) belongs to the entry.
struct TZelvoUpdateCache
{
    std::unique_ptr<TZelvoFile> Item;
    TZelvoUpdateType UpdateType = utNone;
    TZelvoHighLight HighLight = hlNone;
    qint32 Progress = -1; // passed through; -1 when the producer has none
    // Tick at which a delayed entry becomes due; meaningful only with HasWaitTime.
    quint32 UpdateWaitTime = 0;
    bool HasWaitTime = false;

    TZelvoUpdateCache();
    ~TZelvoUpdateCache();
    TZelvoUpdateCache(TZelvoUpdateCache &&) noexcept;
    TZelvoUpdateCache &operator=(TZelvoUpdateCache &&) noexcept;
};

// The change hub: every change to files that the program makes or learns of reaches the views
// through it. Producers on any thread report items with Update; the hub keeps its own copy in a
// queue, and a 250 ms main-thread timer hands what is due, oldest first, to every registered
// receiver. Beside the queue it keeps the busy paths (folders being listed, items being opened),
// carries short system messages to the main window, asks the active views to locate an item and
// tells the views that a folder got a new name.
//
// Threads: Update, UpdateEx, CanUpdate, SystemMessage, SetBusy and GetBusy are safe on any
// thread; everything else belongs to the main thread. The queue, the message texts and the busy
// paths have a lock each, never held together; the delivery tick only tries the queue's lock and
// runs again later when a producer holds it, and delivers outside every lock.
class TZelvoContainers : public QObject
{
    Q_OBJECT

public:
    using TSystemMessageEvent = std::function<void(
        TZelvoContainers *sender, const QString &messageStr, TZelvoSystemMessageType messageType)>;
    // Milliseconds on a 32-bit clock that wraps (the system's tick count).
    using TTickSource = std::function<quint32()>;

    // Beyond this many queued reports only refresh reports are taken.
    static constexpr int MaxQueuedReports = 250;
    static constexpr int DeliveryInterval = 250;

    explicit TZelvoContainers(QObject *parent = nullptr);
    ~TZelvoContainers() override;

    // Receivers, main thread. A view registers GetControl(); a view registered twice stays
    // registered until it unregisters twice. Receivers are not owned and must unregister before
    // they are destroyed.
    void RegisterContainer(IZelvoFileContainer *container);
    void UnRegisterContainer(IZelvoFileContainer *container);
    void RegisterUpdateItemContainer(TZelvoUpdateItemContainer *container);
    void UnRegisterUpdateItemContainer(TZelvoUpdateItemContainer *container);

    // Queues one report; any thread. With transferOwner the hub takes item (and frees it also
    // when the report is dropped); otherwise the caller keeps it and the hub stores a clone.
    // Item must not be null for utAdded, utDeleted and utChanged. A positive updateWaitTime
    // delays delivery by that many milliseconds. Reports are dropped while the hub is locked,
    // for the write-test file "zelvo.chk.tmp" and, except utRefresh, beyond 250 queued; a
    // dropped utAdded, utDeleted or utChanged leaves a utRefresh of its item's folder in its
    // place (one per folder until the next delivery), so that no view misses the change.
    void Update(TZelvoFile *item,
                TZelvoUpdateType updateType,
                TZelvoHighLight highLight,
                qint32 progress,
                bool transferOwner,
                quint32 updateWaitTime = 0);
    // Update with hlNone, progress -1 and no delay.
    void UpdateEx(TZelvoFile *item, TZelvoUpdateType updateType, bool transferOwner);
    // True while fewer than 250 reports are queued.
    bool CanUpdate() const;

    // While locked (count above zero) Update drops every report. Main thread.
    void BeginLockUpdate();
    void EndLockUpdate();

    // Asks every active view to browse to item's parent and focus item. Does nothing when a
    // producer holds the queue's lock at that moment; the views are called with no lock held.
    // Main thread.
    void Locate(TZelvoFile *item);
    // Tells every registered view that oldFolder got a new name or moved. Main thread.
    void BaseFolderChanged(TZelvoFile *oldFolder, TZelvoFile *newFolder);

    // Queues a completion text for the main window; any thread. Texts queued between two ticks
    // reach OnSystemMessage as one smtOperationComplete message, each text ending in CR LF.
    void SystemMessage(const QString &messageStr);
    // Raises OnSystemMessage with smtQuery at once, on the calling thread.
    void SystemQuery(const QString &messageStr);

    // Busy paths, any thread: each path carries a count of marks and is busy while the count is
    // above zero; removing a mark of a path without marks does nothing. Paths compare exactly.
    bool GetBusy(const QString &zelvoPath) const;
    void SetBusy(const QString &zelvoPath, bool value);

    // While above zero, shell change notifications are ignored. Main thread.
    void BeginShellNotifyLock();
    void EndShellNotifyLock();
    int ShellNotifyLock() const { return fShellNotifyLock; }
    // Decodes one change notification (filesystem/zelvochangenotify.h) into reports, each item
    // made by the places source (FileFromNotifiedPath) and reported with hlNone, progress -1, no
    // delay:
    //   created: utAdded; deleted: utDeleted unless the item exists again;
    //   renamed: utDeleted of the old item, then utAdded of the new one (nothing when equal);
    //   drive arrived / gone: the drive list is read again, then utAdded / utDeleted;
    //   attributes, item written: utChanged while the item exists;
    //   folder updated: utRefresh of that folder, of every shown folder without a path.
    // A notification equal to the one before (its key: the event code, " : ", the first path,
    // " - ", the second path) gives no report, except a change, which is repeated whenever
    // something wrote the file again. Ignored while the notification lock is above zero.
    // Main thread.
    void ShellNotify(const TZelvoShellNotification &message);
    // The key of the last notification handled or repeated; empty at start.
    QString LastShellNotify() const { return fLastShellNotify; }

    // Raised on the main thread for completion texts (from the tick) and queries.
    TSystemMessageEvent OnSystemMessage;

    // The delivery step that the timer runs; main thread. Public so that tests can run it with
    // their own clock instead of waiting for the timer.
    void DeliveryTick();
    // Replaces the clock the hub reads (null: the system's monotonic clock). Main thread, before
    // any report is queued.
    void SetTickSource(TTickSource source);
    quint32 TickCount() const;
    // Reports queued and not yet delivered.
    int QueuedCount() const;
    // Whether the delivery timer runs; main thread.
    bool DeliveryTimerActive() const;

private:
    struct TReceiver
    {
        QObject *fControl = nullptr;                    // what RegisterContainer keys on
        IZelvoFileContainer *fView = nullptr;           // null for a plain receiver
        TZelvoUpdateItemContainer *fReceiver = nullptr; // null for a view
    };

    // Makes sure the timer runs; from a thread other than the hub's through a queued call.
    void ArmTimer();
    void ArmTimerHere();
    bool Registered(const TReceiver &receiver) const;
    void DeliverSystemMessages();
    // Queues the refresh that stands for a dropped report about item.
    void refreshInsteadOf(const TZelvoFile &item);

    std::vector<TReceiver> fUpdateItemList; // main thread only
    QTimer *fTimer = nullptr;               // main thread only
    std::atomic<int> fUpdateLock{0};        // written on the main thread, read by producers
    int fShellNotifyLock = 0;               // main thread only
    QString fLastShellNotify;               // main thread only
    std::atomic<bool> fArmPosted{false};    // a queued call to start the timer is on its way
    bool fDelivering = false;               // main thread only: a tick runs

    mutable std::mutex fCF;                     // guards fUpdateCache; never held across a call out
    std::deque<TZelvoUpdateCache> fUpdateCache; // guarded by fCF; oldest first
    // Folders (paths) with a refresh queued for dropped reports; guarded by fCF.
    std::vector<QString> fDroppedFolders;

    std::mutex fCSSystemMessagesList;
    QStringList fSystemMessagesList; // guarded by fCSSystemMessagesList

    mutable std::mutex fCSBusy;
    std::map<QString, int> fBusyFiles; // guarded by fCSBusy; path -> count of marks

    TTickSource fTickSource; // set before use; read on any thread
};

// The program's hub, made on first use (on the main thread: a hub first asked for on another
// thread is moved to the main thread so that its timer runs there).
TZelvoContainers *GlobalContainers();
// Whether the hub exists, without making it.
bool GlobalContainersAssigned();
// Frees the hub (module shut-down); main thread. Nothing when it does not exist.
void FreeGlobalContainers();
