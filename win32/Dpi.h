#pragma once

// Everything that depends on the display's resolution: the window is
// designed in pixels at 96 dots per inch and scaled by its own DPI.

#include "Handles.h"

#include <windows.h>

inline constexpr int designDpi = 96;

// The DPI of the monitor the window is on (the screen's where the system
// cannot tell per window).
int windowDpi(HWND window);

// Design pixels at `dpi`.
inline int scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, designDpi);
}

// A rectangle given in design pixels, at `dpi`.
RECT scaledRect(int left, int top, int width, int height, int dpi);

// The outer size of a window whose client area is `width` x `height` pixels.
SIZE windowSizeForClient(int width, int height, DWORD style, DWORD exStyle, int dpi);

// The font of every control: Tahoma 8 pt at `dpi`.
FontHandle makeControlFont(int dpi);
