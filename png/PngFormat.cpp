#include "PngFormat.h"

#include <cstdlib>
#include <zlib.h>

namespace png {

int channels(int colorType) {
    switch (colorType) {
    case Gray:
    case Palette:
        return 1;
    case GrayAlpha:
        return 2;
    case Rgb:
        return 3;
    case Rgba:
        return 4;
    default:
        return 0;
    }
}

bool isAllowedDepth(int colorType, int bitDepth) {
    switch (colorType) {
    case Gray:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case Palette:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case Rgb:
    case GrayAlpha:
    case Rgba:
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
}

std::uint64_t filteredSize(const Header& h) {
    const int bits = bitsPerPixel(h);
    if (h.interlace == 0)
        return std::uint64_t{h.height} * (1 + rowBytes(h.width, bits));
    std::uint64_t total = 0;
    for (const Pass& p : adam7) {
        const std::uint32_t w = passSpan(h.width, p.x0, p.dx);
        const std::uint32_t rows = passSpan(h.height, p.y0, p.dy);
        if (w != 0 && rows != 0)
            total += std::uint64_t{rows} * (1 + rowBytes(w, bits));
    }
    return total;
}

namespace {

inline std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The step is a template argument so that the serial loops of Sub, Average
// and Paeth unroll for each pixel size.
template <unsigned Step> void unfilterSub(std::uint8_t* row, std::size_t size) {
    for (std::size_t i = Step; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - Step]);
}

template <unsigned Step>
void unfilterAverage(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const std::size_t head = size < Step ? size : Step;
    for (std::size_t i = 0; i < head; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
    for (std::size_t i = Step; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - Step] + prev[i]) >> 1));
}

template <unsigned Step>
void unfilterPaeth(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const std::size_t head = size < Step ? size : Step;
    for (std::size_t i = 0; i < head; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
    for (std::size_t i = Step; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - Step], prev[i], prev[i - Step]));
}

template <unsigned Step>
void unfilterStep(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                  std::size_t size) {
    switch (type) {
    case 1:
        unfilterSub<Step>(row, size);
        break;
    case 3:
        unfilterAverage<Step>(row, prev, size);
        break;
    case 4:
        unfilterPaeth<Step>(row, prev, size);
        break;
    default:
        break;
    }
}

} // namespace

bool unfilterRow(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                 unsigned step) {
    switch (type) {
    case 0:
        return true;
    case 2:
        for (std::size_t i = 0; i < size; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
        return true;
    case 1:
    case 3:
    case 4:
        break;
    default:
        return false;
    }
    switch (step) {
    case 1:
        unfilterStep<1>(type, row, prev, size);
        break;
    case 2:
        unfilterStep<2>(type, row, prev, size);
        break;
    case 3:
        unfilterStep<3>(type, row, prev, size);
        break;
    case 4:
        unfilterStep<4>(type, row, prev, size);
        break;
    case 6:
        unfilterStep<6>(type, row, prev, size);
        break;
    default:
        unfilterStep<8>(type, row, prev, size);
        break;
    }
    return true;
}

std::uint32_t chunkCrc(const std::uint8_t* type, const std::uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, type, 4);
    while (size > 0) {
        const uInt part = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, part);
        data += part;
        size -= part;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace png
