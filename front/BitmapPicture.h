#pragma once

#include "Picture.h"
#include "PlatformDecoder.h"

#include <cstdint>
#include <span>

// Reads a Windows bitmap (.bmp). An empty file is an empty picture, not an
// error. Before the platform's decoder sees the bytes, throws
// SysError(ReadFailed) when the file ends before its headers, colour table or
// pixel rows do (a decoder would paint the missing rows black),
// PictureError(PictureTooLarge) above the pixel budget, and
// PictureError(BitmapNotValid) for a depth, compression or size that no
// bitmap has; PictureError(BitmapNotValid) too when the decoder cannot read
// what passed.
Picture loadBitmapPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode);
