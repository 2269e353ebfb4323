#pragma once

// Windows metafiles (WMF, with or without a placeable header, and EMF)
// played onto a metafile canvas at their natural size, every limit applied
// on the way (see MetafileCanvas.h). WMF files are played through
// libwmflite where the build has it; without it they are refused like a
// broken file.

#include "MetafileCanvas.h"
#include "Picture.h"

#include <cstdint>
#include <span>

// Plays the file onto the canvas (which the player begins). Throws
// PictureError(MetafileNotValid) for anything that is not a well-formed
// metafile, an empty file included.
void playMetafile(std::span<const std::uint8_t> bytes, MetafileCanvas& canvas);

// The same, and the picture the canvas made.
Picture renderMetafile(std::span<const std::uint8_t> bytes, MetafileCanvas& canvas);

// True when the build plays WMF files.
bool canPlayWmf();
