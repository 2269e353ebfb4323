#pragma once

#include "WmfCanvas.h"

#include <cstdint>
#include <span>

// True when the bytes start like a WMF: the placeable key, or a standard
// header (type 1 or 2, nine-word header).
bool looksLikeWmf(std::span<const std::uint8_t> bytes);

// Checks the header and the whole record chain first (libwmf is old C and is
// only handed files whose records lie inside the bytes and end with the EOF
// record), then scans and plays the file through libwmflite onto the canvas.
// Throws PictureError(MetafileNotValid) for anything that is not a valid,
// non-empty WMF.
void playWmf(std::span<const std::uint8_t> bytes, WmfCanvas& canvas);
