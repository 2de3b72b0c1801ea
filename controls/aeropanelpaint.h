#pragma once

#include "controls/aeropaint.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <array>
#include <initializer_list>
#include <vector>

class QImage;
class QSize;
class TImageList;

// The painted panel's picture and flow placement, apart from any widget so that tests and other
// controls can draw it into an image directly.

enum TDrawEdge : quint8 { deLeft, deTop, deRight, deBottom };

// A set of edges, stored as the bits 1 << edge (deLeft 1, deTop 2, deRight 4, deBottom 8).
class TDrawEdges
{
public:
    constexpr TDrawEdges() = default;
    constexpr TDrawEdges(std::initializer_list<TDrawEdge> edges)
    {
        for (TDrawEdge edge : edges)
            fBits |= quint8(1u << edge);
    }
    static constexpr TDrawEdges FromBits(int bits)
    {
        TDrawEdges edges;
        edges.fBits = quint8(bits & 0xF);
        return edges;
    }
    static constexpr TDrawEdges All() { return FromBits(0xF); }
    constexpr bool contains(TDrawEdge edge) const { return fBits & (1u << edge); }
    constexpr int bits() const { return fBits; }
    constexpr bool operator==(const TDrawEdges &other) const = default;

private:
    quint8 fBits = 0;
};

// The caption's horizontal placement.
enum TAlignment : quint8 { taLeftJustify, taRightJustify, taCenter };

// The eight orders of the flow layout: the first word is the direction inside a row (or column),
// the second the direction in which rows (or columns) follow each other.
enum TFlowStyle : quint8 {
    fsLeftRightTopBottom,
    fsRightLeftTopBottom,
    fsLeftRightBottomTop,
    fsRightLeftBottomTop,
    fsTopBottomLeftRight,
    fsBottomTopLeftRight,
    fsTopBottomRightLeft,
    fsBottomTopRightLeft
};

// One image slot: an image of a list that the panel does not own; none without a list or with
// an index below 0.
struct TAeroPanelImage
{
    const TImageList *images = nullptr;
    int imageIndex = -1;
    bool shown() const { return images && imageIndex >= 0; }
};

// Everything the panel's picture depends on, with the values of a new panel.
struct TAeroPanelLook
{
    TAeroStyle aeroStyle = asGlass;
    TAeroDirection aeroDirection = adTopBottom;
    TColor color = clBtnFace;
    // clWindowText is shown in the colour that contrasts with color.
    TColor fontColor = clWindowText;
    QFont font;
    TDrawEdges drawEdges = TDrawEdges::All();
    // Lightness offsets of the outline and of the progress bar against the colour.
    int borderColorOffset = -25;
    int progressColorOffset = 25;
    // Thousandths; 0 or less shows no bar.
    int progress = 0;
    std::array<TAeroPanelImage, 4> images;
    // Pixels below the border; -1 centres the images vertically.
    int imageTop = -1;
    // -1 centres the row of images, -2 puts it at the right edge (the caption then starts at the
    // border), any other value is that many pixels right of the border.
    int imageLeft = -1;
    // Slot 3 is a close button in the upper right corner.
    bool closeButton = false;
    QString caption;
    TAlignment alignment = taCenter;
    int borderWidth = 0;
};

// What a drawing leaves behind for clicks and for owners placing controls after the caption.
struct TAeroPanelDrawing
{
    std::array<QRect, 4> imageRects;
    int captionRight = 0;
};

// Draws the panel's picture at the size (the image is reallocated when its size differs), its
// shading in background; outline, caption colour and progress follow look.color.
TAeroPanelDrawing
DrawAeroPanel(QImage &picture, const QSize &size, const TAeroPanelLook &look, TColor background);

// CaptionRight as known before the next drawing, for a panel of the width: the images' end (a
// start at the border when there is no image, whatever imageLeft says) plus the caption's width.
int AeroPanelCaptionRight(const TAeroPanelLook &look, int width);

// The font with the face name of the application's default font, as captions are drawn and
// measured.
QFont WithDefaultFace(const QFont &font);

// The caption's width in the panel's font under the application's face.
int AeroPanelTextWidth(const QFont &font, const QString &text);

// The flow placement of sizes (the visible children, in order) inside area.
struct TFlowPlacement
{
    std::vector<QRect> places;
    // The top of the last row and the height of its tallest child: with AutoSizeHeight the
    // panel becomes y + maxHeight + 2 high.
    int y = 0;
    int maxHeight = 0;
};
TFlowPlacement
FlowPlace(const QRect &area, TFlowStyle style, bool autoWrap, const std::vector<QSize> &sizes);
