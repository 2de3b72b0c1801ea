#pragma once

#include <QString>

#include <functional>

class TZelvoFolder;

// Writes the music files (".mp3", ".wma", any letter case) of a selection as a play list, one
// path a line: the selection in folder (whose folder item is the panel's folder) is expanded in
// place with everything below its folders; the user confirms the file name proposed in the
// panel's folder ("00 - <name>.m3u"). Paths are relative to the panel's folder when the list lies
// there and every music file lies below it, else full. Written UTF-8 with LF line ends through a
// temporary file that replaces the target only when complete; the new file is reported to the
// change hub. False when the selection holds no music file (no dialog then), when the user
// cancels, or when the file cannot be written; failure, when given, tells which (and the system's
// reason for a file not written), so that a cancel is not answered with a message. Main thread.
struct TPlaylistFailure
{
    enum TKind { NoMusic, Cancelled, NotWritten };
    TKind Kind = NoMusic;
    QString Error;
};
bool CreateM3UPlaylist(TZelvoFolder *folder, TPlaylistFailure *failure = nullptr);

// The save dialog: the proposed file, the folder it starts in and its title; answers the chosen
// file, or an empty text when cancelled. A QFileDialog that asks before replacing a file unless
// replaced (tests answer by themselves).
using TPlaylistSaveDialog = std::function<QString(
    const QString &proposedFile, const QString &initialFolder, const QString &title)>;
void SetPlaylistSaveDialog(TPlaylistSaveDialog dialog);
