#pragma once

#include <QImage>

#include <cstdint>
#include <span>

class TPngImage;

// The picture's pixels as a QImage of its size (straight RGBA); a null image
// for an empty picture.
QImage pngPictureImage(const TPngImage& picture);

// Decodes a PNG file for the preview. Throws PictureError whose text is the
// PNG reader's message for the rejection.
QImage loadPngPicture(std::span<const std::uint8_t> bytes);
