// zlib's deflate and checksums (ZlibBackends.h): in every build, taking the
// jobs no faster library built in takes.

#include "ZlibBackends.h"

#include "PngErrors.h"
#include "SysError.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

// zlib flushes a piece itself: Z_FULL_FLUSH ends it byte-aligned after an
// empty stored block with its window forgotten; Z_FINISH ends the last.
ByteBuffer zlibstream::zlib::deflatePiece(std::span<const std::uint8_t> data, int level,
                                          bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw SysError(SysFailure::OutOfMemory);
    // The bound covers a finished stream; a flush adds at most an empty
    // stored block and the bits before it.
    ByteBuffer packed(deflateBound(&stream, static_cast<uLong>(data.size())) + 6);
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(packed.size(), UINT_MAX));
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
    int ret = Z_OK;
    for (;;) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = piece;
        ret = deflate(&stream, piece == left ? flush : Z_NO_FLUSH);
        in += piece - stream.avail_in;
        left -= piece - stream.avail_in;
        if (ret != Z_OK || (left == 0 && stream.avail_out != 0))
            break;
    }
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    const bool done = last ? ret == Z_STREAM_END : ret == Z_OK && left == 0;
    if (!done) // cannot happen within the bound; never write a broken file
        throw PngError(PngFailure::InternalError);
    packed.shrink(size);
    return packed;
}

std::uint32_t zlibstream::zlib::adler32(std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(adler32_z(1, data.data(), data.size()));
}

std::uint32_t zlibstream::zlib::crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(crc32_z(crc, data.data(), data.size()));
}
