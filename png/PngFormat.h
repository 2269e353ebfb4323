#pragma once

// Facts of the PNG format shared by the reader, the writer and the pixel
// conversions: header fields, row and pass geometry, CRCs. The row filters
// have a file of their own (PngFilters.h).

#include <array>
#include <cstddef>
#include <cstdint>

namespace png {

inline constexpr std::array<std::uint8_t, 8> signature{137, 80, 78, 71, 13, 10, 26, 10};

enum ColorType : int { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int compression = 0;
    int filter = 0;
    int interlace = 0;
};

int channels(int colorType);
bool isAllowedDepth(int colorType, int bitDepth);

inline int bitsPerPixel(const Header& h) {
    return channels(h.colorType) * h.bitDepth;
}
// The distance, in bytes, between a byte and the one the row filters pair it with.
inline unsigned filterStep(const Header& h) {
    int bits = bitsPerPixel(h);
    return bits < 8 ? 1u : static_cast<unsigned>(bits / 8);
}
inline std::uint64_t rowBytes(std::uint64_t width, int bitsPerPixel) {
    return (width * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8;
}

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
inline constexpr std::array<Pass, 7> adam7{{{0, 0, 8, 8},
                                            {4, 0, 8, 8},
                                            {0, 4, 4, 8},
                                            {2, 0, 4, 4},
                                            {0, 2, 2, 4},
                                            {1, 0, 2, 2},
                                            {0, 1, 1, 2}}};
inline std::uint32_t passSpan(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// The image data's sub-images, computed once from the header: one for a
// picture that is not interlaced, the seven Adam7 passes (empty ones
// included, with no rows) for one that is. Each knows where its pixels sit
// in the picture and where its filtered rows start in the inflated data.
struct SubImage {
    Pass pass;               // {0, 0, 1, 1} when not interlaced
    std::uint32_t width = 0; // pixels per row; 0 for an empty pass
    std::uint32_t rows = 0;  // 0 for an empty pass
    std::uint64_t rowBytes = 0;
    std::uint64_t offset = 0; // of its first filter byte in the filtered data
    bool empty() const { return width == 0 || rows == 0; }
    // Bytes of filtered data: rows of a filter byte and `rowBytes` samples.
    std::uint64_t filteredBytes() const { return empty() ? 0 : rows * (1 + rowBytes); }
};

struct PassPlan {
    std::array<SubImage, 7> images{};
    int count = 0;           // 1, or 7 for Adam7
    std::uint64_t total = 0; // bytes of filtered data (filter bytes included)
    std::uint64_t maxRowBytes = 0;
    const SubImage* begin() const { return images.data(); }
    const SubImage* end() const { return images.data() + count; }
};

PassPlan passPlan(const Header& h);

// Bytes of filtered image data the header asks for (filter bytes included),
// computed in 64 bits: at most 65535 x 65535 x 8 plus the filter bytes.
std::uint64_t filteredSize(const Header& h);

std::uint32_t chunkCrc(const std::uint8_t* type, const std::uint8_t* data, std::size_t size);

inline std::uint32_t readBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
inline void writeBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Whether the CRC stored after a chunk's data matches its type and data.
inline bool chunkCrcMatches(const std::uint8_t* type, const std::uint8_t* data,
                            std::uint32_t size) {
    return chunkCrc(type, data, size) == readBe32(data + size);
}

} // namespace png
