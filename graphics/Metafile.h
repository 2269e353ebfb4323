#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Renders a Windows metafile (WMF, with or without a placeable header, or
// EMF) at its natural size. Throws PictureError(MetafileNotValid) for
// anything that is not a well-formed metafile, an empty file included.
QImage renderMetafile(std::span<const std::uint8_t> bytes);
