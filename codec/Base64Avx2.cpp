// The AVX2 kernel: 24 bytes become 32 characters per step and back; the steps
// of the SSSE3 kernel on both 128-bit halves. Every function carries its own
// target attribute, so the rest of the program is built for the baseline
// processor and this file runs only where the processor has AVX2.

#define PNGB64_KERNEL_FN __attribute__((target("avx2"))) inline

#include "Base64Kernels.h"

#include <immintrin.h>

namespace {

using base64detail::Lanes;

// A 16-byte table in both halves.
PNGB64_KERNEL_FN __m256i lanes(const base64detail::LaneTable& table) {
    return _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(table.bytes)));
}

struct Avx2Kernel {
    static constexpr int Width = 32;
    static constexpr int EncodeReads = 28;
    static constexpr int PackWrites = 28;

    using Vec = __m256i;
    using Error = __m256i; // nonzero bytes: characters outside the alphabet
    struct Classified {
        __m256i values;
        Error error;
    };

    // The characters of in[0, 24); reads in[0, 28).
    PNGB64_KERNEL_FN static Vec encode(const std::uint8_t* in) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        return charsOf(_mm256_shuffle_epi8(v, lanes(Lanes.spreadGroups)));
    }

    // The same from one load of in[-4, 28), which puts in[0, 12) in the low
    // half and in[12, 24) in the high half without a lane insert; for every
    // step but the first of the input.
    PNGB64_KERNEL_FN static Vec encodeAfterFirst(const std::uint8_t* in) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 4));
        return charsOf(_mm256_shuffle_epi8(v, _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12,
                                                               11, 14, 13, 15, 14, 1, 0, 2, 1, 4, 3,
                                                               5, 4, 7, 6, 8, 7, 10, 9, 11, 10)));
    }

    // The characters of groups spread as b1 b0 b2 b1 over each 32-bit lane.
    PNGB64_KERNEL_FN static Vec charsOf(__m256i v) {
        // Move the four 6-bit fields to the bottom of the four bytes.
        const __m256i c0c2 = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                                _mm256_set1_epi32(0x04000040));
        const __m256i c1c3 = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                                _mm256_set1_epi32(0x01000010));
        const __m256i idx = _mm256_or_si256(c0c2, c1c3);
        // Class of each value, then its class's offset.
        __m256i cls = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));
        cls = _mm256_sub_epi8(cls, _mm256_cmpgt_epi8(idx, _mm256_set1_epi8(25)));
        return _mm256_add_epi8(idx, _mm256_shuffle_epi8(lanes(Lanes.charOffsets), cls));
    }

    PNGB64_KERNEL_FN static void store(char* out, Vec v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }

    PNGB64_KERNEL_FN static __m128i low128(Vec v) { return _mm256_castsi256_si128(v); }

    PNGB64_KERNEL_FN static Vec load(const char* in) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    }

    // Code units above 255 saturate to 0 or 255, both foreign like every
    // unit from 128 up.
    PNGB64_KERNEL_FN static Vec load(const char16_t* in) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8);
    }

    PNGB64_KERNEL_FN static Classified classify(Vec c) {
        const __m256i nibble = _mm256_set1_epi8(0x0f);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
        const __m256i lo = _mm256_and_si256(c, nibble);
        const __m256i clash =
            _mm256_and_si256(_mm256_shuffle_epi8(lanes(Lanes.highNibbleClass), hi),
                             _mm256_shuffle_epi8(lanes(Lanes.lowNibbleClass), lo));
        const __m256i row = _mm256_add_epi8(hi, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')));
        return {_mm256_add_epi8(c, _mm256_shuffle_epi8(lanes(Lanes.valueOffsets), row)), clash};
    }

    PNGB64_KERNEL_FN static Error noError() { return _mm256_setzero_si256(); }
    PNGB64_KERNEL_FN static Error merge(Error a, Error b) { return _mm256_or_si256(a, b); }
    PNGB64_KERNEL_FN static bool clean(Error e) { return _mm256_testz_si256(e, e) != 0; }

    PNGB64_KERNEL_FN static std::uint64_t badMask(const Classified& c) {
        return ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(c.error, _mm256_setzero_si256())));
    }

    PNGB64_KERNEL_FN static std::uint64_t padMask(Vec c) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('='))));
    }

    PNGB64_KERNEL_FN static Vec valuesOf(const Classified& c) { return c.values; }
    PNGB64_KERNEL_FN static Classified fromValues(Vec values) { return {values, noError()}; }

    // 32 values of 6 bits become 24 bytes, 12 from each half; writes 28. Two
    // 16-byte stores cost less than moving the halves together first.
    PNGB64_KERNEL_FN static void pack(const Classified& c, std::uint8_t* out) {
        __m256i v = _mm256_maddubs_epi16(c.values, _mm256_set1_epi32(0x01400140));
        v = _mm256_madd_epi16(v, _mm256_set1_epi32(0x00011000));
        v = _mm256_shuffle_epi8(v, lanes(Lanes.packGroups));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(v, 1));
    }

    // Characters 12 and 13 taken out, the ones after them moved down by 2;
    // the last 2 are left undefined.
    PNGB64_KERNEL_FN static Vec dropTwoAt12(Vec v) {
        const __m256i highHalfDown = _mm256_permute2x128_si256(v, v, 0x81);
        const __m256i shifted = _mm256_alignr_epi8(highHalfDown, v, 2);
        return _mm256_blend_epi32(v, shifted, 0xf8);
    }

    PNGB64_KERNEL_FN static unsigned compress(Vec c, std::uint64_t keep, char* dst) {
        const unsigned n = base64detail::compress16(_mm256_castsi256_si128(c),
                                                    static_cast<unsigned>(keep & 0xffff), dst);
        return n + base64detail::compress16(_mm256_extracti128_si256(c, 1),
                                            static_cast<unsigned>((keep >> 16) & 0xffff), dst + n);
    }
};

} // namespace

#include "Base64Driver.h"

namespace base64detail {

const Kernels* avx2Kernels() {
    return __builtin_cpu_supports("avx2") ? driver::kernelsOf<Avx2Kernel>() : nullptr;
}

} // namespace base64detail
