#pragma once

// Writes a picture again as the smallest PNG we can make with exactly the
// same pixels (as TPngImage::toRgba16 gives them).
//
// Only lossless reductions: RGBA to RGB when every pixel is opaque, colour to
// gray when every pixel is gray, a palette when 256 colours or fewer (the
// entries that are not opaque first, so that tRNS is as short as it can be),
// a transparent colour (tRNS) where alpha is only 0 or 255 and one colour is
// transparent, the smallest bit depth that holds every value, and 16 bits
// down to 8 only when every sample's high byte equals its low byte. The
// result is never interlaced. Of the ancillary chunks only those that change
// what is shown stay (gAMA, cHRM, sRGB, iCCP), in their order.
//
// The work: each candidate form is filtered with every fixed filter, with
// the per-row minimum sum of absolute differences and, for small pictures,
// with every filter tried on every row; each stream (of a sample of rows for
// large pictures) is deflated with a fast level to estimate; the strong compressors (libdeflate's
// level 12 where it is built in, zlib's level 9 with several strategies) then run on the best few,
// on `threads` threads, and the smallest stream is kept.

#include "PngFormat.h"
#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PngOptimizerSettings {
    // Threads for the trials; 0: as many as the processor runs at once.
    unsigned threads = 2;
    // How many of the best estimated streams the strong compressors try.
    int strongTrials = 2;
};

struct OptimizedPng {
    std::vector<std::uint8_t> bytes; // the whole PNG file
    png::Header header;              // the form chosen
};

// Throws PngError(EmptyImage) for an empty picture, SysError(OutOfMemory)
// when a compressor cannot be had.
OptimizedPng optimizePng(const TPngImage& image, PngOptimizerSettings settings = {});
