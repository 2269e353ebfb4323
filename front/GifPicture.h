#pragma once

#include "Picture.h"
#include "PlatformDecoder.h"

#include <cstdint>
#include <span>

// Reads the first frame of a GIF file through the platform's decoder. The
// logical screen's size is held against the pixel budget before the decoder
// sees the bytes (PictureError(PictureTooLarge)). Throws
// PictureError(GifNotValid) when the decoder cannot read the file.
Picture loadGifPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode);
