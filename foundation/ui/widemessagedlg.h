#pragma once

#include "foundation/tmsgdlgtype.h"

#include <QString>

class QWidget;

// The program's message boxes (see TWideMessageForm): each builds the dialog, shows it modally,
// frees it and returns the answer (a TModalResult). Centred over the main window, or over the
// screen while there is none. Main thread only: threads hand the call to the main thread.

int WideMessageDlg(const QString &message,
                   TMsgDlgType dlgType,
                   TMsgDlgButtons buttons,
                   int helpContext,
                   QWidget *owner = nullptr);

// A message with an OK button only.
int WideMessageDlgOK(const QString &message, TMsgDlgType dlgType);

// With a check box under the buttons: it starts as checked says and its final state is given
// back in checked, also when the dialog was cancelled.
int WideMessageDlgCheck(const QString &message,
                        TMsgDlgType dlgType,
                        TMsgDlgButtons buttons,
                        int helpContext,
                        const QString &checkCaption,
                        bool &checked,
                        QWidget *owner = nullptr);

// At a given place: a negative x (y) centres the dialog across (down) over the main window, else
// the screen; other values are its left (top).
int WideMessageDlgPos(const QString &message,
                      TMsgDlgType dlgType,
                      TMsgDlgButtons buttons,
                      int helpContext,
                      int x,
                      int y,
                      QWidget *owner = nullptr);
int WideMessageDlgPosCheck(const QString &message,
                           TMsgDlgType dlgType,
                           TMsgDlgButtons buttons,
                           int helpContext,
                           int x,
                           int y,
                           const QString &checkCaption,
                           bool &checked,
                           QWidget *owner = nullptr);
