#pragma once

// What the portable code and the per-instruction-set files share. Not part of
// the public interface.
//
// The control flow of every operation is written once (Base64Driver.h) over a
// small kernel per instruction set; each kernel file instantiates it and hands
// back one table of entry points. See Base64Driver.h for what a kernel is.

#include "Base64.h"

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace base64detail {

// --- Tables -----------------------------------------------------------------

// The 16-byte tables of the kernels that work in 128-bit lanes: SSSE3 uses
// each once, AVX2 the same table in both halves.
struct alignas(16) LaneTable {
    std::int8_t bytes[16];
};
struct LaneTables {
    // Encode: each 32-bit lane gets the bytes b1 b0 b2 b1 of its group, so
    // both 16-bit halves hold two adjacent bytes in reading order.
    LaneTable spreadGroups{{1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10}};
    // Encode: offset from value to character by class (0 for A-Z, 1 for
    // a-z, 2-11 for digits, 12 "+", 13 "/").
    LaneTable charOffsets{{65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0}};
    // Decode: a character is in the alphabet when no bit is set in both its
    // high-nibble class and its low-nibble class: bit 0 rows 0-1 and 8-15;
    // bit 1 row 2 except B, F; bit 2 row 3 from A; bit 3 rows 4, 6 at 0;
    // bit 4 rows 5, 7 from B.
    LaneTable highNibbleClass{{1, 1, 2, 4, 8, 16, 8, 16, 1, 1, 1, 1, 1, 1, 1, 1}};
    LaneTable lowNibbleClass{{0x0b, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07,
                              0x15, 0x17, 0x17, 0x17, 0x15}};
    // Decode: offset from character to value by high nibble; "/" shares row
    // 2 with "+" and is moved to row 1.
    LaneTable valueOffsets{{0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0}};
    // Pack: the three bytes of each 32-bit lane in writing order; the last
    // four bytes are cleared.
    LaneTable packGroups{{2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1}};
};
inline constexpr LaneTables Lanes;

// Two characters for every 12-bit value: one lookup writes half a group.
struct PairTable {
    std::array<char, 8192> chars{};
    constexpr PairTable() {
        for (int v = 0; v < 4096; ++v) {
            chars[static_cast<std::size_t>(2 * v)] = EncodeTable[static_cast<std::size_t>(v >> 6)];
            chars[static_cast<std::size_t>(2 * v + 1)] =
                EncodeTable[static_cast<std::size_t>(v & 63)];
        }
    }
};
inline constexpr PairTable Pairs;

// Each character's value already shifted to its place in a group's 24 bits,
// so a group is four lookups ORed together; anything but the alphabet ("="
// included) sets the Invalid bit.
inline constexpr std::uint32_t Invalid = 1u << 24;
struct QuadTables {
    std::array<std::array<std::uint32_t, 256>, 4> at{};
    constexpr QuadTables() {
        for (std::size_t pos = 0; pos < 4; ++pos) {
            for (std::size_t c = 0; c < 256; ++c) {
                const std::uint32_t d = DecodeTable[c];
                at[pos][c] = d < 64 ? d << (18 - 6 * pos) : Invalid;
            }
        }
    }
};
inline constexpr QuadTables Quads;

// For every 8-bit mask: the positions of its set bits in order, as pshufb
// indices (0x80 after them, which selects zero), and how many there are. The
// SIMD kernels without a byte-compress instruction use them to pack the kept
// characters of a step together.
struct CompressTables {
    std::array<std::uint64_t, 256> shuffle{};
    // The same for the high 8 bytes of a vector: every index 8 higher.
    std::array<std::uint64_t, 256> shuffleHigh{};
    std::array<std::uint8_t, 256> count{};
    constexpr CompressTables() {
        for (unsigned m = 0; m < 256; ++m) {
            std::uint64_t indices = 0x8080808080808080u;
            unsigned n = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (m & (1u << bit)) {
                    indices &= ~(std::uint64_t(0xff) << (8 * n));
                    indices |= std::uint64_t(bit) << (8 * n);
                    ++n;
                }
            }
            shuffle[m] = indices;
            shuffleHigh[m] = indices + 0x0808080808080808u; // 0x80 stays 0x88: still zero
            count[m] = static_cast<std::uint8_t>(n);
        }
    }
};
inline constexpr CompressTables Compress;

// The byte tables of the AVX-512 kernel, kept here so that the tests can run
// them through a plain model of the instructions that use them.
struct Avx512Tables {
    // vpermb indices: each 32-bit lane gets the bytes b1 b0 b2 b1 of its group.
    std::array<std::uint8_t, 64> spread{};
    // vpmultishiftqb controls: the bit offset of each 6-bit field in its
    // 64-bit lane (two groups), read from the lanes made by `spread`.
    std::array<std::uint8_t, 64> fields{};
    // vpermi2b table over the low 7 bits of a character: its value, or 0x80
    // for every character that is not in the alphabet.
    std::array<std::uint8_t, 128> values{};
    // vpermb indices that gather b0 b1 b2 of each group from the 32-bit lanes
    // that the multiply-adds leave (b2 b1 b0 0); the last 16 bytes are unused.
    std::array<std::uint8_t, 64> gather{};
    constexpr Avx512Tables() {
        constexpr std::uint8_t order[4] = {1, 0, 2, 1};
        constexpr std::uint8_t offsets[4] = {10, 4, 22, 16};
        for (std::size_t i = 0; i < 64; ++i) {
            const std::size_t group = i / 4, k = i % 4;
            spread[i] = static_cast<std::uint8_t>(3 * group + order[k]);
            fields[i] = static_cast<std::uint8_t>(offsets[k] + (group % 2) * 32);
            gather[i] = i < 48 ? static_cast<std::uint8_t>(4 * (i / 3) + 2 - i % 3) : 0;
        }
        for (std::size_t c = 0; c < 128; ++c)
            values[c] = DecodeTable[c] < 64 ? DecodeTable[c] : 0x80;
    }
};
inline constexpr Avx512Tables Avx512;

// --- Helpers ----------------------------------------------------------------

template <class Char> inline std::uint32_t unitOf(Char c) {
    if constexpr (sizeof(Char) == 1)
        return static_cast<unsigned char>(c);
    else
        return c > 255 ? 255u : c; // above 255: a foreign character like any other
}

template <class Char> inline bool isAlphabet(Char c) {
    return DecodeTable[unitOf(c)] < 64;
}

// Steps back over the last `count` alphabet characters before in.
template <class Char> inline const Char* backOverAlphabet(const Char* in, unsigned count) {
    while (count > 0) {
        --in;
        if (isAlphabet(*in))
            --count;
    }
    return in;
}

// Appends the bytes of v whose bit is set in keep (16 bits) to dst, in order;
// returns how many. Writes up to 16 bytes from dst.
__attribute__((target("ssse3"))) inline unsigned compress16(__m128i v, unsigned keep, char* dst) {
    const unsigned m0 = keep & 0xff;
    const unsigned m1 = (keep >> 8) & 0xff;
    // Both halves of the indices straight from the tables, without a trip
    // through the integer registers.
    const __m128i order = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&Compress.shuffle[m0])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&Compress.shuffleHigh[m1])));
    const __m128i packed = _mm_shuffle_epi8(v, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
    const unsigned n = Compress.count[m0];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + n), _mm_unpackhi_epi64(packed, packed));
    return n + Compress.count[m1];
}

// --- Entry points -----------------------------------------------------------

// What one step of compaction appended to the staging buffer (see the driver).
struct Staged {
    unsigned count; // values appended
    bool clean;     // every character of the step was in the alphabet
    bool pad;       // the step holds "="
};

template <class Char> struct DecodeCursor {
    const Char* in;
    const Char* end;
    std::uint8_t* out;
};

// One code path. Every function stops where it likes (always on a group
// boundary of its input and output); the portable code finishes what is left.
//
// Decode functions may store up to 3/4 of the characters they have yet to read
// past their output position: the output buffer always has that much room
// (see maxDecodedLength), and those bytes are overwritten later.
struct Kernels {
    // Encodes whole groups of 3 bytes as one line; returns the bytes consumed.
    std::int64_t (*encodeLine)(const std::uint8_t* in, std::int64_t size, char* out);
    // Encodes whole lines of 57 bytes, each as 76 characters and CR LF;
    // returns the bytes consumed (a multiple of 57).
    std::int64_t (*encodeLines)(const std::uint8_t* in, std::int64_t size, char* out);
    // Decode whole groups while the text is regular: plain alphabet, runs of
    // foreign characters between groups (line breaks), and foreign characters
    // inside groups. Stop before "=".
    void (*decode8)(DecodeCursor<char>& cursor);
    void (*decode16)(DecodeCursor<char16_t>& cursor);
};

// Always present.
const Kernels* scalarKernels();
// nullptr when the processor lacks the instructions.
const Kernels* ssse3Kernels();
const Kernels* avx2Kernels();
// F, BW and VBMI; with VBMI2's byte compression where the processor has it.
const Kernels* avx512Kernels();
// The kernel with VBMI2, for avx512Kernels to return when the processor has it.
const Kernels* avx512Vbmi2Kernels();

// For tests: every operation runs on these kernels instead of the selected
// path's, until called again with nullptr.
void overrideKernelsForTesting(const Kernels* kernels);

// The length from which an encoded text is written with non-temporal stores.
std::int64_t streamingThreshold();
// For tests: sets that length; a negative length restores the default.
void setStreamingThresholdForTesting(std::int64_t textLength);

} // namespace base64detail
