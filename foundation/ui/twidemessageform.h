#pragma once

#include "foundation/tmsgdlgtype.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

// The program's message dialog: an icon for the kind, the word-wrapped message, a centred row of
// buttons and, in one variant, a check box under them. Laid out in dialog units of its font
// (a message wider than half the screen wraps). Its title and button captions come from the
// language table; it stays on top. Enter presses the default button (OK, else Yes, else Retry),
// Esc the cancel button (Cancel, else No, else OK; nothing without one); the close box answers
// mrCancel whatever the buttons. Main thread only.
class TWideMessageForm : public QDialog
{
    Q_OBJECT

public:
    // No owner means the application: the dialog is a top-level window of its own.
    TWideMessageForm(const QString &message,
                     TMsgDlgType dlgType,
                     TMsgDlgButtons buttons,
                     QWidget *owner,
                     bool withCheckBox);

    // The check box under the buttons; null without one.
    QCheckBox *CheckBoxEx() const { return fCheckBoxEx; }
    QPushButton *DefaultButton() const { return fDefaultButton; }
    QPushButton *CancelButton() const { return fCancelButton; }

    int HelpContext() const { return fHelpContext; }
    void SetHelpContext(int helpContext) { fHelpContext = helpContext; }

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ShowHelp();

    QCheckBox *fCheckBoxEx = nullptr;
    QPushButton *fDefaultButton = nullptr;
    QPushButton *fCancelButton = nullptr;
    int fHelpContext = 0;
};

// Builds the dialog (not shown); the caller owns it.
std::unique_ptr<TWideMessageForm> CreateWideMessageDialog(const QString &message,
                                                          TMsgDlgType dlgType,
                                                          TMsgDlgButtons buttons,
                                                          QWidget *owner,
                                                          bool withCheckBox);

// What the Help button does: show the help topic of the dialog's help context. Set by the layer
// that owns the program's help; without a handler the button does nothing.
void SetMessageDialogHelpHandler(std::function<void(int helpContext)> handler);
