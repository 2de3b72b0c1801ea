#pragma once

#include <QtGlobal>

// A colour as the settings files store it: red in the lowest byte, then green, then blue
// ($00BBGGRR); $FF0000nn names the system colour nn. Signed, because settings keep colours as
// 32-bit signed integers.
using TColor = qint32;

// "No colour".
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clPurple = 0x800080;

constexpr int ColorRed(TColor color)
{
    return color & 0xFF;
}
constexpr int ColorGreen(TColor color)
{
    return (color >> 8) & 0xFF;
}
constexpr int ColorBlue(TColor color)
{
    return (color >> 16) & 0xFF;
}
constexpr TColor RGBColor(int red, int green, int blue)
{
    return TColor((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
