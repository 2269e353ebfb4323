#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Reads a Windows icon (.ico) and returns one of its pictures: the 32 x 32
// entry with the most colours, else the largest entry. Throws
// PictureError(IconNotValid) when the file holds no usable entry
// or Qt's reader rejects the chosen one, and with a message naming what is
// missing when Qt's ICO plugin is not there.
QImage loadIconPicture(std::span<const std::uint8_t> bytes);

// Which directory entry loadIconPicture shows, or -1 when none is usable.
// Entries are counted only as far as the file can hold them, and an entry
// whose data lies outside the file is never chosen.
int chooseIconEntry(std::span<const std::uint8_t> bytes);
