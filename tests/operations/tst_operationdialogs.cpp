// The dialogs RegisterOperationDialogs gives the operations engine, as an operation's thread meets
// them: the question travels to the main thread, the program's own dialog shows, a click answers
// it and the answer arrives on the thread. And the questions asked while the program ends (the
// application quitting with a dialog on screen, the operations aborted after the main loop, the
// main thread's call queue stopped): each gets the answer of a question nobody can answer, and
// the program ends instead of waiting for a dialog.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvooperationhooks.h"
#include "tests/common/operationrequest.h"
#include "tests/common/temptree.h"
#include "tests/operations/enginefakes.h"
#include "tests/operations/workerquestions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

// What the test does with the dialog it finds: the buttons and boxes by their object names.
void answerDialog(QWidget *dialog, const QString &action, const QString &chosenFile)
{
    const auto click = [dialog](const char *name) {
        if (auto *button = dialog->findChild<QPushButton *>(QLatin1String(name)))
            button->click();
    };
    const auto tick = [dialog] {
        if (auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("CheckBoxEx")))
            box->setChecked(true);
    };
    if (action == u"tick, Abort") {
        tick();
        click("Abort");
    } else if (action == u"tick, Yes") {
        tick();
        click("Yes");
    } else if (action == u"type") {
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit")))
            edit->setText(QStringLiteral("typed"));
        click("OK");
    } else if (action == u"choose") {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (files && buttons) {
            files->selectFile(chosenFile);
            buttons->button(QDialogButtonBox::Open)->click();
        }
    } else {
        click(qPrintable(action));
    }
}

} // namespace

class TestOperationDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        MainThreadCalls();
        qputenv("ZELVO_SETTINGS_DIR", fTree.path(QStringLiteral("settings")).toUtf8());
        fChosen = fTree.file(QStringLiteral("chosen.txt"), "chosen");
        fTree.file(QStringLiteral("old.txt"), "old");
        fTree.file(QStringLiteral("new.txt"), "new");
        InitializeFileModel();
        InitializeDiskFiles();
        RegisterOperationDialogs();
    }
    void cleanupTestCase()
    {
        UnregisterOperationDialogs();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        ResetFakeScript();
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
    }
    void cleanup() { FreeGlobalOperationHandler(); }

    void threadQuestionAnsweredInTheDialog_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QString>("expected");
        const QString message = QStringLiteral("TWideMessageForm");
        const auto modal = [](int result) {
            return modalText(result);
        };
        QTest::newRow("message") << "message"
                                 << "No" << message << modal(mrNo);
        QTest::newRow("message with the log box")
            << "message with the log box"
            << "tick, Abort" << message << modal(mrAbort) + QStringLiteral("|log");
        QTest::newRow("message with a check box")
            << "message with a check box"
            << "tick, Yes" << message << modal(mrYes) + QStringLiteral("|checked");
        // The answer remembered with the box answers the second question: one dialog.
        QTest::newRow("remembered message")
            << "remembered message"
            << "tick, Abort" << message << modal(mrAbort) + u'|' + modal(mrAbort);
        QTest::newRow("input") << "input"
                               << "type"
                               << "QDialog"
                               << "ok|typed";
        QTest::newRow("input cancelled") << "input"
                                         << "Cancel"
                                         << "QDialog"
                                         << "refused|start";
        QTest::newRow("file") << "file"
                              << "choose"
                              << "QFileDialog"
                              << "ok|" + fTree.path(QStringLiteral("chosen.txt"));
        QTest::newRow("show message") << "show message"
                                      << "OK" << message << "shown";
        // Yes to all stands for the next question of the type: one dialog.
        QTest::newRow("confirmation")
            << "confirmation"
            << "btnYesToAll"
            << "TConfirmationForm" << QString::number(crAllYes) + u'|' + QString::number(crAllYes);
    }
    void threadQuestionAnsweredInTheDialog()
    {
        QFETCH(QString, question);
        QFETCH(QString, action);
        QFETCH(QString, dialogClass);
        QFETCH(QString, expected);
        const auto found
            = std::find_if(workerQuestions().cbegin(),
                           workerQuestions().cend(),
                           [&](const TWorkerQuestion &q) { return q.name == question; });
        QVERIFY(found != workerQuestions().cend());
        const TWorkerQuestion &asked = *found;

        std::atomic<bool> onWorker{false};
        std::mutex lock;
        QString got; // guarded by lock
        const QString folder = fTree.path();
        FakeScript().execute = [&](TZelvoOperation &operation) {
            onWorker = !TMainThreadCallQueue::IsMainThread();
            const QString answer = asked.ask(*operation.Process(), folder);
            std::lock_guard guard(lock);
            got = answer;
            return orSuccess;
        };
        // The dialogs that showed, as the main thread's loop met them while the thread waited.
        QStringList shown;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            shown << QString::fromLatin1(dialog->metaObject()->className());
            answerDialog(dialog, action, fChosen);
        });
        poll.start();
        QCOMPARE(GlobalOperationHandler()->StartOperations(MakeRequest(
                     otCopy, MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")}), nullptr)),
                 sorOK);
        QVERIFY(pumpUntil([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 30000));
        poll.stop();
        QVERIFY(onWorker.load());
        QCOMPARE(shown, QStringList{dialogClass});
        std::lock_guard guard(lock);
        QCOMPARE(got, expected);
    }

    // The program ends with an operation still asking: every question gets the answer of one
    // nobody can answer, no dialog waits, and the program ends of itself, cleanly.
    void questionsWhileTheProgramEnds_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("a dialog on screen when the application quits") << "open";
        QTest::newRow("asked after the main loop, while the operation is aborted") << "after";
        QTest::newRow("asked after the call queue stopped") << "queue";
    }
    void questionsWhileTheProgramEnds()
    {
        QFETCH(QString, scenario);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The end of a process whose thread ended after the queue stopped cannot run on the main
        // thread: the system takes that process back at exit.
        if (scenario == u"queue")
            environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(ZELVO_DIALOGS_HELPER), {scenario});
        QVERIFY(helper.waitForStarted());
        const bool ended = helper.waitForFinished(60000);
        if (!ended)
            helper.kill();
        const QByteArray errors = helper.readAllStandardError();
        QVERIFY2(ended, "the program waited for a dialog nobody answers");
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QVERIFY2(helper.exitCode() == 0, errors.constData());

        QStringList expected;
        for (const TWorkerQuestion &question : workerQuestions())
            expected << question.name + u'=' + question.unanswered;
        if (scenario == u"queue")
            expected << "main message=" + modalText(mrCancel)
                     << QStringLiteral("main input=refused")
                     << "storage message=" + modalText(mrCancel);
        expected << QStringLiteral("done");
        const QStringList lines
            = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, expected);
    }

private:
    TempTree fTree;
    QString fChosen;
};

QTEST_MAIN(TestOperationDialogs)
#include "tst_operationdialogs.moc"
