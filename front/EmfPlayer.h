#pragma once

#include "MetafileCanvas.h"

#include <cstdint>
#include <span>

// True when the bytes start like an enhanced metafile (an EMR_HEADER record
// with the " EMF" signature); says nothing yet about the rest of the file.
bool looksLikeEmf(std::span<const std::uint8_t> bytes);

// Checks the whole record chain, then plays the records onto the canvas,
// begun at the picture's natural size (see MetafileSize.h for the limit).
// Throws PictureError(MetafileNotValid) when the chain is broken, the
// picture has no size or the canvas cannot make it.
void playEmf(std::span<const std::uint8_t> bytes, MetafileCanvas& canvas);
