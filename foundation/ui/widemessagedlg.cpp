/*
 * Shows the message boxes. The public functions differ only in the arguments they fill in: each
 * ends, directly or through another, in showMessage, which creates the form, sets its check box if
 * one is wanted, places it, runs it and hands back the answer. A coordinate of -1 stands for
 * centring and a null caption for no check box.
 */
#include "foundation/ui/widemessagedlg.h"

#include "foundation/ui/twidemessageform.h"

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QScreen>
#include <QThread>

namespace WideMessageDlgs {

// The program's main window: the main window of the application (a visible one first).
QWidget *mainWindow()
{
    // Keeps the first hidden main window as a fallback while the search for a visible one goes on;
    // stays null when there is none.
    QWidget *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow *>(widget))
            continue;
        if (widget->isVisible())
            return widget;
        if (!found)
            found = widget;
    }
    return found;
}

// Treats x and y separately: x = -1 with y = 50 centres across only. Over a main window at left
// 100 and 800 wide, a dialog 300 wide goes to 100 + (800 - 300) / 2 = 350.
void placeDialog(QWidget *dialog, int x, int y)
{
    const QWidget *main = mainWindow();
    QScreen *screen = QGuiApplication::primaryScreen();
    // The fixed rectangle keeps the arithmetic defined when there is neither a main window nor a
    // screen.
    const QRect area
        = main ? main->frameGeometry() : (screen ? screen->geometry() : QRect(0, 0, 1024, 768));
    const QSize size = dialog->frameGeometry().size();
    if (x < 0)
        x = area.left() + (area.width() - size.width()) / 2;
    if (y < 0)
        y = area.top() + (area.height() - size.height()) / 2;
    dialog->move(x, y);
}

// checkCaption and checked go together: both null, or both set, since checked is read and written
// without a test of its own whenever there is a caption.
int showMessage(const QString &message,
                TMsgDlgType dlgType,
                TMsgDlgButtons buttons,
                int helpContext,
                int x,
                int y,
                const QString *checkCaption,
                bool *checked,
                QWidget *owner)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(),
               "WideMessageDlg",
               "message dialogs are shown on the main thread only");
    const std::unique_ptr<TWideMessageForm> dialog
        = CreateWideMessageDialog(message, dlgType, buttons, owner, checkCaption != nullptr);
    dialog->SetHelpContext(helpContext);
    if (checkCaption) {
        dialog->CheckBoxEx()->setText(*checkCaption);
        dialog->CheckBoxEx()->setChecked(*checked);
    }
    // Comes after the check box is filled in, as centring uses the size the dialog has at this
    // moment.
    placeDialog(dialog.get(), x, y);
    const int result = dialog->exec();
    // Read while the form still exists, and whatever the result was; the form is freed on return.
    if (checkCaption)
        *checked = dialog->CheckBoxEx()->isChecked();
    return result;
}

} // namespace WideMessageDlgs

int WideMessageDlg(const QString &message,
                   TMsgDlgType dlgType,
                   TMsgDlgButtons buttons,
                   int helpContext,
                   QWidget *owner)
{
    return WideMessageDlgPos(message, dlgType, buttons, helpContext, -1, -1, owner);
}

int WideMessageDlgOK(const QString &message, TMsgDlgType dlgType)
{
    return WideMessageDlg(message, dlgType, {mbOK}, 0, nullptr);
}

int WideMessageDlgCheck(const QString &message,
                        TMsgDlgType dlgType,
                        TMsgDlgButtons buttons,
                        int helpContext,
                        const QString &checkCaption,
                        bool &checked,
                        QWidget *owner)
{
    return WideMessageDlgPosCheck(
        message, dlgType, buttons, helpContext, -1, -1, checkCaption, checked, owner);
}

int WideMessageDlgPos(const QString &message,
                      TMsgDlgType dlgType,
                      TMsgDlgButtons buttons,
                      int helpContext,
                      int x,
                      int y,
                      QWidget *owner)
{
    return WideMessageDlgs::showMessage(
        message, dlgType, buttons, helpContext, x, y, nullptr, nullptr, owner);
}

int WideMessageDlgPosCheck(const QString &message,
                           TMsgDlgType dlgType,
                           TMsgDlgButtons buttons,
                           int helpContext,
                           int x,
                           int y,
                           const QString &checkCaption,
                           bool &checked,
                           QWidget *owner)
{
    return WideMessageDlgs::showMessage(
        message, dlgType, buttons, helpContext, x, y, &checkCaption, &checked, owner);
}
