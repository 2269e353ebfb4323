#pragma once

#include <QImage>

#include <cstdint>
#include <span>

// Device-independent bitmaps as metafiles embed them: a BITMAPINFO (core or
// info header, masks, colour table) and the pixel rows. Returns a null image for
// anything it cannot show (compressed rows, sizes that do not fit the bytes,
// more than kMaxDibPixels); the caller then simply draws nothing.
QImage decodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);

// A packed DIB (header, colours and rows back to back), as WMF records hold them.
QImage decodePackedDib(std::span<const std::uint8_t> dib);

// Where the rows of a packed DIB begin, or 0 when its header is unusable.
std::size_t packedDibBitsOffset(std::span<const std::uint8_t> dib);

inline constexpr std::uint64_t kMaxDibPixels = 4096ull * 4096ull;
