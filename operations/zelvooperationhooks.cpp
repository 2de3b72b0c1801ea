#include "operations/zelvooperationhooks.h"

#include <QProcess>

namespace {

struct TZelvoOperationHookSet
{
    TShowConfirmationHook ShowConfirmation;
    TMessageDlgHook MessageDlg;
    TMessageDlgCheckHook MessageDlgCheck;
    TInputQueryHook InputQuery;
    TQueryFileHook QueryFile;
    TShowLogHook ShowLog;
    TSendMailHook SendMail;
};

TZelvoOperationHookSet &operationHooks()
{
    static TZelvoOperationHookSet hooks;
    return hooks;
}

} // namespace

void SetShowConfirmationHook(TShowConfirmationHook hook)
{
    operationHooks().ShowConfirmation = std::move(hook);
}

TConfirmationResult ShowConfirmationViaHook(TConfirmationType confirmationType,
                                            TZelvoFile *destinationfile,
                                            TZelvoFile *sourcefile,
                                            bool *showLog,
                                            TZelvoOperationType operationType,
                                            TConfirmationResults confirmations)
{
    // A copy: the hook may be replaced while its dialog runs.
    const TShowConfirmationHook hook = operationHooks().ShowConfirmation;
    if (!hook)
        return crAbort;
    return hook(
        confirmationType, destinationfile, sourcefile, showLog, operationType, confirmations);
}

void SetMessageDlgHook(TMessageDlgHook hook)
{
    operationHooks().MessageDlg = std::move(hook);
}

int MessageDlgViaHook(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx)
{
    const TMessageDlgHook hook = operationHooks().MessageDlg;
    return hook ? hook(msg, type, buttons, helpCtx) : int(mrCancel);
}

void SetMessageDlgCheckHook(TMessageDlgCheckHook hook)
{
    operationHooks().MessageDlgCheck = std::move(hook);
}

int MessageDlgCheckViaHook(const QString &msg,
                           TMsgDlgType type,
                           TMsgDlgButtons buttons,
                           int helpCtx,
                           const QString &checkCaption,
                           bool &checkState)
{
    const TMessageDlgCheckHook hook = operationHooks().MessageDlgCheck;
    return hook ? hook(msg, type, buttons, helpCtx, checkCaption, checkState) : int(mrCancel);
}

void SetInputQueryHook(TInputQueryHook hook)
{
    operationHooks().InputQuery = std::move(hook);
}

bool InputQueryViaHook(const QString &caption,
                       const QString &prompt,
                       QString &value,
                       QChar passwordChar)
{
    const TInputQueryHook hook = operationHooks().InputQuery;
    return hook && hook(caption, prompt, value, passwordChar);
}

void SetQueryFileHook(TQueryFileHook hook)
{
    operationHooks().QueryFile = std::move(hook);
}

bool QueryFileViaHook(const QString &caption, const QString &filter, QString &fileName)
{
    const TQueryFileHook hook = operationHooks().QueryFile;
    return hook && hook(caption, filter, fileName);
}

void SetShowLogHook(TShowLogHook hook)
{
    operationHooks().ShowLog = std::move(hook);
}

void ShowLogViaHook(const QString &caption, const QString &heading, const QStringList &lines)
{
    const TShowLogHook hook = operationHooks().ShowLog;
    if (hook)
        hook(caption, heading, lines);
}

void SetSendMailHook(TSendMailHook hook)
{
    operationHooks().SendMail = std::move(hook);
}

void SendMailViaHook(const QString &subject, const QStringList &attachments)
{
    const TSendMailHook hook = operationHooks().SendMail;
    if (hook) {
        hook(subject, attachments);
        return;
    }
    // The desktop's mail program, through the freedesktop helper; the user sends it.
    QStringList arguments{QStringLiteral("--subject"), subject};
    for (const QString &path : attachments)
        arguments << QStringLiteral("--attach") << path;
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), arguments))
        qWarning("xdg-email could not be started");
}

void ClearOperationHooks()
{
    operationHooks() = TZelvoOperationHookSet();
}
