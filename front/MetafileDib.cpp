/*
 * Turns device-independent bitmaps into opaque RGBA pictures, and cuts, mirrors and inverts
 * pictures for block transfers. A header is first reduced to a DibHeader that has passed the size,
 * depth and compression checks; the row decoder relies on those checks and allocates the picture
 * only once it knows that all rows are present. A packed bitmap is split where its colours end and
 * then takes the same path. The functions share no state, and an unusable header or short rows
 * give an empty bitmap or 0.
 */
#include "MetafileDib.h"

#include "MetafileBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

struct DibHeader {
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows run top-down
    unsigned bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::array<std::uint32_t, 3> masks{};
    std::size_t colorsOffset = 0;
    std::size_t colorEntrySize = 4;
    std::size_t colorCount = 0;
    std::size_t end = 0; // where the rows start in a packed DIB
};

// Fills h from either header form and returns false for whatever decodeRows could not handle. On
// false, h may be half filled and must not be used.
bool readHeader(const MetafileBytes& in, DibHeader& h) {
    const std::uint32_t size = in.u32(0);
    if (size == 12 && in.has(0, 12)) {
        h.width = in.u16(4);
        h.height = in.u16(6);
        h.bitCount = in.u16(10);
        h.colorEntrySize = 3;
        h.colorsOffset = 12;
    } else if (size >= 40 && in.has(0, size)) {
        h.width = in.i32(4);
        h.height = in.i32(8);
        h.bitCount = in.u16(14);
        h.compression = in.u32(16);
        h.colorsOffset = size;
        h.colorCount = in.u32(32);
        if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
            // With a 40-byte header the three masks follow it and push the colour table to offset
            // 52; with a longer one the table starts right after the header. The masks are read
            // from offset 40 in both cases.
            if (size == 40) {
                if (!in.has(40, 12))
                    return false;
                h.colorsOffset += 12;
            }
            h.masks = {in.u32(40), in.u32(44), in.u32(48)};
        }
    } else {
        return false;
    }
    if (h.width <= 0 || h.height == 0)
        return false;
    // Both sides fit in 32 bits, so the 64-bit product cannot wrap. The sides are 64-bit too,
    // which lets std::abs take the lowest 32-bit height.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(std::abs(h.height));
    if (pixels > kMaxDibPixels)
        return false;
    if (h.bitCount <= 8) {
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8)
            return false;
        // A count of 0 means the full table, and a larger count is cut to it: 16 colours at 4
        // bits. A smaller count stays, so a pixel may name a colour the table lacks.
        const std::size_t full = std::size_t{1} << h.bitCount;
        if (h.colorCount == 0 || h.colorCount > full)
            h.colorCount = full;
    } else if (h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32) {
        return false;
    } else if (h.colorCount > 256) {
        return false;
    }
    if (h.compression != kBiRgb && h.compression != kBiBitfields &&
        h.compression != kBiAlphaBitfields)
        return false; // run-length and embedded JPEG/PNG rows are not drawn
    // Uncompressed 16-bit pixels carry no masks of their own, so they get five bits a channel with
    // red highest.
    if (h.compression == kBiRgb && h.bitCount == 16)
        h.masks = {0x7C00, 0x03E0, 0x001F};
    h.end = h.colorsOffset + h.colorCount * h.colorEntrySize;
    return in.has(0, h.end);
}

// One pixel as its four bytes lie in memory: red, green, blue, alpha.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// The casts keep the low 8 bits, so callers may pass a shifted pixel such as v >> 8 without
// masking it.
Rgba rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b), 255};
}

// Scales a masked channel to 8 bits.
std::uint32_t channel(std::uint32_t value, std::uint32_t mask) {
    // A zero mask would otherwise lead to a shift by 32 and a division by zero.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    // The channel's highest value maps to 255: under mask 0x03E0 the shift is 5 and max is 31, so
    // a field of 16 gives 16 * 255 / 31 = 131.
    return ((value & mask) >> shift) * 255u / max;
}

MetafileBitmap decodeRows(const DibHeader& h, const MetafileBytes& info,
                          const MetafileBytes& bits) {
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, which round up to
    // 16 bytes.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32) * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(h.height));
    if (!bits.has(0, stride * rows)) {
        // Some writers leave the last row short; accept nothing less than the image.
        return {};
    }
    std::vector<Rgba> palette(h.colorCount);
    for (std::size_t i = 0; i < h.colorCount; ++i) {
        const std::size_t at = h.colorsOffset + i * h.colorEntrySize;
        // Table entries are stored blue, green, red; a fourth byte, where entries have one, is
        // ignored.
        palette[i] = rgb(info.u8(at + 2), info.u8(at + 1), info.u8(at));
    }
    const auto width = static_cast<std::uint32_t>(h.width);
    MetafileBitmap image(width, static_cast<std::uint32_t>(rows)); // within kMaxDibPixels
    for (std::uint64_t row = 0; row < rows; ++row) {
        const std::size_t base = static_cast<std::size_t>(row * stride);
        // With a positive height the first stored row is the bottom one: of 3 rows, row 0 lands at
        // y = 2.
        const std::uint64_t y = h.height < 0 ? row : rows - 1 - row;
        auto* out = reinterpret_cast<Rgba*>(image.row(static_cast<std::uint32_t>(y)));
        for (std::uint32_t x = 0; x < width; ++x) {
            switch (h.bitCount) {
            case 1:
            case 4:
            case 8: {
                const std::size_t bit = static_cast<std::size_t>(x) * h.bitCount;
                const unsigned byte = bits.u8(base + bit / 8);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8,
                // so it is the upper half of byte 1 (shift 4), and x = 3 the lower half (shift 0).
                const unsigned shift = 8 - h.bitCount - static_cast<unsigned>(bit % 8);
                const unsigned index = (byte >> shift) & ((1u << h.bitCount) - 1);
                // An index past a shortened colour table paints black instead of reading outside
                // the palette.
                out[x] = index < palette.size() ? palette[index] : rgb(0, 0, 0);
                break;
            }
            case 16: {
                const std::uint32_t v = bits.u16(base + static_cast<std::size_t>(x) * 2);
                out[x] =
                    rgb(channel(v, h.masks[0]), channel(v, h.masks[1]), channel(v, h.masks[2]));
                break;
            }
            case 24: {
                const std::size_t at = base + static_cast<std::size_t>(x) * 3;
                out[x] = rgb(bits.u8(at + 2), bits.u8(at + 1), bits.u8(at));
                break;
            }
            default: {
                const std::uint32_t v = bits.u32(base + static_cast<std::size_t>(x) * 4);
                // The top byte of an uncompressed 32-bit pixel is dropped; the result is opaque
                // whatever it holds.
                if (h.compression == kBiRgb)
                    out[x] = rgb(v >> 16, v >> 8, v);
                else
                    out[x] =
                        rgb(channel(v, h.masks[0]), channel(v, h.masks[1]), channel(v, h.masks[2]));
                break;
            }
            }
        }
    }
    return image;
}

} // namespace

MetafileBitmap decodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits) {
    const MetafileBytes header(info);
    DibHeader h;
    if (!readHeader(header, h))
        return {};
    return decodeRows(h, header, MetafileBytes(bits));
}

// Only the header and colour table are checked, so decodeDib can still return an empty bitmap when
// the rows are too short.
std::uint64_t dibPixels(std::span<const std::uint8_t> info) {
    DibHeader h;
    if (!readHeader(MetafileBytes(info), h))
        return 0;
    return static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(std::abs(h.height));
}

std::size_t packedDibBitsOffset(std::span<const std::uint8_t> dib) {
    DibHeader h;
    return readHeader(MetafileBytes(dib), h) ? h.end : 0;
}

MetafileBitmap decodePackedDib(std::span<const std::uint8_t> dib) {
    const std::size_t offset = packedDibBitsOffset(dib);
    if (offset == 0)
        return {};
    // The first part ends exactly after the colour table, so it still passes the header check when
    // decodeDib reads it again.
    return decodeDib(dib.first(offset), dib.subspan(offset));
}

std::optional<BitmapArea> cutToBitmap(const RectF& dest, const RectF& source, std::uint32_t width,
                                      std::uint32_t height) {
    const RectF from = source.normalized();
    const RectF on =
        from.intersected({0, 0, static_cast<double>(width), static_cast<double>(height)});
    // This must come before the divisions by the source's width and height.
    if (from.empty() || on.empty())
        return std::nullopt;
    // The scale keeps the sign of the destination size, which carries mirroring through. Source x
    // from -10 to 10 on a bitmap 10 wide overlaps at 0 to 10; a destination at 0, 40 wide, gives
    // sx = 2 and the part from 20 to 40. At 40 with width -40, the part runs from 20 to 0.
    const double sx = dest.width / from.width;
    const double sy = dest.height / from.height;
    const PointF first{dest.x + (on.left() - from.left()) * sx,
                       dest.y + (on.top() - from.top()) * sy};
    const PointF last{dest.x + (on.right() - from.left()) * sx,
                      dest.y + (on.bottom() - from.top()) * sy};
    return BitmapArea{on.aligned(), RectF::fromCorners(first, last)};
}

// The area must lie inside the bitmap, since its coordinates are used unchecked. The result has
// the area's size, and mirroring happens within the area: at width 4, x = 0 is read from column 3.
MetafileBitmap mirroredCopy(const MetafileBitmap& bitmap, const IntRect& area, bool mirrorX,
                            bool mirrorY) {
    MetafileBitmap out(static_cast<std::uint32_t>(area.width),
                       static_cast<std::uint32_t>(area.height));
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const auto fromY = static_cast<std::uint32_t>(area.y) + (mirrorY ? out.height - 1 - y : y);
        const std::uint8_t* from = bitmap.row(fromY) + area.x * 4;
        std::uint8_t* to = out.row(y);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint32_t fromX = mirrorX ? out.width - 1 - x : x;
            std::copy_n(from + std::size_t{fromX} * 4, 4, to + std::size_t{x} * 4);
        }
    }
    return out;
}

void invertColors(MetafileBitmap& bitmap) {
    std::uint8_t* p = bitmap.rgba.data();
    // Each step covers one pixel and leaves its fourth byte, alpha, alone. A second call restores
    // the colours: 200 becomes 55, then 200 again.
    for (std::size_t i = 0; i < bitmap.rgba.size(); i += 4) {
        p[i] = static_cast<std::uint8_t>(255 - p[i]);
        p[i + 1] = static_cast<std::uint8_t>(255 - p[i + 1]);
        p[i + 2] = static_cast<std::uint8_t>(255 - p[i + 2]);
    }
}
