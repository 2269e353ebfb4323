#pragma once

// Inner loops shared by the portable and the SIMD code paths. Not part of the
// public interface.

#include <cstdint>

namespace base64detail {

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
