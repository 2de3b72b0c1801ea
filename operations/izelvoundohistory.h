#pragma once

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

    virtual void AddCopy(const QString &newPath) = 0;
    // A new folder when createFolder, else a new file.
    virtual void AddCreate(const QString &newPath, bool createFolder) = 0;
    // path was deleted; tempPath holds what can restore it (the trash entry), or is empty.
    virtual void AddDelete(const QString &path, const QString &tempPath) = 0;
    virtual void AddMove(const QString &newPath, const QString &restorePath) = 0;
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
