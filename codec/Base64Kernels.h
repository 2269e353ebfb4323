#pragma once

// Inner loops shared by the portable and the SIMD code paths. Not part of the
// public interface.

#include "Base64.h"

#include <array>
#include <cstdint>

namespace base64detail {

// For every 8-bit mask: the positions of its set bits in order, as pshufb
// indices (0x80 after them, which selects zero), and how many there are. The
// SIMD paths use them to pack the alphabet characters of a step together.
struct CompressTables {
    std::array<std::uint64_t, 256> shuffle{};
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
            count[m] = static_cast<std::uint8_t>(n);
        }
    }
};
inline constexpr CompressTables Compress;

template <class Char> inline bool isAlphabet(Char c) {
    const auto unit = static_cast<std::uint32_t>(c);
    return unit < 256 && DecodeTable[unit] < 64;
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

template <class Char> struct DecodeCursor {
    const Char* in;
    const Char* end;
    std::uint8_t* out;
};

// A SIMD path. Every loop stops where it likes (always on a group boundary of
// its input and output); the portable code finishes what is left.
//
// Decode loops may store up to 3/4 of the characters they have yet to read
// past their output position: the output buffer always has that much room
// (see maxDecodedLength), and those bytes are overwritten later.
struct Kernels {
    // Encodes whole groups of 3 bytes as one line; returns the bytes consumed.
    std::int64_t (*encodeLine)(const std::uint8_t* in, std::int64_t size, char* out);
    // Encodes whole lines of 57 bytes, each as 76 characters and CR LF;
    // returns the bytes consumed (a multiple of 57).
    std::int64_t (*encodeLines)(const std::uint8_t* in, std::int64_t size, char* out);
    // Decode whole groups while the text is plain alphabet, skipping runs of
    // foreign characters that stand between groups (line breaks).
    void (*decode8)(DecodeCursor<char>& cursor);
    void (*decode16)(DecodeCursor<char16_t>& cursor);
};

// nullptr when the processor lacks the instructions.
const Kernels* ssse3Kernels();
const Kernels* avx2Kernels();

} // namespace base64detail
