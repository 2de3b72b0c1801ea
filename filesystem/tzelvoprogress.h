#pragma once

#include "filesystem/zelvofiletypes.h"
#include "foundation/tmsgdlgtype.h"

#include <QString>
#include <QVariantList>

class TZelvoFile;

// How SafeProgress applies its figures (bit n = value n).
enum TZelvoProgressOption : uint8_t { poDeltaProgress, poDeltaTotal, poSetCount, poStartFile2 };
using TZelvoProgressOptions = TZelvoSet<TZelvoProgressOption>;

// The kinds of log line that SafeLog (fileName, logType) writes.
enum TZelvoProgressLogType : uint8_t {
    pltError,
    pltOverwrite,
    pltDelete,
    pltSkipped,
    pltNewerSkipped,
    pltRename,
    pltAccessDenied
};

// The callback object every file operation receives, whichever thread it runs on: progress,
// message dialogs and questions, progress-bar texts, log lines and undo steps. The operations
// engine implements it in its process class; the file model passes it to folder and storage
// operations.
//
// Contract for callers: every call may come from the operation's thread. The dialog calls
// (SafeShowMessage to SafeQueryFile) show their dialog on the main thread while the caller waits
// for the answer. SafeProgress, SafeUpdateProgressItem, SafeUpdateProgressItemExtra and SafeLog
// only store values and never wait for the main thread. SafeGetConfirmation remembers crAllYes,
// crAllNo and crAbort per confirmation type for the rest of the process, and answers with them the
// later questions of that type that offer them; crAbort also aborts it.
//
// In this base class the calls up to SafeLog raise "<name> not implemented"; the undo steps do
// nothing, so an implementation without an undo history may leave them.
class TZelvoProgress
{
public:
    TZelvoProgress() = default;
    virtual ~TZelvoProgress() = default;

    TZelvoProgress(const TZelvoProgress &) = delete;
    TZelvoProgress &operator=(const TZelvoProgress &) = delete;

    // True once the process has been aborted; long loops poll it and stop.
    virtual bool GetAborted();
    // Applied in this order: poDeltaProgress adds size and count to the done figures,
    // poDeltaTotal adds them to the totals, poSetCount sets the totals to them (the bar then counts
    // items), poStartFile2 shows a non-empty progressFileName.
    virtual void SafeProgress(const QString &progressFileName,
                              qint64 progressSize,
                              qint32 progressCount,
                              TZelvoProgressOptions options);
    virtual void SafeShowMessage(const QString &msg, TMsgDlgType type);
    // With showLogCheckbox the dialog also offers to show the operation log at the end.
    virtual int SafeMessageDlg(const QString &msg,
                               TMsgDlgType type,
                               TMsgDlgButtons buttons,
                               int helpCtx,
                               bool showLogCheckbox);
    virtual int SafeMessageDlgEx(const QString &msg,
                                 TMsgDlgType type,
                                 TMsgDlgButtons buttons,
                                 int helpCtx,
                                 const QString &checkCaption,
                                 bool &checkState);
    // A question whose answer the user may remember under checkKey for the rest of the process.
    virtual int SafeMessageDlgMem(const QString &msg,
                                  TMsgDlgType type,
                                  TMsgDlgButtons buttons,
                                  int helpCtx,
                                  const QString &checkKey);
    virtual TConfirmationResult SafeGetConfirmation(TConfirmationType confirmationType,
                                                    TZelvoFile *destinationfile,
                                                    TZelvoFile *sourcefile,
                                                    TConfirmationResults confirmations);
    // One line of text, masked with passwordChar when it is not the null character; true on OK.
    virtual bool SafeInputQuery(const QString &caption,
                                const QString &prompt,
                                QString &value,
                                QChar passwordChar);
    virtual bool SafeQueryFile(const QString &caption, const QString &filter, QString &fileName);
    virtual void SafeUpdateProgressItem(const QString &action,
                                        const QString &actionVerb,
                                        const QString &fileName,
                                        const QString &sourceFolder,
                                        const QString &destinationFolder);
    // Fill levels in percent shown beside the bar.
    virtual void SafeUpdateProgressItemExtra(quint8 softwareBuffer, quint8 hardwareBuffer);
    // Appends a line to the operation log unless it equals the last one; it also becomes the
    // bar's action text.
    virtual void SafeLog(const QString &line);
    virtual void AddUndoCopy(const QString &newPath);
    virtual void AddUndoCreate(const QString &newPath, bool createFolder);
    virtual void AddUndoDelete(const QString &path, const QString &tempPath);
    virtual void AddUndoMove(const QString &newPath, const QString &restorePath);

    bool Aborted() { return GetAborted(); }

    // SafeLog of the format with its "%1".."%n" placeholders filled from args.
    void SafeLog(const QString &format, const QVariantList &args);
    // SafeLog (the item's unified path, logType).
    void SafeLog(const TZelvoFile &file, TZelvoProgressLogType logType);
    // SafeLog of the language text of the log type with fileName as its argument.
    void SafeLog(const QString &fileName, TZelvoProgressLogType logType);
    // An error with a Close button that the user may remember under checkKey, then SafeLog.
    void SafeLogDlg(const QString &msg, const QString &checkKey);
    void SafeLogDlg(const QString &format, const QVariantList &args, const QString &checkKey);

    // The language text id of a log type.
    static int LogTypeTextId(TZelvoProgressLogType logType);
};
