#pragma once

#include "controls/aeropaint.h"
#include "panel/teasyitems.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QVarLengthArray>

class QPainter;
class TImageList;

// The pictures of the list control, apart from the widget: an item, a group's header band and
// the rubber band, each drawn from plain values into any painter, so that tests render them
// into images. Main thread only (the shaded fills read the painting theme).

// The colour as a QColor, system colours looked up in the application's palette.
inline QColor EasyColor(TColor color)
{
    return QColor::fromRgb(ColorToQRgb(ColorToRGB(color)));
}

// The colours and flags every item of a list is drawn with. Selected items are filled while the
// list has the keyboard focus in the selection colours, else in the inactive ones.
struct TEasyPaintLook
{
    QFont font;
    TColor color = clWindow;
    TColor textColor = clWindowText;
    TColor selectionColor = clHighlight;
    TColor selectionBorderColor = clHighlight;
    TColor selectionTextColor = clHighlightText;
    // A neutral grey, as a selection looks where the keyboard is elsewhere.
    TColor inactiveColor = RGBColor(217, 217, 217);
    TColor inactiveBorderColor = RGBColor(200, 200, 200);
    TColor inactiveTextColor = clWindowText;
    // Mixes the active selection colour with the background (alpha of 255) before filling, so
    // that the text keeps its own colour readable; the selection text colour is then not used.
    bool blendSelection = true;
    int blendAlpha = 90;
    // The hot item: its text underlined in the hot colour, and a light shaded box behind it.
    TColor hotColor = clHotLight;
    bool hotUnderline = true;
    bool hotFill = true;
    TColor ghostedTextColor = clGrayText;
    // The focused item's fill and text, whether or not the list has the keyboard.
    TColor focusColor = clHighlight;
    TColor focusTextColor = clHighlightText;
};

// The header band of a group: caption (and image) and a line under it that fades from the band
// colour to the fade colour; full width, or from the end of the caption.
struct TEasyGroupLook
{
    TColor captionColor = clHotLight;
    TColor bandColor = clBtnShadow;
    TColor bandColorFade = clBtnFace;
    int bandThickness = 1;
    bool bandBlended = true;
    bool bandFullWidth = true;
};

// One line of text of an item and where it goes.
struct TEasyPaintText
{
    QRect rect;
    QString text;
    int flags = 0;
    // Drawn in the hot look (only while the item is hot).
    bool hotTrack = false;
    // The part of text that matches the quick search, drawn again on the match colour.
    int matchStart = -1;
    int matchLength = 0;
};

// What one item looks like at one moment. Rectangles are in the painter's coordinates.
struct TEasyItemPaint
{
    // Filled while selected, hot or drop-highlighted; outlined while focused.
    QRect selectRect;
    QRect iconRect;
    const TImageList *images = nullptr;
    int imageIndex = -1;
    int overlayIndex = -1;
    // The image was drawn by someone else (a thumbnail): only the state is painted around it.
    bool imageDrawn = false;
    QVarLengthArray<TEasyPaintText, 4> texts;
    bool selected = false;
    bool focused = false;
    bool hot = false;
    bool ghosted = false;
    bool cut = false;
    bool hilighted = false;
    bool bold = false;
    // The list has the keyboard focus.
    bool active = true;
    // The hot item gets a filled rectangle instead of the light fill, and its hot texts a
    // darker colour; hotColumn: its first column is a hot-track column.
    bool hotTrackRect = false;
    bool hotColumn = false;
    // The item's quick-search mark, which picks the colour behind the texts' matches.
    TEasyItemMatch match = qmNone;
};

// The colour behind the matching part of a quick-search hit: green or yellow for a match at the
// start of the caption, orange or light yellow for one elsewhere, the first of each on the
// focused item. clNone without a mark.
TColor EasyMatchColor(TEasyItemMatch match, bool focused);
// The text's colour on the focused item: the selection text colour on a selected one (50
// darker when its lightness is within 48 of the focus colour's), else the focus text colour, or
// grey text for a ghosted item unless grey is within 48 of the focus colour's lightness.
TColor EasyFocusTextColor(const TEasyPaintLook &look, bool selected, bool ghosted);
// Shortens text in the middle to width, so that its end (the extension) stays: its beginning
// is cut to half the width less half the width of "...", then "..." and as many of its last
// characters as still fit follow. A text that fits is returned whole.
QString EasyMiddleEllipsis(const QFontMetrics &metrics, const QString &text, int width);
// Zebra rows: an odd row filled with the zebra colour, and on every row a line along the top
// and the bottom edge in the zebra colour 30 darker. Nothing when zebra equals background or is
// unset (clNone or -1).
void PaintEasyZebra(QPainter &canvas, const QRect &cell, bool odd, TColor zebra, TColor background);

// The fill behind a selected item: without the focus the inactive colour, with it the selection
// colour, blended with the background when the look blends.
TColor EasySelectionFill(const TEasyPaintLook &look, bool active);
// Draws the item: state fill, image with its overlay (dimmed when ghosted or cut), texts and the
// focus outline. A focused item's texts take the focus text colour only where they lie in its
// select rectangle (where the focus fill is); the others keep their colour without the focus.
void PaintEasyItem(QPainter &canvas, const TEasyItemPaint &item, const TEasyPaintLook &look);
// Draws only the item's image with its overlay (dimmed when ghosted or cut), centred in its
// rectangle.
void PaintEasyItemImage(QPainter &canvas, const TEasyItemPaint &item);
// Draws a group's header band into rect.
void PaintEasyGroupHeader(QPainter &canvas,
                          const QRect &rect,
                          const QString &caption,
                          const TImageList *images,
                          int imageIndex,
                          const TEasyGroupLook &look,
                          const QFont &font);
// Draws the rubber band: the selection colour blended over what is there, and its outline.
void PaintEasyBand(QPainter &canvas, const QRect &rect, const TEasyPaintLook &look);
