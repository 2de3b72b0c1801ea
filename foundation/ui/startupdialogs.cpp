#include "foundation/ui/startupdialogs.h"

#include "foundation/languages.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "foundation/zelvootherinstance.h"

int AskSwitchToOtherInstance()
{
    return WideMessageDlg(GetLangText(40816), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0);
}

void RegisterStartupDialogs()
{
    SetOtherInstanceQuestion(&AskSwitchToOtherInstance);
    SetInputQuerySplashCloser(&CloseSplash);
}
