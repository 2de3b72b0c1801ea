/*
 * Keeps one replaceable callback for each question or notice the operations engine has for the
 * user, and forwards each request to it. A setter moves its callback into a single shared set; the
 * matching forwarding function copies it out and calls the copy, or gives a fixed fallback answer
 * when none is set. Sending mail differs: without a callback it starts a helper program itself.
 * The set is used without a lock, so the mail callback must be in place before a process thread
 * can ask for it.
 */
#include "operations/zelvooperationhooks.h"

#include "foundation/browserlauncher.h"
#include "platform/helperprogram.h"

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

// Built on first use, so a setter called during static initialisation still finds a constructed
// set.
TZelvoOperationHookSet &operationHooks()
{
    static TZelvoOperationHookSet hooks;
    return hooks;
}

} // namespace

void SetShowConfirmationHook(TShowConfirmationHook hook)
{
    // Passing an empty function takes the hook out again, and the fallback answer returns.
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
    // Calling an empty std::function throws std::bad_function_call, hence the test before the
    // call.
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
    // Without a hook checkState keeps the value the caller gave it.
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
    // The && stops at an empty hook, so the answer is false and value stays as passed in.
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

QString SendMailViaHook(const QString &subject, const QStringList &attachments)
{
    const TSendMailHook hook = operationHooks().SendMail;
    if (hook)
        return hook(subject, attachments);
    // The desktop's mail program, through the freedesktop helper; the user sends it. Without a
    // mail program the helper fails within moments; one still running after the wait is showing
    // the mail (some desktops keep the helper until the mail window closes).
    constexpr int kMailProgramWaitMs = 10000;
    // Each attachment gets its own option: subject S with files a and b gives six arguments,
    // --subject S --attach a --attach b.
    QStringList arguments{QStringLiteral("--subject"), subject};
    for (const QString &path : attachments)
        arguments << QStringLiteral("--attach") << path;
    const QString program = QStringLiteral("xdg-email");
    const Platform::HelperOutcome outcome
        = Platform::RunHelperProgram(program, arguments, kMailProgramWaitMs);
    return outcome.Failed() ? HelperFailureText(program, outcome) : QString();
}

void ClearOperationHooks()
{
    // Assigning a fresh set empties all the hooks at once, and a field added to the struct later
    // is covered too. A hook already running continues on its caller's copy.
    operationHooks() = TZelvoOperationHookSet();
}
