#include "DeflateHeader.h"

#include "DeflateBits.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The eight bytes from `at` on as one little-endian word, zeros past the end.
std::uint64_t wordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint64_t w = 0;
    if (at + 8 <= bytes.size() && std::endian::native == std::endian::little) {
        std::memcpy(&w, bytes.data() + at, 8);
        return w;
    }
    for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i)
        w |= std::uint64_t{bytes[at + i]} << (8 * i);
    return w;
}

// The first 17 bits of a header: not the last block, dynamic, and counts of
// literal/length and distance codes in range.
bool startsLikeHeader(std::uint64_t bits) {
    const auto literalCodes = 257 + ((bits >> 3) & 31);
    const auto distanceCodes = 1 + ((bits >> 8) & 31);
    return (bits & 7) == 4 && literalCodes <= deflatebits::maxLiteralLengthCodes &&
           distanceCodes <= deflatebits::maxDistanceCodes;
}

} // namespace

bool deflateblock::isDynamicHeader(std::span<const std::uint8_t> bytes, std::size_t bit) {
    if (bit >= bytes.size() * 8 || !startsLikeHeader(wordAt(bytes, bit / 8) >> (bit % 8)))
        return false;
    deflatebits::BitReader in(bytes.data(), bytes.size());
    in.seekBit(bit + 3);
    deflatebits::DynamicHeader header;
    return deflatebits::readDynamicHeader(in, header) &&
           deflatebits::zlibTakes(header.lengths.data(), header.literalCount, true) &&
           deflatebits::zlibTakes(header.distanceLengths(), header.distanceCount, true);
}

// Most bit positions fail on their first 17 bits, tested here straight from
// one word per byte; the rest take the full check.
std::optional<std::size_t> deflateblock::findDynamicHeader(std::span<const std::uint8_t> bytes,
                                                           std::size_t from, std::size_t to) {
    to = std::min(to, bytes.size() * 8);
    for (std::size_t byte = from / 8; byte * 8 < to; ++byte) {
        const std::uint64_t word = wordAt(bytes, byte);
        for (unsigned shift = 0; shift < 8; ++shift) {
            const std::size_t bit = byte * 8 + shift;
            if (bit < from || bit >= to || !startsLikeHeader(word >> shift))
                continue;
            if (isDynamicHeader(bytes, bit))
                return bit;
        }
    }
    return std::nullopt;
}
