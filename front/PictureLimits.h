#pragma once

#include "SysError.h"

#include <cstdint>

// Limits that keep a picture file from exhausting memory. A file is read whole
// and its Base64 text (4/3 of it) is held beside it, so 1 GiB of file means
// about 2.4 GiB of bytes and text together; above that we refuse with a message
// before reading anything. The preview's pixels have their own ceiling.
inline constexpr std::uint64_t MaxPictureFileSize = maxWholeFileBytes;

// Pixels are held at 4 bytes each (32-bit colour); this caps width * height * 4.
inline constexpr std::int64_t MaxPicturePixelBytes = std::int64_t{1} << 30;

// Throws PictureError(PictureTooLarge) when width x height pixels at 4 bytes
// each exceed MaxPicturePixelBytes, for any sizes (no product is formed).
// Every size a file declares passes here before its pixels reach a
// platform's decoder.
void checkPixelBudget(std::uint64_t width, std::uint64_t height);
