#pragma once

// Deflate's own bits, read as zlib's inflate reads them: a bit reader, the
// prefix codes a block sends, and the header of a block with codes of its
// own (a dynamic block). Shared by the writer's block walker
// (ZlibStreamLibdeflate.cpp) and the search for block starts
// (DeflateHeader.cpp), whose tests hold both to zlib's verdicts. Internal to
// png/; portable (no libdeflate).

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace deflatebits {

constexpr unsigned maxLiteralLengthCodes = 286;
constexpr unsigned maxDistanceCodes = 30;
constexpr unsigned endOfBlock = 256;
constexpr unsigned maxCodeBits = 15;

// Reads deflate's bits, lowest first, 56 or more at a time from the middle
// of the data; bits past the end read as zero and are counted, so that data
// that run over their end are caught.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size)
        : begin_(data)
        , in_(data)
        , end_(data + size) {}

    // After it at least 48 bits can be taken.
    void refill() {
        if (end_ - in_ >= 8) {
            std::uint64_t word;
            static_assert(std::endian::native == std::endian::little,
                          "loads bytes in stream order");
            std::memcpy(&word, in_, 8);
            // Bits above `avail_` may already hold the next bytes; or-ing
            // the same bytes into the same places leaves them as they are.
            buffer_ |= word << avail_;
            in_ += (63 - avail_) >> 3;
            avail_ |= 56;
            return;
        }
        for (; avail_ <= 48; avail_ += 8) {
            if (in_ < end_)
                buffer_ |= std::uint64_t{*in_++} << avail_;
            else
                ++pastEnd_;
        }
    }
    unsigned avail() const { return avail_; }
    std::uint32_t peek(unsigned n) const {
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    }
    void skip(unsigned n) {
        buffer_ >>= n;
        avail_ -= n;
    }
    std::uint32_t take(unsigned n) {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }
    bool ranOver() const { return bitPosition() > size() * 8; }
    std::size_t bitPosition() const {
        return (static_cast<std::size_t>(in_ - begin_) + pastEnd_) * 8 - avail_;
    }
    // Goes on from byte `at` (a stored block's data are byte-aligned).
    void seekByte(std::size_t at) {
        in_ = begin_ + at;
        buffer_ = 0;
        avail_ = 0;
        pastEnd_ = 0;
    }
    // Goes on from bit `at` (past the end: bits that read as zero).
    void seekBit(std::size_t at) {
        seekByte(at / 8);
        refill();
        skip(static_cast<unsigned>(at % 8));
    }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    const std::uint8_t* data() const { return begin_; }

private:
    const std::uint8_t* begin_;
    const std::uint8_t* in_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    unsigned avail_ = 0;
    std::size_t pastEnd_ = 0;
};

// Counts the codes of each length, and says whether zlib's inflate takes
// the lengths: never when they over-fill the code; when they leave it
// incomplete, only where that may be (not for the code-length code) and
// the code holds a single code of 1 bit or none.
inline bool zlibTakes(const std::uint8_t* lengths, unsigned n, bool mayBeIncomplete,
                      std::array<std::uint16_t, maxCodeBits + 1>& count) {
    count.fill(0);
    for (unsigned s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    unsigned longest = 0;
    for (unsigned len = 1; len <= maxCodeBits; ++len) {
        left = left * 2 - count[len];
        if (left < 0)
            return false;
        if (count[len] != 0)
            longest = len;
    }
    return left == 0 || (mayBeIncomplete && longest <= 1);
}

inline bool zlibTakes(const std::uint8_t* lengths, unsigned n, bool mayBeIncomplete) {
    std::array<std::uint16_t, maxCodeBits + 1> count;
    return zlibTakes(lengths, n, mayBeIncomplete, count);
}

// A prefix code as deflate sends it, decoded by one look-up of its first
// `TableBits` bits, and bit by bit for the few longer codes. Entries: the
// symbol above bit 8, the code's length in bits 0-4, or a flag.
template <unsigned TableBits> class PrefixCode {
public:
    static constexpr unsigned tableBits = TableBits;
    static constexpr std::uint32_t longer = 0x20;
    static constexpr std::uint32_t invalid = 0x40;
    static constexpr std::uint32_t literals = 0x80; // in runs() only

    // False for lengths zlib's inflate would not take (zlibTakes).
    bool build(const std::uint8_t* lengths, unsigned n, bool mayBeIncomplete = true) {
        if (!zlibTakes(lengths, n, mayBeIncomplete, count_))
            return false;
        std::array<std::uint16_t, maxCodeBits + 1> next{};
        for (unsigned len = 1; len < maxCodeBits; ++len)
            next[len + 1] = static_cast<std::uint16_t>(next[len] + count_[len]);
        for (unsigned s = 0; s < n; ++s)
            if (lengths[s] != 0)
                symbols_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
        fillTable();
        return true;
    }

    int decode(BitReader& r) const { return decode(table_[r.peek(tableBits)], r); }
    // With the entry already looked up (as runs() gives it for anything
    // but literals).
    int decode(std::uint32_t e, BitReader& r) const {
        if ((e & (longer | invalid)) == 0) {
            r.skip(e & 0x1f);
            return static_cast<int>(e >> 8);
        }
        return (e & invalid) != 0 ? -1 : decodeLong(r);
    }
    std::uint32_t entry(const BitReader& r) const { return table_[r.peek(tableBits)]; }

    // For literal/length codes: entries that take in as many whole literal
    // codes as the first tableBits bits hold, up to three, flagged
    // `literals` with their number above bit 8; other entries as decode's.
    // A walk that only counts literals passes them two or three at a time.
    // Only where two literal codes fit in the table's bits: otherwise every
    // entry would hold one, and building and looking up cost for nothing
    // (16-bit samples, whose low bytes are noise).
    void buildRuns(const std::uint8_t* lengths) {
        unsigned shortest = maxCodeBits;
        for (unsigned s = 0; s < 256; ++s)
            if (lengths[s] != 0)
                shortest = std::min<unsigned>(shortest, lengths[s]);
        hasRuns_ = 2 * shortest <= tableBits;
        if (!hasRuns_)
            return;
        for (unsigned i = 0; i < std::size(runs_); ++i) {
            const std::uint32_t e = table_[i];
            if (!isLiteral(e)) {
                runs_[i] = e;
                continue;
            }
            unsigned bits = e & 0x1f;
            unsigned n = 1;
            for (; n < 3; ++n) {
                const std::uint32_t f = table_[i >> bits]; // the rest, zeros above
                if (!isLiteral(f) || bits + (f & 0x1f) > tableBits)
                    break;
                bits += f & 0x1f;
            }
            runs_[i] = n << 8 | literals | bits;
        }
    }
    bool hasRuns() const { return hasRuns_; }
    std::uint32_t run(const BitReader& r) const { return runs_[r.peek(tableBits)]; }

private:
    static bool isLiteral(std::uint32_t e) {
        return (e & (longer | invalid)) == 0 && (e >> 8) < 256;
    }

    // Codes come in order of length, then of symbol; deflate sends each
    // code's first bit first, so the table is indexed by the reversed code.
    void fillTable() {
        std::fill(std::begin(table_), std::end(table_), invalid);
        unsigned code = 0;
        unsigned index = 0;
        for (unsigned len = 1; len <= maxCodeBits; ++len, code <<= 1)
            for (unsigned k = 0; k < count_[len]; ++k, ++code, ++index) {
                const unsigned bits = std::min(len, tableBits);
                const unsigned first = reversed(code >> (len - bits), bits);
                if (len > tableBits) {
                    table_[first] = longer;
                    continue;
                }
                for (unsigned i = first; i < std::size(table_); i += 1u << len)
                    table_[i] = std::uint32_t{symbols_[index]} << 8 | len;
            }
    }

    static unsigned reversed(unsigned code, unsigned bits) {
        unsigned r = 0;
        for (unsigned b = 0; b < bits; ++b)
            r |= ((code >> b) & 1u) << (bits - 1 - b);
        return r;
    }

    // Canonical decoding one bit at a time, for codes longer than the table.
    int decodeLong(BitReader& r) const {
        std::uint32_t bits = r.peek(maxCodeBits);
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned len = 1; len <= maxCodeBits; ++len) {
            code |= static_cast<int>(bits & 1u);
            bits >>= 1;
            const int n = count_[len];
            if (code - n < first) {
                r.skip(len);
                return symbols_[index + (code - first)];
            }
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }

    std::uint32_t table_[1u << tableBits];
    std::uint32_t runs_[1u << tableBits];
    std::array<std::uint16_t, maxCodeBits + 1> count_;
    std::uint16_t symbols_[288];
    bool hasRuns_ = false;
};

// What a dynamic block's header says: the code lengths of its literal/length
// code, then those of its distance code.
struct DynamicHeader {
    unsigned literalCount = 0;
    unsigned distanceCount = 0;
    std::array<std::uint8_t, maxLiteralLengthCodes + maxDistanceCodes> lengths;

    const std::uint8_t* distanceLengths() const { return lengths.data() + literalCount; }
};

namespace detail {

// The code lengths that follow the code-length code, with their repeats.
inline bool readLengths(BitReader& in, const PrefixCode<7>& lengthCode, std::uint8_t* lengths,
                        unsigned total) {
    for (unsigned i = 0; i < total;) {
        in.refill();
        const int symbol = lengthCode.decode(in);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 16 && i == 0)
            return false;
        const std::uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
        const unsigned n = symbol == 16   ? 3 + in.take(2)
                           : symbol == 17 ? 3 + in.take(3)
                                          : 11 + in.take(7);
        if (i + n > total)
            return false;
        std::fill_n(lengths + i, n, value);
        i += n;
    }
    return true;
}

} // namespace detail

// Reads a dynamic block's header from just after its first three bits.
// False where zlib's inflate stops before the block's first code: counts
// out of range, a code-length code that is not complete, a repeat with
// nothing before it or running past the lengths, no end-of-block code, or
// bits past the end of the data. Whether zlib takes the literal/length and
// distance codes is left to the caller (PrefixCode::build or zlibTakes).
inline bool readDynamicHeader(BitReader& in, DynamicHeader& header) {
    in.refill();
    header.literalCount = in.take(5) + 257;
    header.distanceCount = in.take(5) + 1;
    const unsigned listed = in.take(4) + 4;
    if (header.literalCount > maxLiteralLengthCodes || header.distanceCount > maxDistanceCodes)
        return false;
    // The order in which the header lists the code-length code's lengths.
    static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < listed; ++i) {
        if (i % 16 == 0)
            in.refill();
        codeLengths[order[i]] = static_cast<std::uint8_t>(in.take(3));
    }
    PrefixCode<7> lengthCode;
    return lengthCode.build(codeLengths, 19, false) &&
           detail::readLengths(in, lengthCode, header.lengths.data(),
                               header.literalCount + header.distanceCount) &&
           header.lengths[endOfBlock] != 0 && !in.ranOver();
}

} // namespace deflatebits
