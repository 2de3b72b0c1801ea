#pragma once

#include <QKeyCombination>
#include <QKeySequence>

// Shortcuts as "Toolbar.xml" keeps them: a 16-bit word with the virtual-key code in the low byte,
// plus 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt (Ctrl+F is 16454); 0 is none. One
// table turns them into Qt keys and back, so the stored numbers keep their meaning.
constexpr int ZelvoShortCutShift = 0x2000;
constexpr int ZelvoShortCutCtrl = 0x4000;
constexpr int ZelvoShortCutAlt = 0x8000;

// Virtual-key codes of the keys the table knows besides letters and digits ('A'..'Z' and
// '0'..'9' are their own characters).
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_F1 = 0x70;

// The word for a virtual key and modifiers (only Shift, Ctrl and Alt count).
constexpr int ZelvoShortCut(int virtualKey, bool shift = false, bool ctrl = false, bool alt = false)
{
    return (virtualKey & 0xFF) | (shift ? ZelvoShortCutShift : 0) | (ctrl ? ZelvoShortCutCtrl : 0)
           | (alt ? ZelvoShortCutAlt : 0);
}

// The Qt key of a word; a default QKeyCombination (Qt::Key_unknown) for 0 and for a virtual key
// the table does not know.
QKeyCombination ShortCutToKey(int shortCut);
// The word of a Qt key; 0 for no key, a key the table does not know, or a modifier alone.
int KeyToShortCut(QKeyCombination key);
// The same through key sequences: an empty sequence for 0; the first key of a sequence counts.
QKeySequence ShortCutToKeySequence(int shortCut);
int KeySequenceToShortCut(const QKeySequence &sequence);
// The readable form ("Ctrl+F", "Shift+F8"); empty for 0.
QString ShortCutToText(int shortCut);
