#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TZelvoFile;
class TZelvoFolder;

// How the file model has the desktop act on files: run a program, or open any other file with
// the program registered for its type (the opener, xdg-open). Nothing here waits for the started
// program: a slow program start or a handler that stays open never holds up the main thread.

// The program that opens files with their registered programs.
QString ZelvoOpenerProgram();

// Whether the file is a program the system starts by itself: a regular file the user may
// execute whose content begins with an ELF header or "#!". Other files with the execute bit set
// (common on volumes of other systems) are documents to open, not programs to run.
bool IsExecutableProgram(const QByteArray &path);

// The desktop's default action on a file or folder: a program starts with the arguments (each
// one argument of its own, never through a shell) in workingFolder; anything else, and a program
// that does not start, goes to the opener (which takes the one file, so the arguments are not
// passed). Returns as soon as the process started; false when none could.
bool ShellRunPath(const QByteArray &path,
                  const QStringList &arguments,
                  const QString &workingFolder);

// Opens the file as the desktop does and waits for the answer, so that a file nothing opened is
// not passed over in silence: a program runs with the arguments; a launcher (a ".desktop" file of
// Type=Application) starts its own program with the arguments as its files, when it is trusted;
// anything else goes to the opener, which is waited for (it may run the file's program to its
// end first). Answers why the file was not opened, as the user reads it ("No program is set to
// open %s", or the system's reason), or an empty text when it was. Call it on a thread of its
// own.
QString
ShellOpenPath(const QByteArray &path, const QStringList &arguments, const QString &workingFolder);

// Whether a launcher may start its program: the file it is (a link to it counts as the file) is
// the user's own, executable by the user, and lies in the user's desktop folder or below the
// user's applications folder ($XDG_DATA_HOME/applications); or it belongs to root, no one else
// may write it, and it lies below the applications folder of a system data folder
// ($XDG_DATA_DIRS). A launcher found anywhere else (a download, a shared folder) is not.
bool IsTrustedLauncher(const QByteArray &path);

// The bytes of the disk path that the desktop acts on for an item: a file-system item's own path,
// or the file or folder a shell item stands for (a trash entry's file, the desktop's folder).
// Empty for anything else (a place, an item inside a storage).
QByteArray ShellPathOf(const TZelvoFile &item);
// Whether the item has a shell object: an object of the desktop's namespace of its own, or a
// path on the disk that exists.
bool ItemHasShellObject(const TZelvoFile &item);
// Whether that shell object takes drops: an existing folder or a program on the disk.
bool ShellObjectIsDropTarget(const TZelvoFile &item);

// The arguments a program gets for files dropped on it or opened with it: the local copy of
// every virtual item and the path of every file-system item, in order; other items are skipped,
// and so are paths that are not UTF-8 (arguments are text, and would name another file).
QStringList ShellParameters(TZelvoFolder *files);
