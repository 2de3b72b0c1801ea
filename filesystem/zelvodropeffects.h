#pragma once

#include "filesystem/tzelvoset.h"

#include <Qt>

#include <cstdint>

// Drop effects and the key-state word of a drag, as the drop targets of the file model and the
// drop-target panels exchange them. The numbers are those of the stored and exchanged words:
// effects 1 copy, 2 move, 4 link (0 none); key-state bits Shift 4, Control 8, Alt 32, and the
// mouse buttons left 1, right 2, middle 16.
enum TCommonDropEffect : uint8_t { cdeNone, cdeCopy, cdeMove, cdeLink, cdeScroll };
using TCommonDropEffects = TZelvoSet<TCommonDropEffect>;

constexpr int ZelvoDropEffectNone = 0;
constexpr int ZelvoDropEffectCopy = 1;
constexpr int ZelvoDropEffectMove = 2;
constexpr int ZelvoDropEffectLink = 4;

constexpr int ZelvoKeyLeftButton = 1;
constexpr int ZelvoKeyRightButton = 2;
constexpr int ZelvoKeyShift = 4;
constexpr int ZelvoKeyControl = 8;
constexpr int ZelvoKeyMiddleButton = 16;
constexpr int ZelvoKeyAlt = 32;

// The effect word of an effect: copy 1, move 2, link 4, anything else 0.
int DropEffectToOle(TCommonDropEffect effect);
// And back: the bits 1, 2 and 4 tested in this order; no bit gives cdeNone.
TCommonDropEffect DropEffectFromOle(int effect);

// The key-state word of Qt's modifiers and buttons.
int DragKeyStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
