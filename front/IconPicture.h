#pragma once

#include "Picture.h"
#include "PlatformDecoder.h"

#include <cstdint>
#include <span>

// Reads a Windows icon (.ico) and returns one of its pictures: the 32 x 32
// entry with the most colours, else the largest entry. The decoder gets a
// file of the chosen entry alone, so that nothing else in the directory
// (counts, broken neighbours) can affect what it reads, and only when the
// size the entry's own image declares is within the pixel budget
// (PictureError(PictureTooLarge) otherwise). Throws
// PictureError(IconNotValid) when the file holds no usable entry or the
// decoder cannot read the chosen one.
Picture loadIconPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode);

// Which directory entry loadIconPicture shows, or -1 when none is usable.
// Entries are counted only as far as the file can hold them, and an entry
// whose data lies outside the file is never chosen.
int chooseIconEntry(std::span<const std::uint8_t> bytes);
