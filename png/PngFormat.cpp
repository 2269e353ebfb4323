#include "PngFormat.h"

#include "ZlibStream.h"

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

PassPlan passPlan(const Header& h) {
    const int bits = bitsPerPixel(h);
    PassPlan plan;
    auto add = [&](const Pass& p) {
        SubImage& s = plan.images[static_cast<std::size_t>(plan.count++)];
        s.pass = p;
        s.width = passSpan(h.width, p.x0, p.dx);
        s.rows = passSpan(h.height, p.y0, p.dy);
        if (s.empty()) {
            s.width = s.rows = 0;
        } else {
            s.rowBytes = rowBytes(s.width, bits);
            if (s.rowBytes > plan.maxRowBytes)
                plan.maxRowBytes = s.rowBytes;
        }
        s.offset = plan.total;
        plan.total += s.filteredBytes();
    };
    if (h.interlace == 0) {
        add(Pass{0, 0, 1, 1});
    } else {
        for (const Pass& p : adam7)
            add(p);
    }
    return plan;
}

std::uint64_t filteredSize(const Header& h) {
    return passPlan(h).total;
}

std::uint32_t chunkCrc(const std::uint8_t* type, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t crc = zlibstream::crc32(0, {type, 4});
    return size == 0 ? crc : zlibstream::crc32(crc, {data, size});
}

} // namespace png
