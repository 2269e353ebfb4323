#pragma once

#include <QImage>

#include <cstdint>
#include <span>

class TPngImage;

// The picture's pixels as a QImage of its size (straight RGBA) over memory
// of the large-buffer policy; a null image for an empty picture.
QImage pngPictureImage(const TPngImage& picture);

// Decodes a PNG file for the preview. Throws the reader's PngError.
QImage loadPngPicture(std::span<const std::uint8_t> bytes);
