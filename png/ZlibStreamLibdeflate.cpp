// The writer's deflate and the checksums on libdeflate (ZlibBackends.h; its
// inflate is ZlibInflateLibdeflate.cpp).

#include "ZlibBackends.h"

#include "DeflateBits.h"
#include "PngErrors.h"
#include "SysError.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An empty stored block after a byte's worth of header and padding at most.
constexpr std::size_t emptyStoredBlockBytes = 5;

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: setting one up at level 7 costs more than
// compressing a small picture.
//
// libdeflate's levels are not zlib's, but level 7 stays: on filtered
// photo-like pictures its lower levels save little time, level 1 aside,
// which makes files clearly larger than zlib's level 7; on drawn pictures
// level 7 already makes more than zlib's, and lower levels more still.
libdeflate_compressor* compressor(int level) {
    thread_local int madeFor = 0;
    thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> c;
    if (!c || madeFor != level) {
        c.reset(libdeflate_alloc_compressor(level));
        madeFor = level;
    }
    if (!c)
        throw SysError(SysFailure::OutOfMemory);
    return c.get();
}

// The bit positions, counted from the first byte's lowest bit, where the last
// block's header starts and where the deflate data end.
struct LastBlock {
    std::size_t headerBit = 0;
    std::size_t endBit = 0;
};

using deflatebits::BitReader;
using PrefixCode = deflatebits::PrefixCode<10>;

constexpr std::uint16_t lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t distanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Parses raw deflate data block by block, every code and every length and
// distance, and counts the bytes they stand for without making them: that
// is all the writer needs to know where the blocks lie and that the data
// decode to the right number of bytes with every distance inside the piece.
// It takes what zlib's inflate takes, with the same block positions, and
// nothing zlib turns down; it is ours rather than zlib's inflate stopping at
// each block (Z_BLOCK) because literals whose codes fit the table two or
// three at a time are passed in one look-up, which makes the check a small
// part of the deflate it follows.
class BlockWalker {
public:
    BlockWalker(const std::uint8_t* packed, std::size_t size, std::size_t plainSize)
        : reader_(packed, size)
        , limit_(plainSize) {}

    // Throws unless the data decode to exactly plainSize bytes and end in
    // their last byte.
    LastBlock walk() {
        LastBlock found;
        for (bool last = false; !last;) {
            reader_.refill();
            found.headerBit = reader_.bitPosition();
            last = reader_.take(1) != 0;
            const unsigned type = reader_.take(2);
            const bool ok = type == 0 ? stored() : type == 1 ? fixed() : type == 2 && dynamic();
            if (!ok || reader_.bitPosition() > reader_.size() * 8)
                throw PngError(PngFailure::InternalError); // never write a broken file
        }
        found.endBit = reader_.bitPosition();
        if (made_ != limit_ || (found.endBit + 7) / 8 != reader_.size())
            throw PngError(PngFailure::InternalError);
        return found;
    }

private:
    bool stored() {
        const std::size_t at = (reader_.bitPosition() + 7) / 8;
        if (at + 4 > reader_.size())
            return false;
        const std::uint8_t* p = reader_.data() + at;
        const unsigned length = p[0] | p[1] << 8;
        if ((length ^ 0xffffu) != static_cast<unsigned>(p[2] | p[3] << 8) ||
            at + 4 + length > reader_.size())
            return false;
        made_ += length;
        reader_.seekByte(at + 4 + length);
        return made_ <= limit_;
    }

    bool fixed() {
        static const std::pair<PrefixCode, PrefixCode> codes = [] {
            std::pair<PrefixCode, PrefixCode> c;
            std::uint8_t lengths[288];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            c.first.build(lengths, 288);
            c.first.buildRuns(lengths);
            std::fill(lengths, lengths + 32, 5);
            c.second.build(lengths, 32);
            return c;
        }();
        return walkCodes(codes.first, codes.second);
    }

    bool dynamic() {
        deflatebits::DynamicHeader header;
        if (!deflatebits::readDynamicHeader(reader_, header) ||
            !literal_.build(header.lengths.data(), header.literalCount) ||
            !distance_.build(header.distanceLengths(), header.distanceCount))
            return false;
        literal_.buildRuns(header.lengths.data());
        return walkCodes(literal_, distance_);
    }

    // The codes of one block up to its end. The reader and the count are
    // kept in locals: the compiler must otherwise assume a store to the
    // count may change the bit buffer, and reload it every code.
    bool walkCodes(const PrefixCode& literal, const PrefixCode& distance) {
        BitReader r = reader_;
        std::size_t made = made_;
        const bool runs = literal.hasRuns();
        bool ok = false;
        for (;;) {
            if (r.avail() < 48) {
                r.refill();
                if (r.ranOver())
                    break;
            }
            const std::uint32_t e = runs ? literal.run(r) : literal.entry(r);
            if ((e & PrefixCode::literals) != 0) {
                r.skip(e & 0x1f);
                made += e >> 8;
                continue;
            }
            const int symbol = literal.decode(e, r);
            if (symbol < 256) {
                if (symbol < 0)
                    break;
                ++made;
                continue;
            }
            if (symbol == 256) {
                ok = made <= limit_;
                break;
            }
            const auto l = static_cast<unsigned>(symbol - 257);
            if (l >= 29)
                break;
            const unsigned length = lengthBase[l] + r.take(lengthExtra[l]);
            const int d = distance.decode(r);
            if (d < 0 || d >= 30 || distanceBase[d] + r.take(distanceExtra[d]) > made)
                break; // a distance before the piece's start
            made += length;
            if (made > limit_)
                break;
        }
        reader_ = r;
        made_ = made;
        return ok;
    }

    BitReader reader_;
    std::size_t made_ = 0;
    const std::size_t limit_;
    PrefixCode literal_, distance_;
};

// Turns the final block of a piece into a non-final one and puts an empty
// stored block (a full flush point) after it: its three header bits, zero,
// then zero bits to the next byte and its length 0 with the complement.
// Returns the new size; the buffer has room for emptyStoredBlockBytes more.
std::size_t continueAfter(std::uint8_t* packed, std::size_t size, std::size_t plainSize) {
    const LastBlock last = BlockWalker(packed, size, plainSize).walk();
    packed[last.headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (last.headerBit % 8)));
    // The stored block's header is three zero bits, then zeros up to the next byte.
    if (last.endBit % 8 != 0)
        packed[last.endBit / 8] &= static_cast<std::uint8_t>((1u << (last.endBit % 8)) - 1);
    const std::size_t aligned = (last.endBit + 3 + 7) / 8;
    for (std::size_t i = size; i < aligned; ++i)
        packed[i] = 0;
    const std::uint8_t lengths[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(packed + aligned, lengths, sizeof lengths);
    return aligned + sizeof lengths;
}

} // namespace

// libdeflate always ends its output with a final block and cannot flush, so
// a piece that others follow is mended afterwards: the final flag of its last
// block is cleared and an empty stored block is put after its end. The
// BlockWalker finds both places by parsing the whole piece, and in doing so
// checks that it decodes to as many bytes as the data. That walk weighs most
// on 16-bit samples, whose pieces are mostly literals: the literals route
// (ZlibRoutes.cpp) deflates those where a backend for it is built in, and
// flushes (DeflateLiterals.h).
ByteBuffer zlibstream::libdeflate::deflatePiece(std::span<const std::uint8_t> data, int level,
                                                bool last) {
    libdeflate_compressor* c = compressor(level);
    const auto usualSize = [c](std::span<const std::uint8_t> sample) {
        std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c, sample.size()));
        return libdeflate_deflate_compress(c, sample.data(), sample.size(), out.data(), out.size());
    };
    if (ByteBuffer packed; zlibstream::deflateMostlyLiterals(data, last, packed, usualSize))
        return packed;
    ByteBuffer packed(libdeflate_deflate_compress_bound(c, data.size()) + emptyStoredBlockBytes);
    std::size_t size =
        libdeflate_deflate_compress(c, data.data(), data.size(), packed.data(), packed.size());
    if (size == 0) // cannot happen within the bound; never write a broken file
        throw PngError(PngFailure::InternalError);
    if (!last)
        size = continueAfter(packed.data(), size, data.size());
    packed.shrink(size);
    return packed;
}

// libdeflate's, well ahead of zlib's: it counts in every save.
std::uint32_t zlibstream::libdeflate::adler32(std::span<const std::uint8_t> data) {
    return libdeflate_adler32(1, data.data(), data.size());
}

// libdeflate's, with carry-less multiplication where the processor has it:
// every byte of a file passes through it once when read and once when
// written.
std::uint32_t zlibstream::libdeflate::crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return libdeflate_crc32(crc, data.data(), data.size());
}
