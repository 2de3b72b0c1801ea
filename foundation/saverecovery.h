#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The recovery copies of saves in place (SaveUserFileFrom of settingsfiles.h). Before a file is
// rewritten in place, the complete new content goes to a copy of the user's own (mode 0600):
// ".<name>.zelvo-recovery" beside the file where its folder takes one (a note in the program's
// recovery folder, "Recovery" in the settings folder, names the file), else a file of that
// recovery folder with a record beside it that names the file. The copy is synced before the
// first old byte is overwritten and removed once the rewrite is synced, so whatever copy is found
// holds the content of a save that did not finish. Safe on any thread.

// A copy kept from a save that did not finish, and the file it was for.
struct TSaveRecovery
{
    QString Target;
    QString Recovery;
};

// The copy an unfinished save of fileName left (a link followed to its file): the one beside it,
// else one the program's recovery folder records for it; an empty text when there is none. Only
// copies of the user who runs the program count.
QString FindSaveRecovery(const QString &fileName);
// The copies the program's recovery folder records or notes, in the order of their names: one
// listing of that folder, cheap enough for every start.
QList<TSaveRecovery> ListSaveRecoveries();
// Whether the file already holds the copy's bytes (the save finished but the copy was not yet
// removed): the copy then holds nothing to offer.
bool SaveRecoveryIsInPlace(const TSaveRecovery &recovery);
// Puts the copy's content in place of its file (SaveUserFileFrom, streamed from the copy) and
// then removes the copy. False with the reason in error; the copy then stays.
bool RestoreSaveRecovery(const TSaveRecovery &recovery, QString &error);
// Removes the copy and its record or note. False with the reason in error.
bool DiscardSaveRecovery(const TSaveRecovery &recovery, QString &error);

// The copy a save in place writes. The writer (settingsfiles.cpp) fills it, rewrites the file
// from it and removes it; a copy not removed stays for the user.
class TSaveRecoveryCopy
{
public:
    TSaveRecoveryCopy() = default;
    ~TSaveRecoveryCopy();
    TSaveRecoveryCopy(const TSaveRecoveryCopy &) = delete;
    TSaveRecoveryCopy &operator=(const TSaveRecoveryCopy &) = delete;

    // Writes the copy for the file path (absolute, links already followed): fill writes the
    // content to the descriptor it is given, from its start. Beside the file first (its note
    // first), unless the fault seam or the folder refuses, the name is taken or writing there
    // fails; else in the program's recovery folder (its record first). Synced, then opened for
    // reading. 0 or the errno (of the place beside when that was tried, else of the program's
    // folder).
    int Write(const QByteArray &path, const std::function<int(int fd)> &fill);
    // The finished copy, open for reading.
    int Descriptor() const { return fReadFd; }
    QString Path() const;
    // Removes the copy and its record or note, and syncs the copy's folder. 0 or the errno.
    int Remove();

private:
    int writeIn(int dirFd, const QByteArray &name, const std::function<int(int fd)> &fill);
    void close();

    int fDirFd = -1;  // the copy's folder (O_PATH)
    int fReadFd = -1; // the copy, for reading
    QByteArray fFolder;
    QByteArray fName;
    QByteArray fRecord; // the record's name in the program's folder; empty beside the file
    QByteArray fNote;   // the path of the note of a copy beside the file; empty without one
};
