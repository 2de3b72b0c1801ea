// Item actions: the key rules of a drag over an item (what a drop reports and which operation it
// starts, for disk files and archive entries, into disk and archive folders, on one volume or
// across two), the splitter's pending drag choice, drops and pastes handed to the operations
// engine, opening items (browsing, the registered program through a fake opener on PATH,
// programs with their arguments, local copies of remote items, decryption), and local copies
// fetched from and put back into a storage.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/fileactions.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvodroptarget.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorageoperation.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/startrecorder.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tests/filesystem/teststorage.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPoint>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A view: records where it was asked to browse and offers a destination.
class TTestContainer : public IZelvoFileContainer
{
public:
    QObject *GetParentControl() override { return nullptr; }
    // Adds one entry to both lists per call, an empty text for a null pointer, so equal positions
    // belong to the same call. The answer true lets Execute() count the browsing as done.
    bool LocateItem(TZelvoFile *folder, TZelvoFile *item) override
    {
        located.append(folder ? folder->ZelvoPath() : QString());
        focused.append(item ? item->ZelvoPath() : QString());
        return true;
    }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    // Lends the item; the container stays its owner. After destination.reset() this is null, which
    // stands for a view without a destination.
    TZelvoFile *GetDestination() override { return destination.get(); }
    QObject *GetControl() override { return nullptr; }
    bool IsActive() override { return true; }

    QStringList located;
    QStringList focused;
    std::unique_ptr<TZelvoFile> destination;
};

// A desktop drop target that records what reaches it.
struct TDropTargetLog
{
    int enters = 0;
    int drops = 0;
    // -1 is no key state, so it shows that no call has arrived since it was set.
    int lastKeyState = -1;
};

// The log lies outside this object because the item gets a new drop target from each
// GetDropTargetInterface() call; the counts must add up across them.
class TRecordingDropTarget : public IZelvoDropTarget
{
public:
    explicit TRecordingDropTarget(TDropTargetLog &log)
        : fLog(log)
    {}
    int DragEnter(const QMimeData *, int keyState, const QPoint &, int &effect) override
    {
        ++fLog.enters;
        fLog.lastKeyState = keyState;
        // Answers link whatever was asked. An item that shows copy or move after this call has
        // therefore put its own effect in the place of this one.
        effect = ZelvoDropEffectLink;
        // A number out of the ordinary: when DragEnter() of the item returns 7, the target's
        // result was passed through.
        return 7;
    }
    int DragOver(int, const QPoint &, int &) override { return 0; }
    int DragLeave() override { return 0; }
    int Drop(const QMimeData *, int keyState, const QPoint &, int &effect) override
    {
        ++fLog.drops;
        fLog.lastKeyState = keyState;
        // On a drop that is left to the desktop this value is expected to reach the caller.
        effect = ZelvoDropEffectLink;
        return 0;
    }

private:
    // A reference, so the log must outlive the target and the folder item that makes it.
    TDropTargetLog &fLog;
};

// A disk folder item whose desktop drop target is a recorder.
class TRecordedDropFolder : public TZelvoDiskFile
{
public:
    TRecordedDropFolder(const TZelvoDiskFile &source, TDropTargetLog &log)
        : fLog(log)
    {
        // Copies the state of the given item, so the source may be a temporary that is gone after
        // the constructor.
        Assign(source);
    }
    // Says yes without asking the desktop, so the handling of the recorder does not depend on the
    // machine.
    bool IsDropTarget() const override { return true; }
    std::unique_ptr<IZelvoDropTarget> GetDropTargetInterface() const override
    {
        return std::make_unique<TRecordingDropTarget>(fLog);
    }

private:
    TDropTargetLog &fLog;
};

// What another program offers when it drags or copies files: their URIs.
std::unique_ptr<QMimeData> uriListOf(const QStringList &paths)
{
    // Carries nothing but the URIs, so FilesFromDataObject() has to build the items from the
    // paths, unlike with a TZelvoDataObject, which brings its own items.
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

bool writeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size())
        return false;
    // The file must be closed before it is started: Linux refuses to run a file that is still open
    // for writing.
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// The lines a fake program wrote: its argument count, then "[argument]" per argument.
QStringList readLog(const QString &path)
{
    QFile file(path);
    // A missing log reads as an empty list, so callers first wait until the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // printf ends the last line with a newline, and split() turns that into an empty last piece.
    // Without removing it the line counts in the checks would be one too high.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The fake opener and programs write their log under a temporary name and then rename it, so a
// log that exists is complete.
const char kRecordArguments[]
    = "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }";

// The key combinations by name. The data tables carry them as int, and the test functions cast
// them back.
enum TKeys { kNone, kControl, kShift, kControlShift, kAlt };

// Builds the key state of a drag with the left button held, so its bit is in the result for the
// plain drag too, which takes the default branch.
int keyStateOf(TKeys keys)
{
    switch (keys) {
    case kControl:
        return ZelvoKeyControl | ZelvoKeyLeftButton;
    case kShift:
        return ZelvoKeyShift | ZelvoKeyLeftButton;
    case kControlShift:
        return ZelvoKeyControl | ZelvoKeyShift | ZelvoKeyLeftButton;
    case kAlt:
        return ZelvoKeyAlt | ZelvoKeyLeftButton;
    default:
        return ZelvoKeyLeftButton;
    }
}

} // namespace

// The process environment is set up once in initTestCase(), while the scratch tree, the archive
// and the log path are new for each row. Operations are not judged by changed files: a
// TStartRecorder on the stack notes what would be started and gives the answer the test chose.
// Opens run on threads of their own, so checks on them wait for a log file or for LiveCount() to
// fall to zero.
class tst_FileActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A mount namespace of its own needs a process of one thread: first thing.
        ScratchVolume::PrepareNamespace();
        QVERIFY(fTemp.isValid());
        // Local copies go into the program's folder below this one.
        fOldTmpDir = qgetenv("TMPDIR");
        // Has to come before ResetProgramPaths(), which lets the program's folders be worked out
        // again from the new value.
        qputenv("TMPDIR", fTemp.path().toLocal8Bit());
        ResetProgramPaths();
        InitializeDiskFiles();
        fStorageSetup = std::make_unique<TTestStorageSetup>();
        // Two more storage kinds for localCopiesNeedTheStoragesConsent(): the first lets entries
        // be fetched but not put back, the second allows no fetching. cleanupTestCase()
        // unregisters both.
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TReadOnlyTestStorage>());
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TPlainTestStorage>());

        // The fake opener, first on PATH: records its arguments, then stays a while as a slow
        // handler would.
        const QString bin = fTemp.path() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        // The script writes the log and renames it, sleeps, writes the ".done" mark, prints an
        // error text if one is set and ends with the chosen code. The log thus shows that the
        // opener was started, and the mark shows that it is nearly finished. The variables are
        // read at run time, so a test steers it through qputenv().
        QVERIFY(writeExecutable(bin + QStringLiteral("/xdg-open"),
                                QByteArray("#!/bin/sh\nexec >/dev/null\n") + kRecordArguments
                                    + " > \"$ZELVO_TEST_LOG.tmp\" && mv \"$ZELVO_TEST_LOG.tmp\" "
                                      "\"$ZELVO_TEST_LOG\"\n"
                                      "sleep \"${ZELVO_TEST_SLEEP:-0}\"\n"
                                      "echo done > \"$ZELVO_TEST_LOG.done\"\n"
                                      // An answer as the desktop's opener gives one.
                                      "[ -z \"$ZELVO_TEST_ERROR\" ] || "
                                      "echo \"xdg-open: $ZELVO_TEST_ERROR\" >&2\n"
                                      "exit \"${ZELVO_TEST_EXIT:-0}\"\n"));
        fOldPath = qgetenv("PATH");
        // The old PATH stays behind the new folder, since the scripts still need programs such as
        // mv and sleep.
        qputenv("PATH", bin.toLocal8Bit() + ':' + fOldPath);
    }
    void cleanupTestCase()
    {
        // The storages go first, while their classes are still registered; only then are the
        // classes taken away.
        GlobalFolders().Storages().DeleteAllStorages();
        GlobalFolders().Storages().UnregisterStorageClass(
            ZelvoStorageClass<TReadOnlyTestStorage>());
        GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TPlainTestStorage>());
        fStorageSetup.reset();
        FinalizeDiskFiles();
        FreeGlobalContainers();
        qputenv("PATH", fOldPath);
        qputenv("TMPDIR", fOldTmpDir);
        // Comes after TMPDIR is back, so that the program's folders are worked out from the
        // restored value.
        ResetProgramPaths();
    }
    void init()
    {
        fTree = std::make_unique<TempTree>();
        // Each row gets a fresh archive with one file at the top, a folder "d" and a file in it.
        // The name with a slash at its end makes the folder entry.
        fArchive = TTestArchive::Write(fTree->path(QStringLiteral("a.ztst")),
                                       {{QStringLiteral("a.txt"), "alpha"},
                                        {QStringLiteral("d/"), QByteArray()},
                                        {QStringLiteral("d/f.txt"), "inner file"}});
        // The splitter's choice is held by the global folders and waits for a drop, so one left
        // over from another test would change which operation the next drop starts.
        GlobalFolders().SetUseSelectedDragOperation(false);
        // The log lies in the new tree, so a log from an earlier test cannot be taken for this
        // one.
        fLog = fTree->path(QStringLiteral("opened.log"));
        qputenv("ZELVO_TEST_LOG", fLog.toLocal8Bit());
        // Started programs inherit these values. Resetting them here keeps a delay or an error
        // code set by one test out of the next.
        qputenv("ZELVO_TEST_SLEEP", "0");
        qputenv("ZELVO_TEST_EXIT", "0");
        qputenv("ZELVO_TEST_ERROR", "");
    }
    void cleanup()
    {
        // An open waits for the opener's answer on its own thread: over before the next test.
        QTRY_COMPARE_WITH_TIMEOUT(TShellExecuter::LiveCount(), 0, 60000);
        // The storages are dropped before the tree that holds their archive files is removed.
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    void keyRules_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<QString>("source");      // "disk", "other volume", "archive"
        QTest::addColumn<QString>("destination"); // "disk folder", "archive folder"
        QTest::addColumn<int>("enterEffect");
        QTest::addColumn<int>("dropEffect");
        QTest::addColumn<int>("started"); // the operation started, -1 none

        // The expected result per key. Alt counts as no key, and the operation matches the effect
        // in each row.
        const struct
        {
            const char *name;
            TKeys keys;
            int effect;
            int operation;
        } keyRows[] = {
            {"no key", kNone, ZelvoDropEffectCopy, otCopy},
            {"Control", kControl, ZelvoDropEffectCopy, otCopy},
            {"Shift", kShift, ZelvoDropEffectMove, otMove},
            {"Control+Shift", kControlShift, ZelvoDropEffectLink, otLink},
            {"Alt", kAlt, ZelvoDropEffectCopy, otCopy},
        };
        // Disk and other volume expect the same results: crossing to another volume does not turn
        // a move into a copy or the other way round.
        const struct
        {
            const char *source;
            const char *destination;
        } places[] = {
            {"disk", "disk folder"},
            {"other volume", "disk folder"},
            {"archive", "disk folder"},
            {"disk", "archive folder"},
        };
        // Crosses 4 places with 5 key rows, which gives 20 data rows.
        for (const auto &place : places) {
            for (const auto &row : keyRows) {
                // A link is made by the desktop's handling of a folder on the disk; an archive
                // folder has none, so a link drop there does nothing.
                const bool link = row.keys == kControlShift;
                const bool toArchive
                    = QLatin1String(place.destination) == QLatin1String("archive folder");
                // For the archive folder, Control+Shift still shows the link effect while
                // dragging; the drop then reports none and starts nothing (-1). For a disk folder
                // the same keys give link, link and otLink.
                QTest::addRow("%s, %s into %s", row.name, place.source, place.destination)
                    << int(row.keys) << QString::fromLatin1(place.source)
                    << QString::fromLatin1(place.destination) << row.effect
                    << (link && toArchive ? ZelvoDropEffectNone : row.effect)
                    << (link && toArchive ? -1 : row.operation);
            }
        }
    }
    // Runs a whole drag, enter, over and drop, on a real target item and compares the reported
    // effects and the recorded operation with the row.
    void keyRules()
    {
        QFETCH(int, keys);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(int, enterEffect);
        QFETCH(int, dropEffect);
        QFETCH(int, started);

        // What is dragged.
        ScratchVolume otherVolume;
        std::unique_ptr<QMimeData> data;
        QStringList expectedSources;
        QString expectedClass = QStringLiteral("TZelvoDiskFile");
        if (source == QLatin1String("archive")) {
            TZelvoFolderPtr folder = folderOf(TTestHostFile::FromPath(fArchive));
            QVERIFY(folder);
            // The folder owns its items, hence release(). In the same way the data object below
            // takes over the folder.
            folder->AddFile(storageItem(fArchive, QStringLiteral("a.txt")).release());
            data = std::make_unique<TZelvoDataObject>(folder.release(), true);
            expectedSources = {fArchive + QStringLiteral("/a.txt")};
            // The class shows that the dropped item is still the archive entry and was not turned
            // into a disk file on the way.
            expectedClass = QStringLiteral("TZelvoStorageFile");
        } else {
            QString file;
            if (source == QLatin1String("other volume")) {
                QString why;
                // A second file system cannot be mounted on every machine; the reason is then
                // shown and the row is skipped, not failed.
                if (!otherVolume.otherVolume(fTree->path(), why, "size=1m"))
                    QSKIP(qPrintable(why));
                file = otherVolume.path(QStringLiteral("far.txt"));
                QFile far(file);
                // An empty file is enough, since just its path and class are compared and no data
                // is copied.
                QVERIFY(far.open(QIODevice::WriteOnly));
            } else {
                file = fTree->file(QStringLiteral("src/near.txt"), "near");
            }
            data = uriListOf({file});
            expectedSources = {file};
        }

        // Where it is dropped.
        std::unique_ptr<TZelvoFile> target;
        if (destination == QLatin1String("archive folder"))
            target = storageItem(fArchive, QStringLiteral("d"));
        else
            target = DiskFileFromPath(fTree->folder(QStringLiteral("target")));
        QVERIFY(target);

        TStartRecorder recorder;
        const int keyState = keyStateOf(TKeys(keys));
        // No effect has the value -1, so a call that leaves the variable alone would be noticed.
        // It is set again before the following calls for the same reason.
        int effect = -1;
        QCOMPARE(target->DragEnter(data.get(), keyState, QPoint(5, 5), effect), 0);
        QCOMPARE(effect, enterEffect);
        effect = -1;
        // DragOver() is given no data. It has to reach the same effect as DragEnter() from the
        // keys and what the item knows from entering.
        QCOMPARE(target->DragOver(keyState, QPoint(6, 6), effect), 0);
        QCOMPARE(effect, enterEffect);
        // Nothing may start while the drag is merely passing over the item.
        QVERIFY(recorder.requests.isEmpty());

        effect = -1;
        QCOMPARE(target->Drop(data.get(), keyState, QPoint(6, 6), effect, nullptr), 0);
        QCOMPARE(effect, dropEffect);
        if (started < 0) {
            QVERIFY(recorder.requests.isEmpty());
            return;
        }
        // One drop starts one operation; a second request would mean that the item's own handling
        // and the desktop's both took it.
        QCOMPARE(recorder.requests.size(), 1);
        const TStartRequest &request = recorder.requests.first();
        QCOMPARE(int(request.type), started);
        QCOMPARE(request.sources, expectedSources);
        QCOMPARE(request.sourceClasses, QStringList{expectedClass});
        QCOMPARE(request.destination, target->ZelvoPath());
    }

    void startedDropsReportOnlySuccess_data()
    {
        // These are the answers other than plain success. A finished operation with errors belongs
        // to them too.
        QTest::addColumn<int>("answer");
        QTest::newRow("not supported") << int(sorNotSupported);
        QTest::newRow("cancelled") << int(sorCancelled);
        QTest::newRow("with errors") << int(sorOKWithError);
        QTest::newRow("elevation required") << int(sorElevationRequired);
    }
    void startedDropsReportOnlySuccess()
    {
        QFETCH(int, answer);
        const QString file = fTree->file(QStringLiteral("src/x.txt"), "x");
        const std::unique_ptr<TZelvoFile> target
            = DiskFileFromPath(fTree->folder(QStringLiteral("target")));
        TStartRecorder recorder;
        // The recorder gives this answer to the start that follows, as if the operation had ended
        // that way.
        recorder.answer = TStartOperationResult(answer);
        const std::unique_ptr<QMimeData> data = uriListOf({file});
        int effect = 99;
        QCOMPARE(target->Drop(data.get(), keyStateOf(kShift), QPoint(), effect, nullptr), 0);
        QCOMPARE(recorder.requests.size(), 1);
        // The operation was started but did not succeed, so the caller's effect must be left as it
        // was. The 99 is a marker that no real drop would report.
        QCOMPARE(effect, 99);

        // The folder comes as a raw pointer that the caller has to give back through
        // TZelvoFolderReleaser, which the smart pointer does on each way out.
        std::unique_ptr<TZelvoFolder, TZelvoFolderReleaser> files(FilesFromDataObject(data.get()));
        QVERIFY(files);
        // The direct calls see the same answer and turn it into false.
        QVERIFY(!target->DropFiles(files.get(), cdeCopy, nullptr));
        QVERIFY(!target->Paste(files.get(), false, nullptr));
    }

    void copyAndMoveNeverReachTheDesktopTarget_data()
    {
        // The data rows show which keys stay with the item and which go on to the desktop: copy
        // and move start operations of the program, just the link drop is passed on.
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("started"); // -1: the desktop target got the drop
        // The keys as the desktop target receives them: a plain drag comes as a Control drag,
        // a Control drag as a plain one.
        QTest::addColumn<int>("adjusted");
        QTest::newRow("plain") << int(kNone) << int(otCopy)
                               << (ZelvoKeyControl | ZelvoKeyLeftButton);
        QTest::newRow("Control") << int(kControl) << int(otCopy) << ZelvoKeyLeftButton;
        QTest::newRow("Shift") << int(kShift) << int(otMove)
                               << (ZelvoKeyShift | ZelvoKeyLeftButton);
        QTest::newRow("Control+Shift")
            << int(kControlShift) << -1 << (ZelvoKeyControl | ZelvoKeyShift | ZelvoKeyLeftButton);
    }
    void copyAndMoveNeverReachTheDesktopTarget()
    {
        QFETCH(int, keys);
        QFETCH(int, started);
        QFETCH(int, adjusted);
        const QString file = fTree->file(QStringLiteral("src/x.txt"), "x");
        TDropTargetLog log;
        // The item from DiskFileFromPath() lives until the end of this statement; the constructor
        // has copied what it needs by then.
        TRecordedDropFolder target(*DiskFileFromPath(fTree->folder(QStringLiteral("t"))), log);
        TStartRecorder recorder;
        const std::unique_ptr<QMimeData> data = uriListOf({file});

        // Entering asks the desktop target (files are offered) with the adjusted keys; the
        // effect shown is the item's own.
        int effect = -1;
        // The 7 is the recorder's own result, so the item hands back what the desktop target
        // returned, although it replaces the effect.
        QCOMPARE(target.DragEnter(data.get(), keyStateOf(TKeys(keys)), QPoint(), effect), 7);
        QCOMPARE(log.enters, 1);
        QCOMPARE(log.lastKeyState, adjusted);
        // The recorder wrote link in all rows. Copy and move here prove that the item overwrote it
        // with the effect of its own key rules.
        QCOMPARE(effect,
                 started == otMove ? ZelvoDropEffectMove
                 : started < 0     ? ZelvoDropEffectLink
                                   : ZelvoDropEffectCopy);
        // Text offers no files: the desktop target is not asked.
        QMimeData text;
        text.setText(QStringLiteral("just text"));
        QCOMPARE(target.DragEnter(&text, keyStateOf(TKeys(keys)), QPoint(), effect), 0);
        QCOMPARE(log.enters, 1);

        // Entering has already stored a key state in the log; clearing it makes sure that the
        // value checked below comes from the drop.
        log.lastKeyState = -1;
        effect = -1;
        target.Drop(data.get(), keyStateOf(TKeys(keys)), QPoint(), effect, nullptr);
        if (started >= 0) {
            QCOMPARE(log.drops, 0);
            QCOMPARE(recorder.requests.size(), 1);
            QCOMPARE(int(recorder.requests.first().type), started);
        } else {
            // The link drop goes to the desktop target once, with the adjusted keys, and no
            // operation of the program starts beside it.
            QCOMPARE(log.drops, 1);
            QCOMPARE(log.lastKeyState, adjusted);
            QCOMPARE(effect, ZelvoDropEffectLink);
            QVERIFY(recorder.requests.isEmpty());
        }
    }

    void splitterChoiceIsUsedOnce()
    {
        const QString file = fTree->file(QStringLiteral("src/x.txt"), "x");
        const std::unique_ptr<TZelvoFile> target
            = DiskFileFromPath(fTree->folder(QStringLiteral("target")));
        TStartRecorder recorder;
        const std::unique_ptr<QMimeData> data = uriListOf({file});

        // Setting the operation also raises the flag that a choice is pending, which the next line
        // checks.
        GlobalFolders().SetSelectedDragOperation(otArchive);
        QVERIFY(GlobalFolders().UseSelectedDragOperation());
        // Nothing decodes: the choice waits for the next drop.
        QMimeData nothing;
        int effect = 0;
        // The keys ask for a link, but the data holds no files. Had the choice been used up here,
        // it would be lost for the drop that the user really meant.
        target->Drop(&nothing, keyStateOf(kControlShift), QPoint(), effect, nullptr);
        QVERIFY(recorder.requests.isEmpty());
        QVERIFY(GlobalFolders().UseSelectedDragOperation());

        // Also a link drag takes the choice.
        target->Drop(data.get(), keyStateOf(kControlShift), QPoint(), effect, nullptr);
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(recorder.requests.at(0).type, otArchive);
        // The choice replaces the operation, not the effect: the archive operation starts, while
        // the caller still gets the effect of the pressed keys.
        QCOMPARE(effect, ZelvoDropEffectLink);
        QVERIFY(!GlobalFolders().UseSelectedDragOperation());

        // Only once: the next link drag makes links.
        target->Drop(data.get(), keyStateOf(kControlShift), QPoint(), effect, nullptr);
        QCOMPARE(recorder.requests.size(), 2);
        // The same data and the same keys now lead to otLink, so the first drop has cleared the
        // choice.
        QCOMPARE(recorder.requests.at(1).type, otLink);
    }

    void dropFilesAndPaste_data()
    {
        QTest::addColumn<QString>("call"); // "drop" or "paste"
        QTest::addColumn<int>("effect");   // drop: the effect; paste: 1 for a move
        QTest::addColumn<int>("started");  // -1 none
        QTest::newRow("drop copy") << "drop" << int(cdeCopy) << int(otCopy);
        QTest::newRow("drop move") << "drop" << int(cdeMove) << int(otMove);
        // DropFiles() starts copies and moves. For a link or for no effect it returns false and
        // starts nothing; unlike Drop(), it is not expected to make links here.
        QTest::newRow("drop link") << "drop" << int(cdeLink) << -1;
        QTest::newRow("drop none") << "drop" << int(cdeNone) << -1;
        QTest::newRow("paste copied") << "paste" << 0 << int(otCopy);
        QTest::newRow("paste cut") << "paste" << 1 << int(otMove);
    }
    void dropFilesAndPaste()
    {
        QFETCH(QString, call);
        QFETCH(int, effect);
        QFETCH(int, started);
        const QString file = fTree->file(QStringLiteral("src/x.txt"), "x");
        const std::unique_ptr<TZelvoFile> target
            = DiskFileFromPath(fTree->folder(QStringLiteral("target")));
        const std::unique_ptr<QMimeData> data = uriListOf({file});
        const TZelvoFolderPtr files(FilesFromDataObject(data.get()));
        QVERIFY(files);
        TStartRecorder recorder;
        // Its address must come back in the request, which shows that the operation knows from
        // which view it was started.
        TTestContainer view;

        // One column serves both calls: for a drop it is the effect itself, for a paste just the
        // question whether the files were cut (1) or copied (0).
        const bool done = call == QLatin1String("drop")
                              ? target->DropFiles(files.get(), TCommonDropEffect(effect), &view)
                              : target->Paste(files.get(), effect == 1, &view);
        QCOMPARE(done, started >= 0);
        if (started < 0) {
            QVERIFY(recorder.requests.isEmpty());
            return;
        }
        QCOMPARE(recorder.requests.size(), 1);
        const TStartRequest &request = recorder.requests.first();
        QCOMPARE(int(request.type), started);
        QCOMPARE(request.sources, QStringList{file});
        // The source text of the request is the folder that the files lie in, not the file's own
        // path.
        QCOMPARE(request.sourceText, fTree->path(QStringLiteral("src")));
        QCOMPARE(request.destination, target->ZelvoPath());
        QCOMPARE(request.container, &view);
        // The caller keeps its folder.
        QCOMPARE(files->Count(), 1);
    }

    // Three ways into the item are tried, DropFiles(), Paste() and Drop(). They share the
    // condition that the item can be turned into a folder, and a text file cannot.
    void noFolderNothingStarts()
    {
        // A plain file makes no folder: nothing can be dropped or pasted into it.
        const std::unique_ptr<TZelvoFile> plain
            = DiskFileFromPath(fTree->file(QStringLiteral("plain.txt"), "p"));
        const std::unique_ptr<QMimeData> data
            = uriListOf({fTree->file(QStringLiteral("src/x.txt"), "x")});
        const TZelvoFolderPtr files(FilesFromDataObject(data.get()));
        TStartRecorder recorder;
        QVERIFY(!plain->DropFiles(files.get(), cdeCopy, nullptr));
        QVERIFY(!plain->Paste(files.get(), false, nullptr));
        // The effect must keep this value: a drop that went nowhere may not report copy or move to
        // the source of the drag.
        int effect = 42;
        QCOMPARE(plain->Drop(data.get(), keyStateOf(kNone), QPoint(), effect, nullptr), 0);
        QCOMPARE(effect, 42);
        QVERIFY(recorder.requests.isEmpty());
        QVERIFY(!plain->IsDropTarget());
    }

    void executeBrowsesOrStartsIntoFolders()
    {
        const std::unique_ptr<TZelvoFile> folder
            = DiskFileFromPath(fTree->folder(QStringLiteral("sub")));
        const std::unique_ptr<TZelvoFile> archive = DiskFileFromPath(fArchive);
        TTestContainer view;
        TStartRecorder recorder;

        QVERIFY(folder->Execute(nullptr, &view, otCopy));
        // An archive lies on the disk as a file, yet without files to drop it is browsed like a
        // folder and not handed to a program.
        QVERIFY(archive->Execute(nullptr, &view, otCopy));
        QCOMPARE(view.located, (QStringList{folder->ZelvoPath(), fArchive}));
        // The view is asked to show the folder without an item to focus on, which the container
        // records as an empty text.
        QCOMPARE(view.focused, (QStringList{QString(), QString()}));

        // With files the operation of the given type starts into the item.
        const std::unique_ptr<QMimeData> data
            = uriListOf({fTree->file(QStringLiteral("src/x.txt"), "x")});
        const TZelvoFolderPtr files(FilesFromDataObject(data.get()));
        // The same item that was browsed above now serves as the destination, and the type passed
        // by the caller decides the operation.
        QVERIFY(archive->Execute(files.get(), &view, otMove));
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(recorder.requests.first().type, otMove);
        QCOMPARE(recorder.requests.first().destination, fArchive);
        // A cancelled operation makes Execute() answer false, and it must not fall back to
        // browsing: the view still has its two entries.
        recorder.answer = sorCancelled;
        QVERIFY(!folder->Execute(files.get(), &view, otCopy));
        QCOMPARE(view.located.size(), 2);
    }

    void executeOpensWithTheRegisteredProgram_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executableBit");
        // A shell between the program and the opener would split this name at the spaces, strip
        // the quotes or fill in $HOME.
        QTest::newRow("spaces and quotes")
            << QByteArray("it's a \"quoted\" name $HOME.txt") << QByteArray("text") << false;
        // The execute bit alone must not make a program of a text file; it still goes to the
        // opener.
        QTest::newRow("execute bit, no program")
            << QByteArray("notes.txt") << QByteArray("plain") << true;
        // The bytes E9 and FF are not valid UTF-8 where they stand, so this name has no exact form
        // as a QString.
        QTest::newRow("name not UTF-8")
            << QByteArray("caf\xe9 \xff.txt") << QByteArray("x") << false;
    }
    void executeOpensWithTheRegisteredProgram()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executableBit);
        // The path is kept as bytes, because a way through QString would change the third row's
        // name.
        const QByteArray path = QFile::encodeName(fTree->path()) + '/' + name;
        {
            // Created with the system call for the same reason. The mode sets the execute bit just
            // for the row that asks for it.
            const int fd = ::open(
                path.constData(), O_WRONLY | O_CREAT | O_TRUNC, executableBit ? 0700 : 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, content.constData(), size_t(content.size())),
                     ssize_t(content.size()));
            ::close(fd);
        }
        const std::unique_ptr<TZelvoFile> item = DiskFileFromRawPath(path);
        QVERIFY(item->GetFileExists());
        QVERIFY(!IsExecutableProgram(path));

        // A slow handler: it stays for three seconds after it recorded its arguments.
        qputenv("ZELVO_TEST_SLEEP", "3");
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);
        QVERIFY(item->Execute(nullptr, nullptr, otCopy));
        // The mark is written after the three seconds of sleep, so its absence shows that
        // Execute() came back before the handler was done.
        QVERIFY2(!QFileInfo::exists(fLog + QStringLiteral(".done")),
                 "Execute waited for the handler");

        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fLog), 60000);
        const QStringList log = readLog(fLog);
        // One argument: the path as it is, or the URI of its bytes when they are not UTF-8.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0), QStringLiteral("1"));
        QString text;
        // Decoding and encoding the name again tells whether it survives as a QString. If it does,
        // the opener gets the plain path, otherwise the file URI with the bytes escaped.
        if (QFile::encodeName(QFile::decodeName(path)) == path)
            text = QFile::decodeName(path);
        else
            text = QString::fromLatin1(FileUriFromPath(path));
        QCOMPARE(log.at(1), u'[' + text + u']');
        // The URI must lead back to exactly the same bytes, or the handler would look for another
        // file.
        if (text.startsWith(QLatin1String("file:")))
            QCOMPARE(PathFromFileUri(text.toLatin1()), path);

        // The main thread keeps serving events while the handler still runs.
        const int ticksAtLog = ticks;
        // Ten more ticks at 10 ms take about a tenth of a second, well within the handler's three
        // seconds, so the next check can still expect no ".done" mark.
        QTRY_VERIFY(ticks >= ticksAtLog + 10);
        QVERIFY(!QFileInfo::exists(fLog + QStringLiteral(".done")));
        // Removed here by its bytes, since a path held in a QString could not name the file of the
        // third row.
        QCOMPARE(::unlink(path.constData()), 0);
    }

    void executeRunsProgramsWithArguments()
    {
        // Folder and program both have a space in their names, so a command line glued together as
        // text would break here as well.
        const QString programFolder = fTree->folder(QStringLiteral("my programs"));
        const QString program = programFolder + QStringLiteral("/show args.sh");
        const QString log = fTree->path(QStringLiteral("program.log"));
        // The program writes its working folder first and then the same argument record as the
        // opener. The log path is written into the script, so it needs no environment variable.
        QVERIFY(writeExecutable(program,
                                QByteArray("#!/bin/sh\n{ pwd; ") + kRecordArguments + "; } > \""
                                    + log.toUtf8() + ".tmp\" && mv \"" + log.toUtf8() + ".tmp\" \""
                                    + log.toUtf8() + "\"\n"));
        QVERIFY(IsExecutableProgram(QFile::encodeName(program)));

        // Files dropped on the program: disk files and the local copy of an archive entry.
        const QString odd = fTree->file(QStringLiteral("src/a \"b\" 'c' $(d).txt"), "1");
        const QString plain = fTree->file(QStringLiteral("src/plain.txt"), "2");
        TZelvoFolderPtr files = folderOf(DiskFileFromPath(fTree->path(QStringLiteral("src"))));
        QVERIFY(files);
        files->AddFile(DiskFileFromPath(odd).release());
        files->AddFile(DiskFileFromPath(plain).release());
        // An entry inside an archive has no path that a program could open, so its local copy is
        // passed in its place.
        files->AddFile(storageItem(fArchive, QStringLiteral("a.txt")).release());
        // A name that is not UTF-8 cannot travel as an argument: it is left out, not mangled.
        const QByteArray raw = QFile::encodeName(fTree->path(QStringLiteral("src/"))) + "bad \xff";
        {
            const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        files->AddFile(DiskFileFromRawPath(raw).release());
        // Has to be announced before the call that logs it. Qt Test also fails the function if the
        // message does not come, so this checks that the user is told about the file left out.
        QTest::ignoreMessage(QtWarningMsg,
                             QByteArray("Not passed to the program (name not UTF-8): " + raw));

        const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(program);
        TTestContainer view;
        QVERIFY(item->Execute(files.get(), &view, otCopy));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log), 60000);
        const QStringList lines = readLog(log);
        // Working folder, argument count and three arguments: four files were dropped, and the one
        // with the raw name is missing.
        QCOMPARE(lines.size(), 5);
        // The program runs in the folder it lies in, not in that of the dropped files.
        QCOMPARE(lines.at(0), programFolder);
        QCOMPARE(lines.at(1), QStringLiteral("3"));
        QCOMPARE(lines.at(2), u'[' + odd + u']');
        QCOMPARE(lines.at(3), u'[' + plain + u']');
        // Index 2 is the archive entry, the third file added. Asking again gives the copy that was
        // already fetched, so the path can be compared with what the program received.
        const QString copy = files->GetFiles(2)->LocalFileName();
        QVERIFY(copy.startsWith(GetProgramTempFolder()));
        QCOMPARE(lines.at(4), u'[' + copy + u']');
        QVERIFY(view.located.isEmpty());
        QVERIFY(!QFileInfo::exists(fLog)); // not through the opener
        QCOMPARE(::unlink(raw.constData()), 0);

        // A program takes drops: a link drop runs it with the dropped files.
        QFile::remove(log);
        // The old log had to go first, or the wait below would end at once with the lines of the
        // first run.
        QVERIFY(item->IsDropTarget());
        TStartRecorder recorder;
        const std::unique_ptr<QMimeData> data = uriListOf({plain});
        int effect = 0;
        item->Drop(data.get(), keyStateOf(kControlShift), QPoint(), effect, nullptr);
        // The link keys led to the program, and the effect says copy: it was the run that was
        // reported, and no link was made.
        QCOMPARE(effect, ZelvoDropEffectCopy);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(log), 60000);
        // mid(1) skips the working folder, which leaves the count and the one argument.
        QCOMPARE(readLog(log).mid(1), (QStringList{QStringLiteral("1"), u'[' + plain + u']'}));
        QVERIFY(recorder.requests.isEmpty());
    }

    // Opening runs on a thread of its own: while that thread is held up (a slow volume, a slow
    // program start), Execute has returned and the main thread's loop keeps serving its timers.
    void executeOpensOnAThreadOfItsOwn()
    {
        // What the worker thread received. The lock is needed because that thread writes the
        // fields and the main thread reads them.
        struct TRunLog
        {
            std::mutex lock;
            QByteArray path;
            QStringList arguments;
            QString workingFolder;
            // Starts as true, the wrong answer, so a run function that was not called could not
            // satisfy the check at the end.
            bool mainThread = true;
        };
        auto log = std::make_shared<TRunLog>();
        auto gate = std::make_shared<TGate>();
        // Replaces the step that starts the program, so no opener runs here. The lambda shares
        // ownership of log and gate, because it may still be used by the worker when this function
        // is left early.
        TShellExecuter::SetRunFunction([log, gate](const QByteArray &path,
                                                   const QStringList &arguments,
                                                   const QString &workingFolder) {
            // Waits before taking the lock, so the worker does not hold it while it is stopped at
            // the gate.
            gate->Wait();
            std::lock_guard guard(log->lock);
            log->path = path;
            log->arguments = arguments;
            log->workingFolder = workingFolder;
            log->mainThread = TMainThreadCallQueue::IsMainThread();
            return true;
        });
        // The order matters on a failed check as well: the gate is opened first, or the worker
        // would stay behind it, then the worker is awaited, and just then is the real run function
        // put back.
        const auto restore = qScopeGuard([gate] {
            gate->Open();
            QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
            TShellExecuter::SetRunFunction({});
        });

        const QString document = fTree->file(QStringLiteral("docs/letter.odt"), "x");
        const QString dropped = fTree->file(QStringLiteral("src/a b.txt"), "y");
        TZelvoFolderPtr files = folderOf(DiskFileFromPath(fTree->path(QStringLiteral("src"))));
        files->AddFile(DiskFileFromPath(dropped).release());
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);

        // The handler is held at its gate: Execute comes back only if it does not wait for it.
        QVERIFY(DiskFileFromPath(document)->Execute(files.get(), nullptr, otCopy));
        QTRY_VERIFY(gate->Reached());
        // Twenty ticks at 10 ms mean that the main loop ran for about a fifth of a second while
        // the worker was held.
        QTRY_VERIFY(ticks >= 20);
        // The executer is still counted as live at this point, so the ticks really fell into the
        // time of the open.
        QCOMPARE(TShellExecuter::LiveCount(), 1);

        gate->Open();
        // The worker has to be finished before its record is read; the fields are not complete
        // earlier.
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
        std::lock_guard guard(log->lock);
        QCOMPARE(log->path, QFile::encodeName(document));
        QCOMPARE(log->arguments, QStringList{dropped});
        // The working folder is that of the document, "docs", and not "src", where the dropped
        // file lies.
        QCOMPARE(log->workingFolder, fTree->path(QStringLiteral("docs")));
        QVERIFY(!log->mainThread);
    }

    // The opener's answer reaches the user: that nothing is set to open the type, or the
    // system's own words; an opened file says nothing.
    void openerAnswersAreTold_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opened") << 0 << QByteArray() << QString();
        // With code 3 the opener's own words are replaced by a sentence that names the file.
        QTest::newRow("no program for the type")
            << 3 << QByteArray("no method available for opening 'letter.odt'")
            << QStringLiteral("No program is set to open letter.odt");
        // The script puts "xdg-open: " before its error text. The expected reason lacks it, so
        // that prefix has to be cut off.
        QTest::newRow("the program failed, in the system's words")
            << 4 << QByteArray("No application is registered as handling this file")
            << QStringLiteral("letter.odt cannot be opened: "
                              "No application is registered as handling this file");
        // Without words on the error output the exit code is all that is known, and the reason
        // falls back to it.
        QTest::newRow("the program failed, without words")
            << 4 << QByteArray()
            << QStringLiteral("letter.odt cannot be opened: "
                              "the opener ended with code 4");
    }
    void openerAnswersAreTold()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, error);
        QFETCH(QString, reason);
        qputenv("ZELVO_TEST_EXIT", QByteArray::number(exitCode));
        qputenv("ZELVO_TEST_ERROR", error);
        const QString document = fTree->file(QStringLiteral("docs/letter.odt"), "x");
        // The direct call waits for the opener and returns the reason, empty when the file was
        // opened.
        QCOMPARE(ShellOpenPath(QFile::encodeName(document), {}, fTree->path()), reason);
        QVERIFY(QFileInfo::exists(fLog));

        // Opened from a view, the reason is shown on the main thread.
        QStringList shown;
        TZelvoStorageDialogs dialogs;
        // The open ends on a worker thread, but the dialog belongs to the main one; the check
        // inside fails if the message was not passed over.
        dialogs.ShowMessage = [&shown](const QString &message, TMsgDlgType) {
            QVERIFY(TMainThreadCallQueue::IsMainThread());
            shown << message;
        };
        SetStorageDialogs(std::move(dialogs));
        // Declared after the list that the dialog function refers to, so the function is removed
        // before the list is gone.
        const auto restore = qScopeGuard([] { SetStorageDialogs({}); });
        // Announced just for the failing rows: Qt Test fails a function whose announced message
        // does not appear, and an opened file logs none.
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Not opened: ") + reason));
        QVERIFY(DiskFileFromPath(document)->Execute(nullptr, nullptr, otCopy));
        // When no executer is live any more, the message must already have been delivered; the
        // list is compared right after this.
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
        QCOMPARE(shown, reason.isEmpty() ? QStringList() : QStringList{reason});
    }

    // A launcher starts its own program only where the user or the system put it: below the
    // user's applications folder or on the desktop, the user's own and executable; the
    // system's applications folders, root's and written by no one else.
    void launchersAreTrustedWhereTheyLie_data()
    {
        // The place is translated to a folder of the scratch tree below. The mode is the
        // launcher's permission bits in octal.
        QTest::addColumn<QString>("place"); // "applications", "desktop", "downloads", "system"
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("applications, executable") << "applications" << 0700 << true;
        QTest::newRow("applications, not executable") << "applications" << 0600 << false;
        QTest::newRow("desktop, executable") << "desktop" << 0755 << true;
        QTest::newRow("downloads, executable") << "downloads" << 0755 << false;
        // In the system's folder the execute bit is not asked for: 0644 is enough there, while the
        // user's own launcher with 0600 is refused.
        QTest::newRow("system, read-only") << "system" << 0644 << true;
        // 0666 lets other users change the file, so lying in the system's folder no longer helps.
        QTest::newRow("system, writable by all") << "system" << 0666 << false;
    }
    void launchersAreTrustedWhereTheyLie()
    {
        QFETCH(QString, place);
        QFETCH(int, mode);
        QFETCH(bool, trusted);
        // The files made here belong to the user who runs the test, and the system rows need root
        // as the owner.
        if (place == u"system" && ::geteuid() != 0)
            QSKIP("The system's launchers belong to root");
        const QString started = fTree->path(QStringLiteral("started"));
        // Running the entry creates the file "started" and one more for the argument in the place
        // of %f, so both the start and the argument can be seen on the disk. The quotes keep the
        // path whole.
        const QString entry
            = "[Desktop Entry]\nType=Application\nName=Tool\nExec=touch \"" + started + "\" %f\n";
        // The launcher for "applications" lies one folder deeper, in "sub", since places below the
        // applications folder count too.
        const QString folder = place == u"applications" ? QStringLiteral("data/applications/sub")
                               : place == u"desktop"    ? QStringLiteral("Desktop")
                               : place == u"system"     ? QStringLiteral("system/applications")
                                                        : QStringLiteral("Downloads");
        const QString launcher
            = fTree->file(folder + QStringLiteral("/tool.desktop"), entry.toUtf8());
        QVERIFY(QFile::setPermissions(launcher, QFileDevice::Permissions()));
        // chmod sets exactly the bits of the row; the umask has no say in it.
        QCOMPARE(::chmod(QFile::encodeName(launcher).constData(), mode_t(mode)), 0);
        // A link elsewhere to it counts as the launcher itself.
        const QString link = fTree->path(QStringLiteral("Downloads/link.desktop"));
        // In the rows for other places nothing has made this folder yet, and the link needs it.
        QDir().mkpath(fTree->path(QStringLiteral("Downloads")));
        QVERIFY(QFile::link(launcher, link));
        // This file tells where the user's desktop folder is. It is found through XDG_CONFIG_HOME,
        // which is pointed at "config" below.
        fTree->file(QStringLiteral("config/user-dirs.dirs"),
                    "XDG_DESKTOP_DIR=\"" + QFile::encodeName(fTree->path(QStringLiteral("Desktop")))
                        + "\"\n");
        QList<QPair<const char *, QByteArray>> saved;
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"})
            saved.append({name, qgetenv(name)});
        // Puts the old values back on each way out, also after a failed check, because the
        // environment belongs to the whole process.
        const auto restore = qScopeGuard([saved] {
            for (const auto &[name, value] : saved)
                qputenv(name, value);
        });
        qputenv("XDG_DATA_HOME", QFile::encodeName(fTree->path(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(fTree->path(QStringLiteral("system"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fTree->path(QStringLiteral("config"))));

        QCOMPARE(IsTrustedLauncher(QFile::encodeName(launcher)), trusted);
        // The link lies in "Downloads", a place that is refused by itself, yet it gets the answer
        // of the file it leads to.
        QCOMPARE(IsTrustedLauncher(QFile::encodeName(link)), trusted);
        // The spaces in this name matter: an argument split at them would make touch create a file
        // called "made".
        const QString document = fTree->path(QStringLiteral("made by the tool.txt"));
        const QString reason = ShellOpenPath(QFile::encodeName(link), {document}, fTree->path());
        QVERIFY(!QFileInfo::exists(fLog)); // never handed to the opener
        if (!trusted) {
            // The reason names the link, which is what the user opened, and not the launcher
            // behind it.
            QVERIFY2(reason.startsWith(QStringLiteral("link.desktop is not started")),
                     qPrintable(reason));
            // Refusing must happen before anything runs, so the launcher's command has left no
            // file behind.
            QVERIFY(!QFileInfo::exists(started));
            return;
        }
        QCOMPARE(reason, QString());
        // The file in the place of its field code, one argument however it is named.
        QTRY_VERIFY(QFileInfo::exists(started) && QFileInfo::exists(document));
        QVERIFY(!QFileInfo::exists(fTree->path(QStringLiteral("made"))));
    }

    // A file that is gone by the time its thread looks is not handed to any program.
    void anOpenOfAFileThatWentAwayStartsNothing()
    {
        // Counted on a worker thread and read on this one, hence atomic; shared, so the counter
        // lives as long as the function that holds it.
        auto runs = std::make_shared<std::atomic<int>>(0);
        TShellExecuter::SetRunFunction(
            [runs](const QByteArray &, const QStringList &, const QString &) {
                ++*runs;
                return true;
            });
        const auto restore = qScopeGuard([] { TShellExecuter::SetRunFunction({}); });
        // No file of this name was made, so the worker finds it missing from the start.
        const QByteArray gone = QFile::encodeName(fTree->path(QStringLiteral("gone.txt")));
        QTest::ignoreMessage(QtWarningMsg, "Not opened, the file is gone: " + gone);
        ShellOpenAsync(gone, fTree->path(), {});
        // The count of zero means something just after the worker has ended; before that it might
        // still be about to run.
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
        QCOMPARE(runs->load(), 0);
    }

    void executeOpensTheLocalCopyOfARemoteItem()
    {
        const std::unique_ptr<TZelvoFile> entry = storageItem(fArchive, QStringLiteral("d/f.txt"));
        QVERIFY(entry && entry->IsVirtual());
        QVERIFY(entry->Execute(nullptr, nullptr, otCopy));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fLog), 60000);
        const QStringList log = readLog(fLog);
        QCOMPARE(log.size(), 2);
        // Removes the brackets that the script puts around an argument.
        const QString copy = log.at(1).mid(1).chopped(1);
        QVERIFY(copy.startsWith(GetProgramTempFolder() + u'/'));
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("f.txt"));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("inner file"));
        // The temporary folder lasts for the whole run. A copy of "f.txt" left there would take
        // the name that localCopies() counts on: its second copy must become "f (1).txt".
        QFile::remove(copy);
    }

    void executeDecryptsIntoTheViewsDestination()
    {
        // The file's ending is what makes Execute() try a decryption; its content is of no use to
        // a real one.
        const QString secret = fTree->file(QStringLiteral("vault/secret.encrypted"), "xx");
        const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(secret);
        TTestContainer view;
        // Decrypted files go to the folder that the view offers, not to the one the encrypted file
        // lies in.
        view.destination = DiskFileFromPath(fTree->folder(QStringLiteral("out")));
        TStartRecorder recorder;
        QVERIFY(item->Execute(nullptr, &view, otCopy));
        QCOMPARE(recorder.requests.size(), 1);
        const TStartRequest &request = recorder.requests.first();
        QCOMPARE(request.type, otDecrypt);
        QCOMPARE(request.sources, QStringList{secret});
        QCOMPARE(request.sourceText, fTree->path(QStringLiteral("vault")));
        QCOMPARE(request.destination, fTree->path(QStringLiteral("out")));

        // Without a destination nothing starts.
        view.destination.reset();
        // A view that has no destination is a failure, and the file is not opened with a program
        // in its place.
        QVERIFY(!item->Execute(nullptr, &view, otCopy));
        QCOMPARE(recorder.requests.size(), 1);

        // No class decrypts: the file opens with its program as any other.
        view.destination = DiskFileFromPath(fTree->folder(QStringLiteral("out")));
        recorder.answer = sorNotSupported;
        QVERIFY(item->Execute(nullptr, &view, otCopy));
        // The decryption was asked for again and refused, and the opener came after it.
        QCOMPARE(recorder.requests.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(fLog), 60000);
        // value(1) gives an empty text when the line is missing, where at(1) would stop the
        // program.
        QCOMPARE(readLog(fLog).value(1), u'[' + secret + u']');
    }

    void executeWithoutAShellObjectFails()
    {
        // An item off the disk that offers neither a shell object nor a local copy, so there is
        // nothing to hand to a program.
        const std::unique_ptr<TZelvoFile> memory
            = TTestFile::Make(QStringLiteral("MEM:/x.txt"), 1, QDateTime(), {}, false);
        QVERIFY(!memory->Execute(nullptr, nullptr, otCopy));
        // A file that vanished has no shell object either.
        const QString gone = fTree->file(QStringLiteral("gone.txt"), "g");
        // The item is made while the file still exists and the file is removed afterwards, so the
        // item has to look again instead of relying on what it knew.
        const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(gone);
        QVERIFY(QFile::remove(gone));
        QVERIFY(!item->Execute(nullptr, nullptr, otCopy));
        QVERIFY(!item->IsDropTarget());
    }

    void localCopies()
    {
        // A disk item is its own local copy.
        const QString diskPath = fTree->file(QStringLiteral("disk.txt"), "d");
        const std::unique_ptr<TZelvoFile> disk = DiskFileFromPath(diskPath);
        QCOMPARE(disk->LocalFileName(), diskPath);
        QCOMPARE(disk->DownloadFile(), diskPath);
        QVERIFY(!disk->IsRemoteFile());
        // There is nothing to put back for a disk item: a change to its local copy is already a
        // change to the file itself.
        QVERIFY(!disk->UploadFile());

        // An archive entry is fetched once into the temporary folder and then reused.
        const std::unique_ptr<TZelvoFile> entry = storageItem(fArchive, QStringLiteral("d/f.txt"));
        QVERIFY(!entry->IsRemoteFile());
        QVERIFY(!entry->UploadFile()); // nothing fetched yet
        // The counter runs on across the tests, so the checks compare with its value at this
        // point.
        const int before = TestStorageControl().operationsMade;
        const QString copy = entry->LocalFileName();
        QCOMPARE(QFileInfo(copy).path(), GetProgramTempFolder());
        // Fetching the copy is what makes the entry count as remote; before LocalFileName() the
        // same question was answered with no.
        QVERIFY(entry->IsRemoteFile());
        QCOMPARE(TestStorageControl().operationsMade.load(), before + 1);
        QCOMPARE(entry->LocalFileName(), copy);
        QCOMPARE(entry->DownloadFile(), copy);
        const std::unique_ptr<TZelvoFile> clone = entry->Clone();
        // A clone takes over the path of the copy, and the unchanged counter shows that nothing
        // was fetched for it.
        QCOMPARE(clone->LocalFileName(), copy);
        QCOMPARE(TestStorageControl().operationsMade.load(), before + 1);

        // A second entry of the same name gets a free name of its own.
        const QString otherArchive = TTestArchive::Write(fTree->path(QStringLiteral("b.ztst")),
                                                         {{QStringLiteral("f.txt"), "other"}});
        const std::unique_ptr<TZelvoFile> same = storageItem(otherArchive, QStringLiteral("f.txt"));
        const QString second = same->LocalFileName();
        // The first entry's "f.txt" is still in the temporary folder, so the next name is numbered
        // and the first copy is not overwritten.
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("f (1).txt"));

        // The changed copy goes back in the place of the entry.
        {
            // The block ends before the upload, which closes the file and makes sure that its new
            // content is written out.
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("changed inside");
        }
        QVERIFY(entry->UploadFile());
        TTestArchive archive;
        // Loads the archive from the disk again, so the check sees what was really stored and not
        // what a storage object holds in memory.
        QVERIFY(archive.Load(fArchive));
        QCOMPARE(archive.entries.at(archive.IndexOf(QStringLiteral("d/f.txt"))).data,
                 QByteArray("changed inside"));

        // A copy that vanished is fetched again.
        QVERIFY(QFile::remove(copy));
        // The path alone is not enough: the kept copy is checked for existence, and a missing one
        // leads to a new fetch.
        const QString again = entry->LocalFileName();
        QVERIFY(QFileInfo::exists(again));
        QFile::remove(again);
        QFile::remove(second);
    }

    void localCopiesNeedTheStoragesConsent()
    {
        // A read-only archive gives copies but takes nothing back.
        const QString readOnly = TTestArchive::Write(fTree->path(QStringLiteral("r.rtst")),
                                                     {{QStringLiteral("r.txt"), "read"}});
        // The item is built directly from archive path, inner name and size; 4 is the length of
        // "read".
        const std::unique_ptr<TZelvoFile> entry
            = TZelvoStorageFile::CreateAs(readOnly,
                                          QStringLiteral("r.txt"),
                                          4,
                                          {waArchive},
                                          QDateTime::currentDateTimeUtc(),
                                          QString(),
                                          ftFile);
        const QString copy = entry->LocalFileName();
        QVERIFY(QFileInfo::exists(copy));
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("changed");
        }
        // The local copy has changed, but the storage takes nothing back: the upload reports
        // failure and the archive still holds "read".
        QVERIFY(!entry->UploadFile());
        TTestArchive archive;
        QVERIFY(archive.Load(readOnly));
        QCOMPARE(archive.entries.first().data, QByteArray("read"));
        QFile::remove(copy);

        // A storage that allows no fetching has no local copy, and such an item cannot be opened.
        const QString plainPath = fTree->file(QStringLiteral("p.plain"), "ZTST1\n");
        const std::unique_ptr<TZelvoFile> unreachable
            = TZelvoStorageFile::CreateAs(plainPath,
                                          QStringLiteral("x.txt"),
                                          1,
                                          {waArchive},
                                          QDateTime::currentDateTimeUtc(),
                                          QString(),
                                          ftFile);
        // An empty path is the sign for "no local copy". DownloadFile() gives the same, and
        // Execute() has nothing to open then.
        QVERIFY(unreachable->LocalFileName().isEmpty());
        QVERIFY(unreachable->DownloadFile().isEmpty());
        QVERIFY(!unreachable->IsRemoteFile());
        QVERIFY(!unreachable->Execute(nullptr, nullptr, otCopy));
    }

private:
    // Holds the fake opener and the local copies for the whole run, unlike fTree, which is
    // replaced for each test.
    QTemporaryDir fTemp;
    // The environment as it was before initTestCase(), given back in cleanupTestCase().
    QByteArray fOldPath;
    QByteArray fOldTmpDir;
    // Where the fake opener writes for the current test; its end is marked by a second file with
    // ".done" added.
    QString fLog;
    QString fArchive;
    // A pointer, so that it can be made after InitializeDiskFiles() and released before
    // FinalizeDiskFiles().
    std::unique_ptr<TTestStorageSetup> fStorageSetup;
    // Made in init() and dropped in cleanup(), after the workers have ended and the storages are
    // closed, since both may still use files in it.
    std::unique_ptr<TempTree> fTree;
};

// A core application is enough: its event loop serves the timers and the calls passed to the main
// thread, and no display is needed.
QTEST_GUILESS_MAIN(tst_FileActions)
#include "tst_fileactions.moc"
