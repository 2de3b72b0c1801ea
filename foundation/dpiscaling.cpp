/*
 * Scales pixel counts by the ratio of two global densities and keeps common results in globals,
 * which InitDpiScaling refreshes together.
 */
#include "foundation/dpiscaling.h"

#include <cstdint>

int DesignDpi = 96;
int ScreenDpi = 96;
int ScaledPixels[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
int Scaled12 = 12;
int Scaled16 = 16;
int Scaled32 = 32;

namespace {

// The Windows multiply-divide: the exact quotient rounded half away from zero.
int mulDiv(int value, int numerator, int denominator)
{
    // At 144 dpi, 5 pixels give 720, plus 48 makes 768, and 768 / 96 is 8.
    const int64_t product = int64_t(value) * numerator;
    const int64_t half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

void InitDpiScaling(int screenDpi)
{
    DesignDpi = 96;
    ScreenDpi = screenDpi > 0 ? screenDpi : 96;
    // ScreenDpi must be set before this, because ScaleForDpi reads it.
    for (int n = 1; n <= 10; ++n)
        ScaledPixels[n] = ScaleForDpi(n);
    Scaled12 = ScaleForDpi(12);
    Scaled16 = ScaleForDpi(16);
    Scaled32 = ScaleForDpi(32);
}

int ScaleForDpi(int pixels)
{
    return mulDiv(pixels, ScreenDpi, DesignDpi);
}

int ScaleSizeForDpi(int pixels)
{
    return ScaleForDpi(pixels);
}
