/*
 * Builds one table that pairs each question with the text of its reply and the text expected when
 * nobody can answer. An entry's function calls the process, then turns the result, and any value
 * changed through a reference, into a single string with parts joined by "|". Replies of different
 * kinds, such as a button, a flag or a file name, can thus be compared in one way. Order matters:
 * the confirmation stays at the end because it can abort the process.
 */
#pragma once

// The questions an operation's thread asks through its process, each as a worker asks it with
// what came back as text; shared by the test of the operation dialogs and the stand-in for the
// program at its end (operationdialogs_helper).

#include "filesystem/tzelvodiskfile.h"
#include "operations/tzelvobaseprocess.h"

#include <QList>
#include <QString>

#include <functional>

struct TWorkerQuestion
{
    QString name;
    // On the worker: asks and tells what it got. folder holds the files a question needs.
    std::function<QString(TZelvoBaseProcess &process, const QString &folder)> ask;
    // What the worker gets when nobody can answer.
    QString unanswered;
};

inline QString modalText(int modalResult)
{
    return QString::number(modalResult);
}

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its entries.
inline const QList<TWorkerQuestion> &workerQuestions()
{
    static const QList<TWorkerQuestion> questions{
        {QStringLiteral("message"),
         [](TZelvoBaseProcess &process, const QString &) {
             // Cancel is not among the buttons, so the mrCancel of an unanswered question cannot
             // be mistaken for Yes or No.
             return modalText(process.SafeMessageDlg(
                 QStringLiteral("Go on?"), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0, false));
         },
         modalText(mrCancel)},
        {QStringLiteral("message with the log box"),
         [](TZelvoBaseProcess &process, const QString &) {
             // Cleared first, so that "|log" can only come from this question; unanswered, the
             // flag has to stay off.
             process.SetShowLogAfterCompletion(false);
             const int answer = process.SafeMessageDlg(
                 QStringLiteral("Cannot read x"), TMsgDlgType::mtError, {mbOK, mbAbort}, 0, true);
             return modalText(answer)
                    + (process.ShowLogAfterCompletion() ? QStringLiteral("|log")
                                                        : QStringLiteral("|no log"));
         },
         modalText(mrCancel) + QStringLiteral("|no log")},
        {QStringLiteral("message with a check box"),
         [](TZelvoBaseProcess &process, const QString &) {
             // Starts unchecked and is passed by reference, so "|checked" shows that the box's
             // state came back.
             bool checked = false;
             const int answer = process.SafeMessageDlgEx(QStringLiteral("Replace?"),
                                                         TMsgDlgType::mtConfirmation,
                                                         {mbYes, mbNo},
                                                         0,
                                                         QStringLiteral("Always"),
                                                         checked);
             return modalText(answer)
                    + (checked ? QStringLiteral("|checked") : QStringLiteral("|unchecked"));
         },
         modalText(mrCancel) + QStringLiteral("|unchecked")},
        {QStringLiteral("remembered message"),
         [](TZelvoBaseProcess &process, const QString &) {
             // Both calls use the key WRITE_ERROR, so the second part shows what a remembered
             // answer gives.
             const auto ask = [&process] {
                 return modalText(process.SafeMessageDlgMem(QStringLiteral("Cannot write y"),
                                                            TMsgDlgType::mtError,
                                                            {mbOK, mbAbort},
                                                            0,
                                                            QStringLiteral("WRITE_ERROR")));
             };
             // Kept in a variable because C++ does not fix which operand of + runs first; two
             // calls in one expression could swap the answers.
             const QString first = ask();
             return first + u'|' + ask();
         },
         modalText(mrCancel) + u'|' + modalText(mrCancel)},
        {QStringLiteral("input"),
         [](TZelvoBaseProcess &process, const QString &) {
             // The start value is part of the reply, which shows that a refused query leaves it as
             // it was.
             QString value = QStringLiteral("start");
             const bool accepted = process.SafeInputQuery(
                 QStringLiteral("Name"), QStringLiteral("New name:"), value, QChar());
             return (accepted ? QStringLiteral("ok|") : QStringLiteral("refused|")) + value;
         },
         QStringLiteral("refused|start")},
        {QStringLiteral("file"),
         [](TZelvoBaseProcess &process, const QString &) {
             QString fileName = QStringLiteral("none.txt");
             const bool accepted = process.SafeQueryFile(
                 QStringLiteral("Open"), QStringLiteral("Text files|*.txt"), fileName);
             return (accepted ? QStringLiteral("ok|") : QStringLiteral("refused|")) + fileName;
         },
         QStringLiteral("refused|none.txt")},
        {QStringLiteral("show message"),
         [](TZelvoBaseProcess &process, const QString &) {
             // There is no result to report; the text only tells that the call came back.
             process.SafeShowMessage(QStringLiteral("Done"), TMsgDlgType::mtInformation);
             return QStringLiteral("shown");
         },
         QStringLiteral("shown")},
        // Last: an answer nobody gives aborts the process.
        {QStringLiteral("confirmation"),
         [](TZelvoBaseProcess &process, const QString &folder) {
             // The caller has to supply old.txt and new.txt in folder. Both objects live through
             // the two questions, which get bare pointers.
             const std::unique_ptr<TZelvoDiskFile> destination
                 = DiskFileFromPath(folder + QStringLiteral("/old.txt"));
             const std::unique_ptr<TZelvoDiskFile> source
                 = DiskFileFromPath(folder + QStringLiteral("/new.txt"));
             const auto ask = [&] {
                 // Asked twice about the same pair, so that the effect of an "all" answer on the
                 // next question can be seen.
                 return QString::number(process.SafeGetConfirmation(
                     ctOverwrite,
                     destination.get(),
                     source.get(),
                     {crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename}));
             };
             const QString first = ask();
             return first + u'|' + ask();
         },
         QString::number(crAbort) + u'|' + QString::number(crAbort)},
    };
    return questions;
}
