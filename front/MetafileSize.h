#pragma once

#include <cstdint>

// The preview is never allocated beyond this many pixels (4096 x 4096), and no
// side beyond kMaxPreviewSide: a metafile may claim any size, and a picture
// bigger than the limit is drawn scaled down to fit it, keeping its aspect.
inline constexpr double kMaxPreviewPixels = 4096.0 * 4096.0;
inline constexpr double kMaxPreviewSide = 16384.0;

struct PreviewSize {
    std::uint32_t width = 0, height = 0; // what is allocated
    bool empty() const { return width == 0 || height == 0; }
    double scale; // pixels per natural pixel, 1 unless the limit applied
};

// Natural size in (possibly fractional) pixels to the allocated size. Returns
// an empty size for a picture that has no area.
PreviewSize previewSize(double naturalWidth, double naturalHeight);
