#pragma once

#include "operations/zelvooperationtypes.h"

#include <QString>

// What a process shows of itself: the figures and texts its operation reports, and the state a
// progress bar mirrors (buttons, detail modes, the finish). The process keeps one, guarded by its
// own lock, whether or not a bar shows it; a bar copies it on its timer (TZelvoProcess::
// ProgressInfo). An operation's InitialiseProgress may preset the type, totals, detail modes and
// RequireAbortConfirmation before the process starts.
struct TZelvoProgressInfo
{
    TZelvoOperationType OperationType = otCopy;
    TProgressType ProgressType = ptSize;
    qint64 SizeTotal = 0;
    qint64 SizePosition = 0;
    qint32 CountTotal = 0;
    qint32 CountPosition = 0;
    QString FileName;
    QString Action;
    QString ActionVerb;
    QString SourceFolder;
    QString DestinationFolder;
    quint8 SoftwareBuffer = 0; // percent
    quint8 HardwareBuffer = 0; // percent
    double TransferSpeed = 0;  // bytes per second, measured by the bar

    int OperationPinTime = 20; // seconds a finished bar stays
    TZelvoProgressDetailMode DetailMode = dmSmall;
    TZelvoProgressDetailMode DefaultDetailMode = dmDetail;
    TZelvoProgressDetailMode ClickDetailMode = dmSmall;
    TZelvoProgressDetailMode FinishedDetailMode = dmSmall;
    TZelvoProgressPauseButton PauseButton = pptPauseButton;
    TZelvoProgressLinkState LinkState = lsNone;
    bool RequireAbortConfirmation = false;

    // Set from the start of the run until its end has been handled.
    bool Locked = false;
    // The end of the run: the finish line, whether it failed, whether it was aborted (a bar shows
    // that as aborted, never as done), the undo group (0: none).
    QString FinishText;
    bool Error = false;
    bool Aborted = false;
    int UndoGroupID = 0;
};
