#pragma once

// Native samples to 8-bit straight RGBA, a row at a time, written once into
// the caller's memory: the step behind TPngImage::toRgba8 and so behind every
// picture the window shows. 16-bit samples give their high byte, low depths
// are scaled to the full range, palette indices beyond the palette are opaque
// black, and a transparent colour is compared within the bit depth.
//
// The row loops come in a portable form and, where the processor has them,
// SSSE3 forms, chosen once at run time; the tests run every form on the same
// pictures and expect the same bytes.

#include "PngFormat.h"

#include <cstddef>
#include <cstdint>

namespace png {

struct RgbaSource {
    Header header;
    const std::uint8_t* pixels = nullptr; // rows `stride` apart, samples from the row's start
    std::size_t stride = 0;
    const std::uint8_t* palette = nullptr; // RGB triples
    std::size_t paletteBytes = 0;
    const std::uint8_t* paletteAlpha = nullptr;
    std::size_t paletteAlphaBytes = 0;
    bool keyed = false;        // a transparent colour (tRNS of gray and RGB pictures)
    std::uint16_t key[3] = {}; // gray in [0], or R G B; within the bit depth
};

enum class RgbaPath {
    Best,     // the widest the processor has
    Portable, // no vector instructions
    Ssse3,
};

// Whether this processor runs `path`.
bool haveRgbaPath(RgbaPath path);

// `height` rows of `width * 4` bytes, `outStride` apart. The path must be one
// the processor has (haveRgbaPath).
void toRgba8(const RgbaSource& source, std::uint8_t* out, std::size_t outStride,
             RgbaPath path = RgbaPath::Best);

} // namespace png
