#pragma once

// Finding where a deflate block starts in the middle of a stream, without
// decoding what comes before: the second half of a stream can then be
// inflated on another thread (ZlibInflate.h, inflateSplit). Only the header
// of a block with its own Huffman codes (a dynamic block) says enough about
// itself to be told from the bits around it; fixed and stored blocks are
// never reported.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace deflateblock {

// Whether the bits of `bytes` from bit `bit` on (counted from bit 0 of byte
// 0, in deflate's order) hold a whole header of a dynamic block that is not
// the last one, and that zlib would take: the counts in range, complete
// codes (or zlib's one-code exception), an end-of-block code, and no repeat
// running past the lengths.
bool isDynamicHeader(std::span<const std::uint8_t> bytes, std::size_t bit);

// The first bit in [from, to) where isDynamicHeader holds. A hit is only a
// candidate: the bits of a block's coded data can look like a header.
std::optional<std::size_t> findDynamicHeader(std::span<const std::uint8_t> bytes, std::size_t from,
                                             std::size_t to);

} // namespace deflateblock
