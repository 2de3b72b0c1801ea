#pragma once

#include <QPixmap>

// The pictures every data grid shares: check boxes on and off, enabled and disabled, and the
// glyphs of a group header. Made once from the desktop style at the screen's pixel ratio.
enum class TGridPicture {
    CheckTrue,
    CheckFalse,
    CheckTrueDisabled,
    CheckFalseDisabled,
    Expand,
    Collapse,
};

// The logical sizes: check boxes are 10 by 10 pixels, the group glyphs 9 by 9.
constexpr int GridCheckSize = 10;
constexpr int GridGlyphSize = 9;

// Made when the grid module starts, freed when it ends.
void LoadGridPictures();
void FreeGridPictures();
bool GridPicturesLoaded();
// A picture; made on first use when the module has not made them (a grid outside the program).
const QPixmap &GridPicture(TGridPicture picture);
