// Processes and their threads: questions carried to the main thread and the answers they
// remember, pause and resume, the sticky abort, the run's steps with the finish line and the undo
// group, and the blocks of "Operations.log" (also from two programs at once).
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofilecollection.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/izelvoprogressbar.h"
#include "operations/tzelvodirectoperationdialog.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"
#include "operations/zelvooperationslog.h"
#include "platform/registrystore.h"
#include "tests/common/operationrequest.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tests/operations/enginefakes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Starts the fake operation on its own thread through the handler (no dialog, no view).
void startFake(const QString &name)
{
    // QCOMPARE returns only from this helper when it fails, so the calling test goes on; its own
    // wait and checks still have to hold. The request has one item "x" and a null destination,
    // which is why the finish lines expected further down read "Copy 'x' from a to a", with the
    // source folder named on both sides.
    QCOMPARE(GlobalOperationHandler()->StartOperations(
                 MakeRequest(otCopy, MakeMemFolder(name, {QStringLiteral("x")}), nullptr)),
             sorOK);
}

bool waitForNoProcess()
{
    // The result is handed back instead of being checked here, because a failed QVERIFY inside a
    // helper would not end the test that called it. Callers therefore wrap this in QVERIFY
    // themselves.
    return pumpUntil([] { return GlobalOperationHandler()->ProcessCount() == 0; });
}

// The answers the tests offer with a confirmation. The hook in confirmationsRemembered compares
// what reaches it with this same list, so a process that dropped or added an answer on the way to
// the main thread would be noticed.
const TConfirmationResults kOffered{crOneYes, crOneNo, crAllYes, crAllNo, crAbort};

// A view that only records what it is asked to locate.
class TFakeView : public IZelvoFileContainer
{
public:
    QObject *GetParentControl() override { return &parent; }
    bool LocateItem(TZelvoFile *folder, TZelvoFile *item) override
    {
        // Folder and item are joined by a bar, and a null pointer becomes an empty part, so a call
        // for item x in folder dest is recorded as "dest|x".
        located << (folder ? folder->GetName() : QString()) + u'|'
                       + (item ? item->GetName() : QString());
        return true;
    }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return &parent; }
    bool IsActive() override { return true; }

    // Handed out by both GetParentControl and GetControl. As a member it is destroyed together
    // with the view, and progressBarSeam compares its address with the parent that the bar factory
    // receives.
    QObject parent;
    QStringList located;
};

// A bar that records how the process used it.
class TFakeBar : public IZelvoProgressBar
{
public:
    // Keeps copies of the texts and flags, and of the folder its name instead of the pointer,
    // since the test reads the bar after the process has gone. The view pointer is kept as it is,
    // because the test only compares its address.
    void ProcessDetached(const TZelvoProgressInfo &finalState,
                         const TZelvoFile *,
                         const TZelvoFile *finishInfoFolder,
                         IZelvoFileContainer *container,
                         const QStringList &log) override
    {
        detached = true;
        finishText = finalState.FinishText;
        locked = finalState.Locked;
        pauseButton = finalState.PauseButton;
        folder = finishInfoFolder ? finishInfoFolder->GetName() : QString();
        view = container;
        lines = log;
    }
    void CloseBar() override { closed = true; }

    bool detached = false;
    bool closed = false;
    // The starting values of locked and pauseButton are the opposite of what progressBarSeam
    // expects at the end (unlocked, information button), so a bar that was not told of the end
    // cannot pass by its defaults.
    bool locked = true;
    TZelvoProgressPauseButton pauseButton = pptPauseButton;
    QString finishText;
    QString folder;
    IZelvoFileContainer *view = nullptr;
    QStringList lines;
};

// One of the questions a worker carries to the main thread: the hook that answers it (recording
// whether it ran on the main thread) and the call, with what the worker got back as text.
struct TCarriedQuestion
{
    // The installed hook captures both counters by reference and goes on using the caller's
    // objects after install has returned, so they have to live as long as the hook can be called.
    // In questionsCarried they are locals that outlast the process.
    std::function<void(std::atomic<int> &asked, std::atomic<bool> &onMain)> install;
    // Runs on the worker thread inside the fake operation's execute step and turns whatever the
    // call gave back, including values written through references, into one text that a data row
    // can state.
    std::function<QString(TZelvoProgress &process)> ask;
};

void noteAsked(std::atomic<int> &asked, std::atomic<bool> &onMain)
{
    // The flag is cleared here but not set again, so one call on the wrong thread is enough to
    // fail the test. If no hook runs, it keeps its initial true, which is why the rows without a
    // hook pass the same check. Both are atomic because a misrouted call would come from the
    // worker.
    ++asked;
    if (!TMainThreadCallQueue::IsMainThread())
        onMain = false;
}

// The position in this list is the "question" column of questionsCarried_data, from 0 for the
// plain message to 4 for the message without an answer. A new entry belongs at the end, or the row
// numbers must be changed with it.
const QList<TCarriedQuestion> &carriedQuestions()
{
    static const QList<TCarriedQuestion> questions{
        {[](std::atomic<int> &asked, std::atomic<bool> &onMain) {
             SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons buttons, int) {
                 noteAsked(asked, onMain);
                 // mrNo comes back only when both the text and the button set arrived unchanged;
                 // otherwise the answer is mrOk. The row expects mrNo, so an argument lost on the
                 // way between the threads shows up as a wrong answer.
                 return int(msg == QStringLiteral("Go on?") && buttons.contains(mbNo) ? mrNo
                                                                                      : mrOk);
             });
         },
         [](TZelvoProgress &process) {
             return QString::number(process.SafeMessageDlg(
                 QStringLiteral("Go on?"), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0, false));
         }},
        {[](std::atomic<int> &asked, std::atomic<bool> &onMain) {
             SetMessageDlgCheckHook([&](const QString &,
                                        TMsgDlgType,
                                        TMsgDlgButtons,
                                        int,
                                        const QString &checkCaption,
                                        bool &checkState) {
                 noteAsked(asked, onMain);
                 // The box is ticked only if the caption came through as "Always", so the
                 // "|checked" in the expected text proves two things: the caption reached the
                 // hook, and the state written on the main thread came back to the worker's
                 // variable.
                 checkState = checkCaption == QStringLiteral("Always");
                 return int(mrYes);
             });
         },
         [](TZelvoProgress &process) {
             bool checked = false;
             const int answer = process.SafeMessageDlgEx(QStringLiteral("Replace?"),
                                                         TMsgDlgType::mtConfirmation,
                                                         {mbYes, mbNo},
                                                         0,
                                                         QStringLiteral("Always"),
                                                         checked);
             return QString::number(answer)
                    + (checked ? QStringLiteral("|checked") : QStringLiteral("|unchecked"));
         }},
        {[](std::atomic<int> &asked, std::atomic<bool> &onMain) {
             SetInputQueryHook([&](const QString &, const QString &, QString &value, QChar) {
                 noteAsked(asked, onMain);
                 // Appending instead of replacing shows that the value travels both ways: the
                 // worker sends "start", the hook makes it "start-typed", and the worker reads
                 // that. Without a hook the value has to stay "start" and the call has to report a
                 // refusal.
                 value += QStringLiteral("-typed");
                 return true;
             });
         },
         [](TZelvoProgress &process) {
             QString value = QStringLiteral("start");
             const bool accepted = process.SafeInputQuery(
                 QStringLiteral("Name"), QStringLiteral("New name:"), value, QChar());
             return (accepted ? QStringLiteral("ok|") : QStringLiteral("refused|")) + value;
         }},
        {[](std::atomic<int> &asked, std::atomic<bool> &onMain) {
             SetQueryFileHook([&](const QString &, const QString &, QString &fileName) {
                 noteAsked(asked, onMain);
                 fileName = QStringLiteral("/tmp/chosen.txt");
                 return true;
             });
         },
         [](TZelvoProgress &process) {
             QString fileName = QStringLiteral("start");
             const bool accepted
                 = process.SafeQueryFile(QStringLiteral("Open"), QStringLiteral("*.txt"), fileName);
             return (accepted ? QStringLiteral("ok|") : QStringLiteral("refused|")) + fileName;
         }},
        {[](std::atomic<int> &asked, std::atomic<bool> &onMain) {
             SetMessageDlgHook([&](const QString &, TMsgDlgType, TMsgDlgButtons buttons, int) {
                 noteAsked(asked, onMain);
                 return int(buttons == TMsgDlgButtons{mbOK} ? mrOk : mrNo);
             });
         },
         [](TZelvoProgress &process) {
             // This call gives nothing back, so the text "shown" merely tells that it returned.
             // What separates the row with a hook from the one without is the number of questions
             // counted, 1 against 0.
             process.SafeShowMessage(QStringLiteral("Done"), TMsgDlgType::mtInformation);
             return QStringLiteral("shown");
         }},
    };
    return questions;
}
} // namespace

// Most tests script TFakeOperation with lambdas that capture their own local variables and run on
// a worker thread. The worker must therefore have ended before the test returns, which is what
// waitForNoProcess or Abort(true) at the end of a test is for. Values the worker writes are
// atomics or are guarded by a mutex.
class tst_Process : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

    QByteArray readLog() const
    {
        QFile file(OperationsLogFileName());
        // A log that cannot be opened, for instance because nothing has been written yet, counts
        // as empty. logBlock relies on that: an empty "before" is a prefix of whatever follows,
        // and the new block is then the whole file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The result is dropped; the call touches the queue on the main thread before a process
        // can start a worker that needs it.
        MainThreadCalls();
        fTree = std::make_unique<TempTree>();
        // The variable has to be set before ResetProgramPaths, so that paths worked out from then
        // on lie in the temporary tree and the tests write their settings and "Operations.log"
        // there instead of in the user's own folder.
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        // The texts the expected lines are built from, in a file with a UTF-8 byte order mark and
        // CR LF line ends. For example 40114 with folder a, then the destination a, then 40206
        // gives "Copy 'x' from a to a - Done". Changing a text here means changing the
        // expectations of several tests.
        fTree->file(
            QStringLiteral("lang/lang_en.ini"),
            "\xef\xbb\xbf"
            "Language=English\r\n"
            "40083=Copy\r\n40114=Copy '%s' from %s to\r\n40131=Copy %d items from %s to\r\n"
            "40205=Aborted\r\n40206=Done\r\n40533=Fatal error\r\n41179=Finished with errors\r\n"
            "40994=Log\r\n40995=Operation log\r\n");
        SetLanguageFolder(fTree->path(QStringLiteral("lang")));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    }

    void cleanupTestCase()
    {
        // Handler and languages are let go while the temporary tree still exists: fTree is a
        // member and is removed only with the test object, after this method.
        FreeGlobalOperationHandler();
        FinalizeLanguages();
        SetLanguageFolder(QString());
    }

    void init()
    {
        ResetFakeScript();
        ClearOperationHooks();
        // cleanup frees the global handler after each test, so the one used here starts without
        // operations and the fake one has to be registered again before a request of type otCopy
        // can be started.
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
    }

    void cleanup()
    {
        // The handler goes first, so that processes left by a failed test are dealt with before
        // the undo history and the hooks they might still call are taken away.
        FreeGlobalOperationHandler();
        SetZelvoUndoHistory(nullptr);
        ClearOperationHooks();
    }

    // A worker's confirmation is answered on the main thread; yes to all is given for the rest of
    // that process without asking, per confirmation type, and a new process asks again.
    void confirmationsRemembered()
    {
        // Guards the answers, which the worker appends and the main thread reads. The worker
        // collects them in a list of its own and takes the lock only at the end, so no lock is
        // held while it waits for the main thread to answer a question.
        std::mutex lock;
        QList<TConfirmationResult> answers;
        FakeScript().execute = [&](TZelvoOperation &operation) {
            TZelvoProgress *process = operation.Process();
            QList<TConfirmationResult> got;
            for (int i = 0; i < 3; ++i)
                got << process->SafeGetConfirmation(ctOverwrite, nullptr, nullptr, kOffered);
            // A different type after three overwrite questions: the remembered yes to all must not
            // spill over to it. The four calls of the worker thus reach the hook twice, once for
            // ctOverwrite and once for ctDelete.
            got << process->SafeGetConfirmation(ctDelete, nullptr, nullptr, kOffered);
            std::lock_guard guard(lock);
            answers << got;
            return orSuccess;
        };
        QList<TConfirmationType> asked;
        bool allOnMainThread = true;
        bool offeredPassed = true;
        SetShowConfirmationHook([&](TConfirmationType type,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *showLog,
                                    TZelvoOperationType operationType,
                                    TConfirmationResults confirmations) {
            // Results are folded with "and", so a single bad call leaves the flag false to the
            // end. The variables are plain because the hook is expected to run on the main thread,
            // where they are also read.
            allOnMainThread = allOnMainThread && TMainThreadCallQueue::IsMainThread();
            offeredPassed
                = offeredPassed && confirmations == kOffered && showLog && operationType == otCopy;
            asked << type;
            return type == ctOverwrite ? crAllYes : crOneNo;
        });

        startFake(QStringLiteral("first"));
        QVERIFY(waitForNoProcess());
        QCOMPARE(asked, (QList<TConfirmationType>{ctOverwrite, ctDelete}));
        // The first crAllYes came from the hook, the next two from the memory of the process, and
        // crOneNo is the hook's answer for the delete question.
        QCOMPARE(answers, (QList<TConfirmationResult>{crAllYes, crAllYes, crAllYes, crOneNo}));
        QVERIFY(allOnMainThread);
        QVERIFY(offeredPassed);

        // Another process remembers nothing of the first.
        startFake(QStringLiteral("second"));
        QVERIFY(waitForNoProcess());
        // The list doubles from two entries to four: had the yes to all outlived the first
        // process, the second ctOverwrite would be absent.
        QCOMPARE(asked, (QList<TConfirmationType>{ctOverwrite, ctDelete, ctOverwrite, ctDelete}));
    }

    // crAbort aborts the process and is given again without asking.
    void confirmationAbort()
    {
        std::atomic<bool> abortedSeen{false};
        // Starts at -1 to mark that no answer has come yet. The value is atomic, as it is written
        // by the worker and read by the main thread.
        std::atomic<int> secondAnswer{-1};
        FakeScript().execute = [&](TZelvoOperation &operation) {
            TZelvoProgress *process = operation.Process();
            process->SafeGetConfirmation(ctOverwrite, nullptr, nullptr, kOffered);
            // Read between the two questions: the abort has to be in force by the time the first
            // call returns, not merely at the end of the step.
            abortedSeen = process->GetAborted();
            secondAnswer = process->SafeGetConfirmation(ctOverwrite, nullptr, nullptr, kOffered);
            return orAborted;
        };
        int asked = 0;
        SetShowConfirmationHook([&](TConfirmationType,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *,
                                    TZelvoOperationType,
                                    TConfirmationResults) {
            ++asked;
            return crAbort;
        });
        startFake(QStringLiteral("a"));
        QVERIFY(waitForNoProcess());
        QCOMPARE(asked, 1);
        QVERIFY(abortedSeen.load());
        QCOMPARE(secondAnswer.load(), int(crAbort));
    }

    // A keyed question remembered with its check box is answered from memory afterwards, with a
    // log line naming the answer; another key asks again; the log is then shown at the end.
    void keyedAnswersRemembered()
    {
        std::mutex lock;
        QList<int> answers;
        FakeScript().execute = [&](TZelvoOperation &operation) {
            TZelvoProgress *process = operation.Process();
            QList<int> got;
            // The same key three times. The hook ticks the box at the first call, so the other two
            // are served from memory; together with the write question that makes two hook calls
            // for four questions, which the size of captions confirms.
            for (int i = 0; i < 3; ++i)
                got << process->SafeMessageDlgMem(QStringLiteral("Cannot read x"),
                                                  TMsgDlgType::mtError,
                                                  {mbOK, mbAbort},
                                                  0,
                                                  QStringLiteral("READ_ERROR"));
            got << process->SafeMessageDlgMem(QStringLiteral("Cannot write y"),
                                              TMsgDlgType::mtError,
                                              {mbOK, mbAbort},
                                              0,
                                              QStringLiteral("WRITE_ERROR"));
            std::lock_guard guard(lock);
            answers << got;
            return orSuccess;
        };
        QStringList captions;
        SetMessageDlgCheckHook([&](const QString &msg,
                                   TMsgDlgType,
                                   TMsgDlgButtons,
                                   int,
                                   const QString &checkCaption,
                                   bool &checkState) {
            captions << checkCaption;
            // Only the read question is remembered. The write question is answered without the
            // box, so it must leave no reply line in the log, as checked below.
            checkState = msg.startsWith(QStringLiteral("Cannot read"));
            return int(msg.startsWith(QStringLiteral("Cannot read")) ? mrAbort : mrOk);
        });
        QStringList shownLog;
        SetShowLogHook(
            [&](const QString &, const QString &, const QStringList &lines) { shownLog = lines; });

        startFake(QStringLiteral("a"));
        QVERIFY(waitForNoProcess());
        // mrAbort is here just the remembered answer to a question. It does not abort the process,
        // whose last log line still says "Done".
        QCOMPARE(answers, (QList<int>{mrAbort, mrAbort, mrAbort, mrOk}));
        QCOMPARE(captions.size(), 2);
        QCOMPARE(captions.first(), QStringLiteral("Remember this answer"));
        // Remembering turned the log on: it is shown when the thread has ended.
        QCOMPARE(shownLog.count(QStringLiteral("Cannot read x Reply:Abort")), 1); // repeats merge
        QVERIFY(!shownLog.join(u'\n').contains(QStringLiteral("Cannot write y")));
        QCOMPARE(shownLog.last(), QStringLiteral("Copy 'x' from a to a - Done"));
    }

    // Each question a worker asks is answered by its hook on the main thread, and the worker gets
    // that answer; without a hook the question's safe default comes back at once.
    void questionsCarried_data()
    {
        QTest::addColumn<int>("question");
        QTest::addColumn<bool>("hooked");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, int question, bool hooked, const QString &expected) {
            QTest::newRow(name) << question << hooked << expected;
        };
        // Expected texts follow the format each entry's ask builds: the number of the answer
        // alone, the number with the check state, or "ok|" or "refused|" with the value. Without a
        // hook, message questions give mrCancel with the box unticked, and the two queries refuse
        // and leave "start" untouched.
        row("message", 0, true, QString::number(mrNo));
        row("message, no hook", 0, false, QString::number(mrCancel));
        row("message with check box", 1, true, QString::number(mrYes) + QStringLiteral("|checked"));
        row("message with check box, no hook",
            1,
            false,
            QString::number(mrCancel) + QStringLiteral("|unchecked"));
        row("input", 2, true, QStringLiteral("ok|start-typed"));
        row("input, no hook", 2, false, QStringLiteral("refused|start"));
        row("file", 3, true, QStringLiteral("ok|/tmp/chosen.txt"));
        row("file, no hook", 3, false, QStringLiteral("refused|start"));
        row("show message", 4, true, QStringLiteral("shown"));
        row("show message, no hook", 4, false, QStringLiteral("shown"));
    }

    void questionsCarried()
    {
        QFETCH(int, question);
        QFETCH(bool, hooked);
        QFETCH(QString, expected);
        const TCarriedQuestion &carried = carriedQuestions().at(question);
        std::atomic<int> asked{0};
        std::atomic<bool> onMain{true};
        // init has cleared the hooks, so skipping this is all it takes to test the behaviour
        // without one.
        if (hooked)
            carried.install(asked, onMain);
        std::mutex lock;
        QString got;
        std::atomic<bool> askedOnWorker{false};
        FakeScript().execute = [&](TZelvoOperation &operation) {
            // Recorded before the question is put: if the operation ran on the main thread, the
            // call would need no carrying and the row would prove nothing.
            askedOnWorker = !TMainThreadCallQueue::IsMainThread();
            // The call blocks until the main thread has answered, so it is made before the lock is
            // taken; the lock covers just the storing of the result.
            const QString answer = carried.ask(*operation.Process());
            std::lock_guard guard(lock);
            got = answer;
            return orSuccess;
        };
        startFake(QStringLiteral("a"));
        QVERIFY(waitForNoProcess());
        QVERIFY(askedOnWorker.load());
        QCOMPARE(got, expected);
        QCOMPARE(asked.load(), hooked ? 1 : 0);
        QVERIFY(onMain.load());
    }

    // Pausing holds the worker where it is; resuming lets it go on exactly from there.
    void pauseAndResume()
    {
        std::atomic<int> steps{0};
        std::atomic<int> calls{0}; // calls into the process begun
        std::atomic<bool> inOrder{true};
        constexpr int kSteps = 300;
        constexpr int kHeldAt = 20;
        TGate atStep;
        // A failed check must not leave the worker held for the cleanup to wait on.
        const auto release = qScopeGuard([&] {
            // Runs on every way out, before the gate and counters declared above are destroyed.
            // The gate must open first: Abort(true) waits for the worker, and a worker still held
            // at the gate could not end. After a full run the process count is 0 and the abort is
            // skipped.
            atStep.Open();
            if (GlobalOperationHandler()->ProcessCount() > 0)
                GlobalOperationHandler()->GetProcess(0)->Abort(true);
        });
        FakeScript().execute = [&](TZelvoOperation &operation) {
            for (int i = 0; i < kSteps; ++i) {
                // Counted before GetAborted, the call in which a paused worker is held. While it
                // is held, calls is therefore one ahead of steps.
                ++calls;
                if (operation.Process()->GetAborted())
                    return orAborted;
                operation.Process()->SafeProgress(QString(), 1, 1, {poDeltaProgress});
                // fetch_add gives the value before the increment, which must equal the loop index.
                // A step repeated or skipped across the pause would make the two differ.
                if (steps.fetch_add(1) != i)
                    inOrder = false;
                // The pause comes while the worker is inside a step of its own.
                if (i + 1 == kHeldAt)
                    atStep.Wait();
            }
            return orSuccess;
        };
        FakeScript().prepare = [&](TZelvoOperation &operation) {
            // Announces 300 as the total before execute starts. With one added per step, the
            // position after 20 steps is 20 and the average progress is 20 / 300, as checked
            // during the pause.
            operation.Process()->SafeProgress(QString(), kSteps, kSteps, {poDeltaTotal});
            return orSuccess;
        };
        startFake(QStringLiteral("a"));
        // The pointer stays valid through the pause because the worker cannot get past step 20
        // until the gate opens. After waitForNoProcess it must not be used again, so the last
        // checks read just the counters.
        TZelvoProcess *process = GlobalOperationHandler()->GetProcess(0);
        QVERIFY(pumpUntil([&] { return atStep.Reached(); }));

        process->ProcessButtonClick(pbtPause);
        QCOMPARE(process->State(), psPaused);
        QVERIFY(process->ThreadSuspended());
        QCOMPARE(process->ProgressInfo().PauseButton, pptResumeButton);
        // The step under way ends; the worker stops at its next call into the process.
        atStep.Open();
        // With the gate open the worker finishes step 20, enters the loop for i = 20 and raises
        // calls to 21, then stops inside GetAborted. Waiting for 21 makes sure that it has reached
        // the pause before the counters are compared.
        QVERIFY(pumpUntil([&] { return calls.load() == kHeldAt + 1; }));
        // Inside that call it stays, whatever the main thread serves meanwhile.
        for (int i = 0; i < 3; ++i) {
            // Gives the worker several chances to slip through: both queued calls and Qt events
            // are served while it should be held. Steps must stay at 20 and calls at 21
            // afterwards.
            MainThreadCalls().ProcessPending();
            QCoreApplication::processEvents();
        }
        QCOMPARE(steps.load(), kHeldAt);
        QCOMPARE(calls.load(), kHeldAt + 1);
        QCOMPARE(process->ProgressInfo().SizePosition, qint64(kHeldAt));
        QCOMPARE(GlobalOperationHandler()->AverageProgress(), double(kHeldAt) / kSteps);
        QCOMPARE(FakeScript().suspended.load(), 1);

        // The same button that paused now resumes, since its meaning follows the state of the
        // process.
        process->ProcessButtonClick(pbtPause);
        QCOMPARE(process->State(), psRunning);
        QCOMPARE(process->ProgressInfo().PauseButton, pptPauseButton);
        QCOMPARE(FakeScript().resumed.load(), 1);
        QVERIFY(FakeScript().suspendOnMainThread.load());
        QVERIFY(waitForNoProcess());
        QCOMPARE(steps.load(), kSteps);
        QVERIFY(inOrder.load());
    }

    // A paused process can be aborted: the abort releases the worker.
    void abortWhilePaused()
    {
        std::atomic<int> steps{0};
        FakeScript().execute = [&](TZelvoOperation &operation) {
            // GetAborted is both the loop's condition and the point where a paused worker is held,
            // so the abort has to wake that very call and make it return true.
            while (!operation.Process()->GetAborted()) {
                ++steps;
                QThread::msleep(1);
            }
            return orAborted;
        };
        startFake(QStringLiteral("a"));
        TZelvoProcess *process = GlobalOperationHandler()->GetProcess(0);
        // More than five steps show that the worker is really running, so the pause hits a process
        // at work and not one still starting.
        QVERIFY(pumpUntil([&] { return steps.load() > 5; }));
        process->SetState(psPaused);
        process->Abort(true); // waits; the process is gone afterwards
        QCOMPARE(GlobalOperationHandler()->ProcessCount(), 0);
    }

    // An abort with wait from a thread other than the main thread returns once the worker has
    // ended and the process was freed on the main thread meanwhile, round after round.
    void abortWaitFromAnotherThread()
    {
        std::atomic<int> running{0};
        FakeScript().execute = [&](TZelvoOperation &operation) {
            // Counts over all rounds, so reaching the round number means that the worker of this
            // round has started, not one of an earlier round.
            ++running;
            while (!operation.Process()->GetAborted())
                QThread::msleep(1);
            return orAborted;
        };
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        for (int round = 1; round <= 5; ++round) {
            startFake(QStringLiteral("a"));
            TZelvoProcess *process = handler->GetProcess(0);
            QVERIFY(pumpUntil([&] { return running.load() == round; }));

            std::atomic<bool> returned{false};
            bool returnedBeforeGone = false;
            // Abort(true) is called off the main thread while the main thread keeps pumping below.
            // The process is freed on the main thread, so joining here at once, without pumping,
            // would leave both threads waiting for each other.
            std::thread waiter([&] {
                process->Abort(true);
                returned = true;
            });
            const bool ended = pumpUntil([&] {
                // Read first: a return seen while the process is still there came too early.
                const bool back = returned.load();
                // A return with the process still counted is noted rather than checked on the
                // spot, because leaving the test now would destroy a thread that has not been
                // joined.
                if (back && handler->ProcessCount() != 0)
                    returnedBeforeGone = true;
                return back;
            });
            // Joined before the checks: a failed check returns from the test, and destroying a
            // std::thread that is still joinable ends the program.
            waiter.join();
            QVERIFY2(ended, qPrintable(QString::number(round)));
            QVERIFY2(!returnedBeforeGone, qPrintable(QString::number(round)));
            QCOMPARE(handler->ProcessCount(), 0);
        }
    }

    // A waiting process that is aborted never runs a step; it just ends.
    void abortWhileWaiting()
    {
        FakeScript().execute = [](TZelvoOperation &operation) {
            while (!operation.Process()->GetAborted())
                QThread::msleep(1);
            return orAborted;
        };
        startFake(QStringLiteral("running"));
        startFake(QStringLiteral("waiting"));
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        // The second process does not start beside the first but waits behind it, so until the
        // first has ended there is a process at index 1 that has not run a step.
        QCOMPARE(handler->GetProcess(1)->State(), psLinkWaiting);
        // Waits until the first process has prepared, so that the count of 1 is known to be its
        // own. Still reading 1 after both aborts then proves that the waiting process did not
        // prepare.
        QVERIFY(pumpUntil([] { return FakeScript().prepared.load() == 1; }));
        handler->GetProcess(1)->Abort(true);
        QCOMPARE(handler->ProcessCount(), 1);
        QCOMPARE(FakeScript().prepared.load(), 1);
        handler->GetProcess(0)->Abort(true);
        QCOMPARE(handler->ProcessCount(), 0);
        QCOMPARE(FakeScript().prepared.load(), 1);
    }

    // Once aborted, a process stays aborted: a later state change or a step that succeeds anyway
    // does not make it a success.
    void abortSticky()
    {
        std::atomic<bool> sawAbort{false};
        FakeScript().execute = [&](TZelvoOperation &operation) {
            QElapsedTimer timer;
            timer.start();
            // The ten-second limit lets the worker end even if the abort does not arrive; sawAbort
            // is then false and the test fails instead of hanging.
            while (!operation.Process()->GetAborted() && timer.elapsed() < 10000)
                QThread::msleep(1);
            sawAbort = operation.Process()->GetAborted();
            return orSuccess; // carries on as if nothing happened
        };
        QStringList shownLog;
        SetShowLogHook(
            [&](const QString &, const QString &, const QStringList &lines) { shownLog = lines; });
        startFake(QStringLiteral("a"));
        TZelvoProcess *process = GlobalOperationHandler()->GetProcess(0);
        // Makes the log go to the hook at the end of the run, which is how the test gets to see
        // the finish line after the process has been freed.
        process->SetShowLogAfterCompletion(true);
        // The close click has to come while execute is under way, so that the later orSuccess is
        // the return of a step that was aborted in its middle.
        QVERIFY(pumpUntil([] { return FakeScript().executed.load() == 1; }));

        process->ProcessButtonClick(pbtClose);
        QCOMPARE(process->State(), psAborted);
        process->SetState(psRunning);
        QCOMPARE(process->State(), psAborted);
        process->ProcessButtonClick(pbtPause); // shows the log; never resumes an aborted run
        QCOMPARE(process->State(), psAborted);
        QVERIFY(process->GetAborted());

        QVERIFY(waitForNoProcess());
        QVERIFY(sawAbort.load());
        QCOMPARE(shownLog.last(), QStringLiteral("Copy 'x' from a to a - Aborted"));
    }

    // The steps of a run on the main thread, its finish line (log and change hub), its error mark
    // and its undo group, which is closed on every way out.
    void runSteps_data()
    {
        QTest::addColumn<QString>("prepare"); // "ok", "error", "fatal", "aborted", "throw"
        QTest::addColumn<QString>("execute"); // "ok", "error", "fatal", "throw", "undo"
        QTest::addColumn<bool>("finalizeThrows");
        // This column and the next hold the expected number of calls, 0 or 1. Prepare has no
        // column, since it is called once in all rows.
        QTest::addColumn<int>("executed");
        QTest::addColumn<int>("finalized");
        QTest::addColumn<QString>("finish"); // the text after " - ", empty: no finish line
        QTest::addColumn<bool>("error");
        QTest::newRow("success") << "ok"
                                 << "ok" << false << 1 << 1 << "Done" << false;
        // A failed Prepare still ends with a finish line: the bar and the log say how it ended.
        QTest::newRow("prepare error: finalize only")
            << "error"
            << "ok" << false << 0 << 1 << "Finished with errors" << true;
        // Unlike a plain error in Prepare, after which Finalize still runs, a fatal, aborted or
        // raising Prepare skips both later steps. The aborted row is also the one without a finish
        // line and without an error mark.
        QTest::newRow("prepare fatal") << "fatal"
                                       << "ok" << false << 0 << 0 << "Fatal error" << true;
        QTest::newRow("prepare aborted") << "aborted"
                                         << "ok" << false << 0 << 0 << "" << false;
        QTest::newRow("prepare raises") << "throw"
                                        << "ok" << false << 0 << 0 << "Fatal error" << true;
        QTest::newRow("execute error")
            << "ok"
            << "error" << false << 1 << 1 << "Finished with errors" << true;
        // Once Execute has been called, Finalize follows whatever the result was: the error, fatal
        // and raising rows expect one call just as the successful ones do.
        QTest::newRow("execute fatal") << "ok"
                                       << "fatal" << false << 1 << 1 << "Fatal error" << true;
        QTest::newRow("execute raises") << "ok"
                                        << "throw" << false << 1 << 1 << "Fatal error" << true;
        QTest::newRow("finalize raises: ignored") << "ok"
                                                  << "ok" << true << 1 << 1 << "Done" << false;
        QTest::newRow("undo steps") << "ok"
                                    << "undo" << false << 1 << 1 << "Done" << false;
    }

    void runSteps()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, execute);
        QFETCH(bool, finalizeThrows);
        QFETCH(int, executed);
        QFETCH(int, finalized);
        QFETCH(QString, finish);
        QFETCH(bool, error);
        // Turns the word of a data row into a step's behaviour. Words without a branch of their
        // own, "ok" and "undo", fall through to orSuccess; "undo" has its extra effect in the
        // execute lambda.
        const auto outcome = [](const QString &mode) -> TZelvoOperationResult {
            if (mode == u"throw")
                throw std::runtime_error("step failed");
            if (mode == u"error")
                return orError;
            if (mode == u"fatal")
                return orFatal;
            if (mode == u"aborted")
                return orAborted;
            return orSuccess;
        };
        FakeScript().prepare = [&](TZelvoOperation &) {
            return outcome(prepare);
        };
        FakeScript().execute = [&](TZelvoOperation &operation) {
            if (execute == u"undo")
                operation.Process()->AddUndoCopy(QStringLiteral("/copied"));
            return outcome(execute);
        };
        FakeScript().finalize = [&](TZelvoOperation &) {
            return finalizeThrows ? outcome(QStringLiteral("throw")) : orSuccess;
        };
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        QStringList messages;
        // Delivers waiting messages before the listener is set, so that those of earlier tests do
        // not end up in the list compared below.
        GlobalContainers()->DeliveryTick(); // what earlier tests left
        GlobalContainers()->OnSystemMessage
            = [&](TZelvoContainers *, const QString &text, TZelvoSystemMessageType) {
                  messages << text;
              };

        // Made directly and not through the handler, so it is not freed when the run ends. The
        // test can inspect it afterwards and has to delete it itself, while the undo history it
        // was given still exists.
        auto *process = new TZelvoProcess(nullptr, nullptr);
        TZelvoOperation *operation = ZelvoOperationClass<TFakeOperation>().Create(process);
        // release() gives up the test's ownership of both folders; nothing below deletes them or
        // the operation.
        operation->SetSourceFolder(
            MakeMemFolder(QStringLiteral("src"), {QStringLiteral("f")}).release());
        operation->SetDestinationFolder(MakeMemFolder(QStringLiteral("dst")).release());
        process->SetState(psRunning);
        // Runs the steps on the calling thread, so the counters and the state can be compared as
        // soon as it returns, without pumping.
        process->Execute(false);

        QCOMPARE(FakeScript().prepared.load(), 1);
        QCOMPARE(FakeScript().executed.load(), executed);
        QCOMPARE(FakeScript().finalized.load(), finalized);
        const QString line
            = finish.isEmpty() ? QString() : QStringLiteral("Copy 'f' from src to dst - ") + finish;
        QCOMPARE(process->FinishLine(), line);
        QCOMPARE(process->ErrorOccurred(), error);
        QCOMPARE(process->ProgressInfo().FinishText, line);
        QCOMPARE(process->ProgressInfo().Error, error);
        QCOMPARE(process->State(), psFinished);
        // For the row without a finish line this checks that the log has no empty entry either.
        QCOMPARE(process->OperationLog().contains(line), !line.isEmpty());
        // The finish line reaches the listener on a delivery tick, not during the run. It arrives
        // with CR LF appended, unlike the line the process itself keeps.
        GlobalContainers()->DeliveryTick();
        QCOMPARE(messages,
                 line.isEmpty() ? QStringList() : QStringList{line + QStringLiteral("\r\n")});

        // The undo group: titled by the two sentences, closed whatever happened.
        QCOMPARE(undo.groups.size(), size_t(1));
        TFakeUndoHistory::Group *group = undo.last();
        // The folder names are already filled in, while the %s of the single form and the %d of
        // the multiple form are left for the undo history to fill.
        QCOMPARE(group->singleFormat, QStringLiteral("Copy '%s' from src to dst"));
        QCOMPARE(group->multiFormat, QStringLiteral("Copy %d items from src to dst"));
        QCOMPARE(group->iconName, QStringLiteral("Copy"));
        QVERIFY(group->unlocked.load());
        QVERIFY(!process->UndoGroup());
        const bool withSteps = execute == u"undo";
        QCOMPARE(group->steps,
                 withSteps ? QStringList{QStringLiteral("copy /copied")} : QStringList());
        // A group without steps is not offered: its ID stays 0 and the link state lsNone. Only the
        // "undo" row, which recorded a copy, gets the group's ID and lsUndo.
        QCOMPARE(process->ProgressInfo().UndoGroupID, withSteps ? group->id : 0);
        QCOMPARE(process->LinkState(), withSteps ? lsUndo : lsNone);
        delete process;
        // The listener captures the local list by reference and the containers outlive this test,
        // so it is taken off before the list goes.
        GlobalContainers()->OnSystemMessage = nullptr;
    }

    // Items an operation put up for mailing go to the mail hook at the end of the run: the
    // file-system items only.
    void mailItems()
    {
        FakeScript().execute = [](TZelvoOperation &operation) {
            TZelvoFileCollection *items = operation.Process()->MailItems();
            items->AddFile(TTestFile::Make(QStringLiteral("/tmp/a.zip")).release());
            // The one item that is not a file-system item, put between the other two. It must be
            // missing from both the subject and the attachments, while a.zip and c.zip keep their
            // order.
            items->AddFile(
                TTestFile::Make(QStringLiteral("MEM:/b.zip"), 0, QDateTime(), {}, false).release());
            items->AddFile(TTestFile::Make(QStringLiteral("/tmp/c.zip")).release());
            return orSuccess;
        };
        QString subject;
        QStringList attachments;
        SetSendMailHook([&](const QString &text, const QStringList &files) {
            subject = text;
            attachments = files;
            return QString();
        });
        startFake(QStringLiteral("a"));
        QVERIFY(waitForNoProcess());
        QCOMPARE(subject, GetLangText(41105) + QStringLiteral("a.zip; c.zip"));
        QCOMPARE(attachments,
                 (QStringList{QStringLiteral("/tmp/a.zip"), QStringLiteral("/tmp/c.zip")}));
    }

    // A process with a view gets a bar from the factory (unless its class shows no progress);
    // at its end the bar keeps the final state, the finish folder, the view and the log. The
    // handler takes the clicks of bars whose process is gone.
    void progressBarSeam()
    {
        TFakeView view;
        // The test owns the bars and the process gets plain pointers. Holding them by unique_ptr
        // keeps those pointers valid when the vector grows and lets the bars be examined after
        // their processes have gone.
        std::vector<std::unique_ptr<TFakeBar>> bars;
        QObject *barParent = nullptr;
        GlobalOperationHandler()->SetProgressBarFactory([&](TZelvoProcess *, QObject *parent) {
            barParent = parent;
            bars.push_back(std::make_unique<TFakeBar>());
            return bars.back().get();
        });
        const auto start = [&view](const QString &name) {
            GlobalOperationHandler()->StartOperations(
                MakeRequest(otCopy,
                            MakeMemFolder(name, {QStringLiteral("x")}),
                            MakeMemFolder(QStringLiteral("dest")),
                            &view));
        };
        start(QStringLiteral("a"));
        QVERIFY(waitForNoProcess());
        QCOMPARE(bars.size(), size_t(1));
        QCOMPARE(barParent, &view.parent);
        const TFakeBar &bar = *bars.front();
        QVERIFY(bar.detached);
        QVERIFY(!bar.locked);
        QCOMPARE(bar.pauseButton, pptInfoButton);
        QCOMPARE(bar.finishText, QStringLiteral("Copy 'x' from a to dest - Done"));
        QCOMPARE(bar.folder, QStringLiteral("dest")); // the destination, where the view goes
        QCOMPARE(bar.view, &view);
        QCOMPARE(bar.lines, QStringList{bar.finishText});

        // The same request with ooNoProgress in the class options: the count of bars must stay at
        // 1 although a view is given again.
        FakeScript().exOptions = {ooExecuteDirect, ooNoProgress};
        start(QStringLiteral("b"));
        QVERIFY(waitForNoProcess());
        QCOMPARE(bars.size(), size_t(1));

        // After the process: the information button locates, the details button shows the log,
        // the link button of a bar with undo steps opens the undo dialog.
        auto folder = TTestFile::Folder(QStringLiteral("MEM:/dest"), false);
        auto file = TTestFile::Make(QStringLiteral("MEM:/dest/x"), 0, QDateTime(), {}, false);
        QStringList shown;
        SetShowLogHook(
            [&](const QString &, const QString &, const QStringList &lines) { shown = lines; });
        int undoGroup = 0;
        GlobalOperationHandler()->OnUndoButtonClick = [&](int id) {
            undoGroup = id;
        };
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        handler->ProgressPostButtonClick(
            pbtPause, file.get(), folder.get(), &view, bar.lines, lsNone, 0);
        QCOMPARE(view.located, QStringList{QStringLiteral("dest|x")});
        handler->ProgressPostButtonClick(
            pbtDetail, file.get(), folder.get(), &view, bar.lines, lsNone, 0);
        QCOMPARE(shown, bar.lines);
        // Group ID 7 is passed both times; the link state decides. With lsNone the click leaves
        // undoGroup at 0, with lsUndo the handler reports 7.
        handler->ProgressPostButtonClick(
            pbtLink, file.get(), folder.get(), &view, bar.lines, lsNone, 7);
        QCOMPARE(undoGroup, 0);
        handler->ProgressPostButtonClick(
            pbtLink, file.get(), folder.get(), &view, bar.lines, lsUndo, 7);
        QCOMPARE(undoGroup, 7);
    }

    // The confirmation runs events, so the view may close before the process is made: the process
    // then starts without a view, and no bar is made for the view that went.
    void viewClosedWhileConfirming()
    {
        class TClosingDialog : public TZelvoDirectOperationDialog
        {
        public:
            std::function<void()> confirming;
            bool Execute() override
            {
                // Destroys the view before the base class carries on, inside StartOperations. The
                // plain view pointer in the request is dead from here on, so the handler has to
                // notice that the view went instead of using that pointer.
                confirming();
                return TZelvoDirectOperationDialog::Execute();
            }
        };
        auto view = std::make_unique<TFakeView>();
        TClosingDialog dialog;
        dialog.confirming = [&view] {
            view.reset();
        };
        GlobalOperationHandler()->SetOperationDialog(&dialog);
        int bars = 0;
        TFakeBar bar;
        GlobalOperationHandler()->SetProgressBarFactory([&](TZelvoProcess *, QObject *) {
            ++bars;
            return &bar;
        });
        QCOMPARE(GlobalOperationHandler()->StartOperations(
                     MakeRequest(otCopy,
                                 MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")}),
                                 MakeMemFolder(QStringLiteral("dest")),
                                 view.get())),
                 sorOK);
        QVERIFY(!view);
        QVERIFY(waitForNoProcess());
        // Losing the view does not cancel the request: the operation still runs once, and the
        // factory is not called.
        QCOMPARE(FakeScript().executed.load(), 1);
        QCOMPARE(bars, 0);
        // The dialog is a local object and must not stay registered once the test returns.
        GlobalOperationHandler()->SetOperationDialog(nullptr);
    }

    // A block: the date line, the log lines, an empty line; CR LF; UTF-8. A process that never
    // ran (its log is empty: one that runs always logs how it ended) writes none.
    void logBlock_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lines") << QStringList{QStringLiteral("Grüße ✓ /tmp/ä.txt"),
                                              QStringLiteral("two")};
        QTest::newRow("empty log") << QStringList();
    }

    void logBlock()
    {
        QFETCH(QStringList, lines);
        const QByteArray before = readLog();
        // The date line is exact to the minute and is written at some moment between start and
        // end. If the minute turns in between, say from 10:59 to 11:00, either date is right, so
        // the block is compared with both.
        const QDateTime start = QDateTime::currentDateTime();
        auto *process = new TZelvoProcess(nullptr, nullptr);
        for (const QString &line : lines)
            process->SafeLog(line);
        if (!lines.isEmpty())
            process->SafeLog(lines.last()); // a repeated line is kept once
        // Destroying the process is what writes the block, so the log is read again only after
        // this.
        delete process;
        const QDateTime end = QDateTime::currentDateTime();

        const QByteArray after = readLog();
        QVERIFY(after.startsWith(before));
        const QByteArray block = after.mid(before.size());
        if (lines.isEmpty()) {
            QCOMPARE(block, QByteArray());
            return;
        }
        QByteArray body;
        for (const QString &line : lines)
            body += line.toUtf8() + "\r\n";
        body += "\r\n";
        const QByteArray atStart = OperationsLogDateLine(start).toUtf8() + "\r\n" + body;
        const QByteArray atEnd = OperationsLogDateLine(end).toUtf8() + "\r\n" + body;
        QVERIFY2(block == atStart || block == atEnd, block.constData());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d-\\S+-\\d{4} \\d\\d:\\d\\d$"))
                    .match(OperationsLogDateLine(start))
                    .hasMatch());
    }

    // The log names the user's files: the user's alone, and never written through a link put in
    // its place.
    void logIsPrivate()
    {
        const QString log = OperationsLogFileName();
        // Removed first so that the append has to create the file, which is when its permissions
        // are decided.
        QFile::remove(log);
        // With mask 022 a file created with ordinary rights would be readable by group and others,
        // so the result expected below must come from the append itself. The old mask is restored
        // before the first check, since a failed one would leave the test with the mask changed.
        const mode_t oldMask = ::umask(022);
        const bool written
            = AppendOperationsLogBlock(log, {QStringLiteral("one")}, QDateTime::currentDateTime());
        ::umask(oldMask);
        QVERIFY(written);
        // The mask drops Qt's separate owner bits and keeps those of user, group and others, so
        // the comparison demands read and write for the user and nothing for the rest.
        QCOMPARE(QFileInfo(log).permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
        const QString target = fTree->file(QStringLiteral("elsewhere/target"), "target");
        QVERIFY(QFile::remove(log));
        // The old log was removed first because a link cannot be made over an existing name. The
        // append must then fail and leave the file behind the link with its old content.
        QVERIFY(QFile::link(target, log));
        QVERIFY(
            !AppendOperationsLogBlock(log, {QStringLiteral("two")}, QDateTime::currentDateTime()));
        QCOMPARE(fTree->read(QStringLiteral("elsewhere/target")), QByteArray("target"));
        // Removes the link and not its target, so that later tests write to a real log again.
        QVERIFY(QFile::remove(log));
    }

    // Two programs, each with two threads finishing processes at the same time, append whole,
    // separate blocks.
    void logBlocksFromTwoPrograms()
    {
        // The blocks are counted over the whole file at the end, so nothing from earlier tests may
        // remain.
        QFile::remove(OperationsLogFileName());
        const QString barrier = fTree->path(QStringLiteral("go"));
        constexpr int kBlocks = 40;
        constexpr int kLines = 25;
        QList<QProcess *> programs;
        for (int id = 1; id <= 2; ++id) {
            auto *program = new QProcess(this);
            // Starts from this program's environment, which carries the settings folder set in
            // initTestCase, so both helpers append to the same log that readLog opens.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ZELVO_HELPER_BARRIER"), barrier);
            program->setProcessEnvironment(environment);
            program->start(
                QStringLiteral(ZELVO_OPLOG_HELPER),
                {QString::number(id), QString::number(kBlocks), QString::number(kLines)});
            QVERIFY(program->waitForStarted());
            programs << program;
        }
        // Both wait at the barrier before it opens, so that their appends overlap.
        for (QProcess *program : programs)
            QTRY_VERIFY_WITH_TIMEOUT(program->canReadLine(), 60000);
        QFile go(barrier);
        // Opening for writing creates the file, and its mere existence is the signal; nothing is
        // written to it.
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        for (QProcess *program : programs) {
            QVERIFY(program->waitForFinished(60000));
            QCOMPARE(program->exitCode(), 0);
            delete program;
        }

        const QStringList all = QString::fromUtf8(readLog()).split(QStringLiteral("\r\n"));
        // The file ends with CR LF, so the split ends with one empty piece.
        QCOMPARE(all.last(), QString());
        QSet<QString> writers;
        int blocks = 0;
        int at = 0;
        const QRegularExpression dateLine(QStringLiteral("^\\d\\d-\\S+-\\d{4} \\d\\d:\\d\\d$"));
        // The last piece is the empty one after the final CR LF and belongs to no block. With 160
        // blocks of 27 pieces (date, 25 lines, empty line) the loop stops at 4320 of 4321.
        while (at < all.size() - 1) {
            QVERIFY2(dateLine.match(all.at(at)).hasMatch(), qPrintable(all.at(at)));
            ++at;
            // value() gives an empty string past the end, so a file cut short fails a check below
            // instead of reading outside the list.
            const QString first = all.value(at);
            const QString owner = first.section(u' ', 0, 1); // "W<program>.<thread> B<block>"
            // An owner seen a second time means that a block was written twice or was split by
            // another one.
            QVERIFY2(!writers.contains(owner), qPrintable(owner));
            writers.insert(owner);
            for (int line = 0; line < kLines; ++line, ++at) {
                // Lines of one owner must follow each other without a gap, numbered from 0 to 24;
                // a line of another thread or program in between breaks the match. The space after
                // the number keeps L1 from matching L10.
                QVERIFY2(all.value(at).startsWith(owner + QStringLiteral(" L%1 ").arg(line)),
                         qPrintable(all.value(at)));
            }
            QCOMPARE(all.value(at), QString());
            ++at;
            ++blocks;
        }
        QCOMPARE(blocks, 2 * 2 * kBlocks);
    }
};

// Runs with a QCoreApplication only. The questions a process asks are answered by hooks or
// defaults, so no window is needed.
QTEST_GUILESS_MAIN(tst_Process)
#include "tst_process.moc"
