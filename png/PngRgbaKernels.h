#pragma once

// The row loops of PngRgba.cpp, one set per instruction set. Each turns
// `width` pixels of native samples at `src` into 8-bit RGBA at `dst`; the
// vector forms hand their last few pixels to the portable ones.

#include <cstdint>

namespace png::rgba {

using Row = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);

struct Kernels {
    Row rgb8;  // no transparent colour
    Row gray8; // no transparent colour
    Row grayAlpha8;
    Row rgba16;
    Row rgb16;  // no transparent colour
    Row gray16; // no transparent colour
    Row grayAlpha16;
};

const Kernels& portableKernels();
// Null when the processor lacks SSSE3.
const Kernels* ssse3Kernels();

} // namespace png::rgba
