#pragma once

#include "Picture.h"
#include "PlatformDecoder.h"

#include <cstdint>
#include <span>

// Reads a JPEG file through the platform's decoder and turns it as its Exif
// orientation says, as photo viewers show it. The size in the first frame
// header is held against the pixel budget before the decoder sees the bytes
// (PictureError(PictureTooLarge)); anything else about the file is the
// decoder's to judge. Throws PictureError(JpegNotValid) when the decoder
// cannot read the file.
Picture loadJpegPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode);

// The orientation (1 to 8, as TIFF and Exif define them) in the file's Exif
// segment before its image data; 1 when there is none or it cannot be read.
int jpegOrientation(std::span<const std::uint8_t> bytes);
