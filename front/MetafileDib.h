#pragma once

#include "MetafileCanvas.h"
#include "MetafileGeometry.h"

#include <cstdint>
#include <optional>
#include <span>

// Device-independent bitmaps as metafiles embed them: a BITMAPINFO (core or
// info header, masks, colour table) and the pixel rows, decoded to opaque
// RGBA. Returns an empty bitmap for
// anything it cannot show (compressed rows, sizes that do not fit the bytes,
// more than kMaxDibPixels); the caller then simply draws nothing.
MetafileBitmap decodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);

// How many pixels decodeDib would make of this header, before anything is
// allocated; 0 when it would make none.
std::uint64_t dibPixels(std::span<const std::uint8_t> info);

// A packed DIB (header, colours and rows back to back), as WMF records hold them.
MetafileBitmap decodePackedDib(std::span<const std::uint8_t> dib);

// Where the rows of a packed DIB begin, or 0 when its header is unusable.
std::size_t packedDibBitsOffset(std::span<const std::uint8_t> dib);

// A bit-block transfer cut to its bitmap: the part of the source rectangle
// that lies on the bitmap, and the part of the destination it lands on. A
// destination with a negative width or height stays so (it mirrors). Nothing
// when no pixel of the source is on the bitmap. A record may name a source
// of any size around a tiny bitmap; whatever is copied or drawn from it is
// cut first, so it never holds more than the bitmap's pixels.
struct BitmapArea {
    IntRect source;
    RectF dest;
};
std::optional<BitmapArea> cutToBitmap(const RectF& dest, const RectF& source, std::uint32_t width,
                                      std::uint32_t height);

// The part of the bitmap in area, mirrored as asked: what a transfer with a
// negative destination size draws.
MetafileBitmap mirroredCopy(const MetafileBitmap& bitmap, const IntRect& area, bool mirrorX,
                            bool mirrorY);

// Every colour turned to its complement (NOTSRCCOPY); alpha stays.
void invertColors(MetafileBitmap& bitmap);

inline constexpr std::uint64_t kMaxDibPixels = 4096ull * 4096ull;
