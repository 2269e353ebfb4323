#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Decodes a PNG file for the preview. Throws PictureError whose text is the
// PNG reader's message for the rejection.
QImage loadPngPicture(std::span<const std::uint8_t> bytes);
