// The fast copy operation through the operation handler: the plain copy when its option is off, a
// tree copied whole when on, conflicts answered through the dialog, failures in the log, its
// stored options, and suspend and resume reaching the job.

#include "foundation/languages.h"
#include "foundation/tzelvosettings.h"
#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "tests/operations/copytestsupport.h"

#include <QRegularExpression>

#include <sys/stat.h>

using namespace copytest;

namespace {

// Every call that reached the fault seam, hidden names made alike.
class TSeamRecorder
{
public:
    // The hook is one global slot that captures this object's address, so one recorder at a time
    // is useful and it must outlive the copy it watches.
    TSeamRecorder()
    {
        SetFileCopyFaultHook([this](TFileCopyStep step, const QByteArray &path, qint64 offset) {
            // Hidden names differ between runs, so the varying part is cut: a path ending in
            // .zelvo-3f-a1 becomes .zelvo-X and two runs can be compared as text. Being static,
            // the pattern is compiled once.
            static const QRegularExpression hidden(QStringLiteral("\\.zelvo-[0-9a-z-]+"));
            QString line = QString::number(int(step)) + u' ' + QString::fromUtf8(path) + u' '
                           + QString::number(offset);
            line.replace(hidden, QStringLiteral(".zelvo-X"));
            // The hook may be called from a copying thread while the test thread reads the list,
            // so both sides take the lock. The line is built before locking to keep the hold
            // short.
            std::lock_guard lock(fLock);
            fCalls << line;
            // Zero lets the step go on; a nonzero errno value would make it fail, as
            // failuresLogged does.
            return 0;
        });
    }
    // Without this the hook would keep calling into a destroyed object.
    ~TSeamRecorder() { SetFileCopyFaultHook({}); }
    QStringList Calls()
    {
        std::lock_guard lock(fLock);
        return fCalls;
    }

private:
    std::mutex fLock;
    QStringList fCalls;
};

void setUseFastCopy(bool on)
{
    ZelvoSettings().WriteBool(QStringLiteral("UseFastCopy"), on);
}

} // namespace

// The tests share the global operation handler, the stored settings and the fault hook, so a test
// that changes one of them must leave it as the next test expects.
class tst_FastCopyOperation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fSettings;

private Q_SLOTS:
    void initTestCase()
    {
        initModules(fSettings);
        RegisterFastCopyOperation();
    }
    void cleanupTestCase() { finalizeModules(); }
    // QtTest runs this after each test function, also after a failed one. A failed QCOMPARE
    // returns early from its test, so resetting at the end of the test itself would not be
    // reliable.
    void cleanup()
    {
        SetFileCopyFaultHook({});
        setUseFastCopy(false);
    }

    // A copy with a destination folder gets the fastest rating; a move, or a copy without a
    // destination, is declined.
    void classAnswers()
    {
        TempTree tree;
        tree.file("src/a.txt");
        tree.folder("dst");
        TZelvoFolderPtr source = sourceFolderOf(tree.path("src"), {});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        const TZelvoOperationClass &fast = ZelvoOperationClass<TZelvoFastCopyOperation>();
        QCOMPARE(fast.CanHandle(otCopy, false, source.get(), destination.get(), QString()),
                 chrFastest);
        QCOMPARE(fast.CanHandle(otMove, false, source.get(), destination.get(), QString()), chrNo);
        QCOMPARE(fast.CanHandle(otCopy, false, source.get(), nullptr, QString()), chrNo);
        QVERIFY(!fast.GetAvailableOperationOptions().contains(ooCRCCheck));
        QVERIFY(fast.GetAvailableOperationOptions().contains(ooAllowUndo));
        QCOMPARE(fast.GetDefaultOperationOptions(), TZelvoOperationOptions{ooIncludeSubfolders});
        QCOMPARE(fast.Prototype().QueryPriority(), QThread::NormalPriority);
    }

    // Off, the operation is the plain copy: the same calls reach the seam in the same order.
    void optionOffIsThePlainCopy()
    {
        TempTree tree;
        makeTestTree(tree.path("src"), 20);
        // Runs the same copy and returns its seam calls. With onlyPlain the handler is thrown away
        // and rebuilt with just the file operations, so the fast copy cannot be chosen.
        const auto callsOf = [&](bool onlyPlain) {
            if (onlyPlain) {
                FreeGlobalOperationHandler();
                GlobalOperationHandler();
                RegisterFileOperations();
            }
            // The destination is emptied but keeps its path: leftovers would raise conflicts, and
            // another path would make the recorded lines differ.
            Platform::RemoveTree(Platform::PathBytes(tree.path("dst")));
            Platform::MakeFolders(Platform::PathBytes(tree.path("dst")));
            // Created after the clearing, so the list covers just the copy.
            TSeamRecorder recorder;
            runOperation(otCopy, tree.path("src"), tree.path("dst"));
            return recorder.Calls();
        };
        const QStringList fast = callsOf(false);
        // This run must come second, because it discards the handler on which the fast copy was
        // registered.
        const QStringList plain = callsOf(true);
        // Registered again before the checks: a failing check returns at once and would leave the
        // later tests without the fast copy.
        RegisterFastCopyOperation();
        // Guards the comparison below, which two empty lists would also pass.
        QVERIFY(fast.size() > 20);
        QCOMPARE(fast, plain);
        QCOMPARE(treeState(tree.path("dst")), treeState(tree.path("src")));
    }

    // On: every kind of entry arrives as the source has it, and the log names the mode used.
    void copiesATree()
    {
        setUseFastCopy(true);
        TempTree tree;
        makeTestTree(tree.path("src"), 300);
        // A pipe must be recreated, not read: opening one for reading normally blocks until a
        // writer appears.
        const QByteArray fifo = Platform::PathBytes(tree.path("src/a/pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0640), 0);
        QCOMPARE(::symlink("a", Platform::PathBytes(tree.path("src/folderlink")).constData()), 0);
        QCOMPARE(::chmod(Platform::PathBytes(tree.path("src/a/b")).constData(), 0750), 0);
        // The first entry is the access time, the second the modification time. They share a
        // second and differ in nanoseconds.
        const struct timespec times[2] = {{1300000000, 5}, {1300000000, 123456789}};
        ::utimensat(AT_FDCWD, Platform::PathBytes(tree.path("src/a/b")).constData(), times, 0);
        tree.folder("dst");
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"));
        QCOMPARE(run.start, sorOK);
        QCOMPARE(treeState(tree.path("dst")), treeState(tree.path("src")));
        QVERIFY(partialFiles(tree.path("dst")).isEmpty());
        const QString log = run.log.join(u'\n');
        // The dot stops at a line break, so the capture is the rest of that one log line.
        const QRegularExpression mode(QStringLiteral("Transfer Mode : (.+)"));
        const QRegularExpressionMatch match = mode.match(log);
        QVERIFY2(match.hasMatch(), qPrintable(log));
        // Either text passes, so the test does not depend on which mode is picked.
        QVERIFY(match.captured(1) == GetLangText(40966) || match.captured(1) == GetLangText(40967));
        for (const char *line : {"buffer size ",
                                 "Total time: ",
                                 "Average speed: ",
                                 "Size: ",
                                 "Read time: ",
                                 "Write time: ",
                                 "Read speed: ",
                                 "Write speed: "})
            QVERIFY2(log.contains(QLatin1String(line)), line);
        QVERIFY(log.contains(QRegularExpression(QStringLiteral("Size: \\d+\\.\\d\\d mb"))));
    }

    // Conflicts are asked through the dialog; each answer acts.
    void conflictsAnswered()
    {
        setUseFastCopy(true);
        TempTree tree;
        tree.file("src/keep.txt", "new keep");
        tree.file("src/replace.txt", "new replace");
        tree.file("src/rename.txt", "new rename");
        tree.file("dst/keep.txt", "old keep");
        tree.file("dst/replace.txt", "old replace");
        tree.file("dst/rename.txt", "old rename");
        TScript script;
        // Names and answers pair up by position: keep.txt gets crOneNo, replace.txt crOneYes and
        // rename.txt crRename.
        script.names = {QStringLiteral("keep.txt"),
                        QStringLiteral("replace.txt"),
                        QStringLiteral("rename.txt")};
        script.confirmations = {crOneNo, crOneYes, crRename};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        // One question per clash: a single yes or no must not carry over to the next file.
        QCOMPARE(run.asked.size(), 3);
        QCOMPARE(tree.read("dst/keep.txt"), QByteArray("old keep"));
        QCOMPARE(tree.read("dst/replace.txt"), QByteArray("new replace"));
        QCOMPARE(tree.read("dst/rename.txt"), QByteArray("old rename"));
        QCOMPARE(tree.read("dst/rename(1).txt"), QByteArray("new rename"));
    }

    // A file that fails is logged with its reason; the others are copied.
    void failuresLogged()
    {
        setUseFastCopy(true);
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.file("src/bad.txt", "bad");
        tree.file("src/c.txt", "c");
        tree.folder("dst");
        // An injected error works for every user, while removing read permission would not stop
        // root.
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64) {
            return step == TFileCopyStep::OpenSource && path.endsWith("bad.txt") ? EACCES : 0;
        });
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"));
        const QString expected = QStringLiteral("Cannot open %1: %2")
                                     .arg(tree.path("src/bad.txt"), Platform::ErrorText(EACCES));
        QVERIFY2(run.log.join(u'\n').contains(expected), qPrintable(run.log.join(u'\n')));
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("a"));
        QCOMPARE(tree.read("dst/c.txt"), QByteArray("c"));
        QVERIFY(!QFile::exists(tree.path("dst/bad.txt")));
    }

    // The speeds in a unit that shows them: small files copy at kilobytes a second.
    void statisticsSpeeds_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("average");
        // 31457280 bytes in 2000 ms is 15 MB a second, and 4 files make 2 a second.
        QTest::newRow("megabytes")
            << qint64(30 << 20) << 4 << "Average speed: 15.00 mb/s (2 files/s)";
        // 33400 bytes in 2 seconds is 16700 a second; divided by 1024 that is 16.31 kb.
        QTest::newRow("small files")
            << qint64(33400) << 334 << "Average speed: 16.31 kb/s (167 files/s)";
        // 300 bytes a second stays below 1024, so it is shown whole, without decimals.
        QTest::newRow("bytes") << qint64(600) << 2 << "Average speed: 300 b/s (1 files/s)";
    }
    void statisticsSpeeds()
    {
        QFETCH(qint64, size);
        QFETCH(int, files);
        QFETCH(QString, average);
        TFastCopy job;
        // No copy runs; the figures are set directly, with times in milliseconds.
        job.SetResults(size, files, 1000, 2000, 2000);
        const QStringList lines = TZelvoFastCopyOperation::StatisticsLines(job);
        // value() gives an empty string when the line is absent, so a short list fails the
        // comparison instead of asserting.
        QCOMPARE(lines.value(3), average);
    }

    // Values written to a node are read back two ways: into an operation's job, where they are
    // converted, and into frame values, where they must return unchanged.
    void storedOptions()
    {
        TFastCopyFrameValues values;
        values.UseFastCopy = true;
        values.TransferMode = 2;
        values.Priority = 1;
        // Kept as text and counted in megabytes: 16 becomes 16777216 bytes in the job.
        values.BufferSize = QStringLiteral("16");
        // The stored flags say disable while the job's say buffering, so each is inverted on
        // reading.
        values.DisableReadBuffer = false;
        values.DisableWriteBuffer = true;
        values.Throttle = 60;
        TTreeFilerNode node;
        TZelvoFastCopyOperation::WriteValues(values, node);
        TZelvoFastCopyOperation operation(nullptr);
        operation.ReadOptionsFromFiler(node);
        QVERIFY(operation.UseFastCopy());
        QCOMPARE(operation.FastCopy().TransferType(), fcttSameHDD);
        QCOMPARE(operation.FastCopy().Priority(), tpLowest);
        QCOMPARE(operation.FastCopy().BufferSize(), qint64(16) * 1048576);
        QVERIFY(operation.FastCopy().WindowsReadBuffering());
        QVERIFY(!operation.FastCopy().WindowsWriteBuffering());
        // The throttle is the share held back: 60 leaves 100 - 60 = 40.
        QCOMPARE(operation.FastCopy().SpeedPerc(), 40u);
        const TFastCopyFrameValues back = TZelvoFastCopyOperation::ReadValues(node, {});
        QCOMPARE(back.TransferMode, 2);
        QCOMPARE(back.BufferSize, QStringLiteral("16"));
        QCOMPARE(back.Throttle, 60);

        // A node without the keys: auto, 8 MB, cached, full speed.
        TTreeFilerNode empty;
        TZelvoFastCopyOperation fresh(nullptr);
        fresh.ReadOptionsFromFiler(empty);
        QCOMPARE(fresh.FastCopy().TransferType(), fcttAutoHDD);
        QCOMPARE(fresh.FastCopy().BufferSize(), qint64(8) * 1048576);
        QCOMPARE(fresh.FastCopy().SpeedPerc(), 0u);
        QVERIFY(fresh.FastCopy().WindowsReadBuffering());
    }

    // The job is never started; suspend and resume must reach its pause state even so.
    void suspendPausesTheJob()
    {
        TZelvoFastCopyOperation operation(nullptr);
        operation.OperationSuspend();
        QVERIFY(operation.FastCopy().Paused());
        operation.OperationResume();
        QVERIFY(!operation.FastCopy().Paused());
    }
};

// Runs with a core application and no GUI, so conflict answers have to come from the script.
QTEST_GUILESS_MAIN(tst_FastCopyOperation)
#include "tst_fastcopyoperation.moc"
