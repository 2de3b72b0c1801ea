#pragma once

#include "controls/icons/tcolor.h"

#include <QRect>
#include <QRgb>

class QPainter;

// The colour arithmetic and shaded fills behind the program's painted controls. Free functions
// drawing into the painter they are given; the only state is the painting theme. Main thread
// only (the theme is a plain byte).
//
// Rectangles are QRects read as left, top, right, bottom with right and bottom exclusive
// (QRect::x() + width(), y() + height()); an empty or inverted rectangle paints nothing.

// The shaded looks, kept in one byte by the controls.
enum TAeroStyle : quint8 { asGlass, asRound, asFadeToLight, asFadeToDark, asLinear, asNone };

// The first two shade along the height, the last two along the width.
enum TAeroDirection : quint8 { adTopBottom, adBottomTop, adLeftRight, adRightLeft };

// System colours: $FF0000nn names colour nn of the desktop's palette.
constexpr TColor SystemColor(int index)
{
    return TColor(0xFF000000u | quint32(index & 0xFF));
}
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;

// The RGB value of a colour: a system colour (any negative value; its low byte is the index) is
// looked up in the application's palette, an index without a palette role gives black; any
// other value is returned with its top byte cleared.
TColor ColorToRGB(TColor color);

// A rectangle given by its edges, right and bottom exclusive.
constexpr QRect RectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Between TColor ($00BBGGRR) and the opaque QRgb of images and painters.
constexpr QRgb ColorToQRgb(TColor rgb)
{
    return qRgb(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
}
constexpr TColor QRgbToColor(QRgb rgb)
{
    return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// The painting theme, 0 until set: 0 draws every style as asked, 1 draws asGlass as asLinear,
// 2 draws every style as a plain fill and lets PaintAeroBox drop its outline. Values above 2
// (a hand-edited setting) are taken as 2, negative ones as 0.
int AeroTheme();
void SetAeroTheme(int theme);

// The HLS model of the Windows colour functions: hue, lightness and saturation on 0..240, in
// integer arithmetic with their rounding. Back conversion takes components up to 255 and limits
// each channel to 0..255.
struct THLSColor
{
    int hue = 0;
    int lightness = 0;
    int saturation = 0;
};
THLSColor ColorRGBToHLS(TColor color);
TColor ColorHLSToRGB(int hue, int lightness, int saturation);

// Lightness plus delta, clamped to 0..255; hue and saturation kept.
TColor AdjustLightness(TColor color, int delta);
// Each component plus its delta, each clamped to 0..255.
TColor AdjustHLS(TColor color, int hueDelta, int lightnessDelta, int saturationDelta);
// The lightness, 0..240.
int ColorLightness(TColor color);
// AdjustLightness; with flip set, a positive delta on a lightness above 196 or a negative delta
// on a lightness below 64 is negated, so the change stays visible.
TColor AdjustLightnessOrFlip(TColor color, int delta, bool flip);
// White below lightness 128, else black.
TColor ContrastTextColor(TColor color);
// Silver below lightness 128, else grey.
TColor ContrastGrayColor(TColor color);

// Fills the rectangle in the colour.
void FillSolidRect(QPainter &canvas, const QRect &rect, TColor color);
// The platform's Rectangle with a clear brush and a one-pixel pen: the outline on the
// rectangle's outermost pixels (just inside its exclusive right and bottom edges).
void DrawRectangleOutline(QPainter &canvas, const QRect &rect, TColor color);
// Two-colour linear gradient, top to bottom (left to right when horizontal): line k of n has,
// channel by channel, (from × (n − k) + to × k) div n. Equal colours give a solid fill.
void GradientFillRect(QPainter &canvas, const QRect &rect, TColor from, TColor to, bool horizontal);
// Shaded fill of the rectangle in the style, after the painting theme's substitution.
void PaintAeroGradient(
    QPainter &canvas, const QRect &rect, TAeroStyle style, TAeroDirection direction, TColor color);
// An outline over the whole rectangle in the colour shifted by offset and then by offset - 25,
// around a shaded inside in the colour shifted by offset. Under theme 2 with flatAllowed, only
// a plain fill of the whole rectangle in the colour itself.
void PaintAeroBox(QPainter &canvas,
                  const QRect &rect,
                  TAeroStyle style,
                  TAeroDirection direction,
                  TColor color,
                  int offset,
                  bool flatAllowed);
// A three-pixel vertical glow at the rectangle's left edge, made from the pixels already there:
// the left column lightened, the columns beside it darkened, fading to nothing at the top and
// the bottom. The canvas must paint on a QImage without transformation; pixels outside the image
// are neither read nor written. A rectangle of zero height draws nothing.
void PaintAeroSeparator(QPainter &canvas, const QRect &rect);
