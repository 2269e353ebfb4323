#pragma once

// What a platform decodes for us, and the one way we call it. Our checks of
// a format's content (headers, lengths, sizes) run before any of these sees
// the bytes: a platform library is fast and faithful, but it was not written
// for hostile files.

#include "Picture.h"
#include "PictureError.h"

#include <cstdint>
#include <functional>
#include <span>

// A platform's decoder for one format: bytes that have passed our checks of
// that format to pixels, or an empty picture when the platform cannot read
// them. It may throw PictureError itself, e.g. when the platform has no reader
// for the format, or when the size it finds is above the pixel budget.
using PlatformDecoder = std::function<Picture(std::span<const std::uint8_t> bytes)>;

// What each platform decodes itself; PNG files are always read by our own
// reader. The formats after the first four are offered only by a platform
// that has a decoder for them (one left empty leaves its extensions unknown).
struct PlatformDecoders {
    PlatformDecoder metafile;  // WMF (with or without a placeable header) and EMF
    PlatformDecoder icon;      // a file of the one icon entry we chose
    PlatformDecoder tiff;      // the first page, turned by the file's orientation
    PlatformDecoder bitmap;    // a bitmap whose headers, size and length we checked
    PlatformDecoder jpeg = {}; // the rows as stored; we apply the Exif orientation
    PlatformDecoder gif = {};  // the first frame
    PlatformDecoder webp = {}; // the first frame
    PlatformDecoder svg = {};  // at its natural size, on a transparent background
};

// The decoder's picture as tightly packed RGBA rows. Throws
// PictureError(notValid) when the decoder found nothing it could read.
Picture decodeWith(const PlatformDecoder& decode, std::span<const std::uint8_t> bytes,
                   PictureFailure notValid);
