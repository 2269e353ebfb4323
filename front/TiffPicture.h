#pragma once

#include "Picture.h"
#include "PlatformDecoder.h"

#include <cstdint>
#include <span>

// Reads the first page of a TIFF file (classic or BigTIFF) through the
// platform's decoder. When the first page's directory declares a width and a
// height, they are held against the pixel budget before the decoder sees the
// bytes (PictureError(PictureTooLarge)); anything else about the file is the
// decoder's to judge. Throws PictureError(TiffNotValid) when the decoder
// cannot read the file.
Picture loadTiffPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode);

// The orientation tag (274) of the first page, 1 to 8 as TIFF defines them;
// 1 (rows top-down, columns left to right) when the tag is missing, cannot be
// read or holds another value, as a reader that ignores it would show the
// page.
int tiffOrientation(std::span<const std::uint8_t> bytes);
