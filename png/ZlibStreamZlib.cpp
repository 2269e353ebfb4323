// Where libdeflate is not built in: zlib deflates, and the reader always
// takes its zlib path.

#include "ZlibStream.h"

#include "SysError.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

bool zlibstream::haveFastInflate() {
    return false;
}

bool zlibstream::inflateExactly(std::span<const std::uint8_t>, std::uint8_t*, std::size_t,
                                std::size_t&) {
    return false;
}

PixelBuffer zlibstream::compress(std::span<const std::uint8_t> data, int level) {
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK)
        throw SysError(SysFailure::OutOfMemory);
    PixelBuffer packed(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(packed.size(), UINT_MAX));
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    int ret = Z_OK;
    while (ret == Z_OK) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = piece;
        ret = deflate(&stream, piece == left ? Z_FINISH : Z_NO_FLUSH);
        in += piece - stream.avail_in;
        left -= piece - stream.avail_in;
    }
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    if (ret != Z_STREAM_END) // cannot happen within the bound; never write a broken file
        throw SysError(SysFailure::OutOfMemory);
    packed.shrink(size);
    return packed;
}
