// The list workers: order of requests, generations and cancelling, delivery on the main thread,
// and the icon request's look at a file.
#include "panel/tlistworkermanager.h"
#include "panel/tzelvothreadrequest.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A door that requests wait at until the test opens it.
class TGate
{
public:
    // The gate stays open once opened: nothing resets the flag, so a request that arrives later
    // goes straight through pass().
    void open()
    {
        {
            // The flag must change under the lock that pass() holds while it checks it. Otherwise
            // a request could find the gate closed, miss the notification and then sleep for good.
            std::lock_guard lock(fLock);
            fOpen = true;
        }
        fChanged.notify_all();
    }
    void pass()
    {
        // The count goes up before the wait and under the same lock, so a test that sees waiting()
        // reach a number knows that this many requests have started on a worker.
        std::unique_lock lock(fLock);
        ++fWaiting;
        fChanged.notify_all();
        // The predicate covers a gate that is already open as well as wakeups without a cause. The
        // wait gives the lock up while it sleeps, so open() and waiting() can get in.
        fChanged.wait(lock, [this] { return fOpen; });
    }
    // Tells how many requests have arrived so far. It does not go down when the gate opens.
    int waiting() const
    {
        std::lock_guard lock(fLock);
        return fWaiting;
    }

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    bool fOpen = false;
    int fWaiting = 0;
};

// A request that runs what the test gives it and counts the requests still alive.
class TProbeRequest : public TListThreadRequest
{
public:
    // Atomic, because requests may be created on one thread and destroyed on another. The tests
    // read it to tell whether the manager has freed a request, and cleanup() expects it back at
    // zero.
    static inline std::atomic<int> alive{0};

    TProbeRequest(QString name, std::function<void(TProbeRequest &)> work = {})
        : fName(std::move(name))
        , fWork(std::move(work))
    {
        ++alive;
    }
    ~TProbeRequest() override { --alive; }

    bool HandleRequest() override
    {
        // Calling an empty std::function would throw, and probes without work are common here.
        if (fWork)
            fWork(*this);
        return true;
    }

    QString fName;
    std::function<void(TProbeRequest &)> fWork;
    std::atomic<bool> fSawCancel{false};
};

// A file that cannot tell its attributes, as an item on a vanished network volume.
class TThrowingFile : public TZelvoFile
{
    ZELVO_FILE_CLASS(TThrowingFile)

public:
    QString GetName() const override { return QStringLiteral("broken.txt"); }
    // Raises from the call itself, so whoever looks at this file must catch the exception.
    // iconRequestOfBrokenFile() expects HandleRequest() to do so.
    TZelvoFileAttributes GetAttributes() const override
    {
        throw std::runtime_error("The volume does not answer");
    }
};

// What a list keeps of delivered requests.
struct TDelivered
{
    // Holds the names of probes only, while generations gets an entry for every delivered request.
    // Both are in order of delivery.
    QStringList names;
    QList<quint64> generations;
    bool offMainThread = false;
};

// The handler keeps a reference to delivered, so that object must outlive the manager. The tests
// therefore declare it first. The handler owns the request and frees it on return, which lowers
// the count of living probes.
TListWorkerManager::TResultHandler recorder(TDelivered &delivered)
{
    return [&delivered](std::unique_ptr<TListThreadRequest> request) {
        // Once true it stays true, so one delivery on a wrong thread is not hidden by later ones
        // on the main thread.
        delivered.offMainThread
            = delivered.offMainThread
              || QThread::currentThread() != QCoreApplication::instance()->thread();
        delivered.generations.append(request->Generation());
        if (auto *probe = dynamic_cast<TProbeRequest *>(request.get()))
            delivered.names.append(probe->fName);
    };
}

// The item is just an address that identifies the request to the list. The tests pass pointers
// into int arrays and never use the values; separate elements give separate items.
std::unique_ptr<TProbeRequest> probe(const QString &name,
                                     const void *item,
                                     int priority,
                                     bool visible,
                                     std::function<void(TProbeRequest &)> work = {})
{
    auto request = std::make_unique<TProbeRequest>(name, std::move(work));
    request->SetItem(item);
    request->SetPriority(priority);
    request->SetVisible(visible);
    return request;
}

} // namespace

class tst_ThreadRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The test's locals, its
    // manager among them, are destroyed by then, so a count above zero means that a request
    // leaked.
    void cleanup() { QCOMPARE(TProbeRequest::alive.load(), 0); }

    // Items on screen first, then icons (1) before thumbnails (50), then first come first served;
    // an item dropped from the visible set moves back.
    void visibleFirstThenPriority()
    {
        TDelivered delivered;
        QStringList ran;
        std::mutex ranLock;
        const auto note = [&](TProbeRequest &request) {
            std::lock_guard lock(ranLock);
            ran.append(request.fName);
        };
        const int items[6] = {};
        {
            // With a single worker the requests run one after another, so the order noted in ran
            // is the order in which they were picked.
            TListWorkerManager manager(1);
            // Nothing may be picked until all six are queued and the visible set is final.
            // Otherwise the worker could take icon A as soon as it is added.
            manager.SetEnabled(false);
            const int owner = manager.RegisterOwner(recorder(delivered));
            manager.AddRequest(owner, probe(QStringLiteral("icon A"), &items[0], 1, false, note));
            manager.AddRequest(owner, probe(QStringLiteral("thumb B"), &items[1], 50, false, note));
            manager.AddRequest(owner, probe(QStringLiteral("thumb C"), &items[2], 50, true, note));
            manager.AddRequest(owner, probe(QStringLiteral("icon D"), &items[3], 1, false, note));
            manager.AddRequest(owner, probe(QStringLiteral("icon E"), &items[4], 1, false, note));
            manager.AddRequest(owner, probe(QStringLiteral("thumb F"), &items[5], 50, false, note));
            // C scrolled away; F and D came into view.
            manager.SetVisibleItems(owner, {&items[5], &items[3]});
            QCOMPARE(manager.PendingCount(owner), 6);
            manager.SetEnabled(true);
            // The wait also runs the event loop, which the deliveries on the main thread need.
            // Leaving the block then destroys the manager before ran is read without its lock.
            QTRY_COMPARE(manager.PendingCount(owner), 0);
        }
        // D and F are visible, and priority 1 goes before 50. Of the hidden ones, A and E have
        // priority 1 and keep their order of adding; B and C have 50, and B was added before C.
        const QStringList expected{QStringLiteral("icon D"),
                                   QStringLiteral("thumb F"),
                                   QStringLiteral("icon A"),
                                   QStringLiteral("icon E"),
                                   QStringLiteral("thumb B"),
                                   QStringLiteral("thumb C")};
        QCOMPARE(ran, expected);
        QCOMPARE(delivered.names, expected);
        QVERIFY(!delivered.offMainThread);
    }

    // A new generation frees the queued requests, cancels the running ones and drops their
    // results; requests of the new generation are delivered as usual.
    void newGenerationDropsOldResults()
    {
        TDelivered delivered;
        // Declared before the manager and so destroyed after it, because the workers use the gate.
        TGate gate;
        const int items[3] = {};
        TListWorkerManager manager(2);
        const int owner = manager.RegisterOwner(recorder(delivered));
        const auto blocked = [&gate](TProbeRequest &request) {
            gate.pass();
            request.fSawCancel = request.Cancelled();
        };
        auto first = probe(QStringLiteral("running 1"), &items[0], 1, true, blocked);
        auto second = probe(QStringLiteral("running 2"), &items[1], 1, true, blocked);
        // The manager takes over the requests, so these plain pointers are good only while the
        // closed gate keeps both running. They must not be used after gate.open().
        TProbeRequest *running1 = first.get();
        TProbeRequest *running2 = second.get();
        manager.AddRequest(owner, std::move(first));
        manager.AddRequest(owner, std::move(second));
        // Both workers have to be held before the third request is added; a free worker would run
        // it instead of leaving it queued.
        QTRY_COMPARE(gate.waiting(), 2);
        manager.AddRequest(owner, probe(QStringLiteral("queued"), &items[2], 1, true));
        QCOMPARE(TProbeRequest::alive.load(), 3);

        const quint64 before = manager.Generation(owner);
        QCOMPARE(manager.NewGeneration(owner), before + 1);
        // The queued request is gone at once; the running ones know they are not wanted.
        QCOMPARE(TProbeRequest::alive.load(), 2);
        QVERIFY(running1->Cancelled());
        QVERIFY(running2->Cancelled());
        gate.open();
        QTRY_COMPARE(manager.PendingCount(owner), 0);
        QTRY_COMPARE(TProbeRequest::alive.load(), 0);
        // Gives a result that was wrongly posted to the main thread the chance to arrive, so that
        // the check for no names means something.
        QCoreApplication::processEvents();
        QVERIFY(delivered.names.isEmpty());

        // Uses the address of a cancelled item again: the cancelling belongs to the old
        // generation, not to the item.
        manager.AddRequest(owner, probe(QStringLiteral("relisted"), &items[0], 1, true));
        QTRY_COMPARE(delivered.names, QStringList{QStringLiteral("relisted")});
        // The recorder notes the generation of every request it gets, so a single entry also shows
        // that none of the old generation came through.
        QCOMPARE(delivered.generations, QList<quint64>{before + 1});
    }

    // An item freed by the list gets nothing more; nor does an owner that left.
    void cancelItemAndUnregister()
    {
        TDelivered delivered;
        TGate gate;
        const int items[3] = {};
        TListWorkerManager manager(2);
        const int owner = manager.RegisterOwner(recorder(delivered));
        // Kept outside the request, which may already be freed when the test looks at the answer.
        std::atomic<bool> sawCancel{false};
        manager.AddRequest(
            owner,
            probe(QStringLiteral("running"), &items[0], 1, true, [&](TProbeRequest &request) {
                gate.pass();
                sawCancel = request.Cancelled();
            }));
        QTRY_COMPARE(gate.waiting(), 1);
        // One of the two workers is still free and would take the next requests at once. Disabling
        // the manager keeps them queued so that one can be cancelled there.
        manager.SetEnabled(false);
        manager.AddRequest(owner, probe(QStringLiteral("queued"), &items[1], 1, false));
        manager.AddRequest(owner, probe(QStringLiteral("kept"), &items[2], 1, false));
        manager.CancelItem(owner, &items[0]);
        manager.CancelItem(owner, &items[1]);
        // Of three requests the queued one is freed at once. The running one stays alive until its
        // work returns, and "kept" is untouched.
        QCOMPARE(TProbeRequest::alive.load(), 2);
        gate.open();
        manager.SetEnabled(true);
        QTRY_COMPARE(manager.PendingCount(owner), 0);
        QVERIFY(sawCancel);
        QCOMPARE(delivered.names, QStringList{QStringLiteral("kept")});

        TDelivered other;
        const int leaving = manager.RegisterOwner(recorder(other));
        manager.SetEnabled(false);
        manager.AddRequest(leaving, probe(QStringLiteral("late"), &items[0], 1, true));
        manager.UnregisterOwner(leaving);
        QCOMPARE(TProbeRequest::alive.load(), 0);
        manager.SetEnabled(true);
        // The manager still takes ownership of a request for an owner it no longer knows, and
        // frees it without running it.
        manager.AddRequest(leaving, probe(QStringLiteral("unknown owner"), &items[0], 1, true));
        QCOMPARE(TProbeRequest::alive.load(), 0);
        QCoreApplication::processEvents();
        QVERIFY(other.names.isEmpty());
    }

    // Stopping the pool with work queued and running frees everything and waits for nothing
    // that polls its cancel flag.
    void destroyWhileBusy()
    {
        TDelivered delivered;
        std::atomic<int> started{0};
        const int item = 0;
        {
            TListWorkerManager manager(2);
            const int owner = manager.RegisterOwner(recorder(delivered));
            // Six requests for two workers: two run and four stay queued, all for the same item.
            for (int i = 0; i < 6; ++i) {
                manager.AddRequest(
                    owner, probe(QString::number(i), &item, 50, false, [&](TProbeRequest &r) {
                        ++started;
                        // Ends only by cancelling, so the block can be left only if destroying the
                        // manager cancels the running requests.
                        while (!r.Cancelled())
                            QThread::msleep(2);
                    }));
            }
            QTRY_COMPARE(started.load(), 2);
        }
        // Still two: the four queued requests were freed without being started when their workers
        // became free.
        QCOMPARE(started.load(), 2);
        QVERIFY(delivered.names.isEmpty());
    }

    void iconRequest_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("iconName");
        // The overlay is an index, 2 for a link and -1 for none.
        QTest::addColumn<int>("overlay");

        QTest::newRow("text by name") << "notes.txt" << false << "text/plain"
                                      << "text-plain" << -1;
        // The name has no extension, so the type can come only from the "#!" line in the content.
        QTest::newRow("script by content") << "runme" << false << "application/x-shellscript"
                                           << "application-x-shellscript" << -1;
        QTest::newRow("link to text") << "link.txt" << false << "text/plain"
                                      << "text-plain" << 2;
        QTest::newRow("folder") << "docs" << false << "inode/directory"
                                << "folder" << -1;
        QTest::newRow("open folder") << "docs" << true << "inode/directory"
                                     << "folder-open" << -1;
        // A pipe has to be recognised by its kind of file: opening one for reading waits until
        // somebody writes to it.
        QTest::newRow("fifo") << "pipe" << false << "inode/fifo"
                              << "inode-fifo" << -1;
    }

    // The worker names the type, its description and its theme picture; the picture itself is
    // left to the main thread (ImageIndex -1).
    void iconRequest()
    {
        QFETCH(QString, entry);
        QFETCH(bool, open);
        QFETCH(QString, mimeType);
        QFETCH(QString, iconName);
        QFETCH(int, overlay);

        TempTree tree;
        tree.file(QStringLiteral("notes.txt"), "hello\n");
        tree.file(QStringLiteral("runme"), "#!/bin/sh\necho hi\n");
        tree.folder(QStringLiteral("docs"));
        QVERIFY(QFile::link(tree.path(QStringLiteral("notes.txt")),
                            tree.path(QStringLiteral("link.txt"))));
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("pipe"))).constData(), 0600),
                 0);

        // The expected texts come from the MIME database of the system, so they match in any
        // language. A type missing there would make the comparisons below meaningless.
        const QMimeType expected = QMimeDatabase().mimeTypeForName(mimeType);
        QVERIFY(expected.isValid());
        const auto file = DiskFileFromPath(tree.path(entry));
        TZelvoIconThreadRequest request;
        request.SetZelvoFile(file.get());
        request.SetOpen(open);
        // The request holds a copy of its own, so the list may free its file while a worker is
        // busy.
        QVERIFY(request.ZelvoFile() != file.get());
        QVERIFY(request.HandleRequest());
        QCOMPARE(request.MimeType(), mimeType);
        QCOMPARE(request.IconName(), iconName);
        // Folders take their description from the file object instead of the MIME database.
        if (mimeType != u"inode/directory") {
            QCOMPARE(request.GenericIconName(), expected.genericIconName());
            QCOMPARE(request.Description(), expected.comment());
        } else {
            QCOMPARE(request.Description(), file->Description());
        }
        QVERIFY(!request.Description().isEmpty());
        QCOMPARE(request.ImageIndex(), -1);
        QCOMPARE(request.OverlayIndex(), overlay);
    }

    // A file that raises while being looked at, or that went away since the listing, gives icon
    // 0, no overlay and no description.
    void iconRequestOfBrokenFile()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("gone.txt"), "x");
        // The file object is made while the file still exists and outlives it, as when something
        // is deleted between listing and drawing.
        const auto vanished = DiskFileFromPath(path);
        QVERIFY(QFile::remove(path));
        const auto vanishedFolder = DiskFileFromPath(tree.folder(QStringLiteral("gone")));
        QVERIFY(QDir(tree.path(QStringLiteral("gone"))).removeRecursively());
        TThrowingFile throwing;

        for (const TZelvoFile *file : {static_cast<const TZelvoFile *>(vanished.get()),
                                       static_cast<const TZelvoFile *>(vanishedFolder.get()),
                                       static_cast<const TZelvoFile *>(&throwing)}) {
            TZelvoIconThreadRequest request;
            request.SetZelvoFile(file);
            // HandleRequest() returns true here too: the failure shows in the fields, not in the
            // return value.
            QVERIFY(request.HandleRequest());
            QCOMPARE(request.ImageIndex(), 0);
            QCOMPARE(request.OverlayIndex(), -1);
            QVERIFY(request.Description().isEmpty());
            QVERIFY(request.IconName().isEmpty());
        }
        // No file at all is the same failure, not a crash.
        TZelvoIconThreadRequest empty;
        empty.SetZelvoFile(nullptr);
        QVERIFY(empty.HandleRequest());
        QCOMPARE(empty.ImageIndex(), 0);
    }

    // Through the pool: the list gets the request back on the main thread with its copies;
    // Assign copies the file as a copy of its own.
    void iconRequestThroughThePool()
    {
        TempTree tree;
        const auto file = DiskFileFromPath(tree.file(QStringLiteral("page.html"), "<html></html>"));
        TZelvoIconThreadRequest model;
        model.SetZelvoFile(file.get());
        model.SetLarge(true);
        model.SetItem(file.get());
        auto request = std::make_unique<TZelvoIconThreadRequest>();
        // Neither the priority nor the kind is set by hand, so the checks below cover the values
        // an icon request has by itself.
        request->Assign(model);
        QVERIFY(request->ZelvoFile() != model.ZelvoFile());
        QCOMPARE(request->ZelvoFile()->ZelvoPath(), file->ZelvoPath());
        QVERIFY(request->Large());
        QCOMPARE(request->Priority(), TZelvoIconThreadRequest::IconRequestPriority);
        QCOMPARE(request->RequestType(), TZelvoIconThreadRequest::IconRequestKind);

        QString mimeType;
        const void *item = nullptr;
        bool onMainThread = false;
        TListWorkerManager manager(2);
        // The request is gone once the handler returns, so the handler copies what the test needs.
        // The static_cast holds because this owner is given nothing but an icon request.
        const int owner = manager.RegisterOwner([&](std::unique_ptr<TListThreadRequest> done) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            item = done->Item();
            mimeType = static_cast<TZelvoIconThreadRequest *>(done.get())->MimeType();
        });
        manager.AddRequest(owner, std::move(request));
        QTRY_COMPARE(mimeType, QStringLiteral("text/html"));
        QVERIFY(onMainThread);
        QCOMPARE(item, static_cast<const void *>(file.get()));
    }
};

// Runs with a QCoreApplication: deliveries need its event loop and its thread counts as the main
// one, but no display is needed.
QTEST_GUILESS_MAIN(tst_ThreadRequests)
#include "tst_threadrequests.moc"
