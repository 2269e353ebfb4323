#include "PngInflater.h"

#include "PngErrors.h"
#include "PngRows.h"
#include "SysError.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void failInflate(const char* description) {
    throw PngError(PngFailure::InvalidCompressedData, description);
}

} // namespace

PngInflater::PngInflater(Pull pull)
    : pull_(std::move(pull)) {
    if (inflateInit(&stream_) != Z_OK)
        throw SysError(SysFailure::OutOfMemory);
}

PngInflater::~PngInflater() {
    inflateEnd(&stream_);
}

void PngInflater::fill(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        while (input_.empty())
            pull_(input_);
        const uInt in = static_cast<uInt>(std::min<std::size_t>(input_.size(), UINT_MAX));
        const uInt room = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        stream_.next_in = const_cast<Bytef*>(input_.data());
        stream_.avail_in = in;
        stream_.next_out = out;
        stream_.avail_out = room;
        const int ret = inflate(&stream_, Z_NO_FLUSH);
        input_ = input_.subspan(in - stream_.avail_in);
        const std::size_t made = room - stream_.avail_out;
        out += made;
        size -= made;
        switch (ret) {
        case Z_OK:
        case Z_BUF_ERROR:
            break;
        case Z_STREAM_END:
            if (size > 0) // the compressed data ends before the picture does
                throw PngError(PngFailure::MissingImageParts);
            break;
        case Z_MEM_ERROR:
            throw SysError(SysFailure::OutOfMemory);
        default:
            failInflate(stream_.msg != nullptr ? stream_.msg : zError(ret));
        }
    }
}

ByteBuffer PngInflater::decode(const png::Header& h) {
    const std::size_t stride =
        static_cast<std::size_t>(1 + png::rowBytes(h.width, png::bitsPerPixel(h)));
    ByteBuffer pixels(stride * h.height);
    if (h.interlace == 0)
        decodeProgressive(h, pixels, stride);
    else
        decodeInterlaced(h, pixels, stride);
    return pixels;
}

void PngInflater::decodeProgressive(const png::Header& h, ByteBuffer& pixels, std::size_t stride) {
    // Inflate a few hundred KiB at a time and unfilter while the rows are in cache.
    const std::size_t batch = std::max<std::size_t>(1, (std::size_t{256} << 10) / stride);
    std::uint8_t* base = pixels.data();
    for (std::uint32_t y = 0; y < h.height;) {
        const std::uint32_t rows =
            static_cast<std::uint32_t>(std::min<std::size_t>(batch, h.height - y));
        fill(base + std::size_t{y} * stride, std::size_t{rows} * stride);
        if (!unfilterRows(h, base, stride, y, y + rows))
            failInflate(pngInvalidFilterTypeDetail);
        y += rows;
    }
}

// A row at a time, so that a row's bad filter type is met before a broken
// stream further on.
void PngInflater::decodeInterlaced(const png::Header& h, ByteBuffer& pixels, std::size_t stride) {
    const png::PassPlan plan = png::passPlan(h);
    const auto widest = static_cast<std::size_t>(plan.maxRowBytes) + 1;
    std::vector<std::uint8_t> cur(widest), prev(widest);
    std::uint8_t* base = pixels.data();
    for (const png::SubImage& s : plan) {
        const auto size = static_cast<std::size_t>(s.rowBytes);
        std::fill(prev.begin(), prev.end(), 0);
        for (std::uint32_t r = 0; r < s.rows; ++r) {
            fill(cur.data(), size + 1);
            if (!unfilterSubImageRows(h, s, cur.data(), r, 1, prev.data() + 1, base, stride))
                failInflate(pngInvalidFilterTypeDetail);
            std::swap(cur, prev);
        }
    }
    clearPadding(h, base, stride);
}
