#pragma once

#include "filesystem/izelvodroptarget.h"

#include <memory>

class TZelvoFile;

// The desktop's handling of a drop on one item on the disk, as a file manager on Linux does it:
// on a folder the dropped items are linked (Control with Shift), moved (Shift) or copied into it
// through the operations engine; on a program the program starts with the dropped files as its
// arguments. The effect follows the key state it is given (the item's adjusted one). Keeps its
// own copy of the item. Main thread.
//
// Whether the item is a folder is what the item knows of itself. A program is looked at (its
// head read) and started on a thread of its own, so that a drop on a program on a volume that
// does not answer never holds up the main thread; the drop then answers the copy effect at once,
// and a file that turns out to be no program is logged, not started.
class TZelvoShellDropTarget : public IZelvoDropTarget
{
public:
    explicit TZelvoShellDropTarget(std::unique_ptr<TZelvoFile> item);
    ~TZelvoShellDropTarget() override;

    int
    DragEnter(const QMimeData *dataObj, int grfKeyState, const QPoint &pt, int &dwEffect) override;
    int DragOver(int grfKeyState, const QPoint &pt, int &dwEffect) override;
    int DragLeave() override;
    // dwEffect becomes the effect done, or none when nothing was decoded or started.
    int Drop(const QMimeData *dataObj, int grfKeyState, const QPoint &pt, int &dwEffect) override;

    // The program starts handed to their threads and not ended yet (stuck ones included). Any
    // thread.
    static int PendingProgramStarts();

private:
    int effectFor(int grfKeyState) const;

    std::unique_ptr<TZelvoFile> fItem;
};
