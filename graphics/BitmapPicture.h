#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Reads a Windows bitmap (.bmp) with Qt's reader. An empty file is an empty
// picture (a null QImage), not an error. Throws SysError(ReadFailed) when the
// file ends before its headers, colour table or pixel rows do (Qt would paint
// the missing rows black), and PictureError(BitmapNotValid) for any other
// content Qt cannot read.
QImage loadBitmapPicture(std::span<const std::uint8_t> bytes);
