#include "PngRgba.h"

#include "PngRgbaKernels.h"

#include <array>
#include <cstring>

namespace png {
namespace {

inline void put(std::uint8_t* p, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

} // namespace

namespace rgba {
namespace {

void rgb8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 3, dst += 4)
        put(dst, src[0], src[1], src[2], 255);
}

void gray8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, dst += 4)
        put(dst, src[x], src[x], src[x], 255);
}

void grayAlpha8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 2, dst += 4)
        put(dst, src[0], src[0], src[0], src[1]);
}

// 16-bit samples: the high byte, as libpng's strip-16 does (exact for every
// sample that came from fewer bits).
void rgba16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 8, dst += 4)
        put(dst, src[0], src[2], src[4], src[6]);
}

void rgb16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 6, dst += 4)
        put(dst, src[0], src[2], src[4], 255);
}

void gray16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 2, dst += 4)
        put(dst, src[0], src[0], src[0], 255);
}

void grayAlpha16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4)
        put(dst, src[0], src[0], src[0], src[2]);
}

} // namespace

const Kernels& portableKernels() {
    static const Kernels kernels{rgb8, gray8, grayAlpha8, rgba16, rgb16, gray16, grayAlpha16};
    return kernels;
}

} // namespace rgba

namespace {

using Lut = std::array<std::uint32_t, 256>;

inline std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// Palette and gray pictures of up to 8 bits: the RGBA of each sample value.
Lut lookupTable(const RgbaSource& s) {
    Lut lut{};
    const Header& h = s.header;
    if (h.colorType == Palette) {
        const std::size_t entries = s.paletteBytes / 3;
        for (std::size_t i = 0; i < lut.size(); ++i) {
            if (i >= entries) {
                lut[i] = pack(0, 0, 0, 255); // beyond the palette: opaque black
                continue;
            }
            const std::uint8_t a = i < s.paletteAlphaBytes ? s.paletteAlpha[i] : 255;
            lut[i] = pack(s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2], a);
        }
        return lut;
    }
    const unsigned top = (1u << h.bitDepth) - 1;
    const std::uint32_t scale = 65535u / top;
    for (unsigned v = 0; v <= top; ++v) {
        const auto g = static_cast<std::uint8_t>((v * scale) >> 8);
        lut[v] = pack(g, g, g, s.keyed && v == s.key[0] ? 0 : 255);
    }
    return lut;
}

template <int Depth>
void lookUpRow(const Lut& lut, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    if constexpr (Depth == 8) {
        std::uint32_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const std::uint32_t v[4] = {lut[src[x]], lut[src[x + 1]], lut[src[x + 2]],
                                        lut[src[x + 3]]};
            std::memcpy(dst + 4 * x, v, 16);
        }
        for (; x < width; ++x)
            std::memcpy(dst + 4 * x, &lut[src[x]], 4);
    } else {
        constexpr unsigned perByte = 8 / Depth;
        constexpr unsigned mask = (1u << Depth) - 1;
        std::uint32_t x = 0;
        for (; x + perByte <= width; x += perByte) {
            const unsigned byte = src[x / perByte];
            std::uint32_t v[perByte];
            for (unsigned k = 0; k < perByte; ++k)
                v[k] = lut[(byte >> (8 - Depth * (k + 1))) & mask];
            std::memcpy(dst + 4 * x, v, 4 * perByte);
        }
        for (unsigned k = 0; x < width; ++x, ++k)
            std::memcpy(dst + 4 * x, &lut[(src[x / perByte] >> (8 - Depth * (k + 1))) & mask], 4);
    }
}

inline std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// A transparent colour in pictures the lookup table does not cover.
void keyedRgb8(const RgbaSource& s, const std::uint8_t* src, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < s.header.width; ++x, src += 3, dst += 4) {
        const bool clear = src[0] == s.key[0] && src[1] == s.key[1] && src[2] == s.key[2];
        put(dst, src[0], src[1], src[2], clear ? 0 : 255);
    }
}

void keyedRgb16(const RgbaSource& s, const std::uint8_t* src, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < s.header.width; ++x, src += 6, dst += 4) {
        const bool clear =
            be16(src) == s.key[0] && be16(src + 2) == s.key[1] && be16(src + 4) == s.key[2];
        put(dst, src[0], src[2], src[4], clear ? 0 : 255);
    }
}

void keyedGray16(const RgbaSource& s, const std::uint8_t* src, std::uint8_t* dst) {
    for (std::uint32_t x = 0; x < s.header.width; ++x, src += 2, dst += 4)
        put(dst, src[0], src[0], src[0], be16(src) == s.key[0] ? 0 : 255);
}

} // namespace

bool haveRgbaPath(RgbaPath path) {
    return path != RgbaPath::Ssse3 || rgba::ssse3Kernels() != nullptr;
}

void toRgba8(const RgbaSource& s, std::uint8_t* out, std::size_t outStride, RgbaPath path) {
    const Header& h = s.header;
    const rgba::Kernels* kernels = &rgba::portableKernels();
    if (path != RgbaPath::Portable)
        if (const rgba::Kernels* wide = rgba::ssse3Kernels())
            kernels = wide;
    auto eachRow = [&](auto row) {
        for (std::uint32_t y = 0; y < h.height; ++y)
            row(s.pixels + std::size_t{y} * s.stride, out + std::size_t{y} * outStride);
    };
    auto withKernel = [&](rgba::Row kernel) {
        eachRow([&](const std::uint8_t* src, std::uint8_t* dst) { kernel(src, dst, h.width); });
    };
    const bool sixteen = h.bitDepth == 16;
    switch (h.colorType) {
    case Rgba:
        if (sixteen)
            return withKernel(kernels->rgba16);
        return eachRow([&](const std::uint8_t* src, std::uint8_t* dst) {
            std::memcpy(dst, src, std::size_t{h.width} * 4);
        });
    case GrayAlpha:
        return withKernel(sixteen ? kernels->grayAlpha16 : kernels->grayAlpha8);
    case Rgb:
        if (s.keyed)
            return eachRow([&](const std::uint8_t* src, std::uint8_t* dst) {
                sixteen ? keyedRgb16(s, src, dst) : keyedRgb8(s, src, dst);
            });
        return withKernel(sixteen ? kernels->rgb16 : kernels->rgb8);
    case Gray:
        if (sixteen) {
            if (s.keyed)
                return eachRow(
                    [&](const std::uint8_t* src, std::uint8_t* dst) { keyedGray16(s, src, dst); });
            return withKernel(kernels->gray16);
        }
        if (h.bitDepth == 8 && !s.keyed)
            return withKernel(kernels->gray8);
        break;
    default:
        break;
    }
    // Palette, and gray of up to 8 bits: through the table.
    const Lut lut = lookupTable(s);
    auto lookUp = [&](auto row) {
        eachRow([&](const std::uint8_t* src, std::uint8_t* dst) { row(lut, src, dst, h.width); });
    };
    switch (h.bitDepth) {
    case 1:
        return lookUp(lookUpRow<1>);
    case 2:
        return lookUp(lookUpRow<2>);
    case 4:
        return lookUp(lookUpRow<4>);
    default:
        return lookUp(lookUpRow<8>);
    }
}

} // namespace png
