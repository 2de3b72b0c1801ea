#include "operations/ui/zelvooperationdialogs.h"

#include "filesystem/tzelvostorageoperation.h"
#include "foundation/ui/promptopenfilename.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "operations/ui/tconfirmationform.h"
#include "operations/zelvooperationhooks.h"

void RegisterOperationDialogs()
{
    RegisterConfirmationForm();
    SetMessageDlgHook([](const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int help) {
        return WideMessageDlg(msg, type, buttons, help);
    });
    SetMessageDlgCheckHook([](const QString &msg,
                              TMsgDlgType type,
                              TMsgDlgButtons buttons,
                              int help,
                              const QString &checkCaption,
                              bool &checkState) {
        return WideMessageDlgCheck(msg, type, buttons, help, checkCaption, checkState);
    });
    SetInputQueryHook(
        [](const QString &caption, const QString &prompt, QString &value, QChar password) {
            return WideInputQuery(caption, prompt, value, password);
        });
    SetQueryFileHook([](const QString &caption, const QString &filter, QString &fileName) {
        return PromptOpenFileName(caption, filter, fileName);
    });

    TZelvoStorageDialogs storage;
    storage.ShowMessage = [](const QString &msg, TMsgDlgType type) {
        WideMessageDlgOK(msg, type);
    };
    storage.MessageDlg
        = [](const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int help) {
              return WideMessageDlg(msg, type, buttons, help);
          };
    storage.GetConfirmation = [](TConfirmationType confirmationType,
                                 TZelvoFile *destinationFile,
                                 TZelvoFile *sourceFile,
                                 TZelvoOperationType operationType,
                                 TConfirmationResults confirmations) {
        return ShowConfirmation(
            confirmationType, destinationFile, sourceFile, nullptr, operationType, confirmations);
    };
    storage.InputQuery
        = [](const QString &caption, const QString &prompt, QString &value, QChar password) {
              return WideInputQuery(caption, prompt, value, password);
          };
    storage.QueryFile = [](const QString &caption, const QString &filter, QString &fileName) {
        return PromptOpenFileName(caption, filter, fileName);
    };
    SetStorageDialogs(std::move(storage));
}

void UnregisterOperationDialogs()
{
    SetShowConfirmationHook({});
    SetMessageDlgHook({});
    SetMessageDlgCheckHook({});
    SetInputQueryHook({});
    SetQueryFileHook({});
    SetStorageDialogs({});
}
