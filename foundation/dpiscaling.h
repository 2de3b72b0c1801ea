#pragma once

// Windows and frames are laid out at 96 dots per inch. Qt already works in device-independent
// pixels, so the screen's value is 96 too and every scaling helper returns its input; the values
// stay so that layouts written against them read the same, and tests can set another density.
extern int DesignDpi;
extern int ScreenDpi;
// Entry n (1 to 10) is n pixels scaled to the screen; entry 0 is unused.
extern int ScaledPixels[11];
extern int Scaled12;
extern int Scaled16;
extern int Scaled32;

// Sets the scaling values; screenDpi 0 takes the screen's logical density (96 under Qt).
void InitDpiScaling(int screenDpi = 0);

// pixels * ScreenDpi / DesignDpi, rounded to the nearest whole number.
int ScaleForDpi(int pixels);
int ScaleSizeForDpi(int pixels);
