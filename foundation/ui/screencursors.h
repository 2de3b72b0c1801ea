#pragma once

#include <QCursor>

// The application's numbered cursors: a control whose cursor number is one of these shows the
// picture registered under it. Main thread only.

// The colour-pick cursor (a dropper whose tip is the hot spot).
constexpr int crColorPick = 455;

// Registers the program's own cursor pictures: "COLORPICK" as crColorPick. Called once at start,
// once the application object exists; each picture is drawn when its cursor is first asked for,
// not at start.
void InitScreenCursors();
// The cursor registered under number; the arrow for a number without one.
QCursor ScreenCursor(int number);
// Registers (or replaces) the cursor of a number.
void SetScreenCursor(int number, const QCursor &cursor);
