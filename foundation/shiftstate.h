#pragma once

#include <QFlags>
#include <Qt>

// The modifier keys, mouse buttons and double click that come with an input event.
enum TShiftStateValue {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateValue)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// Shift, Alt and Ctrl of Qt's modifiers. Qt's Meta (the Windows key) has no counterpart.
inline TShiftState ShiftStateFromModifiers(Qt::KeyboardModifiers modifiers)
{
    TShiftState state;
    if (modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    return state;
}
