// The inotify watcher: decoded events, rename pairs, a watched folder that goes, a watch given up,
// watches placed on another thread, and the overflow of the kernel's queue.
#include "platform/inotifywatcher.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "kind path [newPath]" with paths relative to root, for comparing in one line.
QStringList Describe(const QList<Platform::InotifyEvent> &events, const QString &root)
{
    static const char *const kinds[]
        = {"created", "deleted", "renamed", "changed", "attributes", "gone", "overflow"};
    const QByteArray prefix = QFile::encodeName(root) + '/';
    auto relative = [&](QByteArray path) {
        if (path.startsWith(prefix))
            path = path.mid(prefix.size());
        return QString::fromUtf8(path);
    };
    QStringList result;
    for (const Platform::InotifyEvent &event : events) {
        QString text = QLatin1String(kinds[event.kind]);
        if (!event.path.isEmpty())
            text += u' ' + relative(event.path) + QLatin1String(event.directory ? "/" : "");
        if (!event.newPath.isEmpty())
            text += u' ' + relative(event.newPath);
        result.append(text);
    }
    return result;
}

class TCollector
{
public:
    explicit TCollector(Platform::InotifyWatcher &watcher)
    {
        QObject::connect(
            &watcher,
            &Platform::InotifyWatcher::eventsReady,
            &watcher,
            [this](const QList<Platform::InotifyEvent> &events) { fEvents += events; });
    }
    QList<Platform::InotifyEvent> fEvents;
};

// The kernel's inotify instances of this process and the watches they hold.
std::pair<int, int> KernelWatches()
{
    int instances = 0;
    int watches = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != QLatin1String("anon_inode:inotify")
            && !QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(QLatin1String("inotify")))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        ++instances;
        watches += int(info.readAll().count("inotify wd:"));
    }
    return {instances, watches};
}

void PlaceOnThread(const std::shared_ptr<Platform::InotifyPlacement> &placement)
{
    std::thread([placement] { placement->place(); }).join();
}

// Runs work inside the delivery of the first posted call to the watcher (a placement's
// registration), as a window's thread busy elsewhere would come to it late.
class TLateRegistration : public QObject
{
public:
    TLateRegistration(QObject &watcher, std::function<void()> work)
        : fWork(std::move(work))
    {
        watcher.installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && fWork) {
            watched->removeEventFilter(this);
            std::exchange(fWork, nullptr)();
        }
        return false;
    }
    std::function<void()> fWork;
};

} // namespace

class tst_InotifyWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eventsOfOneFolder()
    {
        TempTree tree;
        tree.folder(QStringLiteral("watched/old"));
        const QString watched = tree.path(QStringLiteral("watched"));
        Platform::InotifyWatcher watcher;
        QVERIFY(watcher.isValid());
        QVERIFY(watcher.addPath(QFile::encodeName(watched)));
        QVERIFY(watcher.addPath(QFile::encodeName(watched) + '/')); // the same folder
        QCOMPARE(watcher.paths().size(), 1);
        QVERIFY(!watcher.addPath(QFile::encodeName(tree.path(QStringLiteral("missing")))));
        TCollector collector(watcher);

        QFile file(watched + QStringLiteral("/a"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QVERIFY(QFile::rename(watched + QStringLiteral("/a"), watched + QStringLiteral("/b")));
        QVERIFY(QFile::rename(watched + QStringLiteral("/old"), watched + QStringLiteral("/new")));
        QVERIFY(QFile::remove(watched + QStringLiteral("/b")));
        QVERIFY(QDir(watched).rmdir(QStringLiteral("new")));

        const QStringList expected{"created watched/a",
                                   "changed watched/a",
                                   "renamed watched/a watched/b",
                                   "renamed watched/old/ watched/new",
                                   "deleted watched/b",
                                   "deleted watched/new/"};
        QTRY_COMPARE(Describe(collector.fEvents, tree.path()), expected);

        // The watched folder itself goes: reported, and the watch is given up.
        QVERIFY(QDir(tree.path()).rmdir(QStringLiteral("watched")));
        QTRY_COMPARE(Describe(collector.fEvents, tree.path()).mid(expected.size()),
                     QStringList{"gone watched/"});
        QTRY_VERIFY(watcher.paths().isEmpty());
    }

    // The mark stands while nothing happens and moves on anything that may have changed the
    // folder: a write to a file still open (reported by nobody), attributes, a new entry, a
    // watch ended and begun again. Unwatched folders and unread events give no mark.
    void changeMarkMovesOnEveryChange()
    {
        TempTree tree;
        tree.file(QStringLiteral("open"), "x");
        const QByteArray folder = QFile::encodeName(tree.path());
        Platform::InotifyWatcher watcher;
        QCOMPARE(watcher.changeMark(folder), quint64(0));
        QVERIFY(watcher.addPath(folder));
        const quint64 first = watcher.changeMark(folder);
        if (first == 0)
            QSKIP("the test folder's file system does not report every change");
        QCOMPARE(watcher.changeMark(folder + '/'), first);
        QCOMPARE(watcher.changeMark(folder), first);
        TCollector collector(watcher);

        // Each step waits until the events were read (no mark while some wait unread); marks
        // only grow.
        quint64 mark = first;
        const auto moved = [&] {
            const quint64 before = std::exchange(mark, watcher.changeMark(folder));
            return mark > before;
        };
        const int fd = ::open(QFile::encodeName(tree.path(QStringLiteral("open"))).constData(),
                              O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::write(fd, "more", 4), 4);
        QTRY_VERIFY(watcher.changeMark(folder) > mark);
        QVERIFY(moved());
        QVERIFY(collector.fEvents.isEmpty());
        QVERIFY(::fchmod(fd, 0600) == 0);
        QTRY_VERIFY(watcher.changeMark(folder) > mark);
        QVERIFY(moved());
        tree.file(QStringLiteral("new"), "y");
        QTRY_VERIFY(watcher.changeMark(folder) > mark);
        QVERIFY(moved());
        // What happens inside a folder below moves its own mark only.
        tree.file(QStringLiteral("below/deeper"), "z");
        QTRY_VERIFY(watcher.changeMark(folder) > mark);
        QVERIFY(moved()); // "below" itself was made here
        const int before = collector.fEvents.size();
        tree.file(QStringLiteral("below/other"), "z");
        QVERIFY(watcher.addPath(QFile::encodeName(tree.path(QStringLiteral("below")))));
        tree.file(QStringLiteral("below/third"), "z");
        QTRY_VERIFY(collector.fEvents.size() > before);
        QCOMPARE(watcher.changeMark(folder), mark);

        // By name: each once, the ones after the mark asked about.
        QList<QByteArray> names;
        QVERIFY(watcher.changedSince(folder, first, names));
        QCOMPARE(names, (QList<QByteArray>{"open", "new", "below"}));
        QVERIFY(watcher.changedSince(folder, mark, names));
        QVERIFY(names.isEmpty());
        QVERIFY(!watcher.changedSince(folder, 0, names));
        // A folder filled elsewhere and moved out is one name; more names than are kept forget
        // the oldest, and what came after them is still known.
        for (int i = 0; i <= Platform::InotifyWatcher::KeptChanges; ++i)
            tree.file(QStringLiteral("many/%1").arg(i), "");
        QVERIFY(::rename(QFile::encodeName(tree.path(QStringLiteral("many"))).constData(),
                         QFile::encodeName(tree.path(QStringLiteral("below/many"))).constData())
                == 0);
        QTRY_VERIFY(watcher.changeMark(folder) > mark);
        QVERIFY(moved());
        QVERIFY(watcher.changedSince(folder, first, names));
        const quint64 beforeMany = mark;
        QCOMPARE(names, (QList<QByteArray>{"open", "new", "below", "many"}));
        for (int i = 0; i < Platform::InotifyWatcher::KeptChanges; ++i)
            tree.file(QStringLiteral("f%1").arg(i), "");
        QTRY_VERIFY(watcher.changeMark(folder) > mark);
        QTRY_VERIFY(watcher.changeMark(folder) != 0
                    && watcher.changedSince(folder, beforeMany, names)
                    && names.size() == Platform::InotifyWatcher::KeptChanges);
        QVERIFY(!watcher.changedSince(folder, first, names));

        watcher.removePath(folder);
        QCOMPARE(watcher.changeMark(folder), quint64(0));
        QVERIFY(watcher.addPath(folder));
        QTRY_VERIFY(watcher.changeMark(folder) > mark);

        // A file system that changes without telling this kernel (here one made up by it)
        // vouches for nothing.
        QVERIFY(watcher.addPath("/proc/self"));
        QCOMPARE(watcher.changeMark("/proc/self"), quint64(0));
    }

    void givenUpWatchReportsNothing()
    {
        TempTree tree;
        const QByteArray folder = QFile::encodeName(tree.path());
        Platform::InotifyWatcher watcher;
        QVERIFY(watcher.addPath(folder));
        TCollector collector(watcher);
        watcher.removePath(folder);
        QVERIFY(watcher.paths().isEmpty());
        tree.file(QStringLiteral("late"), "x");
        QTest::qWait(100);
        QVERIFY(collector.fEvents.isEmpty());
    }

    // A watch placed on another thread: no mark until it is registered; what changed after the
    // kernel placed it and was read before its registration is reported after it, in order, and
    // named as changed since its mark; other watches report meanwhile. Two placements of one
    // folder share its watch.
    void placementHoldsEarlyEvents()
    {
        TempTree tree;
        tree.file(QStringLiteral("placed/a"), "x");
        tree.folder(QStringLiteral("other"));
        const QByteArray placed = QFile::encodeName(tree.path(QStringLiteral("placed")));
        Platform::InotifyWatcher watcher;
        QVERIFY(watcher.addPath(QFile::encodeName(tree.path(QStringLiteral("other")))));
        TCollector collector(watcher);
        QSignalSpy ended(&watcher, &Platform::InotifyWatcher::placementEnded);

        const std::shared_ptr<Platform::InotifyPlacement> first = watcher.startPlacement(placed);
        const std::shared_ptr<Platform::InotifyPlacement> second = watcher.startPlacement(placed);
        QVERIFY(first && second);
        bool early = false;
        TLateRegistration late(watcher, [&] {
            QCOMPARE(watcher.changeMark(placed), quint64(0));
            QVERIFY(QFile::rename(tree.path(QStringLiteral("placed/a")),
                                  tree.path(QStringLiteral("placed/b"))));
            tree.file(QStringLiteral("placed/c"), "");
            tree.file(QStringLiteral("other/d"), "");
            // Read meanwhile: the other folder's change alone is reported.
            QTRY_VERIFY(!collector.fEvents.isEmpty());
            early = Describe(collector.fEvents, tree.path()).startsWith("created other/d");
            QVERIFY(!first->registered());
        });
        PlaceOnThread(first);
        QTRY_VERIFY(first->registered());
        QVERIFY(early);
        const QStringList expected{"created other/d",
                                   "changed other/d",
                                   "renamed placed/a placed/b",
                                   "created placed/c",
                                   "changed placed/c"};
        QTRY_COMPARE(Describe(collector.fEvents, tree.path()), expected);
        QCOMPARE(watcher.paths().size(), 2);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(1).toInt(), 0);

        PlaceOnThread(second);
        QTRY_VERIFY(second->registered());
        QCOMPARE(watcher.paths().size(), 2);
        QCOMPARE(watcher.pendingPlacements(), 0);
        if (first->mark() == 0)
            QSKIP("the test folder's file system does not report every change");
        QCOMPARE(second->mark(), first->mark());
        QTRY_VERIFY(watcher.changeMark(placed) > first->mark());
        QList<QByteArray> names;
        QVERIFY(watcher.changedSince(placed, first->mark(), names));
        QCOMPARE(names, (QList<QByteArray>{"a", "b", "c"}));
    }

    // A placement not begun is cancelled; one nobody wants any more when it comes, one that
    // fails, and one whose watcher went meanwhile leave no kernel watch behind.
    void placementsThatEndUnwatched()
    {
        TempTree tree;
        const QByteArray folder = QFile::encodeName(tree.path());
        const auto [instancesBefore, watchesBefore] = KernelWatches();
        {
            Platform::InotifyWatcher watcher;
            QSignalSpy ended(&watcher, &Platform::InotifyWatcher::placementEnded);
            const auto cancelled = watcher.startPlacement(folder);
            QVERIFY(watcher.cancelPlacement(cancelled));
            QVERIFY(!watcher.cancelPlacement(cancelled));
            PlaceOnThread(cancelled);
            QCOMPARE(watcher.pendingPlacements(), 0);

            bool wanted = true;
            watcher.setPlacementKeep([&](const QByteArray &) { return wanted; });
            const auto unwanted = watcher.startPlacement(folder);
            PlaceOnThread(unwanted);
            QVERIFY(!watcher.cancelPlacement(unwanted));
            wanted = false;
            QTRY_COMPARE(ended.size(), 1);
            QCOMPARE(ended.first().at(1).toInt(), ECANCELED);
            QVERIFY(!unwanted->registered());
            QVERIFY(watcher.paths().isEmpty());
            QCOMPARE(KernelWatches().second, watchesBefore);

            wanted = true;
            const auto missing = watcher.startPlacement(folder + "/missing");
            PlaceOnThread(missing);
            QTRY_COMPARE(ended.size(), 2);
            QCOMPARE(ended.last().at(1).toInt(), ENOENT);
            QVERIFY(watcher.paths().isEmpty());
            QCOMPARE(watcher.pendingPlacements(), 0);
        }
        std::shared_ptr<Platform::InotifyPlacement> orphan;
        {
            Platform::InotifyWatcher watcher;
            orphan = watcher.startPlacement(folder);
        }
        PlaceOnThread(orphan);
        QCoreApplication::processEvents();
        QCOMPARE(KernelWatches(), std::make_pair(instancesBefore + 1, watchesBefore + 1));
        orphan.reset();
        QCOMPARE(KernelWatches(), std::make_pair(instancesBefore, watchesBefore));
    }

    // More events than the kernel keeps while nobody reads: one overflow, so that everything
    // watched is looked at again.
    void overflow()
    {
        QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
        QVERIFY(limitFile.open(QIODevice::ReadOnly));
        const int limit = limitFile.readAll().trimmed().toInt();
        QVERIFY(limit > 0);
        if (limit > 200000)
            QSKIP("the kernel keeps too many events to overflow in a test");

        TempTree tree;
        Platform::InotifyWatcher watcher;
        QVERIFY(watcher.addPath(QFile::encodeName(tree.path())));
        TCollector collector(watcher);
        // Each file gives two events (created, written and closed); nothing reads meanwhile.
        for (int i = 0; i < limit / 2 + 10; ++i) {
            const QByteArray name = QFile::encodeName(tree.path()) + "/f" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        QTRY_VERIFY(!collector.fEvents.isEmpty());
        QTRY_COMPARE(collector.fEvents.last().kind, Platform::InotifyEvent::Overflow);
        QVERIFY(collector.fEvents.last().path.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_InotifyWatcher)
#include "tst_inotifywatcher.moc"
