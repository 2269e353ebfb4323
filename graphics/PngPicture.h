#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

class TPngImage;

// The picture's pixels as a QImage of its size (straight RGBA) over memory
// of the large-buffer policy; a null image for an empty picture.
QImage pngPictureImage(const TPngImage& picture);

// A picture from elsewhere as PNG bytes, written by our writer (RGBA, 8 bits).
std::vector<std::uint8_t> pngBytesOf(const QImage& image);
