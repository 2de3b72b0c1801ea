// The change hub: queue, cap, delays, delivery order, receivers, system messages, busy paths.
// The hub reads an injected clock and the tests run its delivery tick themselves, so nothing
// waits for the 250 ms timer except the one test that checks the timer is armed from a thread.
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "filesystem/tzelvoupdateitemcontainer.h"

#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

int gItemsAlive = 0;

// An item with a fixed unified path; counts its Update calls in a counter shared by its clones.
class TTestItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TTestItem)

public:
    TTestItem() { ++gItemsAlive; }
    TTestItem(const QString &path, bool folder = false)
        : fPath(path)
        , fFolder(folder)
    {
        ++gItemsAlive;
    }
    ~TTestItem() override { --gItemsAlive; }

    QString GetName() const override { return fPath.mid(fPath.lastIndexOf(QLatin1Char('/')) + 1); }
    QString GetZelvoPath() const override { return fPath; }
    QDateTime GetDate() const override { return {}; }
    TZelvoFileAttributes GetAttributes() const override
    {
        return fFolder ? TZelvoFileAttributes{waFolder} : TZelvoFileAttributes{};
    }
    bool HasParent() const override { return fPath.count(QLatin1Char('/')) > 1; }
    std::unique_ptr<TZelvoFile> GetParent() const override
    {
        return std::make_unique<TTestItem>(FolderPartOf(fPath), true);
    }
    void Assign(const TZelvoFile &source) override
    {
        TZelvoFile::Assign(source);
        if (auto *item = dynamic_cast<const TTestItem *>(&source)) {
            fPath = item->fPath;
            fFolder = item->fFolder;
            fUpdates = item->fUpdates;
        }
    }
    bool Update() override
    {
        ++*fUpdates;
        return TZelvoFile::Update();
    }

    std::shared_ptr<int> fUpdates = std::make_shared<int>(0);

private:
    QString fPath;
    bool fFolder = false;
};

struct TReport
{
    QString receiver;
    QString path; // empty for a report without item
    TZelvoUpdateType type;
    TZelvoHighLight highLight;
    qint32 progress;
};

using TLog = std::vector<TReport>;

TReport MakeReport(const QString &receiver,
                   TZelvoFile *item,
                   TZelvoUpdateType type,
                   TZelvoHighLight highLight,
                   qint32 progress)
{
    return {receiver, item ? item->ZelvoPath() : QString(), type, highLight, progress};
}

class TTestView : public QObject, public IZelvoFileContainer
{
public:
    TTestView(const QString &name, TLog &log)
        : fName(name)
        , fLog(log)
    {}

    QObject *GetParentControl() override { return nullptr; }
    bool LocateItem(TZelvoFile *folder, TZelvoFile *item) override
    {
        fLocated.append((folder ? folder->ZelvoPath() : QString()) + QLatin1Char('|')
                        + (item ? item->ZelvoPath() : QString()));
        if (fOnLocate)
            fOnLocate();
        return true;
    }
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType type,
                    TZelvoHighLight highLight,
                    qint32 progress) override
    {
        fLog.push_back(MakeReport(fName, item, type, highLight, progress));
        if (fOnUpdate)
            fOnUpdate(item);
    }
    void BaseFolderChanged(TZelvoFile *oldFolder, TZelvoFile *newFolder) override
    {
        fRenamed.append(oldFolder->ZelvoPath() + QLatin1String("->") + newFolder->ZelvoPath());
    }
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return this; }
    bool IsActive() override { return fActive; }

    QString fName;
    TLog &fLog;
    bool fActive = false;
    QStringList fLocated;
    QStringList fRenamed;
    std::function<void(TZelvoFile *)> fOnUpdate;
    std::function<void()> fOnLocate;
};

class TTestReceiver : public TZelvoUpdateItemContainer
{
public:
    TTestReceiver(const QString &name, TLog &log)
        : fName(name)
        , fLog(log)
    {}
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType type,
                    TZelvoHighLight highLight,
                    qint32 progress) override
    {
        fLog.push_back(MakeReport(fName, item, type, highLight, progress));
    }
    QString fName;
    TLog &fLog;
};

QStringList Paths(const TLog &log, const QString &receiver = QString())
{
    QStringList result;
    for (const TReport &report : log)
        if (receiver.isEmpty() || report.receiver == receiver)
            result.append(report.path);
    return result;
}

} // namespace

class TestContainers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TZelvoContainers> fHub;
    quint32 fNow = 1000;
    TLog fLog;

    // Queues count undelayed utAdded reports of items named n0, n1, ...
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            fHub->Update(new TTestItem(QStringLiteral("/q/n%1").arg(i)), utAdded, hlNone, -1, true);
    }

private Q_SLOTS:
    void init()
    {
        fNow = 1000;
        fLog.clear();
        fHub = std::make_unique<TZelvoContainers>();
        fHub->SetTickSource([this] { return fNow; });
        GlobalFolderSubSize().Clear();
    }
    void cleanup()
    {
        fHub.reset();
        QCOMPARE(gItemsAlive, 0);
    }

    void deliversOldestFirstToEachReceiverInTurn()
    {
        TTestView view1(QStringLiteral("view1"), fLog);
        TTestReceiver plain(QStringLiteral("plain"), fLog);
        TTestView view2(QStringLiteral("view2"), fLog);
        fHub->RegisterContainer(&view1);
        fHub->RegisterUpdateItemContainer(&plain);
        fHub->RegisterContainer(&view2);

        {
            // Without handing over, the hub keeps a clone: the producer may free its item at once.
            TTestItem item(QStringLiteral("/d/a.txt"));
            fHub->Update(&item, utChanged, hlRename, 42, false);
        }
        fHub->Update(new TTestItem(QStringLiteral("/d/b.txt")), utAdded, hlHighlight, -1, true);
        fHub->UpdateEx(nullptr, utRefresh, false);
        QCOMPARE(fHub->QueuedCount(), 3);
        QVERIFY(fLog.empty());

        fHub->DeliveryTick();
        QCOMPARE(fHub->QueuedCount(), 0);
        QCOMPARE(fLog.size(), size_t(9));
        const QStringList receivers{
            QStringLiteral("view1"), QStringLiteral("plain"), QStringLiteral("view2")};
        for (int r = 0; r < 3; ++r) {
            // Each receiver sees the whole batch before the next one gets any of it.
            const TReport *batch = &fLog[r * 3];
            for (int i = 0; i < 3; ++i)
                QCOMPARE(batch[i].receiver, receivers[r]);
            QCOMPARE(batch[0].path, QStringLiteral("/d/a.txt"));
            QCOMPARE(batch[0].type, utChanged);
            QCOMPARE(batch[0].highLight, hlRename);
            QCOMPARE(batch[0].progress, 42);
            QCOMPARE(batch[1].path, QStringLiteral("/d/b.txt"));
            QCOMPARE(batch[1].highLight, hlHighlight);
            QCOMPARE(batch[2].path, QString());
            QCOMPARE(batch[2].type, utRefresh);
            QCOMPARE(batch[2].progress, -1);
        }
        // cleanup() checks that every queued item was freed with the batch.
    }

    void dropsTheWriteTestFileAndReportsWithoutItem()
    {
        TTestView view(QStringLiteral("v"), fLog);
        fHub->RegisterContainer(&view);
        fHub->Update(new TTestItem(QStringLiteral("/d/zelvo.chk.tmp")), utAdded, hlNone, -1, true);
        QCOMPARE(gItemsAlive, 0); // handed over and dropped: freed at once
        TTestItem kept(QStringLiteral("/d/zelvo.chk.tmp"));
        fHub->UpdateEx(&kept, utDeleted, false);
        fHub->UpdateEx(nullptr, utAdded, false);
        // A name that merely contains the write-test name is an ordinary file.
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/zelvo.chk.tmp.bak")), utAdded, true);
        fHub->DeliveryTick();
        QCOMPARE(Paths(fLog), QStringList{QStringLiteral("/d/zelvo.chk.tmp.bak")});
    }

    void lockedHubDropsEverything()
    {
        TTestView view(QStringLiteral("v"), fLog);
        fHub->RegisterContainer(&view);
        fHub->BeginLockUpdate();
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/x")), utAdded, true);
        fHub->UpdateEx(nullptr, utRefresh, false);
        QCOMPARE(gItemsAlive, 0);
        QCOMPARE(fHub->QueuedCount(), 0);
        fHub->EndLockUpdate();
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/y")), utAdded, true);
        QCOMPARE(fHub->QueuedCount(), 1);
    }

    void capAt250_data()
    {
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("canUpdateBefore");
        QTest::newRow("249 queued") << 249 << int(utAdded) << true << true;
        QTest::newRow("250 queued: one more is taken") << 250 << int(utAdded) << true << false;
        QTest::newRow("251 queued: dropped, its folder's refresh taken")
            << 251 << int(utAdded) << false << false;
        QTest::newRow("251 queued: changed dropped, its folder's refresh taken")
            << 251 << int(utChanged) << false << false;
        QTest::newRow("251 queued: refresh taken") << 251 << int(utRefresh) << true << false;
        QTest::newRow("400 queued: refresh taken") << 400 << int(utRefresh) << true << false;
    }
    void capAt250()
    {
        QFETCH(int, queued);
        QFETCH(int, type);
        QFETCH(bool, accepted);
        QFETCH(bool, canUpdateBefore);
        // Beyond the cap only refresh reports get in, so fill the deep rows with them.
        Fill(std::min(queued, 251));
        for (int i = 251; i < queued; ++i)
            fHub->UpdateEx(nullptr, utRefresh, false);
        QCOMPARE(fHub->QueuedCount(), queued);
        QCOMPARE(fHub->CanUpdate(), canUpdateBefore);

        fHub->Update(
            new TTestItem(QStringLiteral("/q/last")), TZelvoUpdateType(type), hlNone, -1, true);
        // A dropped report leaves a refresh of its folder in its place.
        QCOMPARE(fHub->QueuedCount(), queued + 1);
        // A dropped item that was handed over is freed at once; the refresh holds its folder.
        QCOMPARE(gItemsAlive, std::min(queued, 251) + 1);
        TTestView view(QStringLiteral("v"), fLog);
        fHub->RegisterContainer(&view);
        fHub->DeliveryTick();
        QCOMPARE(fLog.back().type, accepted ? TZelvoUpdateType(type) : utRefresh);
        QCOMPARE(fLog.back().path, accepted ? QStringLiteral("/q/last") : QStringLiteral("/q"));
        fHub->UnRegisterContainer(&view);
    }

    // A burst beyond the cap costs one refresh per folder until the next delivery, which the
    // views get after the reports that did fit; a burst after that delivery gets a new one.
    void droppedReportsBecomeOneRefreshPerFolder()
    {
        TTestView view(QStringLiteral("v"), fLog);
        fHub->RegisterContainer(&view);
        Fill(251);
        for (int round = 0; round < 2; ++round) {
            for (const char *path : {"/q/x", "/q/y", "/other/z", "/q/sub/w"})
                fHub->UpdateEx(new TTestItem(QString::fromLatin1(path)), utAdded, true);
            fHub->UpdateEx(new TTestItem(QStringLiteral("/q/y")), utDeleted, true);
            fHub->DeliveryTick();
            QStringList refreshed;
            for (const TReport &report : fLog) {
                if (report.type == utRefresh)
                    refreshed.append(report.path);
            }
            QCOMPARE(refreshed, (QStringList{"/q", "/other", "/q/sub"}));
            QCOMPARE(fLog.back().type, utRefresh);
            QCOMPARE(fHub->QueuedCount(), 0);
            fLog.clear();
            Fill(251);
        }
    }

    void delayedReportsWaitForTheirTick()
    {
        TTestView view(QStringLiteral("v"), fLog);
        fHub->RegisterContainer(&view);
        auto *delayed = new TTestItem(QStringLiteral("/d/late"));
        std::shared_ptr<int> updates = delayed->fUpdates;
        fHub->Update(delayed, utChanged, hlNone, -1, true, 100);
        auto *plain = new TTestItem(QStringLiteral("/d/young"));
        std::shared_ptr<int> plainUpdates = plain->fUpdates;
        fHub->Update(plain, utChanged, hlNone, -1, true);

        // 100 ms after queuing the delayed report is not due yet; the younger one goes ahead.
        fNow += 100;
        fHub->DeliveryTick();
        QCOMPARE(Paths(fLog), QStringList{QStringLiteral("/d/young")});
        QCOMPARE(fHub->QueuedCount(), 1);
        QVERIFY(fHub->DeliveryTimerActive()); // re-armed for what still waits
        QCOMPARE(*plainUpdates, 0);           // undelayed items are delivered as they are

        fNow += 1;
        fHub->DeliveryTick();
        QCOMPARE(Paths(fLog), (QStringList{QStringLiteral("/d/young"), QStringLiteral("/d/late")}));
        QCOMPARE(*updates, 1); // the item dropped its cached data before delivery
        QCOMPARE(fHub->QueuedCount(), 0);
        QVERIFY(!fHub->DeliveryTimerActive());
    }

    void delayAcrossTheClockWrap()
    {
        TTestView view(QStringLiteral("v"), fLog);
        fHub->RegisterContainer(&view);
        fNow = 0xFFFFFFF0u;
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/early")), utAdded, true);
        fHub->Update(new TTestItem(QStringLiteral("/d/wrapped")), utAdded, hlNone, -1, true, 100);
        // The due tick wrapped past zero: a plain unsigned comparison would call it due at once.
        fNow += 8;
        fHub->DeliveryTick();
        QCOMPARE(Paths(fLog), QStringList{QStringLiteral("/d/early")});
        // And after the clock itself wrapped it must become due (not wait for another wrap).
        fNow += 100;
        fHub->DeliveryTick();
        QCOMPARE(Paths(fLog),
                 (QStringList{QStringLiteral("/d/early"), QStringLiteral("/d/wrapped")}));
    }

    void systemMessagesArriveJoinedWithTheNextTick()
    {
        QStringList messages;
        QList<TZelvoSystemMessageType> types;
        fHub->OnSystemMessage
            = [&](TZelvoContainers *sender, const QString &text, TZelvoSystemMessageType type) {
                  QCOMPARE(sender, fHub.get());
                  messages.append(text);
                  types.append(type);
              };
        fHub->DeliveryTick();
        QVERIFY(messages.isEmpty()); // nothing queued: no event

        fHub->SystemMessage(QStringLiteral("Copy finished"));
        fHub->SystemMessage(QStringLiteral("Delete finished"));
        // No change report is queued, yet the texts must not wait for one.
        QVERIFY(fHub->DeliveryTimerActive());
        fHub->DeliveryTick();
        QCOMPARE(messages, QStringList{QStringLiteral("Copy finished\r\nDelete finished\r\n")});
        QCOMPARE(types, QList<TZelvoSystemMessageType>{smtOperationComplete});
        fHub->DeliveryTick();
        QCOMPARE(messages.size(), 1);

        fHub->SystemQuery(QStringLiteral("Overwrite?"));
        QCOMPARE(messages.last(), QStringLiteral("Overwrite?"));
        QCOMPARE(types.last(), smtQuery);
    }

    void throwingReceiverDoesNotLoseTheBatchForOthers()
    {
        TTestView failing(QStringLiteral("failing"), fLog);
        TTestView other(QStringLiteral("other"), fLog);
        failing.fOnUpdate = [](TZelvoFile *item) {
            if (item->ZelvoPath() == QLatin1String("/d/1"))
                throw std::runtime_error("view failed");
        };
        fHub->RegisterContainer(&failing);
        fHub->RegisterContainer(&other);
        QStringList messages;
        fHub->OnSystemMessage
            = [&](TZelvoContainers *, const QString &text, TZelvoSystemMessageType) {
                  messages.append(text);
              };
        fHub->SystemMessage(QStringLiteral("done"));
        for (int i = 1; i <= 3; ++i)
            fHub->UpdateEx(new TTestItem(QStringLiteral("/d/%1").arg(i)), utAdded, true);

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("view failed")));
        fHub->DeliveryTick();
        const QStringList all{
            QStringLiteral("/d/1"), QStringLiteral("/d/2"), QStringLiteral("/d/3")};
        QCOMPARE(Paths(fLog, QStringLiteral("failing")), all);
        QCOMPARE(Paths(fLog, QStringLiteral("other")), all);
        QCOMPARE(messages.size(), 1); // the tick went on to the system messages
    }

    void receiverLeavingDuringDeliveryIsNotCalledAgain()
    {
        TTestView first(QStringLiteral("first"), fLog);
        auto *second = new TTestView(QStringLiteral("second"), fLog);
        fHub->RegisterContainer(&first);
        fHub->RegisterContainer(second);
        // The first report makes the second view go away (a panel closed in reaction).
        first.fOnUpdate = [&](TZelvoFile *) {
            if (second) {
                fHub->UnRegisterContainer(second);
                delete second;
                second = nullptr;
            }
        };
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/1")), utAdded, true);
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/2")), utAdded, true);
        fHub->DeliveryTick(); // the sanitizer catches a call into the freed view
        QCOMPARE(Paths(fLog, QStringLiteral("first")).size(), 2);
        QCOMPARE(Paths(fLog, QStringLiteral("second")).size(), 0);
    }

    void registrationCounts()
    {
        TTestView view(QStringLiteral("v"), fLog);
        TTestReceiver plain(QStringLiteral("p"), fLog);
        fHub->RegisterContainer(&view);
        fHub->RegisterContainer(&view);
        fHub->UnRegisterContainer(&view);
        fHub->RegisterUpdateItemContainer(&plain);
        fHub->UnRegisterUpdateItemContainer(&plain);
        fHub->UnRegisterUpdateItemContainer(&plain); // not registered any more: nothing
        fHub->UpdateEx(new TTestItem(QStringLiteral("/d/1")), utAdded, true);
        fHub->DeliveryTick();
        QCOMPARE(Paths(fLog, QStringLiteral("v")).size(), 1);
        QCOMPARE(Paths(fLog, QStringLiteral("p")).size(), 0);
    }

    void abstractPlainReceiverRaises()
    {
        TZelvoUpdateItemContainer base;
        try {
            base.UpdateItem(nullptr, utNone, hlNone, -1);
            QFAIL("no exception");
        } catch (const std::exception &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("TZelvoUpdateItemContainer.UpdateItem not implemented"));
        }
    }

    void locateAsksActiveViewsOnly()
    {
        TTestView active(QStringLiteral("a"), fLog);
        TTestView idle(QStringLiteral("i"), fLog);
        active.fActive = true;
        fHub->RegisterContainer(&idle);
        fHub->RegisterContainer(&active);
        TTestItem item(QStringLiteral("/data/sub/f.txt"));
        fHub->Locate(&item);
        QCOMPARE(active.fLocated, QStringList{QStringLiteral("/data/sub|/data/sub/f.txt")});
        QVERIFY(idle.fLocated.isEmpty());

        TTestItem oldFolder(QStringLiteral("/old"), true), newFolder(QStringLiteral("/new"), true);
        fHub->BaseFolderChanged(&oldFolder, &newFolder);
        QCOMPARE(active.fRenamed, QStringList{QStringLiteral("/old->/new")});
        QCOMPARE(idle.fRenamed, QStringList{QStringLiteral("/old->/new")});
    }

    // A view called by the hub may report from another thread (an operation's worker) or locate
    // again; neither may wait for a lock the hub holds across the call.
    void viewsAreCalledWithoutTheQueueLock()
    {
        TTestView view(QStringLiteral("v"), fLog);
        view.fActive = true;
        fHub->RegisterContainer(&view);
        TZelvoContainers *hub = fHub.get();
        int producersDone = 0;
        int reentered = 0;
        // Joined after the hub's call has returned, so that a lock held across it fails the test
        // instead of hanging it.
        std::vector<std::thread> producers;
        const auto joinProducers = [&] {
            for (std::thread &producer : producers)
                producer.join();
            producers.clear();
        };
        const auto produceFromOtherThread = [&] {
            std::packaged_task<void()> task([hub] {
                hub->UpdateEx(new TTestItem(QStringLiteral("/data/other.txt")), utAdded, true);
            });
            std::future<void> done = task.get_future();
            producers.emplace_back(std::move(task));
            if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
                ++producersDone;
        };

        TTestItem item(QStringLiteral("/data/sub/f.txt"));
        view.fOnLocate = [&] {
            produceFromOtherThread();
            if (++reentered == 1)
                hub->Locate(&item);
        };
        fHub->Locate(&item);
        joinProducers();
        QCOMPARE(reentered, 2);
        QCOMPARE(producersDone, 2);
        QCOMPARE(fHub->QueuedCount(), 2);

        view.fOnLocate = nullptr;
        view.fOnUpdate = [&](TZelvoFile *) {
            produceFromOtherThread();
        };
        fHub->DeliveryTick();
        joinProducers();
        QCOMPARE(producersDone, 4);
        QCOMPARE(fHub->QueuedCount(), 2); // the reports made during delivery wait for the next tick
    }

    void busyPathsAreCounted()
    {
        const QString p = QStringLiteral("/data/Folder");
        fHub->SetBusy(p, false); // never set: nothing happens
        QVERIFY(!fHub->GetBusy(p));
        fHub->SetBusy(p, true);
        fHub->SetBusy(p, true);
        QVERIFY(fHub->GetBusy(p));
        QVERIFY(!fHub->GetBusy(QStringLiteral("/data/folder"))); // letter case matters
        fHub->SetBusy(p, false);
        QVERIFY(fHub->GetBusy(p));
        fHub->SetBusy(p, false);
        QVERIFY(!fHub->GetBusy(p));
        fHub->SetBusy(p, false);
        fHub->SetBusy(p, true);
        QVERIFY(fHub->GetBusy(p)); // an extra removal left no debt behind
    }

    void reportsInvalidateCachedFolderSizes()
    {
        TZelvoFolderSubSize &sizes = GlobalFolderSubSize();
        const auto status = [&](const QString &path) {
            TZelvoFolderSizeItem item;
            return sizes.GetFolderSizeData(path, item) ? item.Status : -1;
        };
        const auto fillCache = [&] {
            sizes.Clear();
            sizes.Add(QStringLiteral("/t"), 100, 1, 1, {});
            sizes.Add(QStringLiteral("/t/a"), 10, 1, 1, {});
            sizes.Add(QStringLiteral("/t/a/b"), 5, 1, 1, {});
            sizes.Add(QStringLiteral("/t/a/b/c"), 1, 1, 0, {});
        };

        // A file added invalidates its folder; the folders above read invalid too.
        fillCache();
        fHub->UpdateEx(new TTestItem(QStringLiteral("/t/a/b/new.txt")), utAdded, true);
        QCOMPARE(status(QStringLiteral("/t/a/b")), 0);
        QCOMPARE(status(QStringLiteral("/t")), 0);
        QCOMPARE(sizes.GetFolderSize(QStringLiteral("/t/a/b")), 5); // /t/a/b/c dropped
        QCOMPARE(sizes.GetFolderSize(QStringLiteral("/t")), 115);

        // A changed folder invalidates itself, not its parent's own figures.
        fillCache();
        fHub->UpdateEx(new TTestItem(QStringLiteral("/t/a/b"), true), utChanged, true);
        QCOMPARE(sizes.GetFolderSize(QStringLiteral("/t/a/b/c")), -1);
        QCOMPARE(status(QStringLiteral("/t/a")), 0);
        QCOMPARE(sizes.GetFolderSize(QStringLiteral("/t/a")), 15);

        // A deleted folder invalidates itself and its parent, dropping everything below the parent.
        fillCache();
        fHub->UpdateEx(new TTestItem(QStringLiteral("/t/a/b"), true), utDeleted, true);
        QCOMPARE(sizes.GetFolderSize(QStringLiteral("/t/a/b")), -1);
        QCOMPARE(sizes.GetFolderSize(QStringLiteral("/t/a")), 10);
        QCOMPARE(status(QStringLiteral("/t/a")), 0);

        // Other report types leave the cache alone.
        fillCache();
        fHub->Update(new TTestItem(QStringLiteral("/t/a/b"), true), utFolderSize, hlNone, -1, true);
        QCOMPARE(status(QStringLiteral("/t")), 1);
        QCOMPARE(sizes.Count(), 4);
    }

    void reportFromAThreadArmsTheMainThreadTimer()
    {
        // The global hub, with the system clock and the real timer.
        TZelvoContainers *hub = GlobalContainers();
        QVERIFY(GlobalContainersAssigned());
        TTestView view(QStringLiteral("v"), fLog);
        hub->RegisterContainer(&view);
        std::thread producer([hub] {
            hub->UpdateEx(new TTestItem(QStringLiteral("/w/from-thread")), utAdded, true);
            hub->SetBusy(QStringLiteral("/w"), true);
        });
        producer.join();
        QTRY_COMPARE_WITH_TIMEOUT(
            Paths(fLog), QStringList{QStringLiteral("/w/from-thread")}, 60000);
        QVERIFY(hub->GetBusy(QStringLiteral("/w")));
        hub->SetBusy(QStringLiteral("/w"), false);
        hub->UnRegisterContainer(&view);
        FreeGlobalContainers();
        QVERIFY(!GlobalContainersAssigned());
    }

    void hubMadeOnAThreadDeliversOnTheMainThread()
    {
        TZelvoContainers *made = nullptr;
        std::thread first([&made] { made = GlobalContainers(); });
        first.join();
        QCOMPARE(made->thread(), QThread::currentThread());
        TTestView view(QStringLiteral("v"), fLog);
        made->RegisterContainer(&view);
        made->UpdateEx(new TTestItem(QStringLiteral("/w/x")), utAdded, true);
        QTRY_COMPARE_WITH_TIMEOUT(Paths(fLog).size(), qsizetype(1), 60000);
        made->UnRegisterContainer(&view);
        FreeGlobalContainers();
    }
};

QTEST_GUILESS_MAIN(TestContainers)
#include "tst_containers.moc"
