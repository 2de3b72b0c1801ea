/*
 * Gives the progress callback its base behaviour: the reporting and dialog calls raise an error
 * until overridden, and the undo steps do nothing. The non-virtual overloads only prepare text and
 * pass it on, so each log line ends in the virtual SafeLog(line) and each SafeLogDlg also goes
 * through SafeMessageDlgMem. An implementation that overrides those two therefore gets the
 * convenience forms as well.
 */
#include "filesystem/tzelvoprogress.h"

#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"

#include <QVariant>

// This and the other raising methods with a result have no return statement, so RaiseAbstractError
// must never come back.
bool TZelvoProgress::GetAborted()
{
    RaiseAbstractError("GetAborted");
}

void TZelvoProgress::SafeProgress(const QString &, qint64, qint32, TZelvoProgressOptions)
{
    RaiseAbstractError("SafeProgress");
}

void TZelvoProgress::SafeShowMessage(const QString &, TMsgDlgType)
{
    RaiseAbstractError("SafeShowMessage");
}

int TZelvoProgress::SafeMessageDlg(const QString &, TMsgDlgType, TMsgDlgButtons, int, bool)
{
    RaiseAbstractError("SafeMessageDlg");
}

int TZelvoProgress::SafeMessageDlgEx(
    const QString &, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &)
{
    RaiseAbstractError("SafeMessageDlgEx");
}

int TZelvoProgress::SafeMessageDlgMem(
    const QString &, TMsgDlgType, TMsgDlgButtons, int, const QString &)
{
    RaiseAbstractError("SafeMessageDlgMem");
}

TConfirmationResult TZelvoProgress::SafeGetConfirmation(TConfirmationType,
                                                        TZelvoFile *,
                                                        TZelvoFile *,
                                                        TConfirmationResults)
{
    RaiseAbstractError("SafeGetConfirmation");
}

bool TZelvoProgress::SafeInputQuery(const QString &, const QString &, QString &, QChar)
{
    RaiseAbstractError("SafeInputQuery");
}

bool TZelvoProgress::SafeQueryFile(const QString &, const QString &, QString &)
{
    RaiseAbstractError("SafeQueryFile");
}

void TZelvoProgress::SafeUpdateProgressItem(
    const QString &, const QString &, const QString &, const QString &, const QString &)
{
    RaiseAbstractError("SafeUpdateProgressItem");
}

void TZelvoProgress::SafeUpdateProgressItemExtra(quint8, quint8)
{
    RaiseAbstractError("SafeUpdateProgressItemExtra");
}

void TZelvoProgress::SafeLog(const QString &)
{
    RaiseAbstractError("SafeLog");
}

void TZelvoProgress::AddUndoCopy(const QString &) {}

void TZelvoProgress::AddUndoCreate(const QString &, bool) {}

void TZelvoProgress::AddUndoDelete(const QString &, const QString &) {}

void TZelvoProgress::AddUndoMove(const QString &, const QString &) {}

void TZelvoProgress::SafeLog(const QString &format, const QVariantList &args)
{
    // Each arg() call fills the lowest-numbered placeholder left, so args go in by position: "%1
    // of %2" with 3 and 10 becomes "3 of 10".
    QString text = format;
    for (const QVariant &arg : args)
        text = text.arg(arg.toString());
    SafeLog(text);
}

void TZelvoProgress::SafeLog(const TZelvoFile &file, TZelvoProgressLogType logType)
{
    SafeLog(file.ZelvoPath(), logType);
}

void TZelvoProgress::SafeLog(const QString &fileName, TZelvoProgressLogType logType)
{
    // The log type picks the text id, the language text is the format, and the finished line goes
    // to the virtual SafeLog.
    SafeLog(FormatLangArg(GetLangText(LogTypeTextId(logType)), fileName));
}

void TZelvoProgress::SafeLogDlg(const QString &msg, const QString &checkKey)
{
    // The answer is dropped because Close is the only button; the line is logged once the dialog
    // call has returned.
    SafeMessageDlgMem(msg, TMsgDlgType::mtError, {mbClose}, 0, checkKey);
    SafeLog(msg);
}

void TZelvoProgress::SafeLogDlg(const QString &format,
                                const QVariantList &args,
                                const QString &checkKey)
{
    QString text = format;
    for (const QVariant &arg : args)
        text = text.arg(arg.toString());
    SafeLogDlg(text, checkKey);
}

int TZelvoProgress::LogTypeTextId(TZelvoProgressLogType logType)
{
    // The ids cannot be computed from the enum value: pltRename (5) gives 40931, but
    // pltAccessDenied (6) gives 41281. A new log type needs its own case, else it falls through to
    // the id of pltError below.
    switch (logType) {
    case pltError:
        return 40926;
    case pltOverwrite:
        return 40927;
    case pltDelete:
        return 40928;
    case pltSkipped:
        return 40929;
    case pltNewerSkipped:
        return 40930;
    case pltRename:
        return 40931;
    case pltAccessDenied:
        return 41281;
    }
    return 40926;
}
