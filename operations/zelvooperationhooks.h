#pragma once

#include "foundation/tmsgdlgtype.h"
#include "operations/zelvooperationtypes.h"

#include <QString>
#include <QStringList>

#include <functional>

class TZelvoFile;

// The dialogs of the operations engine. The engine shows nothing itself: operations/ui fills these
// hooks when the program registers its modules, and tests fill them with scripted answerers. Every
// hook is set and called on the main thread (a process carries its questions there). An empty hook
// answers as a question that cannot be asked: mrCancel, crAbort, false; nothing is shown.

// The confirmation dialog: showLog may be null; otherwise its check box starts from and writes
// back the process's "show log after completion".
using TShowConfirmationHook
    = std::function<TConfirmationResult(TConfirmationType confirmationType,
                                        TZelvoFile *destinationfile,
                                        TZelvoFile *sourcefile,
                                        bool *showLog,
                                        TZelvoOperationType operationType,
                                        TConfirmationResults confirmations)>;
// The program's message box; the answer is a TModalResult.
using TMessageDlgHook
    = std::function<int(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)>;
// The message box with a check box.
using TMessageDlgCheckHook = std::function<int(const QString &msg,
                                               TMsgDlgType type,
                                               TMsgDlgButtons buttons,
                                               int helpCtx,
                                               const QString &checkCaption,
                                               bool &checkState)>;
// The one-line input dialog (passwordChar: the null character for plain text); true on OK.
using TInputQueryHook = std::function<bool(
    const QString &caption, const QString &prompt, QString &value, QChar passwordChar)>;
// The open-file dialog; true with the chosen name on OK.
using TQueryFileHook
    = std::function<bool(const QString &caption, const QString &filter, QString &fileName)>;
// The operation log dialog.
using TShowLogHook
    = std::function<void(const QString &caption, const QString &heading, const QStringList &lines)>;
// Prepares a mail with the subject and the attached files and shows it to the user; the reason
// when that failed (no mail program), else an empty text. Unlike the others it is called on the
// process's own thread, before the process ends, so that its failure is the run's.
using TSendMailHook
    = std::function<QString(const QString &subject, const QStringList &attachments)>;

void SetShowConfirmationHook(TShowConfirmationHook hook);
TConfirmationResult ShowConfirmationViaHook(TConfirmationType confirmationType,
                                            TZelvoFile *destinationfile,
                                            TZelvoFile *sourcefile,
                                            bool *showLog,
                                            TZelvoOperationType operationType,
                                            TConfirmationResults confirmations);

void SetMessageDlgHook(TMessageDlgHook hook);
int MessageDlgViaHook(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);

void SetMessageDlgCheckHook(TMessageDlgCheckHook hook);
int MessageDlgCheckViaHook(const QString &msg,
                           TMsgDlgType type,
                           TMsgDlgButtons buttons,
                           int helpCtx,
                           const QString &checkCaption,
                           bool &checkState);

void SetInputQueryHook(TInputQueryHook hook);
bool InputQueryViaHook(const QString &caption,
                       const QString &prompt,
                       QString &value,
                       QChar passwordChar);

void SetQueryFileHook(TQueryFileHook hook);
bool QueryFileViaHook(const QString &caption, const QString &filter, QString &fileName);

void SetShowLogHook(TShowLogHook hook);
void ShowLogViaHook(const QString &caption, const QString &heading, const QStringList &lines);

// Without a hook of its own the mail goes to "xdg-email", which is given a few seconds to fail.
void SetSendMailHook(TSendMailHook hook);
QString SendMailViaHook(const QString &subject, const QStringList &attachments);

// Empties every hook (tests).
void ClearOperationHooks();
