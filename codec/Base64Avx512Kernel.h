// The AVX-512 kernel: 48 bytes become 64 characters per step and back. Needs
// F, BW and VBMI; with PNGB64_AVX512_VBMI2 set to 1 it also uses VBMI2's byte
// compression to drop foreign characters in registers. Included by the two
// AVX-512 kernel files, each after defining PNGB64_KERNEL_FN and
// PNGB64_AVX512_VBMI2; its contents are in an unnamed namespace, so each file
// has its own copy.
//
// Encoding: vpermb gives every 32-bit lane the bytes b1 b0 b2 b1 of its group,
// vpmultishiftqb takes each 6-bit field from its bit offset in the lane, and
// vpermb looks the characters up (it reads only the low 6 bits of an index).
// Decoding: vpermi2b looks up the low 7 bits of each character in a table of
// 128 values where every character outside the alphabet has its top bit set;
// the top bit of (value | character) then marks every foreign character, those
// of 128 and above included. Two multiply-adds join four values into 24 bits
// and vpermb gathers the bytes.

#include "Base64Kernels.h"

#include <immintrin.h>

#include <bit>

#ifndef PNGB64_AVX512_VBMI2
#error "define PNGB64_AVX512_VBMI2 before including Base64Avx512Kernel.h"
#endif

namespace {

struct Avx512Kernel {
    static constexpr int Width = 64;
    static constexpr int EncodeReads = 64;
    static constexpr int PackWrites = 64;

    using Vec = __m512i;
    using Error = __m512i; // top bit set: characters outside the alphabet
    struct Classified {
        __m512i values;
        Error error;
    };

    PNGB64_KERNEL_FN static __m512i bytes(const std::uint8_t* table) {
        return _mm512_loadu_si512(table);
    }

    // The unmasked forms of these start from an undefined vector, which GCC
    // 12 reports as uninitialised; with every element selected the zero-masked
    // forms are the same instructions.
    static constexpr __mmask64 AllBytes = ~__mmask64(0);
    PNGB64_KERNEL_FN static __m512i permuteBytes(__m512i indices, __m512i table) {
        return _mm512_maskz_permutexvar_epi8(AllBytes, indices, table);
    }

    // The characters of in[0, 48); reads in[0, 64). A plain load, not one
    // masked to 48 bytes: this processor family runs masked loads that miss
    // the cache at a fraction of the speed of plain ones, which halved the
    // speed of encoding out of cache.
    PNGB64_KERNEL_FN static Vec encode(const std::uint8_t* in) {
        const __m512i data = _mm512_loadu_si512(in);
        const __m512i lanes = permuteBytes(bytes(base64detail::Avx512.spread.data()), data);
        const __m512i fields = _mm512_maskz_multishift_epi64_epi8(
            AllBytes, bytes(base64detail::Avx512.fields.data()), lanes);
        return permuteBytes(fields, _mm512_loadu_si512(EncodeTable.data()));
    }

    PNGB64_KERNEL_FN static void store(char* out, Vec v) { _mm512_storeu_si512(out, v); }

    // The first 16 characters, for encoding lines in pairs.
    PNGB64_KERNEL_FN static __m128i low128(Vec v) {
        return _mm512_maskz_extracti32x4_epi32(0xf, v, 0);
    }

    PNGB64_KERNEL_FN static Vec load(const char* in) { return _mm512_loadu_si512(in); }

    // Code units above 255 saturate to 0 or 255, both foreign like every
    // unit from 128 up. The pack works per 128-bit lane; the 64-bit
    // permutation puts the eight halves back in reading order.
    PNGB64_KERNEL_FN static Vec load(const char16_t* in) {
        const __m512i a = _mm512_loadu_si512(in);
        const __m512i b = _mm512_loadu_si512(in + 32);
        return _mm512_maskz_permutexvar_epi64(0xff, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                              _mm512_packus_epi16(a, b));
    }

    PNGB64_KERNEL_FN static Classified classify(Vec c) {
        const __m512i low = bytes(base64detail::Avx512.values.data());
        const __m512i high = bytes(base64detail::Avx512.values.data() + 64);
        const __m512i values = _mm512_permutex2var_epi8(low, c, high);
        return {values, _mm512_or_si512(values, c)};
    }

    PNGB64_KERNEL_FN static Error noError() { return _mm512_setzero_si512(); }
    PNGB64_KERNEL_FN static Error merge(Error a, Error b) { return _mm512_or_si512(a, b); }
    PNGB64_KERNEL_FN static bool clean(Error e) { return _mm512_movepi8_mask(e) == 0; }

    PNGB64_KERNEL_FN static std::uint64_t badMask(const Classified& c) {
        return _mm512_movepi8_mask(c.error);
    }

    PNGB64_KERNEL_FN static std::uint64_t padMask(Vec c) {
        return _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('='));
    }

    PNGB64_KERNEL_FN static Vec joinAt(Vec a, Vec b, std::uint64_t fromB) {
        return _mm512_mask_blend_epi8(fromB, a, b);
    }

    PNGB64_KERNEL_FN static Vec valuesOf(const Classified& c) { return c.values; }
    PNGB64_KERNEL_FN static Classified fromValues(Vec values) { return {values, noError()}; }

    // 64 values of 6 bits become 48 bytes; writes 64.
    PNGB64_KERNEL_FN static void pack(const Classified& c, std::uint8_t* out) {
        __m512i v = _mm512_maddubs_epi16(c.values, _mm512_set1_epi32(0x01400140));
        v = _mm512_madd_epi16(v, _mm512_set1_epi32(0x00011000));
        v = permuteBytes(bytes(base64detail::Avx512.gather.data()), v);
        _mm512_storeu_si512(out, v);
    }

    PNGB64_KERNEL_FN static unsigned compress(Vec c, std::uint64_t keep, char* dst) {
#if PNGB64_AVX512_VBMI2
        _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, c));
        return static_cast<unsigned>(std::popcount(keep));
#else
        unsigned n = base64detail::compress16(_mm512_maskz_extracti32x4_epi32(0xf, c, 0),
                                              static_cast<unsigned>(keep & 0xffff), dst);
        n += base64detail::compress16(_mm512_maskz_extracti32x4_epi32(0xf, c, 1),
                                      static_cast<unsigned>((keep >> 16) & 0xffff), dst + n);
        n += base64detail::compress16(_mm512_maskz_extracti32x4_epi32(0xf, c, 2),
                                      static_cast<unsigned>((keep >> 32) & 0xffff), dst + n);
        return n + base64detail::compress16(_mm512_maskz_extracti32x4_epi32(0xf, c, 3),
                                            static_cast<unsigned>(keep >> 48), dst + n);
#endif
    }
};

} // namespace

#include "Base64Driver.h"
