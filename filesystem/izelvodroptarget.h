#pragma once

class QMimeData;
class QPoint;

// What takes a drag over one item in the place of the desktop's own drop handling: told when a
// drag enters, moves over and leaves the item, and given the drop. Effects and key states are the
// words of zelvodropeffects.h (the key state as the item adjusted it). Every call answers 0 when
// it was handled, a negative code when not. Main thread.
class IZelvoDropTarget
{
public:
    virtual ~IZelvoDropTarget() = default;

    virtual int
    DragEnter(const QMimeData *dataObj, int grfKeyState, const QPoint &pt, int &dwEffect)
        = 0;
    virtual int DragOver(int grfKeyState, const QPoint &pt, int &dwEffect) = 0;
    virtual int DragLeave() = 0;
    virtual int Drop(const QMimeData *dataObj, int grfKeyState, const QPoint &pt, int &dwEffect)
        = 0;
};
