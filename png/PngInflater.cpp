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

void unfilterOrFail(std::uint8_t* slot, const std::uint8_t* prev, std::size_t size, unsigned step) {
    if (!png::unfilterRow(slot[0], slot + 1, prev, size, step))
        failInflate(pngInvalidFilterTypeDetail);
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

PixelBuffer PngInflater::decode(const png::Header& h) {
    const std::size_t stride =
        static_cast<std::size_t>(1 + png::rowBytes(h.width, png::bitsPerPixel(h)));
    PixelBuffer pixels(stride * h.height);
    if (h.interlace == 0)
        decodeProgressive(h, pixels, stride);
    else
        decodeInterlaced(h, pixels, stride);
    return pixels;
}

void PngInflater::decodeProgressive(const png::Header& h, PixelBuffer& pixels, std::size_t stride) {
    // Inflate a few hundred KiB at a time and unfilter while the rows are in cache.
    const std::size_t batch = std::max<std::size_t>(1, (std::size_t{256} << 10) / stride);
    const unsigned step = png::filterStep(h);
    const std::vector<std::uint8_t> zeros(stride);
    std::uint8_t* base = pixels.data();
    for (std::uint32_t y = 0; y < h.height;) {
        const std::uint32_t rows =
            static_cast<std::uint32_t>(std::min<std::size_t>(batch, h.height - y));
        fill(base + std::size_t{y} * stride, std::size_t{rows} * stride);
        for (std::uint32_t end = y + rows; y < end; ++y) {
            std::uint8_t* slot = base + std::size_t{y} * stride;
            unfilterOrFail(slot, y == 0 ? zeros.data() : slot - stride + 1, stride - 1, step);
        }
    }
}

void PngInflater::decodeInterlaced(const png::Header& h, PixelBuffer& pixels, std::size_t stride) {
    const unsigned step = png::filterStep(h);
    const int bits = png::bitsPerPixel(h);
    std::vector<std::uint8_t> cur(stride), prev(stride);
    std::uint8_t* base = pixels.data();
    for (const png::Pass& p : png::adam7) {
        const std::uint32_t w = png::passSpan(h.width, p.x0, p.dx);
        const std::uint32_t rows = png::passSpan(h.height, p.y0, p.dy);
        if (w == 0 || rows == 0)
            continue;
        const std::size_t size = static_cast<std::size_t>(png::rowBytes(w, bits));
        std::fill(prev.begin(), prev.end(), 0);
        for (std::uint32_t r = 0; r < rows; ++r) {
            fill(cur.data(), size + 1);
            unfilterOrFail(cur.data(), prev.data() + 1, size, step);
            scatterRow(h, p, w, cur.data() + 1, base + std::size_t{p.y0 + r * p.dy} * stride + 1);
            std::swap(cur, prev);
        }
    }
    clearPadding(h, base, stride);
}
