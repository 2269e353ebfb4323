#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Reads a Windows bitmap (.bmp) with Qt's reader. An empty file is an empty
// picture (a null QImage), not an error. Throws PictureError with
// "Stream read error" when the file ends before its headers, colour table or
// pixel rows do (Qt would paint the missing rows black), and with
// "Bitmap image is not valid" for any other content Qt cannot read.
QImage loadBitmapPicture(std::span<const std::uint8_t> bytes);
