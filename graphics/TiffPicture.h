#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Reads the first page of a TIFF file through Qt's TIFF plugin, with the
// file's orientation applied. Throws PictureError with "TIFF image is not
// valid" for content the plugin rejects, and with a message naming the missing
// package when the plugin is not installed.
QImage loadTiffPicture(std::span<const std::uint8_t> bytes);
