// AVX2 loops: 24 bytes become 32 characters per step and back. Every function
// carries its own target attribute, so the rest of the program is built for the
// baseline processor and this file runs only where the processor has AVX2.

#include "Base64Kernels.h"

#include <immintrin.h>

#define AVX2_FN __attribute__((target("avx2"))) static inline

namespace {

using base64detail::Compress;
using base64detail::DecodeCursor;

// --- Encoding ---------------------------------------------------------------

// Reads in[0..28), returns the 32 characters of in[0..24).
AVX2_FN __m256i encode24(const std::uint8_t* in) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its group, so both 16-bit
    // halves hold two adjacent bytes in reading order.
    v = _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                                1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    // Move the four 6-bit fields to the bottom of the four bytes.
    const __m256i c0c2 = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i c1c3 = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                            _mm256_set1_epi32(0x01000010));
    const __m256i idx = _mm256_or_si256(c0c2, c1c3);
    // Class of each value: 0 for A-Z, 1 for a-z, 2-11 for digits, 12 "+", 13 "/".
    __m256i cls = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));
    cls = _mm256_sub_epi8(cls, _mm256_cmpgt_epi8(idx, _mm256_set1_epi8(25)));
    const __m256i offsets =
        _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                         -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    return _mm256_add_epi8(idx, _mm256_shuffle_epi8(offsets, cls));
}

AVX2_FN void store32(char* out, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

__attribute__((target("avx2"))) std::int64_t encodeLine(const std::uint8_t* in, std::int64_t size,
                                                        char* out) {
    std::int64_t i = 0;
    for (; size - i >= 28; i += 24, out += 32)
        store32(out, encode24(in + i));
    return i;
}

// A line of 57 bytes is three steps: bytes 0-23, 24-47 and, overlapping, 33-56
// whose characters 44-75 partly repeat the second step's.
__attribute__((target("avx2"))) std::int64_t encodeLines(const std::uint8_t* in, std::int64_t size,
                                                         char* out) {
    std::int64_t i = 0;
    for (; size - i >= 61; i += 57, out += 78) {
        store32(out, encode24(in + i));
        store32(out + 32, encode24(in + i + 24));
        store32(out + 44, encode24(in + i + 33));
        out[76] = '\r';
        out[77] = '\n';
    }
    return i;
}

// --- Decoding ---------------------------------------------------------------

AVX2_FN __m256i load32(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Code units above 255 saturate to 0 or 255, both foreign like every unit
// from 128 up.
AVX2_FN __m256i load32(const char16_t* p) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8);
}

struct Classified {
    __m256i values;
    std::uint32_t bad; // bit i: character i is not in the alphabet
};

AVX2_FN Classified classify(__m256i c) {
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i lo = _mm256_and_si256(c, nibble);
    // A character is valid when no bit is set in both its high-nibble class and
    // its low-nibble class: bit 0 rows 0-1 and 8-15; bit 1 row 2 except B, F;
    // bit 2 row 3 from A; bit 3 rows 4, 6 at 0; bit 4 rows 5, 7 from B.
    const __m256i hiClass = _mm256_setr_epi8(1, 1, 2, 4, 8, 16, 8, 16, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                             2, 4, 8, 16, 8, 16, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m256i loClass =
        _mm256_setr_epi8(0x0b, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15,
                         0x17, 0x17, 0x17, 0x15, 0x0b, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                         0x03, 0x03, 0x07, 0x15, 0x17, 0x17, 0x17, 0x15);
    const __m256i clash =
        _mm256_and_si256(_mm256_shuffle_epi8(hiClass, hi), _mm256_shuffle_epi8(loClass, lo));
    const auto bad = static_cast<std::uint32_t>(
        ~_mm256_movemask_epi8(_mm256_cmpeq_epi8(clash, _mm256_setzero_si256())));
    // Offset from character to value by high nibble; "/" shares row 2 with "+"
    // and is moved to row 1.
    const __m256i row = _mm256_add_epi8(hi, _mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')));
    const __m256i offsets =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    return {_mm256_add_epi8(c, _mm256_shuffle_epi8(offsets, row)), bad};
}

// Packs 32 values of 6 bits into 24 bytes, writing exactly 24 bytes.
AVX2_FN void pack24(__m256i values, std::uint8_t* out) {
    __m256i v = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    v = _mm256_madd_epi16(v, _mm256_set1_epi32(0x00011000));
    v = _mm256_shuffle_epi8(v, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1,
                                                -1, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1,
                                                -1, -1));
    v = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(v, 1));
}

AVX2_FN std::uint32_t padMask(__m256i c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('='))));
}

template <class Char> AVX2_FN bool separatorIsForeign(const Char* p, std::int64_t length) {
    for (std::int64_t i = 0; i < length; ++i)
        if (isKept(static_cast<std::uint32_t>(p[i])))
            return false;
    return true;
}

// Text broken into lines of the same length (a multiple of 4, at least 32)
// with the same number of foreign characters after each: every step's offsets
// are fixed, so the processor runs ahead across lines instead of waiting for
// each line break to be found. The last step of a line overlaps the one before.
template <class Char>
AVX2_FN const Char* decodeLines(const Char* in, const Char* end, std::uint8_t*& out,
                                std::int64_t length, std::int64_t separator) {
    std::uint8_t* o = out;
    while (end - in >= length + separator) {
        std::uint32_t bad = 0;
        for (std::int64_t off = 0; off + 32 < length; off += 32) {
            const Classified c = classify(load32(in + off));
            bad |= c.bad;
            pack24(c.values, o + off / 4 * 3);
        }
        const Classified last = classify(load32(in + length - 32));
        bad |= last.bad;
        pack24(last.values, o + (length - 32) / 4 * 3);
        if (bad != 0 || !separatorIsForeign(in + length, separator))
            break;
        in += length + separator;
        o += length / 4 * 3;
    }
    out = o;
    return in;
}

// Appends the characters of chars whose bit is set in keep to dst, in order;
// returns how many. Writes up to 8 bytes past them.
AVX2_FN unsigned compress(__m256i chars, std::uint32_t keep, char* dst) {
    unsigned n = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i v = half ? _mm256_extracti128_si256(chars, 1) : _mm256_castsi256_si128(chars);
        const unsigned m0 = (keep >> (16 * half)) & 0xff;
        const unsigned m1 = (keep >> (16 * half + 8)) & 0xff;
        const __m128i order =
            _mm_set_epi64x(static_cast<long long>(Compress.shuffle[m1] + 0x0808080808080808u),
                           static_cast<long long>(Compress.shuffle[m0]));
        const __m128i packed = _mm_shuffle_epi8(v, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n), packed);
        n += Compress.count[m0];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n), _mm_unpackhi_epi64(packed, packed));
        n += Compress.count[m1];
    }
    return n;
}

// Text with foreign characters inside groups: the alphabet characters of each
// step are packed together and decoded 32 at a time. Returns at "=", at the
// end, or when the text is plain again on a group boundary; characters of an
// unfinished group are left unread.
template <class Char>
AVX2_FN const Char* decodeCompacting(const Char* in, const Char* end, std::uint8_t*& out) {
    // Packed characters are decoded one step after they were written, and not
    // moved per step: a load right behind the small stores that wrote its
    // bytes would wait for them to reach the cache.
    constexpr unsigned StageSize = 4096;
    alignas(32) char stage[StageSize + 128];
    unsigned read = 0, write = 0;
    std::uint8_t* o = out;
    while (end - in >= 32) {
        const __m256i chars = load32(in);
        const Classified c = classify(chars);
        if (padMask(chars) != 0 || (c.bad == 0 && (write - read) % 4 == 0))
            break;
        write += compress(chars, ~c.bad, stage + write);
        in += 32;
        if (write - read >= 64) {
            pack24(classify(load32(stage + read)).values, o);
            o += 24;
            read += 32;
        }
        if (write > StageSize) {
            store32(stage, load32(stage + read)); // fewer than 64 left
            store32(stage + 32, load32(stage + read + 32));
            write -= read;
            read = 0;
        }
    }
    if (write - read >= 32) {
        pack24(classify(load32(stage + read)).values, o);
        o += 24;
        read += 32;
    }
    const unsigned staged = write - read;
    if (staged > 0) {
        for (unsigned i = write; i < read + 32; ++i)
            stage[i] = 'A';
        std::uint8_t bytes[24];
        pack24(classify(load32(stage + read)).values, bytes);
        const unsigned groups = staged / 4;
        __builtin_memcpy(o, bytes, groups * 3);
        o += groups * 3;
        in = base64detail::backOverAlphabet(in, staged % 4);
    }
    out = o;
    return in;
}

template <class Char> AVX2_FN void decode(DecodeCursor<Char>& cursor) {
    const Char* in = cursor.in;
    std::uint8_t* out = cursor.out;
    const Char* lineStart = in;
    while (cursor.end - in >= 32) {
        const __m256i chars = load32(in);
        const Classified c = classify(chars);
        // 24 bytes are stored even when fewer are kept: 32 characters are
        // still unread, so the output has room for them.
        pack24(c.values, out);
        if (c.bad == 0) {
            in += 32;
            out += 24;
            continue;
        }
        const unsigned first = static_cast<unsigned>(__builtin_ctz(c.bad));
        const unsigned whole = first & ~3u;
        in += whole;
        out += whole / 4 * 3;
        if (first != whole) {
            // A foreign character inside a group.
            const Char* before = in;
            in = decodeCompacting(in, cursor.end, out);
            if (in == before)
                break; // "=" ahead: the slow path's job
            lineStart = in;
            continue;
        }
        // Skip the run of foreign characters between two groups (a line
        // break), stopping at "=" which the slow path handles.
        const std::uint64_t run = std::uint64_t(c.bad) >> first;
        unsigned skip = static_cast<unsigned>(__builtin_ctzll(~run));
        const std::uint32_t pads = padMask(chars) >> first;
        if (pads != 0) {
            const auto firstPad = static_cast<unsigned>(__builtin_ctz(pads));
            skip = firstPad < skip ? firstPad : skip;
        }
        if (skip == 0)
            break;
        const std::int64_t length = in - lineStart;
        in += skip;
        if (length >= 32)
            in = decodeLines(in, cursor.end, out, length, skip);
        lineStart = in;
    }
    cursor.in = in;
    cursor.out = out;
}

__attribute__((target("avx2"))) void decode8(DecodeCursor<char>& cursor) {
    decode(cursor);
}
__attribute__((target("avx2"))) void decode16(DecodeCursor<char16_t>& cursor) {
    decode(cursor);
}

} // namespace

namespace base64detail {

const Kernels* avx2Kernels() {
    static const Kernels kernels{encodeLine, encodeLines, decode8, decode16};
    return __builtin_cpu_supports("avx2") ? &kernels : nullptr;
}

} // namespace base64detail
