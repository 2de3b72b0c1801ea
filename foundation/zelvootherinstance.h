#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The single-instance check of the start-up, and the "Starting" mark of "Startup.xml" that tells
// the next start whether this one got as far as its main window.
//
// Per user (every name lies in the user's runtime folder, XDG_RUNTIME_DIR):
//   - the shared block "Zelvo50Mapping" (8,204 bytes: the first copy's process id as its
//     application handle at 0, the int32 1 at 8, the last handed-over command line at 12 as up to
//     4,096 UTF-16LE code units ended by a NUL) marks that a copy runs;
//   - the running copy listens on the local socket "Zelvo 5 Sendback" followed by its display
//     (see OtherInstanceServerName), so a copy started on another display of the same user
//     starts there instead of handing over to a window the user cannot see. The socket file
//     admits its owner only, and both ends refuse a peer of another user; whatever else lies at
//     the name (a link, another user's socket) is never talked to. A later copy sends its
//     arguments, as a list of byte strings with its working folder, through its own connection and
//     waits for a one-byte receipt, so two later copies that hand over at once each arrive whole;
//     the block keeps its fixed layout and holds the last command line handed over, as text;
//   - a lock file serialises the choice of the first copy and the writes into the block, so two
//     copies started at once never both become the first. The lock goes with the process that
//     holds it, so a crashed copy leaves none behind.
// A block left behind by a crashed first copy (System V shared memory outlives its process) is
// recognised by nobody answering on the socket: this copy then takes the block over and becomes
// the running copy.
//
// Main thread only; needs the application object (QCoreApplication) to exist.

// Cleared by CheckOtherInstance when "Startup.xml" holds "StartingInstances" = 123 (no splash
// screen). True at load, so that a start that skips the check shows the splash.
extern bool SplashEnabled;

// One hand-over as the running copy receives it: the later copy's arguments in order, each
// whole, a relative one (not beginning with "/") joined to the later copy's working folder.
struct TZelvoHandOver
{
    QList<QByteArray> RawArguments; // as the later copy got them: names that are not UTF-8 too
    QStringList Arguments;          // the same as text
    QByteArray RawWorkingFolder;    // empty when the later copy had none (its folder was gone)
};

// Runs the instance check with the program's parameters as bytes (without the program itself;
// the arguments that Qt's application object left, as main() sees them). Sets startNotFinished
// when "Startup.xml" holds "Starting" = 1 and SplashEnabled from "StartingInstances". When a copy
// runs on this display, a non-empty command line is handed to it whatever "MultipleInstances"
// says; an empty one is handed over in mode 1, after the question of the other-instance hook in
// mode 2 (answer mrNo: this copy starts and writes nothing), and never in mode 0. True when this
// copy handed its arguments over and must end at once. A copy that goes on to start writes
// "Starting" = 1 on a thread of its own (WaitForStartingFlag joins it) and, when it is the first,
// takes incoming hand-overs from then on (see SetHandOverHandler).
bool CheckOtherInstance(bool &startNotFinished, const QList<QByteArray> &params);

// Writes "Starting" = 0 into "Startup.xml" when that file exists, after this copy's own mark.
// Called by the main window once it has been created.
void ClearStartingFlag();
// ClearStartingFlag on a thread of its own: the save waits for the disk, which a busy machine
// makes the window wait for. WaitForStartingFlag joins it and the mark; whatever else writes
// "Startup.xml" in this copy calls it first, and so does FinalizeOtherInstance (and the end of the
// process).
void ClearStartingFlagAside();
void WaitForStartingFlag();

// The command line last handed over (the arguments joined by blanks, as text), as the shared
// block holds it (a line longer than 4,095 code units is there shortened), blanks and control
// characters trimmed. Empty when this copy holds no block.
QString ReadHandOverCommandLine();

// Receives each hand-over by a later copy, whole and in the order of arrival, on the main thread
// from the event loop (no arguments when the later copy only wants this one in front).
// Hand-overs that arrive before a handler is set are kept and given to it when it is set. An
// empty function keeps them again. A message that is not a whole, well-formed hand-over is
// refused: the sender gets no receipt and nothing of it is taken.
void SetHandOverHandler(std::function<void(const TZelvoHandOver &handOver)> handler);

// Asks the user whether to switch to the running copy (mode 2); answers a TModalResult, mrNo
// meaning "start another copy". Set by the user-interface layer; without it the answer is mrNo.
void SetOtherInstanceQuestion(std::function<int()> ask);

// Module clean-up at program end: stops listening and closes the shared block.
void FinalizeOtherInstance();

// Where the block and the socket live: the user's runtime folder followed by "/Zelvo50Mapping"
// (the block's key file) and "/Zelvo 5 Sendback" (the socket), the socket's name followed by a
// blank and the display when there is one (WAYLAND_DISPLAY, else DISPLAY without its screen
// number; bytes other than letters, digits and ":._-~" percent-encoded, a name longer than 40
// bytes replaced by its hash so that the socket's path stays within the system's limit).
QString OtherInstanceBlockKey();
QString OtherInstanceServerName();
