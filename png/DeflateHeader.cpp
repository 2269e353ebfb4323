#include "DeflateHeader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// Bits in deflate's order (from bit 0 of each byte up); bits past the end of
// the data read as zero, and a reader that took any of them has overrun.
class BitReader {
public:
    BitReader(std::span<const std::uint8_t> bytes, std::size_t bit)
        : bytes_(bytes)
        , bit_(bit) {}

    // At most 56 bits.
    std::uint64_t peek(unsigned count) const {
        return (word(bytes_, bit_ / 8) >> (bit_ % 8)) & ((std::uint64_t{1} << count) - 1);
    }
    unsigned take(unsigned count) {
        const auto bits = static_cast<unsigned>(peek(count));
        bit_ += count;
        return bits;
    }
    void skip(unsigned count) { bit_ += count; }
    bool overran() const { return bit_ > bytes_.size() * 8; }

    // The eight bytes from `at` on as one little-endian word.
    static std::uint64_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
        std::uint64_t w = 0;
        if (at + 8 <= bytes.size() && std::endian::native == std::endian::little) {
            std::memcpy(&w, bytes.data() + at, 8);
            return w;
        }
        for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i)
            w |= std::uint64_t{bytes[at + i]} << (8 * i);
        return w;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t bit_;
};

constexpr unsigned maxLiteralLengthCodes = 286;
constexpr unsigned maxDistanceCodes = 30;
constexpr unsigned endOfBlock = 256;
constexpr unsigned codeLengthCodes = 19;
constexpr unsigned maxCodeLengthBits = 7;
// The order in which a header lists the code-length code's lengths.
constexpr std::array<std::uint8_t, codeLengthCodes> codeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// How zlib judges a set of code lengths: an over-subscribed set never
// passes; an incomplete one only where its longest code is one bit (a single
// code), and never for the code-length code; an empty one only for
// distances.
enum class CodeKind { CodeLengths, LiteralLengths, Distances };

bool zlibTakes(std::span<const std::uint8_t> lengths, CodeKind kind) {
    std::array<unsigned, 16> count{};
    for (const std::uint8_t length : lengths)
        ++count[length];
    unsigned longest = 15;
    while (longest > 0 && count[longest] == 0)
        --longest;
    if (longest == 0)
        return kind == CodeKind::Distances;
    int left = 1;
    for (unsigned length = 1; length <= 15; ++length) {
        left = 2 * left - static_cast<int>(count[length]);
        if (left < 0)
            return false;
    }
    return left == 0 || (kind != CodeKind::CodeLengths && longest == 1);
}

// The code-length code as a table indexed by the next seven bits.
struct CodeLengthTable {
    std::array<std::uint8_t, 1u << maxCodeLengthBits> symbol{};
    std::array<std::uint8_t, 1u << maxCodeLengthBits> length{};
};

unsigned reversed(unsigned code, unsigned length) {
    unsigned r = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

// Deflate's canonical codes: shorter codes first, then in symbol order; a
// code's first bit in the stream is its highest. The lengths form a complete
// code (zlibTakes), so every entry is filled.
CodeLengthTable tableOf(const std::array<std::uint8_t, codeLengthCodes>& lengths) {
    std::array<unsigned, maxCodeLengthBits + 1> count{};
    for (const std::uint8_t length : lengths)
        ++count[length];
    count[0] = 0;
    std::array<unsigned, maxCodeLengthBits + 1> next{};
    for (unsigned length = 1, code = 0; length <= maxCodeLengthBits; ++length) {
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    CodeLengthTable table;
    for (unsigned symbol = 0; symbol < codeLengthCodes; ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0)
            continue;
        for (unsigned i = reversed(next[length]++, length); i < table.symbol.size();
             i += 1u << length) {
            table.symbol[i] = static_cast<std::uint8_t>(symbol);
            table.length[i] = static_cast<std::uint8_t>(length);
        }
    }
    return table;
}

// The literal/length and distance code lengths that follow the code-length
// code, as zlib reads them; false where zlib would stop with an error.
bool readLengths(BitReader& in, const CodeLengthTable& table, std::span<std::uint8_t> lengths) {
    std::size_t have = 0;
    while (have < lengths.size()) {
        const auto index = static_cast<std::size_t>(in.peek(maxCodeLengthBits));
        in.skip(table.length[index]);
        const unsigned symbol = table.symbol[index];
        if (symbol < 16) {
            lengths[have++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t length = 0;
        std::size_t repeat = 0;
        if (symbol == 16) {
            if (have == 0)
                return false;
            length = lengths[have - 1];
            repeat = 3 + in.take(2);
        } else if (symbol == 17) {
            repeat = 3 + in.take(3);
        } else {
            repeat = 11 + in.take(7);
        }
        if (repeat > lengths.size() - have)
            return false;
        std::memset(lengths.data() + have, length, repeat);
        have += repeat;
    }
    return !in.overran();
}

// The first 17 bits of a header: not the last block, dynamic, and counts of
// literal/length and distance codes in range.
bool startsLikeHeader(std::uint64_t bits) {
    const auto literalCodes = 257 + ((bits >> 3) & 31);
    const auto distanceCodes = 1 + ((bits >> 8) & 31);
    return (bits & 7) == 4 && literalCodes <= maxLiteralLengthCodes &&
           distanceCodes <= maxDistanceCodes;
}

} // namespace

bool deflateblock::isDynamicHeader(std::span<const std::uint8_t> bytes, std::size_t bit) {
    BitReader in(bytes, bit);
    const std::uint64_t start = in.peek(17);
    if (!startsLikeHeader(start))
        return false;
    in.skip(17);
    const unsigned literalCodes = 257 + ((start >> 3) & 31);
    const unsigned distanceCodes = 1 + ((start >> 8) & 31);
    const unsigned listed = 4 + ((start >> 13) & 15);

    std::array<std::uint8_t, codeLengthCodes> codeLengths{};
    for (unsigned i = 0; i < listed; ++i)
        codeLengths[codeLengthOrder[i]] = static_cast<std::uint8_t>(in.take(3));
    if (in.overran() || !zlibTakes(codeLengths, CodeKind::CodeLengths))
        return false;

    std::array<std::uint8_t, maxLiteralLengthCodes + maxDistanceCodes> lengths{};
    const std::span<std::uint8_t> all(lengths.data(), literalCodes + distanceCodes);
    if (!readLengths(in, tableOf(codeLengths), all) || lengths[endOfBlock] == 0)
        return false;
    return zlibTakes(all.first(literalCodes), CodeKind::LiteralLengths) &&
           zlibTakes(all.subspan(literalCodes), CodeKind::Distances);
}

// Most bit positions fail on their first 17 bits, tested here straight from
// one word per byte; the rest take the full check.
std::optional<std::size_t> deflateblock::findDynamicHeader(std::span<const std::uint8_t> bytes,
                                                           std::size_t from, std::size_t to) {
    to = std::min(to, bytes.size() * 8);
    for (std::size_t byte = from / 8; byte * 8 < to; ++byte) {
        const std::uint64_t word = BitReader::word(bytes, byte);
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
