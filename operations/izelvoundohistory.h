#pragma once

#include <QByteArray>
#include <QString>

// The least of the undo history that a process needs; the undo history implements it and
// registers itself with SetZelvoUndoHistory. Without one, processes record no undo steps.

// One undo group: the steps of one process. Made locked; the process adds steps from its worker
// thread while it runs and unlocks the group at the end, after which the history may undo it.
// Implementations guard their steps and lock flag themselves (calls come from worker threads).
class IZelvoUndoGroup
{
public:
    virtual ~IZelvoUndoGroup() = default;

    // Paths are the bytes the disk has (a name need not be valid UTF-8). A copied or created file's
    // size and write time are taken when it is recorded, so call these once the file is complete.
    virtual void AddCopy(const QByteArray &newPath) = 0;
    // A new folder when createFolder, else a new file.
    virtual void AddCreate(const QByteArray &newPath, bool createFolder) = 0;
    // path was deleted; trashPath is where it lies in the trash ("<trash>/files/<name>"), or empty
    // when that is not known.
    virtual void AddDelete(const QByteArray &path, const QByteArray &trashPath) = 0;
    virtual void AddMove(const QByteArray &newPath, const QByteArray &restorePath) = 0;
    virtual int StepCount() const = 0;
    // Positive once the group is in the history.
    virtual int GroupID() const = 0;
    // The process is done with the group: from now on it may be undone. The history keeps the
    // group (and frees it); the process must not use it afterwards.
    virtual void Unlock() = 0;
};

class IZelvoUndoHistory
{
public:
    virtual ~IZelvoUndoHistory() = default;

    // A new locked group, owned by the history, titled by the two sentences (the single form
    // with a "%s" for the item, the multiple with a "%d" for the count) and shown with the icon.
    // Main thread or the process's thread.
    virtual IZelvoUndoGroup *
    AddLockedGroup(const QString &multiFormat, const QString &singleFormat, const QString &iconName)
        = 0;
};

// Not owned; null to unregister.
void SetZelvoUndoHistory(IZelvoUndoHistory *history);
IZelvoUndoHistory *ZelvoUndoHistory();
