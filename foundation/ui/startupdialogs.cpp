#include "foundation/ui/startupdialogs.h"

#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "foundation/zelvootherinstance.h"

#include <QFile>

int AskSwitchToOtherInstance()
{
    return WideMessageDlg(GetLangText(40816), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0);
}

void ShowSettingsProblem(const QString &message)
{
    // The real program cannot answer a dialog in the start-up tests; they read this log instead.
    const QString testLog = qEnvironmentVariable("ZELVO_TEST_MESSAGE_LOG");
    if (!testLog.isEmpty()) {
        QFile log(testLog);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(message.toUtf8() + "\n\f\n");
        return;
    }
    CloseSplash(); // the message would sit behind it
    WideMessageDlgOK(message, TMsgDlgType::mtError);
}

void RegisterStartupDialogs()
{
    SetOtherInstanceQuestion(&AskSwitchToOtherInstance);
    SetInputQuerySplashCloser(&CloseSplash);
    SetSettingsProblemHandler(&ShowSettingsProblem);
}
