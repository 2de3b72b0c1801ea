/*
 * Converts between integer shortcuts, a virtual key in the low byte plus modifier flags, and Qt's
 * key types. Letters, digits and function keys are worked out by arithmetic, and the rest go
 * through one table that is searched in both directions. The sequence and text functions build on
 * the two key conversions. A key that cannot be converted gives an empty result or 0.
 */
#include "tools/zelvoshortcuts.h"

#include <array>
#include <utility>

namespace {

// Keypad marks keys on the numeric block, which Qt tells apart only by KeypadModifier: 0x6B and
// 0xBB both involve Key_Plus.
struct KeyRow
{
    int VirtualKey;
    Qt::Key Key;
    bool Keypad;
};

// Keys other than letters, digits and function keys. Where Qt has two keys for one virtual key
// (the shifted and the plain character), the plain one comes first and is the one answered.
constexpr std::array<KeyRow, 41> kKeys{{
    {0x08, Qt::Key_Backspace, false},  {0x09, Qt::Key_Tab, false},
    {0x09, Qt::Key_Backtab, false},    {0x0D, Qt::Key_Return, false},
    {0x0D, Qt::Key_Enter, false},      {0x13, Qt::Key_Pause, false},
    {0x1B, Qt::Key_Escape, false},     {0x20, Qt::Key_Space, false},
    {0x21, Qt::Key_PageUp, false},     {0x22, Qt::Key_PageDown, false},
    {0x23, Qt::Key_End, false},        {0x24, Qt::Key_Home, false},
    {0x25, Qt::Key_Left, false},       {0x26, Qt::Key_Up, false},
    {0x27, Qt::Key_Right, false},      {0x28, Qt::Key_Down, false},
    {0x2C, Qt::Key_Print, false},      {0x2D, Qt::Key_Insert, false},
    {0x2E, Qt::Key_Delete, false},     {0x5D, Qt::Key_Menu, false},
    {0x6A, Qt::Key_Asterisk, true},    {0x6B, Qt::Key_Plus, true},
    {0x6D, Qt::Key_Minus, true},       {0x6E, Qt::Key_Period, true},
    {0x6F, Qt::Key_Slash, true},       {0xBA, Qt::Key_Semicolon, false},
    {0xBB, Qt::Key_Equal, false},      {0xBB, Qt::Key_Plus, false},
    {0xBC, Qt::Key_Comma, false},      {0xBD, Qt::Key_Minus, false},
    {0xBE, Qt::Key_Period, false},     {0xBF, Qt::Key_Slash, false},
    {0xC0, Qt::Key_QuoteLeft, false},  {0xDB, Qt::Key_BracketLeft, false},
    {0xDC, Qt::Key_Backslash, false},  {0xDD, Qt::Key_BracketRight, false},
    {0xDE, Qt::Key_Apostrophe, false}, {0x90, Qt::Key_NumLock, false},
    {0x91, Qt::Key_ScrollLock, false}, {0x14, Qt::Key_CapsLock, false},
    {0x0C, Qt::Key_Clear, false},
}};

// Keypad digits run from 0x60 to 0x69 and F1 to F24 from 0x70 to 0x87, so the ranges do not meet
// the table's 0x6A to 0x6F.
constexpr int kVkNumpad0 = 0x60;
constexpr int kVkF1 = 0x70;
constexpr int kFunctionKeys = 24;

} // namespace

// The empty result is a combination with Key_unknown, which ShortCutToKeySequence tests for. It
// comes back for key 0 and for a code without a row, even if modifier flags are set.
QKeyCombination ShortCutToKey(int shortCut)
{
    const int vk = shortCut & 0xFF;
    if (vk == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortCut & ZelvoShortCutShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & ZelvoShortCutCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & ZelvoShortCutAlt)
        modifiers |= Qt::AltModifier;
    Qt::Key key = Qt::Key_unknown;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        // Virtual keys and Qt share the ASCII codes for capital letters and digits, so no mapping
        // is needed.
        key = Qt::Key(vk);
    } else if (vk >= kVkF1 && vk < kVkF1 + kFunctionKeys) {
        // For example 0x74 is 4 past F1 and gives F5.
        key = Qt::Key(Qt::Key_F1 + (vk - kVkF1));
    } else if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) {
        // 0x63 becomes Key_3 with the keypad flag, which KeyToShortCut needs to get back to 0x63
        // and not to the plain digit 0x33.
        key = Qt::Key(Qt::Key_0 + (vk - kVkNumpad0));
        modifiers |= Qt::KeypadModifier;
    } else {
        for (const KeyRow &row : kKeys) {
            if (row.VirtualKey == vk) {
                key = row.Key;
                if (row.Keypad)
                    modifiers |= Qt::KeypadModifier;
                break;
            }
        }
    }
    if (key == Qt::Key_unknown)
        return {};
    return QKeyCombination(modifiers, key);
}

int KeyToShortCut(QKeyCombination combination)
{
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    int vk = 0;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z)) {
        vk = int(key);
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        vk = keypad ? kVkNumpad0 + (key - Qt::Key_0) : int(key);
    } else if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys) {
        vk = kVkF1 + (key - Qt::Key_F1);
    } else {
        // A keypad row wins for a keypad key; otherwise the first row of the key.
        for (const KeyRow &row : kKeys) {
            if (row.Key == key && row.Keypad == keypad) {
                vk = row.VirtualKey;
                break;
            }
        }
        // Second pass without the keypad condition: Enter on the keypad carries the flag, but its
        // row does not, and it still has to give 0x0D.
        if (vk == 0) {
            for (const KeyRow &row : kKeys) {
                if (row.Key == key) {
                    vk = row.VirtualKey;
                    break;
                }
            }
        }
    }
    if (vk == 0)
        return 0;
    return ZelvoShortCut(vk,
                         modifiers.testFlag(Qt::ShiftModifier),
                         modifiers.testFlag(Qt::ControlModifier),
                         modifiers.testFlag(Qt::AltModifier));
}

QKeySequence ShortCutToKeySequence(int shortCut)
{
    const QKeyCombination key = ShortCutToKey(shortCut);
    if (key.key() == Qt::Key_unknown)
        return {};
    return QKeySequence(key);
}

// Only the first combination counts; further chords of a longer sequence are dropped.
int KeySequenceToShortCut(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return 0;
    return KeyToShortCut(sequence[0]);
}

// PortableText does not depend on the interface language. A shortcut that cannot be converted
// gives an empty string.
QString ShortCutToText(int shortCut)
{
    return ShortCutToKeySequence(shortCut).toString(QKeySequence::PortableText);
}
