/*
 * Records what the code under test reports and answers its questions without a user. Dialogs,
 * confirmations and input queries first note what was asked, then take the next scripted answer or
 * a default; remembered answers skip both steps. The recording methods take one lock, so worker
 * threads may call them. The lists are public and read without that lock, so a test should fill
 * the answers before the work starts and read the results after it ends.
 */
#pragma once

// A progress object for tests of code that reports to one: it keeps the figures, texts, log lines
// and undo steps, answers dialogs from scripted answers and remembers confirmation answers as the
// contract asks (crAllYes, crAllNo and crAbort per type; crAbort aborts).

#include "filesystem/tzelvoprogress.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>

class TTestProgress : public TZelvoProgress
{
public:
    using TZelvoProgress::SafeLog;

    // Scripted answers, taken from the front; when empty, the defaults below.
    QList<TConfirmationResult> confirmationAnswers; // default crOneYes
    QList<int> dialogAnswers;                       // default mrOk
    QStringList inputAnswers;                       // empty: the query is cancelled

    // What the code under test did.
    qint64 doneSize = 0;
    qint64 doneCount = 0;
    qint64 totalSize = 0;
    qint64 totalCount = 0;
    bool countsItems = false;
    QString shownFile;
    QStringList log;
    QStringList messages; // every dialog text shown
    QList<TConfirmationType> confirmationsAsked;
    QStringList undo; // "copy <path>", "create <path>", "folder <path>", "delete <path> <temp>",
                      // "move <new> <from>"
    QStringList progressTexts;
    // Set by a test or by a crAbort answer, and not cleared by any method here. It is atomic
    // because GetAborted reads it without the lock.
    std::atomic<bool> aborted{false};

    bool GetAborted() override { return aborted; }
    void SafeProgress(const QString &progressFileName,
                      qint64 progressSize,
                      qint32 progressCount,
                      TZelvoProgressOptions options) override
    {
        std::lock_guard lock(fLock);
        if (options.contains(poDeltaProgress)) {
            doneSize += progressSize;
            doneCount += progressCount;
        }
        if (options.contains(poDeltaTotal)) {
            totalSize += progressSize;
            totalCount += progressCount;
        }
        // Replaces the totals where poDeltaTotal adds to them. As it is handled later, it wins
        // when both are given: with a total of 10 and a size of 5 the sum becomes 15, then 5.
        if (options.contains(poSetCount)) {
            totalSize = progressSize;
            totalCount = progressCount;
            countsItems = true;
        }
        // An empty name keeps the file shown before.
        if (options.contains(poStartFile2) && !progressFileName.isEmpty())
            shownFile = progressFileName;
    }
    void SafeShowMessage(const QString &msg, TMsgDlgType) override { note(msg); }
    int SafeMessageDlg(const QString &msg, TMsgDlgType, TMsgDlgButtons, int, bool) override
    {
        note(msg);
        return nextDialogAnswer();
    }
    int SafeMessageDlgEx(
        const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) override
    {
        note(msg);
        return nextDialogAnswer();
    }
    int SafeMessageDlgMem(
        const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &checkKey) override
    {
        {
            std::lock_guard lock(fLock);
            // A remembered answer returns at once: no message is noted and no scripted answer is
            // used up. With answers mrYes and mrNo, two calls under one key both give mrYes, and
            // mrNo stays in the list.
            if (fRemembered.contains(checkKey))
                return fRemembered.value(checkKey);
        }
        note(msg);
        const int answer = nextDialogAnswer();
        // Without a key nothing is remembered, so such a dialog asks each time.
        if (!checkKey.isEmpty()) {
            std::lock_guard lock(fLock);
            fRemembered.insert(checkKey, answer);
        }
        return answer;
    }
    TConfirmationResult SafeGetConfirmation(TConfirmationType type,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults confirmations) override
    {
        std::lock_guard lock(fLock);
        // A remembered answer counts only if this call offers it. If crAllYes was stored but is
        // not among the confirmations, the question is asked and recorded again.
        if (fConfirmed.contains(type) && confirmations.contains(fConfirmed.value(type)))
            return fConfirmed.value(type);
        confirmationsAsked.append(type);
        const TConfirmationResult answer
            = confirmationAnswers.isEmpty() ? crOneYes : confirmationAnswers.takeFirst();
        // Answers for a single item, such as crOneYes, are not kept, so the next item of that type
        // asks again.
        if (answer == crAllYes || answer == crAllNo || answer == crAbort)
            fConfirmed.insert(type, answer);
        if (answer == crAbort)
            aborted = true;
        return answer;
    }
    bool SafeInputQuery(const QString &, const QString &prompt, QString &value, QChar) override
    {
        // The prompt is noted even when the query is then cancelled for lack of answers; value is
        // left untouched in that case.
        note(prompt);
        std::lock_guard lock(fLock);
        if (inputAnswers.isEmpty())
            return false;
        value = inputAnswers.takeFirst();
        return true;
    }
    bool SafeQueryFile(const QString &caption, const QString &, QString &fileName) override
    {
        // Works on a copy, so fileName changes only when an answer was given. The answer comes
        // from inputAnswers, and the caption is noted as the prompt.
        QString value = fileName;
        const bool ok = SafeInputQuery(caption, caption, value, QChar());
        if (ok)
            fileName = value;
        return ok;
    }
    void SafeUpdateProgressItem(const QString &action,
                                const QString &actionVerb,
                                const QString &fileName,
                                const QString &sourceFolder,
                                const QString &destinationFolder) override
    {
        std::lock_guard lock(fLock);
        // Keeps only the latest update, replacing the five texts as a whole.
        progressTexts = {action, actionVerb, fileName, sourceFolder, destinationFolder};
    }
    void SafeUpdateProgressItemExtra(quint8, quint8) override {}
    void SafeLog(const QString &line) override
    {
        std::lock_guard lock(fLock);
        // Drops a line equal to the one just before it, so a, a, b, a is kept as a, b, a.
        if (log.isEmpty() || log.last() != line)
            log.append(line);
    }
    void AddUndoCopy(const QString &newPath) override
    {
        addUndo(QStringLiteral("copy ") + newPath);
    }
    void AddUndoCreate(const QString &newPath, bool createFolder) override
    {
        addUndo((createFolder ? QStringLiteral("folder ") : QStringLiteral("create ")) + newPath);
    }
    void AddUndoDelete(const QString &path, const QString &tempPath) override
    {
        addUndo(QStringLiteral("delete ") + path + u' ' + tempPath);
    }
    void AddUndoMove(const QString &newPath, const QString &restorePath) override
    {
        addUndo(QStringLiteral("move ") + newPath + u' ' + restorePath);
    }

private:
    void note(const QString &text)
    {
        std::lock_guard lock(fLock);
        messages.append(text);
    }
    int nextDialogAnswer()
    {
        std::lock_guard lock(fLock);
        return dialogAnswers.isEmpty() ? int(mrOk) : dialogAnswers.takeFirst();
    }
    // Keeps the steps of all kinds in one list in call order, so a test can check their sequence.
    void addUndo(const QString &step)
    {
        std::lock_guard lock(fLock);
        undo.append(step);
    }

    // Recursive, so a method that holds it may call another that locks it, such as note.
    std::recursive_mutex fLock;
    // Keyed by the confirmation type as an int and kept for the life of the object; a test that
    // needs a fresh start needs a new object.
    QHash<int, TConfirmationResult> fConfirmed;
    QHash<QString, int> fRemembered;
};
