#pragma once

#include "filesystem/operationstarter.h"
#include "filesystem/tzelvoset.h"
#include "filesystem/zelvofiletypes.h"
#include "foundation/tzelvooperationtype.h"

#include <cstdint>

// The vocabulary of the operations engine that every operation class answers and uses, and that
// the dialogs and progress bars above it share. Orders are fixed (stored sets and settings rely on
// the ordinal values). The operation type, its text types, results, confirmations, non-stop
// policies and the dialog's options are the file model's (filesystem/zelvofiletypes.h,
// foundation/tzelvooperationtype.h); TStartOperationResult lives with the file model's start hook
// (filesystem/operationstarter.h).

// How well an operation class serves a request; chrNo: not at all.
enum TZelvoOperationCanHandleResult : uint8_t { chrFastest, chrFast, chrSlow, chrSlowest, chrNo };

enum TZelvoProcessState : uint8_t {
    psNone,
    psRunning,
    psAborted,
    psPaused,
    psFinished,
    psError,
    psLinkWaiting
};

// Fixed properties of an operation class that the engine and the dialog read (an 8-bit set).
enum TZelvoOperationExOption : uint8_t {
    ooDestinationSpecification,
    ooNoSourceSelection,
    ooExecuteInMainThread, // the process runs at once on the main thread
    ooExecuteDirect,       // no dialog
    ooNoProgress,          // no progress bar
    ooSupportsUndo,
    ooNoTreeExpansion
};
using TZelvoOperationExOptions = TZelvoSet<TZelvoOperationExOption>;

// Which sentence GetOperationInfo builds: for the selection at hand, or the single or multiple
// form with its item placeholder left in.
enum TZelvoInformationOption : uint8_t { ioAutomatic, ioSingle, ioMultiple };

// The progress bar's vocabulary, shared by the process that feeds a bar and the bars themselves.
// What the amounts of a bar count: bytes, items, or a percentage in the size position.
enum TProgressType : uint8_t { ptSize, ptCount, ptPercentage };
// The first button: pause while running, resume while paused or waiting, information at the end.
enum TZelvoProgressPauseButton : uint8_t { pptPauseButton, pptResumeButton, pptInfoButton };
// lsUndo: finished, and its undo group received steps.
enum TZelvoProgressLinkState : uint8_t { lsNone, lsLinked, lsUnlinked, lsUndo };
enum TZelvoProgressDetailMode : uint8_t { dmSmall, dmDetail, dmExtra, dmError };
enum TZelvoProgressButtonType : uint8_t { pbtPause, pbtDetail, pbtLink, pbtClose };
