// The writer's deflate on libdeflate (its inflate is ZlibInflateLibdeflate.cpp
// or ZlibInflateIsal.cpp).

#include "ZlibStream.h"

#include "SysError.h"

#include <libdeflate.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// An empty stored block after a byte's worth of header and padding at most.
constexpr std::size_t emptyStoredBlockBytes = 5;

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread: setting one up at level 7 costs more than
// compressing a small picture.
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

// Walks the blocks of raw deflate data with zlib; throws unless they decode
// to exactly `plainSize` bytes.
LastBlock findLastBlock(const std::uint8_t* packed, std::size_t size, std::size_t plainSize) {
    z_stream stream{};
    if (size > UINT_MAX || inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw SysError(SysFailure::OutOfMemory);
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    std::uint8_t scratch[1 << 15];
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = static_cast<uInt>(size);
    LastBlock found;
    for (;;) {
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        const int ret = inflate(&stream, Z_BLOCK);
        if (ret == Z_STREAM_END)
            break;
        if (ret != Z_OK) // never write a broken file
            throw SysError(SysFailure::OutOfMemory);
        // data_type, bits 0-2: the unread bits of the last byte taken; bit 7:
        // stopped after a block, before the next header; bit 6: the block was
        // the final one, so its end is the end of the data. (The first
        // header, at bit 0, has no stop before it.)
        const std::size_t bit =
            (size - stream.avail_in) * 8 - static_cast<unsigned>(stream.data_type & 7);
        if ((stream.data_type & 128) != 0)
            ((stream.data_type & 64) != 0 ? found.endBit : found.headerBit) = bit;
    }
    if (stream.total_out != plainSize || stream.avail_in != 0 || found.endBit == 0)
        throw SysError(SysFailure::OutOfMemory);
    return found;
}

// Turns the final block of a piece into a non-final one and puts an empty
// stored block (a full flush point) after it: its three header bits, zero,
// then zero bits to the next byte and its length 0 with the complement.
// Returns the new size; the buffer has room for emptyStoredBlockBytes more.
std::size_t continueAfter(std::uint8_t* packed, std::size_t size, std::size_t plainSize) {
    const LastBlock last = findLastBlock(packed, size, plainSize);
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
// block is cleared and an empty stored block is put after its end. zlib's
// inflate finds both places (it stops at each block boundary when asked with
// Z_BLOCK), and in doing so checks that the piece decodes to the data. This
// walk costs about a quarter of the deflate on noisy pictures, less on
// others; a block walker of our own that only skips codes did no better.
PixelBuffer zlibstream::deflatePiece(std::span<const std::uint8_t> data, int level, bool last) {
    libdeflate_compressor* c = compressor(level);
    PixelBuffer packed(libdeflate_deflate_compress_bound(c, data.size()) + emptyStoredBlockBytes);
    std::size_t size =
        libdeflate_deflate_compress(c, data.data(), data.size(), packed.data(), packed.size());
    if (size == 0) // cannot happen within the bound; never write a broken file
        throw SysError(SysFailure::OutOfMemory);
    if (!last)
        size = continueAfter(packed.data(), size, data.size());
    packed.shrink(size);
    return packed;
}

// Several times zlib's speed: it counts for a few percent of a save.
std::uint32_t zlibstream::adler32(std::span<const std::uint8_t> data) {
    return libdeflate_adler32(1, data.data(), data.size());
}

// About 3.5 times zlib's speed (carry-less multiplication): every byte of a
// file passes through it once when read and once when written.
std::uint32_t zlibstream::crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return libdeflate_crc32(crc, data.data(), data.size());
}
