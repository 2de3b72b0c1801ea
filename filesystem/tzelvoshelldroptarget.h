#pragma once

#include "filesystem/izelvodroptarget.h"

#include <memory>

class TZelvoFile;

// The desktop's handling of a drop on one item on the disk, as a file manager on Linux does it:
// on a folder the dropped items are linked (Control with Shift), moved (Shift) or copied into it
// through the operations engine; on a program the program starts with the dropped files as its
// arguments. The effect follows the key state it is given (the item's adjusted one). Keeps its
// own copy of the item. Main thread.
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

private:
    int effectFor(int grfKeyState) const;

    std::unique_ptr<TZelvoFile> fItem;
};
