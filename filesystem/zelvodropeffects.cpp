/*
 * Translates drag-and-drop effects to and from their integer words, and packs Qt's modifiers and
 * mouse buttons into one key-state word.
 */
#include "filesystem/zelvodropeffects.h"

int DropEffectToOle(TCommonDropEffect effect)
{
    switch (effect) {
    case cdeCopy:
        return ZelvoDropEffectCopy;
    case cdeMove:
        return ZelvoDropEffectMove;
    case cdeLink:
        return ZelvoDropEffectLink;
    // cdeScroll lands here too, so it comes back from DropEffectFromOle as cdeNone.
    default:
        return ZelvoDropEffectNone;
    }
}

TCommonDropEffect DropEffectFromOle(int effect)
{
    // The first matching bit wins: 3 (copy and move) gives cdeCopy, 6 (move and link) gives
    // cdeMove.
    if (effect & ZelvoDropEffectCopy)
        return cdeCopy;
    if (effect & ZelvoDropEffectMove)
        return cdeMove;
    if (effect & ZelvoDropEffectLink)
        return cdeLink;
    return cdeNone;
}

int DragKeyStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // Ctrl+Shift with the left button gives 8 + 4 + 1 = 13.
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ZelvoKeyShift;
    if (modifiers & Qt::ControlModifier)
        state |= ZelvoKeyControl;
    if (modifiers & Qt::AltModifier)
        state |= ZelvoKeyAlt;
    if (buttons & Qt::LeftButton)
        state |= ZelvoKeyLeftButton;
    if (buttons & Qt::RightButton)
        state |= ZelvoKeyRightButton;
    if (buttons & Qt::MiddleButton)
        state |= ZelvoKeyMiddleButton;
    return state;
}
