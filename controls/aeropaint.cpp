/*
 * Resolves colours, shifts them on an integer HLS scale and paints the shaded fills, outlined
 * boxes and separators of the controls. A colour is first resolved through the application's
 * palette, then taken from RGB to HLS, shifted there and taken back. The shifted colours then go
 * as plain RGB to the code that fills the rectangle one line at a time. The theme byte is the one
 * piece of shared state: it is read at each paint, so setting it affects later painting but
 * repaints nothing by itself. The separator differs from the rest in that it reads the pixels
 * already on the canvas and must therefore run after the background is drawn.
 */
#include "controls/aeropaint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Stays within 0..2 because the setter clamps; the painting code compares it with 1 and 2 only.
quint8 gAeroTheme = 0;

// The HLS scale and the hue that greys report.
constexpr int HlsMax = 240;
constexpr int RgbMax = 255;
// A hue of 160 is also pure blue. It doesn't matter while the saturation is 0, but raising the
// saturation of a grey through AdjustHLS turns it bluish.
constexpr int HueUndefined = HlsMax * 2 / 3;

// Serves both for RGB channels and for HLS components, so a shifted component may reach 255
// although the HLS scale ends at 240; the back conversion has to cope with that.
int clampByte(int value)
{
    return std::clamp(value, 0, 255);
}

// One channel of the back conversion from the two intermediate values, with the hue wrapped
// into 0..240.
int hueToChannel(int low, int high, int hue)
{
    // One wrap each way is enough: callers pass a hue of 0..255 shifted by 80 at most, so
    // -80..335. For example 335 becomes 95.
    if (hue < 0)
        hue += HlsMax;
    if (hue > HlsMax)
        hue -= HlsMax;
    // The channel rises over 0..40, stays high to 120, falls until 160 and is low for the rest.
    // Adding HlsMax / 12, which is 20, rounds the division by 40 to nearest.
    if (hue < HlsMax / 6)
        return low + ((high - low) * hue + HlsMax / 12) / (HlsMax / 6);
    if (hue < HlsMax / 2)
        return high;
    if (hue < HlsMax * 2 / 3)
        return low + ((high - low) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
    return low;
}

int scaleToRgb(int value)
{
    // Adding half the divisor rounds to nearest: 120 gives (30600 + 120) / 240 = 128. The clamp is
    // needed for values above 240, as 255 would give 271.
    return clampByte((value * RgbMax + HlsMax / 2) / HlsMax);
}

bool isEmpty(const QRect &rect)
{
    return rect.width() <= 0 || rect.height() <= 0;
}

// A one-pixel line from (x0, y0) towards (x1, y1), the end point left out as the platform's
// MoveTo/LineTo does; only horizontal and vertical lines are needed here.
void line(QPainter &canvas, int x0, int y0, int x1, int y1, QRgb color)
{
    // A line of zero or negative length draws nothing, which is what keeps paintLines silent on a
    // rectangle that is empty across its lines.
    if (y0 == y1 && x1 > x0)
        canvas.fillRect(QRect(x0, y0, x1 - x0, 1), QColor::fromRgb(color));
    else if (x0 == x1 && y1 > y0)
        canvas.fillRect(QRect(x0, y0, 1, y1 - y0), QColor::fromRgb(color));
}

// Glass and round: one line per row (or column) along the direction, its colour from the
// sine profile of the style.
void paintLines(QPainter &canvas,
                const QRect &rect,
                TAeroStyle style,
                TAeroDirection direction,
                TColor c,
                TColor light,
                TColor dark)
{
    const bool vertical = direction == adTopBottom || direction == adBottomTop;
    const int n = vertical ? rect.height() : rect.width();
    if (n <= 0)
        return;
    // The line at index half still belongs to the light part, so a single-line rectangle is mixed
    // with light.
    const int half = n / 2;
    const int left = rect.x(), top = rect.y();
    const int right = left + rect.width(), bottom = top + rect.height();
    for (int i = 0; i < n; ++i) {
        const double x = std::numbers::pi * i / n;
        const TColor other = i <= half ? light : dark;
        double p;
        // p is the share of the base colour. Glass climbs from 0.25 at the first line to about
        // 0.75 in the middle, then jumps to nearly 1 and falls back towards 0.75, and that jump is
        // the glass edge. Round goes from 0 at the rim to 1 in the middle. With a base channel of
        // 100 and light at 255, the first glass line gets 25 + 191.25, rounded to 216.
        if (style == asGlass)
            p = i <= half ? std::sin(x) / 2 + 0.25 : std::sin(x) / 4 + 0.75;
        else
            p = std::pow(std::sin(x), 3);
        // Rounded half to even, as the default floating-point rounding mode does.
        auto mix = [p](int a, int b) {
            return int(std::nearbyint(p * a + (1 - p) * b));
        };
        const QRgb pen = qRgb(mix(ColorRed(c), ColorRed(other)),
                              mix(ColorGreen(c), ColorGreen(other)),
                              mix(ColorBlue(c), ColorBlue(other)));
        switch (direction) {
        case adTopBottom:
            line(canvas, left, top + i, right, top + i, pen);
            break;
        case adBottomTop:
            // bottom is exclusive, so the first line lies at bottom - 1; the same holds for right
            // below.
            line(canvas, left, bottom - 1 - i, right, bottom - 1 - i, pen);
            break;
        case adLeftRight:
            line(canvas, left + i, top, left + i, bottom, pen);
            break;
        case adRightLeft:
            line(canvas, right - 1 - i, top, right - 1 - i, bottom, pen);
            break;
        }
    }
}

// QPalette's stand-ins for the platform's system colours, by index.
bool paletteColor(int index, QRgb &rgb)
{
    // Fetched on each call and not cached, so a changed palette shows at the next paint.
    const QPalette palette = QGuiApplication::palette();
    QPalette::ColorGroup group = QPalette::Active;
    QPalette::ColorRole role;
    switch (index) {
    case 0:  // scroll bar
    case 15: // button face
        role = QPalette::Button;
        break;
    case 1: // desktop
        role = QPalette::Dark;
        break;
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient of the active caption
    case 29: // menu highlight
        role = QPalette::Highlight;
        break;
    case 3:  // inactive caption
    case 22: // 3D light
    case 28: // gradient of the inactive caption
        role = QPalette::Midlight;
        break;
    case 4:  // menu
    case 10: // active border
    case 11: // inactive border
    case 30: // menu bar
        role = QPalette::Window;
        break;
    case 5: // window
        role = QPalette::Base;
        break;
    case 6:  // window frame
    case 21: // 3D dark shadow
        role = QPalette::Shadow;
        break;
    case 7: // menu text
        role = QPalette::WindowText;
        break;
    case 8:  // window text
    case 19: // inactive caption text
        role = QPalette::Text;
        break;
    case 9:  // caption text
    case 14: // highlighted text
        role = QPalette::HighlightedText;
        break;
    case 12: // application workspace
    case 16: // button shadow
        role = QPalette::Mid;
        break;
    // The only entry taken from the disabled group; the others use the active one.
    case 17: // grey text
        group = QPalette::Disabled;
        role = QPalette::Text;
        break;
    case 18: // button text
        role = QPalette::ButtonText;
        break;
    case 20: // button highlight
        role = QPalette::Light;
        break;
    case 23: // tool tip text
        role = QPalette::ToolTipText;
        break;
    case 24: // tool tip background
        role = QPalette::ToolTipBase;
        break;
    case 26: // hot-tracked item
        role = QPalette::Link;
        break;
    default:
        return false;
    }
    rgb = palette.color(group, role).rgb();
    return true;
}

} // namespace

TColor ColorToRGB(TColor color)
{
    if (color < 0) {
        QRgb rgb;
        // rgb is written only when the lookup succeeds, so it must not be used after a false
        // result.
        return paletteColor(color & 0xFF, rgb) ? QRgbToColor(rgb) : clBlack;
    }
    return color & 0xFFFFFF;
}

int AeroTheme()
{
    return gAeroTheme;
}

void SetAeroTheme(int theme)
{
    // Clamped before narrowing to a byte; the other way round, 256 would wrap to 0 and not end up
    // as 2.
    gAeroTheme = quint8(std::clamp(theme, 0, 2));
}

THLSColor ColorRGBToHLS(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    const int r = ColorRed(rgb), g = ColorGreen(rgb), b = ColorBlue(rgb);
    const int maxC = std::max({r, g, b});
    const int minC = std::min({r, g, b});
    THLSColor hls;
    hls.lightness = ((maxC + minC) * HlsMax + RgbMax) / (2 * RgbMax);
    // Greys leave here with saturation 0, which also keeps the divisions by diff below from
    // dividing by zero.
    if (maxC == minC) {
        hls.hue = HueUndefined;
        return hls;
    }
    const int diff = maxC - minC;
    const int sum = maxC + minC;
    // Neither divisor can be zero: the channels differ, so the largest is above 0 and the smallest
    // below 255.
    if (hls.lightness <= HlsMax / 2)
        hls.saturation = (diff * HlsMax + sum / 2) / sum;
    else
        hls.saturation = (diff * HlsMax + (2 * RgbMax - sum) / 2) / (2 * RgbMax - sum);
    // The channel's distance from the largest one, scaled so that the full spread is 40, a sixth
    // of the hue circle.
    auto delta = [&](int channel) {
        return ((maxC - channel) * (HlsMax / 6) + diff / 2) / diff;
    };
    const int rDelta = delta(r), gDelta = delta(g), bDelta = delta(b);
    // The largest channel picks the third of the circle: red around 0, green around 80, blue
    // around 160. Red 255, green 0, blue 128 has deltas of 40 for green and 20 for blue, so the
    // hue is -20 and wraps to 220.
    if (r == maxC)
        hls.hue = bDelta - gDelta;
    else if (g == maxC)
        hls.hue = HlsMax / 3 + rDelta - bDelta;
    else
        hls.hue = HlsMax * 2 / 3 + gDelta - rDelta;
    if (hls.hue < 0)
        hls.hue += HlsMax;
    if (hls.hue > HlsMax)
        hls.hue -= HlsMax;
    return hls;
}

TColor ColorHLSToRGB(int hue, int lightness, int saturation)
{
    if (saturation == 0) {
        const int grey = scaleToRgb(lightness);
        return RGBColor(grey, grey, grey);
    }
    // high and low are the largest and smallest channel on the 240 scale, with the lightness as
    // their mean. A lightness of 255 at saturation 240 gives high 240 and low 270; both scale to
    // 255, so the result is white.
    const int high = lightness <= HlsMax / 2
                         ? (lightness * (HlsMax + saturation) + HlsMax / 2) / HlsMax
                         : lightness + saturation - (lightness * saturation + HlsMax / 2) / HlsMax;
    const int low = 2 * lightness - high;
    return RGBColor(scaleToRgb(hueToChannel(low, high, hue + HlsMax / 3)),
                    scaleToRgb(hueToChannel(low, high, hue)),
                    scaleToRgb(hueToChannel(low, high, hue - HlsMax / 3)));
}

// The hue is clamped like the others and not wrapped, so a negative delta stops at 0. Even zero
// deltas take the integer round trip, which can move a channel by a step: grey 8 has lightness 8
// and comes back as 9.
TColor AdjustHLS(TColor color, int hueDelta, int lightnessDelta, int saturationDelta)
{
    const THLSColor hls = ColorRGBToHLS(color);
    return ColorHLSToRGB(clampByte(hls.hue + hueDelta),
                         clampByte(hls.lightness + lightnessDelta),
                         clampByte(hls.saturation + saturationDelta));
}

TColor AdjustLightness(TColor color, int delta)
{
    return AdjustHLS(color, 0, delta, 0);
}

int ColorLightness(TColor color)
{
    return ColorRGBToHLS(color).lightness;
}

TColor AdjustLightnessOrFlip(TColor color, int delta, bool flip)
{
    if (flip) {
        // Both limits are exclusive. Lightness 200 with delta 20 goes down to 180, while 196 with
        // the same delta goes up to 216.
        const int lightness = ColorLightness(color);
        if ((lightness > 196 && delta > 0) || (lightness < 64 && delta < 0))
            delta = -delta;
    }
    return AdjustLightness(color, delta);
}

TColor ContrastTextColor(TColor color)
{
    // 128 lies slightly above the middle of the 0..240 scale: greys up to 135 get white text, and
    // from 136 on black.
    return ColorLightness(color) < 128 ? clWhite : clBlack;
}

TColor ContrastGrayColor(TColor color)
{
    return ColorLightness(color) < 128 ? clSilver : clGray;
}

void FillSolidRect(QPainter &canvas, const QRect &rect, TColor color)
{
    if (!isEmpty(rect))
        canvas.fillRect(rect, QColor::fromRgb(ColorToQRgb(ColorToRGB(color))));
}

void DrawRectangleOutline(QPainter &canvas, const QRect &rect, TColor color)
{
    if (isEmpty(rect))
        return;
    const QColor pen = QColor::fromRgb(ColorToQRgb(ColorToRGB(color)));
    const int l = rect.x(), t = rect.y(), r = rect.x() + rect.width(), b = rect.y() + rect.height();
    canvas.fillRect(QRect(l, t, r - l, 1), pen);
    canvas.fillRect(QRect(l, b - 1, r - l, 1), pen);
    canvas.fillRect(QRect(l, t, 1, b - t), pen);
    canvas.fillRect(QRect(r - 1, t, 1, b - t), pen);
}

void GradientFillRect(QPainter &canvas, const QRect &rect, TColor from, TColor to, bool horizontal)
{
    // Resolved before the comparison, so a system colour and a plain RGB value that look the same
    // count as equal.
    from = ColorToRGB(from);
    to = ColorToRGB(to);
    if (from == to) {
        FillSolidRect(canvas, rect, from);
        return;
    }
    if (isEmpty(rect))
        return;
    const int n = horizontal ? rect.width() : rect.height();
    for (int k = 0; k < n; ++k) {
        // The first line is exactly from, but the last stops one step short of to: four lines from
        // 0 to 100 give 0, 25, 50 and 75.
        auto mix = [n, k](int a, int b) {
            return (a * (n - k) + b * k) / n;
        };
        const QColor color = QColor::fromRgb(qRgb(mix(ColorRed(from), ColorRed(to)),
                                                  mix(ColorGreen(from), ColorGreen(to)),
                                                  mix(ColorBlue(from), ColorBlue(to))));
        if (horizontal)
            canvas.fillRect(QRect(rect.x() + k, rect.y(), 1, rect.height()), color);
        else
            canvas.fillRect(QRect(rect.x(), rect.y() + k, rect.width(), 1), color);
    }
}

void PaintAeroGradient(
    QPainter &canvas, const QRect &rect, TAeroStyle style, TAeroDirection direction, TColor color)
{
    if (gAeroTheme == 1 && style == asGlass)
        style = asLinear;
    else if (gAeroTheme == 2)
        style = asNone;
    // From here on c is plain RGB, so the shifts below and the mixing in paintLines, which splits
    // colours into channels directly, work on real channel values.
    const TColor c = ColorToRGB(color);
    if (style == asNone) {
        FillSolidRect(canvas, rect, c);
        return;
    }
    TColor dark = c, light = c;
    switch (style) {
    case asGlass:
        dark = AdjustLightness(c, -20);
        light = clWhite;
        break;
    case asRound:
        dark = AdjustLightness(c, -20);
        light = AdjustLightness(c, 32);
        break;
    case asFadeToLight:
        light = AdjustLightness(c, 10);
        break;
    case asFadeToDark:
        dark = AdjustLightness(c, -10);
        break;
    case asLinear:
        dark = AdjustLightness(c, -10);
        light = AdjustLightness(c, 10);
        break;
    case asNone:
        break;
    }
    // These two return before the swap below because paintLines handles the direction itself.
    if (style == asGlass || style == asRound) {
        paintLines(canvas, rect, style, direction, c, light, dark);
        return;
    }

    // Linear runs from light to dark; the two fades run from c to their shifted colour. Swapping
    // the ends is all the reversed directions need.
    TColor start = style == asLinear ? light : c;
    TColor end = style == asFadeToLight ? light : dark;
    if (direction == adBottomTop || direction == adRightLeft)
        std::swap(start, end);
    const bool horizontal = direction == adLeftRight || direction == adRightLeft;
    if (style == asLinear) {
        GradientFillRect(canvas, rect, start, end, horizontal);
        return;
    }
    // A fade covers only one half: the half whose two colours are both c becomes a solid fill.
    // With an odd length the second half gets the extra line, so 21 rows split into 10 and 11.
    const int left = rect.x(), top = rect.y();
    const int right = left + rect.width(), bottom = top + rect.height();
    if (horizontal) {
        const int mid = (left + right) / 2;
        GradientFillRect(canvas, QRect(left, top, mid - left, bottom - top), start, c, true);
        GradientFillRect(canvas, QRect(mid, top, right - mid, bottom - top), c, end, true);
    } else {
        const int mid = (top + bottom) / 2;
        GradientFillRect(canvas, QRect(left, top, right - left, mid - top), start, c, false);
        GradientFillRect(canvas, QRect(left, mid, right - left, bottom - mid), c, end, false);
    }
}

void PaintAeroBox(QPainter &canvas,
                  const QRect &rect,
                  TAeroStyle style,
                  TAeroDirection direction,
                  TColor color,
                  int offset,
                  bool flatAllowed)
{
    if (gAeroTheme == 2 && flatAllowed) {
        PaintAeroGradient(canvas, rect, style, direction, color);
        return;
    }
    // The outline is shifted from the already shifted inside, so the offsets add up: offset -50
    // puts the inside 50 darker and the outline a further 75, each step clamped.
    const TColor inside = AdjustLightness(color, offset);
    DrawRectangleOutline(canvas, rect, AdjustLightness(inside, offset - 25));
    // A box two pixels wide or high has no inside left, so only its outline appears.
    PaintAeroGradient(canvas, rect.adjusted(1, 1, -1, -1), style, direction, inside);
}

void PaintAeroSeparator(QPainter &canvas, const QRect &rect)
{
    const int top = rect.y(), bottom = rect.y() + rect.height();
    const int height = bottom - top;
    // The device type check is what makes the cast to QImage valid; a painter on any other kind of
    // device draws nothing.
    QPaintDevice *device = canvas.device();
    if (height <= 0 || !device || device->devType() != QInternal::Image)
        return;
    const QImage &image = *static_cast<const QImage *>(device);
    const int left = rect.x();
    auto inside = [&image](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height();
    };
    // Skips pixels outside the image, as left - 1 is when the rectangle starts at x = 0.
    auto put = [&](int x, int y, TColor color) {
        if (inside(x, y))
            canvas.fillRect(QRect(x, y, 1, 1), QColor::fromRgb(ColorToQRgb(color)));
    };
    // The last row is the one just below the rectangle, where the effect is back to zero.
    for (int y = top; y <= bottom; ++y) {
        // The squared sine is 0 at both ends and 1 halfway: with a height of 20, row 10 is
        // lightened by 15 in the left column and darkened by 25 beside it.
        const double s = std::sin(std::numbers::pi * (y - top) / height);
        const double p = s * s;
        if (inside(left, y))
            put(left,
                y,
                AdjustLightness(QRgbToColor(image.pixel(left, y)), int(std::nearbyint(15 * p))));
        if (inside(left + 1, y)) {
            const TColor v = AdjustLightness(QRgbToColor(image.pixel(left + 1, y)),
                                             int(std::nearbyint(-25 * p)));
            // Both side columns get the colour computed from the right one, so whatever was at
            // left - 1 is replaced, not shaded. If left + 1 is outside the image, neither is
            // drawn.
            put(left + 1, y, v);
            put(left - 1, y, v);
        }
    }
}
