#include "operations/ui/zelvooperationdialogs.h"

#include "filesystem/tzelvostorageoperation.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ui/promptopenfilename.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "operations/ui/tconfirmationform.h"
#include "operations/zelvooperationhooks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace operationdialogs {

// Set once the application's main loop has ended: a dialog shown from then on (while the modules
// are finalized, the operations aborted and waited for) would wait for an answer over no window,
// and the program would never end.
std::atomic<bool> gProgramEnding{false};
QMetaObject::Connection gQuitConnection; // main thread only

// Whether a question may still be shown; otherwise it gets the answer of a question nobody can
// answer (cancel, abort, no).
bool canAsk()
{
    return QCoreApplication::instance() && !QCoreApplication::closingDown()
           && !gProgramEnding.load() && !MainThreadCalls().IsShutDown();
}

// A message box left without an answer (the application quit under it, which ends every loop)
// answers as its cancel button.
int answered(int modalResult)
{
    return modalResult == mrNone ? int(mrCancel) : modalResult;
}

int messageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int help)
{
    return canAsk() ? answered(WideMessageDlg(msg, type, buttons, help)) : int(mrCancel);
}

int messageDlgCheck(const QString &msg,
                    TMsgDlgType type,
                    TMsgDlgButtons buttons,
                    int help,
                    const QString &checkCaption,
                    bool &checkState)
{
    if (!canAsk())
        return mrCancel;
    return answered(WideMessageDlgCheck(msg, type, buttons, help, checkCaption, checkState));
}

bool inputQuery(const QString &caption, const QString &prompt, QString &value, QChar password)
{
    return canAsk() && WideInputQuery(caption, prompt, value, password);
}

bool queryFile(const QString &caption, const QString &filter, QString &fileName)
{
    return canAsk() && PromptOpenFileName(caption, filter, fileName);
}

TConfirmationResult confirmation(TConfirmationType confirmationType,
                                 TZelvoFile *destinationFile,
                                 TZelvoFile *sourceFile,
                                 bool *showLog,
                                 TZelvoOperationType operationType,
                                 TConfirmationResults confirmations)
{
    // The form answers crAbort itself when it closes unanswered.
    if (!canAsk())
        return crAbort;
    return ShowConfirmation(
        confirmationType, destinationFile, sourceFile, showLog, operationType, confirmations);
}

} // namespace operationdialogs

void RegisterOperationDialogs()
{
    using namespace operationdialogs;
    gProgramEnding = false;
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QObject::disconnect(gQuitConnection);
        gQuitConnection = QObject::connect(
            application, &QCoreApplication::aboutToQuit, [] { gProgramEnding = true; });
    }
    SetShowConfirmationHook(&confirmation);
    SetMessageDlgHook(&messageDlg);
    SetMessageDlgCheckHook(&messageDlgCheck);
    SetInputQueryHook(&inputQuery);
    SetQueryFileHook(&queryFile);

    TZelvoStorageDialogs storage;
    storage.ShowMessage = [](const QString &msg, TMsgDlgType type) {
        messageDlg(msg, type, {mbOK}, 0);
    };
    storage.MessageDlg = &messageDlg;
    storage.GetConfirmation = [](TConfirmationType confirmationType,
                                 TZelvoFile *destinationFile,
                                 TZelvoFile *sourceFile,
                                 TZelvoOperationType operationType,
                                 TConfirmationResults confirmations) {
        return confirmation(
            confirmationType, destinationFile, sourceFile, nullptr, operationType, confirmations);
    };
    storage.InputQuery = &inputQuery;
    storage.QueryFile = &queryFile;
    SetStorageDialogs(std::move(storage));
}

void UnregisterOperationDialogs()
{
    QObject::disconnect(operationdialogs::gQuitConnection);
    SetShowConfirmationHook({});
    SetMessageDlgHook({});
    SetMessageDlgCheckHook({});
    SetInputQueryHook({});
    SetQueryFileHook({});
    SetStorageDialogs({});
}
