#include "filesystem/tzelvocontainers.h"

#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/threadcheck.h"
#include "foundation/tmirelthread.h"
#include "foundation/tzelvodrives.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace zelvocontainers {

void LogDeliveryError(const char *what, std::exception_ptr error)
{
    qCritical(
        "Change hub: %s raised: %s", what, qUtf8Printable(TMirelThread::ExceptionText(error)));
}

quint32 SystemTickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace zelvocontainers

TZelvoUpdateCache::TZelvoUpdateCache() = default;
TZelvoUpdateCache::~TZelvoUpdateCache() = default;
TZelvoUpdateCache::TZelvoUpdateCache(TZelvoUpdateCache &&) noexcept = default;
TZelvoUpdateCache &TZelvoUpdateCache::operator=(TZelvoUpdateCache &&) noexcept = default;

TZelvoContainers::TZelvoContainers(QObject *parent)
    : QObject(parent)
    , fTimer(new QTimer(this))
{
    fTimer->setInterval(DeliveryInterval);
    connect(fTimer, &QTimer::timeout, this, &TZelvoContainers::DeliveryTick);
}

TZelvoContainers::~TZelvoContainers()
{
    fUpdateItemList.clear();
    std::lock_guard lock(fCF);
    fUpdateCache.clear();
}

// Receivers

void TZelvoContainers::RegisterContainer(IZelvoFileContainer *container)
{
    if (!container)
        return;
    fUpdateItemList.push_back({container->GetControl(), container, nullptr});
}

void TZelvoContainers::UnRegisterContainer(IZelvoFileContainer *container)
{
    if (!container)
        return;
    QObject *control = container->GetControl();
    auto it = std::find_if(fUpdateItemList.begin(), fUpdateItemList.end(), [&](const TReceiver &r) {
        return r.fView && (control ? r.fControl == control : r.fView == container);
    });
    if (it != fUpdateItemList.end())
        fUpdateItemList.erase(it);
}

void TZelvoContainers::RegisterUpdateItemContainer(TZelvoUpdateItemContainer *container)
{
    if (container)
        fUpdateItemList.push_back({nullptr, nullptr, container});
}

void TZelvoContainers::UnRegisterUpdateItemContainer(TZelvoUpdateItemContainer *container)
{
    auto it = std::find_if(fUpdateItemList.begin(), fUpdateItemList.end(), [&](const TReceiver &r) {
        return r.fReceiver && r.fReceiver == container;
    });
    if (it != fUpdateItemList.end())
        fUpdateItemList.erase(it);
}

bool TZelvoContainers::Registered(const TReceiver &receiver) const
{
    return std::any_of(fUpdateItemList.begin(), fUpdateItemList.end(), [&](const TReceiver &r) {
        return r.fView == receiver.fView && r.fReceiver == receiver.fReceiver
               && r.fControl == receiver.fControl;
    });
}

// Reports

void TZelvoContainers::Update(TZelvoFile *item,
                              TZelvoUpdateType updateType,
                              TZelvoHighLight highLight,
                              qint32 progress,
                              bool transferOwner,
                              quint32 updateWaitTime)
{
    // Frees a handed-over item on every way out that does not queue it.
    std::unique_ptr<TZelvoFile> owned(transferOwner ? item : nullptr);

    if (fUpdateLock.load() > 0)
        return;
    if (item && item->GetName() == QLatin1StringView(FolderWriteTestName))
        return;
    if (!item && (updateType == utAdded || updateType == utDeleted || updateType == utChanged)) {
        qWarning("Change hub: a report of type %d without an item was dropped", int(updateType));
        return;
    }

    int queued;
    {
        std::lock_guard lock(fCF);
        queued = int(fUpdateCache.size());
    }
    if (queued > MaxQueuedReports && updateType != utRefresh) {
        if (item && (updateType == utAdded || updateType == utDeleted || updateType == utChanged))
            refreshInsteadOf(*item);
        return;
    }

    if (item) {
        TZelvoFolderSubSize &sizes = GlobalFolderSubSize();
        switch (updateType) {
        case utAdded:
        case utChanged:
            sizes.Invalidate(item->IsFolder() ? item->ZelvoPath()
                                              : TZelvoFile::FolderPartOf(item->ZelvoPath()));
            break;
        case utDeleted:
            if (item->IsFolder())
                sizes.Invalidate(item->ZelvoPath(), true);
            sizes.Invalidate(TZelvoFile::FolderPartOf(item->ZelvoPath()), true);
            break;
        default:
            break;
        }
    }

    TZelvoUpdateCache entry;
    if (owned)
        entry.Item = std::move(owned);
    else if (item)
        entry.Item = item->Clone();
    entry.UpdateType = updateType;
    entry.HighLight = highLight;
    entry.Progress = progress;
    if (updateWaitTime > 0) {
        entry.UpdateWaitTime = TickCount() + updateWaitTime; // wraps like the system's tick count
        entry.HasWaitTime = true;
    }
    {
        std::lock_guard lock(fCF);
        fUpdateCache.push_back(std::move(entry));
    }
    ArmTimer();
}

void TZelvoContainers::UpdateEx(TZelvoFile *item, TZelvoUpdateType updateType, bool transferOwner)
{
    Update(item, updateType, hlNone, -1, transferOwner, 0);
}

void TZelvoContainers::refreshInsteadOf(const TZelvoFile &item)
{
    // A burst (thousands of files made at once) would otherwise leave the views without most of
    // it: the folder is listed again instead, once for every report about it dropped meanwhile.
    const QString key = TZelvoFile::FolderPartOf(item.ZelvoPath());
    {
        std::lock_guard lock(fCF);
        if (std::find(fDroppedFolders.begin(), fDroppedFolders.end(), key) != fDroppedFolders.end())
            return;
    }
    std::unique_ptr<TZelvoFile> folder;
    try {
        folder = item.GetParent();
    } catch (...) {
        zelvocontainers::LogDeliveryError("an item's GetParent", std::current_exception());
    }
    TZelvoUpdateCache entry;
    entry.Item = std::move(folder); // none: every view refreshes
    entry.UpdateType = utRefresh;
    entry.HighLight = hlNone;
    entry.Progress = -1;
    {
        std::lock_guard lock(fCF);
        // Another thread may have queued it meanwhile.
        if (std::find(fDroppedFolders.begin(), fDroppedFolders.end(), key) != fDroppedFolders.end())
            return;
        fDroppedFolders.push_back(key);
        fUpdateCache.push_back(std::move(entry));
    }
    ArmTimer();
}

bool TZelvoContainers::CanUpdate() const
{
    std::lock_guard lock(fCF);
    return fUpdateCache.size() < size_t(MaxQueuedReports);
}

int TZelvoContainers::QueuedCount() const
{
    std::lock_guard lock(fCF);
    return int(fUpdateCache.size());
}

void TZelvoContainers::BeginLockUpdate()
{
    ++fUpdateLock;
}

void TZelvoContainers::EndLockUpdate()
{
    --fUpdateLock;
}

// Timer and delivery

void TZelvoContainers::ArmTimer()
{
    if (QThread::currentThread() == thread()) {
        ArmTimerHere();
        return;
    }
    // A QTimer starts only on its own thread. One queued call at a time is enough: it runs after
    // every report appended before it was posted.
    if (!fArmPosted.exchange(true)) {
        // The hub itself may have been made on this thread: Qt's queue orders that before the
        // call, out of the thread checker's sight.
        threadcheck::HappensBefore(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                threadcheck::HappensAfter(this);
                fArmPosted.store(false);
                ArmTimerHere();
            },
            Qt::QueuedConnection);
    }
}

void TZelvoContainers::ArmTimerHere()
{
    // Enabling a running timer must not restart its interval, or a steady stream of reports
    // would hold delivery back for ever.
    if (!fTimer->isActive())
        fTimer->start();
}

bool TZelvoContainers::DeliveryTimerActive() const
{
    return fTimer->isActive();
}

void TZelvoContainers::SetTickSource(TTickSource source)
{
    fTickSource = std::move(source);
}

quint32 TZelvoContainers::TickCount() const
{
    return fTickSource ? fTickSource() : zelvocontainers::SystemTickCount();
}

void TZelvoContainers::DeliveryTick()
{
    // A receiver that runs an event loop must not see younger reports before the batch it is in.
    if (fDelivering) {
        ArmTimerHere();
        return;
    }
    const quint32 now = TickCount();
    fTimer->stop();

    std::vector<TZelvoUpdateCache> batch;
    bool remaining;
    {
        std::unique_lock lock(fCF, std::try_to_lock);
        if (!lock.owns_lock()) {
            ArmTimerHere();
            return;
        }
        std::deque<TZelvoUpdateCache> waiting;
        for (TZelvoUpdateCache &entry : fUpdateCache) {
            // Signed difference: a due tick that wrapped past zero still lies ahead of now.
            if (!entry.HasWaitTime || qint32(now - entry.UpdateWaitTime) > 0)
                batch.push_back(std::move(entry));
            else
                waiting.push_back(std::move(entry));
        }
        fUpdateCache.swap(waiting);
        remaining = !fUpdateCache.empty();
        // Their refreshes are in the batch (they never wait): reports dropped from now on need
        // new ones.
        fDroppedFolders.clear();
    }

    for (TZelvoUpdateCache &entry : batch) {
        if (entry.HasWaitTime && entry.Item) {
            try {
                entry.Item->Update();
            } catch (...) {
                zelvocontainers::LogDeliveryError("an item's Update", std::current_exception());
            }
        }
    }

    if (!batch.empty()) {
        fDelivering = true;
        // Registration may change while receivers run: a receiver that left is skipped.
        const std::vector<TReceiver> receivers = fUpdateItemList;
        for (const TReceiver &receiver : receivers) {
            for (TZelvoUpdateCache &entry : batch) {
                if (!Registered(receiver))
                    break;
                // One receiver's failure must not keep the report from the others.
                try {
                    if (receiver.fReceiver)
                        receiver.fReceiver->UpdateItem(
                            entry.Item.get(), entry.UpdateType, entry.HighLight, entry.Progress);
                    else if (receiver.fView)
                        receiver.fView->UpdateItem(
                            entry.Item.get(), entry.UpdateType, entry.HighLight, entry.Progress);
                } catch (...) {
                    zelvocontainers::LogDeliveryError("a receiver", std::current_exception());
                }
            }
        }
        fDelivering = false;
        batch.clear();
    }

    DeliverSystemMessages();

    if (remaining)
        ArmTimerHere();
}

void TZelvoContainers::DeliverSystemMessages()
{
    QString message;
    {
        std::unique_lock lock(fCSSystemMessagesList, std::try_to_lock);
        if (!lock.owns_lock()) {
            ArmTimerHere(); // the texts wait for the next tick
            return;
        }
        for (const QString &text : std::as_const(fSystemMessagesList))
            message += text + QStringLiteral("\r\n");
        fSystemMessagesList.clear();
    }
    if (message.isEmpty() || !OnSystemMessage)
        return;
    try {
        OnSystemMessage(this, message, smtOperationComplete);
    } catch (...) {
        zelvocontainers::LogDeliveryError("the system message handler", std::current_exception());
    }
}

// System messages

void TZelvoContainers::SystemMessage(const QString &messageStr)
{
    {
        std::lock_guard lock(fCSSystemMessagesList);
        fSystemMessagesList.append(messageStr);
    }
    // A completion text must not wait for some unrelated change report to start the timer.
    ArmTimer();
}

void TZelvoContainers::SystemQuery(const QString &messageStr)
{
    if (OnSystemMessage)
        OnSystemMessage(this, messageStr, smtQuery);
}

// Views

void TZelvoContainers::Locate(TZelvoFile *item)
{
    if (!item)
        return;
    {
        // Only a probe: a producer busy with the queue means a moment of change, and the views are
        // called with no lock held, so that one may report or locate again.
        std::unique_lock lock(fCF, std::try_to_lock);
        if (!lock.owns_lock())
            return;
    }
    const std::vector<TReceiver> receivers = fUpdateItemList;
    for (const TReceiver &receiver : receivers) {
        if (!receiver.fView || !Registered(receiver) || !receiver.fView->IsActive())
            continue;
        std::unique_ptr<TZelvoFile> parent = item->GetParent();
        receiver.fView->LocateItem(parent.get(), item);
    }
}

void TZelvoContainers::BaseFolderChanged(TZelvoFile *oldFolder, TZelvoFile *newFolder)
{
    const std::vector<TReceiver> receivers = fUpdateItemList;
    for (const TReceiver &receiver : receivers) {
        if (receiver.fView && Registered(receiver))
            receiver.fView->BaseFolderChanged(oldFolder, newFolder);
    }
}

// Busy paths

bool TZelvoContainers::GetBusy(const QString &zelvoPath) const
{
    std::lock_guard lock(fCSBusy);
    return fBusyFiles.find(zelvoPath) != fBusyFiles.end();
}

void TZelvoContainers::SetBusy(const QString &zelvoPath, bool value)
{
    std::lock_guard lock(fCSBusy);
    if (value) {
        ++fBusyFiles[zelvoPath];
        return;
    }
    auto it = fBusyFiles.find(zelvoPath);
    if (it != fBusyFiles.end() && --it->second <= 0)
        fBusyFiles.erase(it);
}

// Shell notifications

void TZelvoContainers::BeginShellNotifyLock()
{
    ++fShellNotifyLock;
}

void TZelvoContainers::EndShellNotifyLock()
{
    --fShellNotifyLock;
}

namespace zelvocontainers {

enum class TShellNotifyClass {
    Ignored,
    Rename,
    Created,
    Deleted,
    DriveArrived,
    DriveGone,
    Changed,
    Refresh
};

TShellNotifyClass ClassifyShellEvent(quint32 event)
{
    switch (event) {
    case sceRenameItem:
    case sceRenameFolder:
        return TShellNotifyClass::Rename;
    case sceCreate:
    case sceMkDir:
        return TShellNotifyClass::Created;
    case sceDelete:
    case sceRmDir:
        return TShellNotifyClass::Deleted;
    case sceMediaInserted:
    case sceDriveAdd:
    case sceNetShare:
        return TShellNotifyClass::DriveArrived;
    case sceMediaRemoved:
    case sceDriveRemoved:
    case sceNetUnshare:
    case sceServerDisconnect:
        return TShellNotifyClass::DriveGone;
    case sceAttributes:
    case sceUpdateItem:
        return TShellNotifyClass::Changed;
    case sceUpdateDir:
        return TShellNotifyClass::Refresh;
    default:
        return TShellNotifyClass::Ignored;
    }
}

// Events whose items are folders, for an item that is gone and cannot tell.
bool ShellEventNamesFolder(quint32 event)
{
    switch (event) {
    case sceMkDir:
    case sceRmDir:
    case sceRenameFolder:
    case sceUpdateDir:
    case sceMediaInserted:
    case sceMediaRemoved:
    case sceDriveAdd:
    case sceDriveRemoved:
    case sceNetShare:
    case sceNetUnshare:
    case sceServerDisconnect:
        return true;
    default:
        return false;
    }
}

// A path of a key: its bytes as 8-bit text when the text cannot give them back.
QString ShellNotifyKeyPart(const QString &text, const QByteArray &raw)
{
    return raw.isEmpty() ? text : QString::fromLatin1(raw);
}

} // namespace zelvocontainers

void TZelvoContainers::ShellNotify(const TZelvoShellNotification &message)
{
    using zelvocontainers::TShellNotifyClass;
    if (fShellNotifyLock > 0)
        return;
    const quint32 event = message.Event & ~quint32(sceInterrupt);
    if (event == sceUpdateImage)
        return;
    BeginShellNotifyLock();
    const auto unlock = qScopeGuard([this] { EndShellNotifyLock(); });

    const TShellNotifyClass kind = zelvocontainers::ClassifyShellEvent(event);
    if (kind == TShellNotifyClass::Ignored)
        return;
    const QString key = QString::number(event) + QStringLiteral(" : ")
                        + zelvocontainers::ShellNotifyKeyPart(message.Item1, message.RawItem1)
                        + QStringLiteral(" - ")
                        + zelvocontainers::ShellNotifyKeyPart(message.Item2, message.RawItem2);
    // A repeated notification says nothing new; a file written again is a new change, though.
    if (key == fLastShellNotify && kind != TShellNotifyClass::Changed
        && kind != TShellNotifyClass::Refresh)
        return;

    const bool folder = zelvocontainers::ShellEventNamesFolder(event);
    auto makeItem = [folder](const QString &path, const QByteArray &raw) {
        return FileFromNotifiedPath(path, raw, folder);
    };
    auto report = [this](std::unique_ptr<TZelvoFile> item, TZelvoUpdateType updateType) {
        Update(item.release(), updateType, hlNone, -1, true);
    };

    switch (kind) {
    case TShellNotifyClass::DriveArrived:
        DriveList().RefreshNewDrives();
        if (auto item = makeItem(message.Item1, message.RawItem1))
            report(std::move(item), utAdded);
        break;
    case TShellNotifyClass::DriveGone:
        DriveList().Refresh();
        if (auto item = makeItem(message.Item1, message.RawItem1))
            report(std::move(item), utDeleted);
        break;
    case TShellNotifyClass::Created:
        if (auto item = makeItem(message.Item1, message.RawItem1))
            report(std::move(item), utAdded);
        break;
    case TShellNotifyClass::Deleted: {
        // Reported once the item is gone, also right after it was created: a view that added it
        // must drop it again.
        auto item = makeItem(message.Item1, message.RawItem1);
        if (!item || item->GetFileExists())
            return;
        report(std::move(item), utDeleted);
        break;
    }
    case TShellNotifyClass::Rename: {
        if (message.Item1 == message.Item2 && message.RawItem1 == message.RawItem2)
            return;
        auto oldItem = makeItem(message.Item1, message.RawItem1);
        auto newItem = makeItem(message.Item2, message.RawItem2);
        if (oldItem)
            report(std::move(oldItem), utDeleted);
        if (newItem)
            report(std::move(newItem), utAdded);
        break;
    }
    case TShellNotifyClass::Changed: {
        // An item gone meanwhile has its delete on the way; reporting it would bring it back.
        auto item = makeItem(message.Item1, message.RawItem1);
        if (!item || !item->GetFileExists())
            return;
        report(std::move(item), utChanged);
        break;
    }
    case TShellNotifyClass::Refresh:
        if (message.Item1.isEmpty())
            Update(nullptr, utRefresh, hlNone, -1, true);
        else if (auto item = makeItem(message.Item1, message.RawItem1))
            report(std::move(item), utRefresh);
        break;
    case TShellNotifyClass::Ignored:
        return;
    }
    fLastShellNotify = key;
}

// The global hub

namespace zelvocontainers {
std::mutex GlobalLock;
std::atomic<TZelvoContainers *> GlobalHub{nullptr};
} // namespace zelvocontainers

TZelvoContainers *GlobalContainers()
{
    if (TZelvoContainers *hub = zelvocontainers::GlobalHub.load(std::memory_order_acquire))
        return hub;
    std::lock_guard lock(zelvocontainers::GlobalLock);
    TZelvoContainers *hub = zelvocontainers::GlobalHub.load();
    if (!hub) {
        hub = new TZelvoContainers;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // The delivery timer must run on the main thread whoever asked first.
            if (hub->thread() != app->thread())
                hub->moveToThread(app->thread());
            // The module's clean-up: the hub goes with the application object.
            static bool cleanUpAdded = false;
            if (!std::exchange(cleanUpAdded, true))
                qAddPostRoutine(FreeGlobalContainers);
        }
        zelvocontainers::GlobalHub.store(hub, std::memory_order_release);
    }
    return hub;
}

bool GlobalContainersAssigned()
{
    return zelvocontainers::GlobalHub.load() != nullptr;
}

void FreeGlobalContainers()
{
    std::lock_guard lock(zelvocontainers::GlobalLock);
    delete zelvocontainers::GlobalHub.exchange(nullptr);
}
