#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program as the user's default opener of file types, through the freedesktop association
// files: its desktop entry "zelvo.desktop" in $XDG_DATA_HOME/applications and its id as the
// default of a MIME type in the user's mimeapps.list. The default found before the program first
// took a type over is kept in the registry store ("\Software\Classes\<extension>",
// "ZelvoPrevious") and given back when the program lets the type go. Only the line of the type
// changes in a mimeapps.list; its other groups, keys and comments keep their bytes. Main thread.

inline constexpr char kZelvoDesktopId[] = "zelvo.desktop";

// The MIME type shared-mime-info gives files with the extension (".zip" -> "application/zip");
// empty when it knows none.
QString MimeTypeOfExtension(const QString &extension);

// Whether the effective default for the type, in the search order of the mimeapps.list files,
// is the program's entry.
bool IsDefaultForMimeType(const QString &mimeType);

// Where a change failed: the file and the system's reason (empty when not known).
struct TAssociationFailure
{
    QString File;
    QString Reason;
};

// Makes the program the default for the type of extension (on) or gives the type back to the
// default found before (off). On, the previous default is stored once; the desktop entry is
// written, listing entryMimeTypes, when it is missing or its program is not there any more; the
// default goes to the first of the user's mimeapps.list files that names one for the type, else
// to $XDG_CONFIG_HOME/mimeapps.list. Off, the previous default comes first again; when there was
// none, or it is no longer installed, the program's id is taken out and a line left empty goes.
// False with failure filled when a file could not be read or written; what was written before
// stays.
bool SetDefaultForExtension(const QString &extension,
                            const QString &mimeType,
                            bool on,
                            const QStringList &entryMimeTypes,
                            TAssociationFailure *failure);

// The text of the program's desktop entry, program started with the file as "%f".
QByteArray ZelvoDesktopEntry(const QString &program, const QStringList &mimeTypes);

// One argument of a desktop entry's Exec value: quoted when it holds a reserved character, with
// the escapes of the quoting and of string values, and "%" doubled.
QString QuoteExecArgument(const QString &argument);

// content (a mimeapps.list) with the type's list in "Default Applications" set to ids; an empty
// ids removes the type's line. Only that line changes (or is added, with the group when missing).
QByteArray
WithDefaultApplications(const QByteArray &content, const QString &mimeType, const QStringList &ids);
