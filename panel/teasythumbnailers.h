#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class QMimeType;

// The thumbnailers installed on the desktop: the "[Thumbnailer Entry]" files under the
// thumbnailers/ folder of each XDG data folder, each naming a program (Exec) and the MIME types
// it draws. An entry of an earlier folder hides an entry of the same file name in a later one;
// for a type, the first entry in that order that lists it wins. Entries whose program cannot be
// found (TryExec, or Exec's program) are left out.
//
// Read once when made; afterwards safe on any thread.
class TEasyThumbnailers
{
public:
    struct TEntry
    {
        QString fileName; // the .thumbnailer file
        QStringList exec; // the command line split into arguments, field codes still in them
        QString program;  // exec's program, found
        QStringList mimeTypes;
    };

    enum TRunResult {
        trMade,      // the program wrote a picture
        trFailed,    // it ended without one, or the picture cannot be read
        trTimedOut,  // it ran too long and was killed
        trCancelled, // the caller gave up; the program was killed
        trNoSlot     // the caller gave up while waiting for a free slot
    };

    // dataFolders: the XDG data folders in their order; empty means DefaultDataFolders().
    explicit TEasyThumbnailers(const QStringList &dataFolders = QStringList());

    // $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    static QStringList DefaultDataFolders();

    const QList<TEntry> &Entries() const { return fEntries; }
    // The entry for the type (by its name or one of its aliases); null when none draws it.
    const TEntry *Find(const QMimeType &type) const;

    // Runs the entry's program for the file (path, its URI) into a picture of at most size
    // pixels: each field code (%i path, %u URI, %o output file, %s size, %% a "%") is replaced
    // inside its argument, and the arguments go to the program as they are, never through a
    // shell. At most two programs run at once in the whole process; a caller waits for a slot.
    // A program still running after timeoutMs, or when cancel becomes true, is killed with
    // everything it started. image receives the picture on trMade; exitStatus, when given, the
    // program's exit code once it ended (minus the signal's number when a signal ended it).
    static TRunResult Run(const TEntry &entry,
                          const QByteArray &path,
                          const QByteArray &uri,
                          int size,
                          int timeoutMs,
                          const std::atomic<bool> *cancel,
                          QImage &image,
                          int *exitStatus = nullptr);

    // The arguments of a desktop entry's Exec value: split at unquoted blanks, double quotes
    // grouping and backslash escaping inside them.
    static QStringList SplitExec(const QString &exec);

private:
    void readFolder(const QString &folder, QSet<QString> &seen);

    QList<TEntry> fEntries;
    QHash<QString, int> fByType; // MIME type name -> entry
};
