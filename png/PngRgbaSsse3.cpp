// The SSSE3 row loops of PngRgba.cpp: each byte shuffle picks the samples
// (the high byte of 16-bit ones) into RGBA order, and an OR sets the alpha
// of pictures without alpha. Every function carries its own target
// attribute, so the rest of the program is built for the baseline.

#include "PngRgbaKernels.h"

#include <tmmintrin.h>

#define PNGB64_SSSE3 __attribute__((target("ssse3")))

namespace png::rgba {
namespace {

constexpr char z = -128; // a shuffle index that clears the byte

PNGB64_SSSE3 inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
PNGB64_SSSE3 inline void store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
PNGB64_SSSE3 inline __m128i opaque() {
    return _mm_set1_epi32(static_cast<int>(0xff000000u));
}

// 4 pixels a step; a 16-byte load covers 5⅓ pixels, so it stops 6 pixels short.
PNGB64_SSSE3 void rgb8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
    const __m128i alpha = opaque();
    std::uint32_t x = 0;
    for (; x + 6 <= width; x += 4)
        store(dst + 4 * x, _mm_or_si128(_mm_shuffle_epi8(load(src + 3 * x), spread), alpha));
    portableKernels().rgb8(src + 3 * x, dst + 4 * x, width - x);
}

PNGB64_SSSE3 void gray8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i s0 = _mm_setr_epi8(0, 0, 0, z, 1, 1, 1, z, 2, 2, 2, z, 3, 3, 3, z);
    const __m128i four = _mm_set1_epi32(0x00040404);
    const __m128i alpha = opaque();
    std::uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i v = load(src + x);
        const __m128i s1 = _mm_add_epi8(s0, four);
        const __m128i s2 = _mm_add_epi8(s1, four);
        const __m128i s3 = _mm_add_epi8(s2, four);
        store(dst + 4 * x, _mm_or_si128(_mm_shuffle_epi8(v, s0), alpha));
        store(dst + 4 * x + 16, _mm_or_si128(_mm_shuffle_epi8(v, s1), alpha));
        store(dst + 4 * x + 32, _mm_or_si128(_mm_shuffle_epi8(v, s2), alpha));
        store(dst + 4 * x + 48, _mm_or_si128(_mm_shuffle_epi8(v, s3), alpha));
    }
    portableKernels().gray8(src + x, dst + 4 * x, width - x);
}

PNGB64_SSSE3 void grayAlpha8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i lo = _mm_setr_epi8(0, 0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7);
    const __m128i hi = _mm_setr_epi8(8, 8, 8, 9, 10, 10, 10, 11, 12, 12, 12, 13, 14, 14, 14, 15);
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i v = load(src + 2 * x);
        store(dst + 4 * x, _mm_shuffle_epi8(v, lo));
        store(dst + 4 * x + 16, _mm_shuffle_epi8(v, hi));
    }
    portableKernels().grayAlpha8(src + 2 * x, dst + 4 * x, width - x);
}

PNGB64_SSSE3 void rgba16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i high = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, z, z, z, z, z, z, z, z);
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_shuffle_epi8(load(src + 8 * x), high);
        const __m128i b = _mm_shuffle_epi8(load(src + 8 * x + 16), high);
        store(dst + 4 * x, _mm_unpacklo_epi64(a, b));
    }
    portableKernels().rgba16(src + 8 * x, dst + 4 * x, width - x);
}

// 4 pixels (24 bytes) a step from two loads that overlap; the second reads
// bytes 8 to 23 of the step, so the loop needs 4 whole pixels.
PNGB64_SSSE3 void rgb16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i first = _mm_setr_epi8(0, 2, 4, z, 6, 8, 10, z, z, z, z, z, z, z, z, z);
    const __m128i second = _mm_setr_epi8(z, z, z, z, z, z, z, z, 4, 6, 8, z, 10, 12, 14, z);
    const __m128i alpha = opaque();
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_shuffle_epi8(load(src + 6 * x), first);
        const __m128i b = _mm_shuffle_epi8(load(src + 6 * x + 8), second);
        store(dst + 4 * x, _mm_or_si128(_mm_or_si128(a, b), alpha));
    }
    portableKernels().rgb16(src + 6 * x, dst + 4 * x, width - x);
}

PNGB64_SSSE3 void gray16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i lo = _mm_setr_epi8(0, 0, 0, z, 2, 2, 2, z, 4, 4, 4, z, 6, 6, 6, z);
    const __m128i hi = _mm_setr_epi8(8, 8, 8, z, 10, 10, 10, z, 12, 12, 12, z, 14, 14, 14, z);
    const __m128i alpha = opaque();
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i v = load(src + 2 * x);
        store(dst + 4 * x, _mm_or_si128(_mm_shuffle_epi8(v, lo), alpha));
        store(dst + 4 * x + 16, _mm_or_si128(_mm_shuffle_epi8(v, hi), alpha));
    }
    portableKernels().gray16(src + 2 * x, dst + 4 * x, width - x);
}

PNGB64_SSSE3 void grayAlpha16(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 2, 4, 4, 4, 6, 8, 8, 8, 10, 12, 12, 12, 14);
    std::uint32_t x = 0;
    for (; x + 4 <= width; x += 4)
        store(dst + 4 * x, _mm_shuffle_epi8(load(src + 4 * x), spread));
    portableKernels().grayAlpha16(src + 4 * x, dst + 4 * x, width - x);
}

} // namespace

const Kernels* ssse3Kernels() {
    static const Kernels kernels{rgb8, gray8, grayAlpha8, rgba16, rgb16, gray16, grayAlpha16};
    return __builtin_cpu_supports("ssse3") ? &kernels : nullptr;
}

} // namespace png::rgba
