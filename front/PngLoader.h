#pragma once

// PNG files are read by our own reader on every platform.

#include "Picture.h"

#include <cstdint>
#include <span>

class TPngImage;

// The picture's pixels as straight RGBA rows over memory of the large-buffer
// policy, converted once; the empty picture for an empty TPngImage.
Picture pictureOf(const TPngImage& png);

// Decodes a PNG file for the preview. Throws the reader's PngError.
Picture loadPngPicture(std::span<const std::uint8_t> bytes);
