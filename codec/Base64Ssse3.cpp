// The SSSE3 kernel: 12 bytes become 16 characters per step and back. Every
// function carries its own target attribute, so the rest of the program is
// built for the baseline processor and this file runs only where the
// processor has SSSE3.

#define PNGB64_KERNEL_FN __attribute__((target("ssse3"))) inline

#include "Base64Kernels.h"

#include <immintrin.h>

namespace {

using base64detail::Lanes;

PNGB64_KERNEL_FN __m128i lane(const base64detail::LaneTable& table) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table.bytes));
}

struct Ssse3Kernel {
    static constexpr int Width = 16;
    static constexpr int EncodeReads = 16;
    static constexpr int PackWrites = 16;

    using Vec = __m128i;
    using Error = __m128i; // nonzero bytes: characters outside the alphabet
    struct Classified {
        __m128i values;
        Error error;
    };

    // The characters of in[0, 12); reads in[0, 16).
    PNGB64_KERNEL_FN static Vec encode(const std::uint8_t* in) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        v = _mm_shuffle_epi8(v, lane(Lanes.spreadGroups));
        // Move the four 6-bit fields to the bottom of the four bytes.
        const __m128i c0c2 = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)),
                                             _mm_set1_epi32(0x04000040));
        const __m128i c1c3 = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)),
                                             _mm_set1_epi32(0x01000010));
        const __m128i idx = _mm_or_si128(c0c2, c1c3);
        // Class of each value, then its class's offset.
        __m128i cls = _mm_subs_epu8(idx, _mm_set1_epi8(51));
        cls = _mm_sub_epi8(cls, _mm_cmpgt_epi8(idx, _mm_set1_epi8(25)));
        return _mm_add_epi8(idx, _mm_shuffle_epi8(lane(Lanes.charOffsets), cls));
    }

    PNGB64_KERNEL_FN static void store(char* out, Vec v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }

    PNGB64_KERNEL_FN static Vec load(const char* in) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    }

    // Code units above 255 saturate to 0 or 255, both foreign like every
    // unit from 128 up.
    PNGB64_KERNEL_FN static Vec load(const char16_t* in) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        return _mm_packus_epi16(a, b);
    }

    PNGB64_KERNEL_FN static Classified classify(Vec c) {
        const __m128i nibble = _mm_set1_epi8(0x0f);
        const __m128i hi = _mm_and_si128(_mm_srli_epi32(c, 4), nibble);
        const __m128i lo = _mm_and_si128(c, nibble);
        const __m128i clash = _mm_and_si128(_mm_shuffle_epi8(lane(Lanes.highNibbleClass), hi),
                                            _mm_shuffle_epi8(lane(Lanes.lowNibbleClass), lo));
        const __m128i row = _mm_add_epi8(hi, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
        return {_mm_add_epi8(c, _mm_shuffle_epi8(lane(Lanes.valueOffsets), row)), clash};
    }

    PNGB64_KERNEL_FN static Error noError() { return _mm_setzero_si128(); }
    PNGB64_KERNEL_FN static Error merge(Error a, Error b) { return _mm_or_si128(a, b); }
    PNGB64_KERNEL_FN static bool clean(Error e) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(e, _mm_setzero_si128())) == 0xffff;
    }

    PNGB64_KERNEL_FN static std::uint64_t badMask(const Classified& c) {
        return ~static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(c.error, _mm_setzero_si128()))) &
               0xffffu;
    }

    PNGB64_KERNEL_FN static std::uint64_t padMask(Vec c) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('='))));
    }

    PNGB64_KERNEL_FN static Vec valuesOf(const Classified& c) { return c.values; }
    PNGB64_KERNEL_FN static Classified fromValues(Vec values) { return {values, noError()}; }

    // 16 values of 6 bits become 12 bytes; writes 16.
    PNGB64_KERNEL_FN static void pack(const Classified& c, std::uint8_t* out) {
        __m128i v = _mm_maddubs_epi16(c.values, _mm_set1_epi32(0x01400140));
        v = _mm_madd_epi16(v, _mm_set1_epi32(0x00011000));
        v = _mm_shuffle_epi8(v, lane(Lanes.packGroups));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }

    PNGB64_KERNEL_FN static unsigned compress(Vec c, std::uint64_t keep, char* dst) {
        return base64detail::compress16(c, static_cast<unsigned>(keep), dst);
    }
};

} // namespace

#include "Base64Driver.h"

namespace base64detail {

const Kernels* ssse3Kernels() {
    return __builtin_cpu_supports("ssse3") ? driver::kernelsOf<Ssse3Kernel>() : nullptr;
}

} // namespace base64detail
