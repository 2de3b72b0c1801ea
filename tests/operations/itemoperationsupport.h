#pragma once

// Runs one operation class on the main thread (a process without thread, as a direct start runs
// it), with scripted answers to its questions, and keeps what the run said.

#include "copytestsupport.h"
#include "enginefakes.h"

#include "operations/zelvoitemoperations.h"

namespace itemtest {

struct TOutcome
{
    bool error = false;
    QString finish;
    QStringList log;
    QStringList messages;
};

inline TOutcome runClass(const TZelvoOperationClass &operationClass,
                         TZelvoOperationType type,
                         TZelvoFolder *source,
                         TZelvoFolder *destination,
                         const std::function<void(TZelvoOperation &)> &setup = {},
                         QList<int> answers = {})
{
    TOutcome outcome;
    SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        outcome.messages << msg;
        return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
    });
    SetMessageDlgCheckHook(
        [&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
            outcome.messages << msg;
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
    SetShowConfirmationHook([](TConfirmationType,
                               TZelvoFile *,
                               TZelvoFile *,
                               bool *,
                               TZelvoOperationType,
                               TConfirmationResults) { return crOneYes; });
    auto *process = new TZelvoProcess(nullptr, nullptr);
    TZelvoOperation *operation = operationClass.Create(process);
    operation->SetOperationType(type);
    operation->SetSourceFolder(source);
    operation->SetDestinationFolder(destination);
    if (setup)
        setup(*operation);
    process->SetState(psRunning);
    process->Execute(false);
    outcome.error = process->ErrorOccurred();
    outcome.finish = process->FinishLine();
    outcome.log = process->OperationLog();
    delete process;
    ClearOperationHooks();
    copytest::TReportRecorder::flush();
    return outcome;
}

// The disk folder of path holding the named items (all of it when names is empty).
inline TZelvoFolder *diskSource(const QString &path, const QStringList &names = {})
{
    return copytest::sourceFolderOf(path, names).release();
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace itemtest
