// SSSE3 loops: 12 bytes become 16 characters per step and back. The same
// steps as the AVX2 file at half the width, for processors without AVX2.

#include "Base64Kernels.h"

#include <immintrin.h>

#define SSSE3_FN __attribute__((target("ssse3"))) static inline

namespace {

using base64detail::Compress;
using base64detail::DecodeCursor;

// --- Encoding ---------------------------------------------------------------

// Reads in[0..16), returns the 16 characters of in[0..12).
SSSE3_FN __m128i encode12(const std::uint8_t* in) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    v = _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m128i c0c2 =
        _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i c1c3 =
        _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i idx = _mm_or_si128(c0c2, c1c3);
    __m128i cls = _mm_subs_epu8(idx, _mm_set1_epi8(51));
    cls = _mm_sub_epi8(cls, _mm_cmpgt_epi8(idx, _mm_set1_epi8(25)));
    const __m128i offsets =
        _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
    return _mm_add_epi8(idx, _mm_shuffle_epi8(offsets, cls));
}

SSSE3_FN void store16(char* out, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

__attribute__((target("ssse3"))) std::int64_t encodeLine(const std::uint8_t* in, std::int64_t size,
                                                         char* out) {
    std::int64_t i = 0;
    for (; size - i >= 16; i += 12, out += 16)
        store16(out, encode12(in + i));
    return i;
}

// A line of 57 bytes: four steps of 12 bytes, then bytes 45-56 overlapping.
__attribute__((target("ssse3"))) std::int64_t encodeLines(const std::uint8_t* in, std::int64_t size,
                                                          char* out) {
    std::int64_t i = 0;
    for (; size - i >= 61; i += 57, out += 78) {
        store16(out, encode12(in + i));
        store16(out + 16, encode12(in + i + 12));
        store16(out + 32, encode12(in + i + 24));
        store16(out + 48, encode12(in + i + 36));
        store16(out + 60, encode12(in + i + 45));
        out[76] = '\r';
        out[77] = '\n';
    }
    return i;
}

// --- Decoding ---------------------------------------------------------------

SSSE3_FN __m128i load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

SSSE3_FN __m128i load16(const char16_t* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return _mm_packus_epi16(a, b);
}

struct Classified {
    __m128i values;
    std::uint32_t bad;
};

SSSE3_FN Classified classify(__m128i c) {
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(c, 4), nibble);
    const __m128i lo = _mm_and_si128(c, nibble);
    const __m128i hiClass = _mm_setr_epi8(1, 1, 2, 4, 8, 16, 8, 16, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i loClass = _mm_setr_epi8(0x0b, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                                          0x03, 0x07, 0x15, 0x17, 0x17, 0x17, 0x15);
    const __m128i clash =
        _mm_and_si128(_mm_shuffle_epi8(hiClass, hi), _mm_shuffle_epi8(loClass, lo));
    const auto bad = static_cast<std::uint32_t>(
        ~_mm_movemask_epi8(_mm_cmpeq_epi8(clash, _mm_setzero_si128())) & 0xffff);
    const __m128i row = _mm_add_epi8(hi, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
    const __m128i offsets = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    return {_mm_add_epi8(c, _mm_shuffle_epi8(offsets, row)), bad};
}

// Packs 16 values of 6 bits into 12 bytes, writing exactly 12 bytes.
SSSE3_FN void pack12(__m128i values, std::uint8_t* out) {
    __m128i v = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    v = _mm_madd_epi16(v, _mm_set1_epi32(0x00011000));
    v = _mm_shuffle_epi8(v, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    __builtin_memcpy(out + 8, &last, 4);
}

SSSE3_FN std::uint32_t padMask(__m128i c) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('='))));
}

template <class Char> SSSE3_FN bool separatorIsForeign(const Char* p, std::int64_t length) {
    for (std::int64_t i = 0; i < length; ++i)
        if (isKept(static_cast<std::uint32_t>(p[i])))
            return false;
    return true;
}

// Lines of one length with one separator length, at fixed offsets: see the
// AVX2 file.
template <class Char>
SSSE3_FN const Char* decodeLines(const Char* in, const Char* end, std::uint8_t*& out,
                                 std::int64_t length, std::int64_t separator) {
    std::uint8_t* o = out;
    while (end - in >= length + separator) {
        std::uint32_t bad = 0;
        for (std::int64_t off = 0; off + 16 < length; off += 16) {
            const Classified c = classify(load16(in + off));
            bad |= c.bad;
            pack12(c.values, o + off / 4 * 3);
        }
        const Classified last = classify(load16(in + length - 16));
        bad |= last.bad;
        pack12(last.values, o + (length - 16) / 4 * 3);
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
SSSE3_FN unsigned compress(__m128i chars, std::uint32_t keep, char* dst) {
    const unsigned m0 = keep & 0xff;
    const unsigned m1 = (keep >> 8) & 0xff;
    const __m128i order =
        _mm_set_epi64x(static_cast<long long>(Compress.shuffle[m1] + 0x0808080808080808u),
                       static_cast<long long>(Compress.shuffle[m0]));
    const __m128i packed = _mm_shuffle_epi8(chars, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + Compress.count[m0]),
                     _mm_unpackhi_epi64(packed, packed));
    return Compress.count[m0] + Compress.count[m1];
}

// Foreign characters inside groups: see the AVX2 file.
template <class Char>
SSSE3_FN const Char* decodeCompacting(const Char* in, const Char* end, std::uint8_t*& out) {
    constexpr unsigned StageSize = 4096;
    alignas(16) char stage[StageSize + 64];
    unsigned read = 0, write = 0;
    std::uint8_t* o = out;
    while (end - in >= 16) {
        const __m128i chars = load16(in);
        const Classified c = classify(chars);
        if (padMask(chars) != 0 || (c.bad == 0 && (write - read) % 4 == 0))
            break;
        write += compress(chars, ~c.bad & 0xffff, stage + write);
        in += 16;
        if (write - read >= 32) {
            pack12(classify(load16(stage + read)).values, o);
            o += 12;
            read += 16;
        }
        if (write > StageSize) {
            store16(stage, load16(stage + read)); // fewer than 32 left
            store16(stage + 16, load16(stage + read + 16));
            write -= read;
            read = 0;
        }
    }
    if (write - read >= 16) {
        pack12(classify(load16(stage + read)).values, o);
        o += 12;
        read += 16;
    }
    const unsigned staged = write - read;
    if (staged > 0) {
        for (unsigned i = write; i < read + 16; ++i)
            stage[i] = 'A';
        std::uint8_t bytes[12];
        pack12(classify(load16(stage + read)).values, bytes);
        const unsigned groups = staged / 4;
        __builtin_memcpy(o, bytes, groups * 3);
        o += groups * 3;
        in = base64detail::backOverAlphabet(in, staged % 4);
    }
    out = o;
    return in;
}

template <class Char> SSSE3_FN void decode(DecodeCursor<Char>& cursor) {
    const Char* in = cursor.in;
    std::uint8_t* out = cursor.out;
    const Char* lineStart = in;
    while (cursor.end - in >= 16) {
        const __m128i chars = load16(in);
        const Classified c = classify(chars);
        pack12(c.values, out); // 16 characters unread: room for 12 bytes
        if (c.bad == 0) {
            in += 16;
            out += 12;
            continue;
        }
        const unsigned first = static_cast<unsigned>(__builtin_ctz(c.bad));
        const unsigned whole = first & ~3u;
        in += whole;
        out += whole / 4 * 3;
        if (first != whole) {
            const Char* before = in;
            in = decodeCompacting(in, cursor.end, out);
            if (in == before)
                break; // "=" ahead: the slow path's job
            lineStart = in;
            continue;
        }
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
        if (length >= 16)
            in = decodeLines(in, cursor.end, out, length, skip);
        lineStart = in;
    }
    cursor.in = in;
    cursor.out = out;
}

__attribute__((target("ssse3"))) void decode8(DecodeCursor<char>& cursor) {
    decode(cursor);
}
__attribute__((target("ssse3"))) void decode16(DecodeCursor<char16_t>& cursor) {
    decode(cursor);
}

} // namespace

namespace base64detail {

const Kernels* ssse3Kernels() {
    static const Kernels kernels{encodeLine, encodeLines, decode8, decode16};
    return __builtin_cpu_supports("ssse3") ? &kernels : nullptr;
}

} // namespace base64detail
