#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Reads the first page of a TIFF file through Qt's TIFF plugin, with the
// file's orientation applied. Throws PictureError(TiffNotValid) for content
// the plugin rejects, and PictureError(TiffReaderMissing) when the plugin is
// not installed.
QImage loadTiffPicture(std::span<const std::uint8_t> bytes);
