// A stand-in for the program at its end, for tst_operations_operationdialogs: an application with
// the operation dialogs registered as the program registers them, and an operation whose thread
// asks every question of workerquestions.h while the program ends. Prints what the thread got,
// one "name=answer" a line, then "done". Nobody answers a dialog here: one that shows would wait
// for ever.
//   operationdialogs_helper open   the first question is on screen when the application quits;
//                                  the others follow at once
//   operationdialogs_helper after  the questions come once the main loop has ended, while the
//                                  operation is aborted and waited for
//   operationdialogs_helper queue  the main thread's call queue stops while the main loop runs:
//                                  the thread's questions, and the main thread's own ones, are
//                                  asked after that
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvostorageoperation.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvooperationhooks.h"
#include "tests/common/operationrequest.h"
#include "tests/operations/enginefakes.h"
#include "tests/operations/workerquestions.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

void print(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString scenario = app.arguments().value(1);
    QTemporaryDir folder;
    qputenv("ZELVO_SETTINGS_DIR", folder.path().toUtf8());
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
    RegisterOperationDialogs();

    // Set by the main thread when the thread may ask (after the main loop, or the queue's stop).
    std::atomic<bool> mayAsk{scenario == u"open"};
    // The main loop ends only once the operation runs: aborted before it began, it asks nothing.
    std::atomic<bool> running{false};
    std::mutex lock;
    QStringList answers; // guarded by lock
    FakeScript().execute = [&](TZelvoOperation &operation) {
        running = true;
        while (!mayAsk.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const TWorkerQuestion &question : workerQuestions()) {
            const QString answer = question.ask(*operation.Process(), folder.path());
            std::lock_guard guard(lock);
            answers << question.name + u'=' + answer;
        }
        return orSuccess;
    };
    if (GlobalOperationHandler()->StartOperations(
            MakeRequest(otCopy, MakeMemFolder(QStringLiteral("a"), {QStringLiteral("x")}), nullptr))
        != sorOK)
        return 2;

    QTimer poll;
    poll.setInterval(10);
    QStringList ownAnswers; // the main thread's questions of "queue"
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!running.load() && scenario != u"open")
            return;
        if (scenario == u"open") {
            if (QApplication::activeModalWidget())
                QApplication::quit();
            return;
        }
        if (scenario == u"queue") {
            MainThreadCalls().Shutdown();
            mayAsk = true;
            QString value = QStringLiteral("start");
            ownAnswers
                << QStringLiteral("main message=")
                       + modalText(MessageDlgViaHook(
                           QStringLiteral("Go on?"), TMsgDlgType::mtConfirmation, {mbYes}, 0))
                << QStringLiteral("main input=")
                       + (InputQueryViaHook(
                              QStringLiteral("Name"), QStringLiteral("New name:"), value, QChar())
                              ? QStringLiteral("ok")
                              : QStringLiteral("refused"))
                << QStringLiteral("storage message=")
                       + modalText(StorageDialogs().MessageDlg(
                           QStringLiteral("Go on?"), TMsgDlgType::mtConfirmation, {mbYes}, 0));
            // The thread's questions are refused now: it ends by itself.
            poll.stop();
            QTimer::singleShot(200, &app, &QApplication::quit);
            return;
        }
        QApplication::quit();
    });
    poll.start();
    const int exitCode = app.exec();
    mayAsk = true;
    // As a closing program does: the running operations are aborted and waited for, serving their
    // calls meanwhile; then the modules go in reverse order.
    GlobalOperationHandler()->Clear();
    {
        std::lock_guard guard(lock);
        for (const QString &line : std::as_const(answers))
            print(line);
    }
    for (const QString &line : std::as_const(ownAnswers))
        print(line);
    UnregisterOperationDialogs();
    FreeGlobalOperationHandler();
    FinalizeDiskFiles();
    FinalizeFileModel();
    print(QStringLiteral("done"));
    return exitCode;
}
