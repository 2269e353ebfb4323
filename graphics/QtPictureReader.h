#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Decodes bytes with one of Qt's image format handlers, named by `format`
// ("bmp", "ico", "tiff"). Content is never sniffed, so a PNG under a .bmp name
// stays a bad bitmap. Returns a null image when the handler rejects the bytes.
// Throws PictureError(PictureTooLarge) when the handler reports a size whose
// pixels exceed MaxPicturePixelBytes.
QImage readWithQt(std::span<const std::uint8_t> bytes, const char* format,
                  bool applyOrientation = false);

// Whether Qt has a handler for `format` (the TIFF one is a separate plugin).
bool qtCanRead(const char* format);
