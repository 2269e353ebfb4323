#pragma once

// Whole-stream deflate and inflate in one call, behind one interface: the
// fast libraries (libdeflate, and ISA-L beside it) where they are
// available, zlib elsewhere. zlib decides every outcome of reading either way
// (PngReader.h); only speed and the exact compressed bytes depend on which is
// built in.

#include "ByteBuffer.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace zlibstream {

// True when inflateExactly can do its work; without it the reader takes the
// zlib path for every picture.
bool haveFastInflate();

// Inflates the zlib stream `input` into `size` bytes at `out`. True only when
// the stream ends cleanly at exactly that size; `usedIn` tells how many input
// bytes the stream took, or more (bytes read ahead), never fewer.
bool inflateExactly(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                    std::size_t& usedIn);

// A zlib stream is written as pieces deflated independently, so that they can
// be made on several threads and still join into one stream: the two header
// bytes, each piece's raw deflate data in order, and the Adler-32 of all the
// data (adler32_combine of the pieces' own). Every piece but the `last` ends
// on a full flush point: its blocks are all non-final, it ends byte-aligned
// after an empty stored block, and no piece refers back into another. The
// last piece ends with the final block. Throws SysError(OutOfMemory) when the
// compressor cannot be had, and PngError(InternalError) rather than return a
// stream that does not check out.
ByteBuffer deflatePiece(std::span<const std::uint8_t> data, int level, bool last);

// The Adler-32 of `data` (zlib's checksum), to combine with adler32_combine.
std::uint32_t adler32(std::span<const std::uint8_t> data);

// The CRC-32 of `data` continued from `crc` (zlib's crc32, 0 to start), for
// the chunks' check values.
std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> data);

// The zlib header for a stream deflated at `level` 7 to 9.
inline constexpr std::uint8_t zlibHeader[2] = {0x78, 0xda};

} // namespace zlibstream
