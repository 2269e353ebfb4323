#include "PngRows.h"

#include "PngFilters.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A fixed pixel size turns each copy into a plain load and store.
template <std::size_t Size>
void scatterPixels(const png::Pass& p, std::uint32_t passWidth, const std::uint8_t* src,
                   std::uint8_t* dst) {
    for (std::uint32_t i = 0; i < passWidth; ++i)
        std::memcpy(dst + std::size_t{p.x0 + i * p.dx} * Size, src + i * Size, Size);
}

} // namespace

// Copies one de-filtered row of an Adam7 pass to its pixels in the picture.
void scatterRow(const png::Header& h, const png::SubImage& s, const std::uint8_t* src,
                std::uint8_t* dst) {
    const png::Pass& p = s.pass;
    const std::uint32_t passWidth = s.width;
    const int bits = png::bitsPerPixel(h);
    switch (bits) {
    case 8:
        return scatterPixels<1>(p, passWidth, src, dst);
    case 16:
        return scatterPixels<2>(p, passWidth, src, dst);
    case 24:
        return scatterPixels<3>(p, passWidth, src, dst);
    case 32:
        return scatterPixels<4>(p, passWidth, src, dst);
    case 48:
        return scatterPixels<6>(p, passWidth, src, dst);
    case 64:
        return scatterPixels<8>(p, passWidth, src, dst);
    default:
        break;
    }
    const unsigned mask = (1u << bits) - 1;
    for (std::uint32_t i = 0; i < passWidth; ++i) {
        const std::size_t srcBit = std::size_t{i} * bits;
        const unsigned v = (src[srcBit / 8] >> (8 - bits - srcBit % 8)) & mask;
        const std::size_t dstBit = std::size_t{p.x0 + i * p.dx} * bits;
        const unsigned shift = static_cast<unsigned>(8 - bits - dstBit % 8);
        std::uint8_t& d = dst[dstBit / 8];
        d = static_cast<std::uint8_t>((d & ~(mask << shift)) | (v << shift));
    }
}

void clearPadding(const png::Header& h, std::uint8_t* pixels, std::size_t stride) {
    const int bits = png::bitsPerPixel(h);
    const unsigned used = static_cast<unsigned>((std::uint64_t{h.width} * bits) % 8);
    if (used == 0)
        return;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        std::uint8_t& last = pixels[std::size_t{y} * stride + stride - 1];
        last = static_cast<std::uint8_t>(last & (0xff00u >> used));
    }
}

bool unfilterRows(const png::Header& h, std::uint8_t* pixels, std::size_t stride) {
    return unfilterRows(h, pixels, stride, 0, h.height);
}

namespace {

// Unfilters `count` rows of `size` bytes, each after its filter type byte,
// `stride` apart, the first after `prev`: two at once where unfilterRowPair
// can.
bool unfilterRun(std::uint8_t* slot, std::uint32_t count, std::size_t stride, std::size_t size,
                 const std::uint8_t* prev, unsigned step) {
    for (std::uint32_t r = 0; r < count; ++r, prev = slot + 1, slot += stride) {
        if (r + 1 < count && png::unfilterRowPair(slot[0], slot + 1, slot[stride],
                                                  slot + stride + 1, prev, size, step)) {
            ++r; // and on past the second row
            slot += stride;
            continue;
        }
        if (!png::unfilterRow(slot[0], slot + 1, prev, size, step))
            return false;
    }
    return true;
}

} // namespace

bool unfilterRows(const png::Header& h, std::uint8_t* pixels, std::size_t stride,
                  std::uint32_t first, std::uint32_t end) {
    if (first >= end)
        return true;
    const unsigned step = png::filterStep(h);
    std::uint8_t* slot = pixels + std::size_t{first} * stride;
    if (first > 0)
        return unfilterRun(slot, end - first, stride, stride - 1, slot - stride + 1, step);
    const std::vector<std::uint8_t> zeros(stride); // the first row's previous row
    return unfilterRun(slot, end - first, stride, stride - 1, zeros.data(), step);
}

bool unfilterSubImageRows(const png::Header& h, const png::SubImage& s, std::uint8_t* rows,
                          std::uint32_t first, std::uint32_t count, const std::uint8_t* prev,
                          std::uint8_t* pixels, std::size_t stride) {
    const auto size = static_cast<std::size_t>(s.rowBytes);
    if (!unfilterRun(rows, count, size + 1, size, prev, png::filterStep(h)))
        return false;
    for (std::uint32_t r = 0; r < count && h.interlace != 0; ++r, rows += size + 1)
        scatterRow(h, s, rows + 1,
                   pixels + std::size_t{s.pass.y0 + (first + r) * s.pass.dy} * stride + 1);
    return true;
}

RowsBehind::RowsBehind(const png::Header& h, const png::PassPlan& plan, std::uint8_t* filtered,
                       std::uint8_t* pixels, std::size_t stride)
    : h_(h)
    , plan_(plan)
    , filtered_(filtered)
    , pixels_(pixels)
    , stride_(stride)
    , zeros_(static_cast<std::size_t>(plan.maxRowBytes)) {}

bool RowsBehind::advance(std::uint64_t ready) {
    if (failed_)
        return false;
    const bool wasDone = done();
    for (; !done(); ++image_, row_ = 0) {
        const png::SubImage& s = plan_.images[static_cast<std::size_t>(image_)];
        const auto size = static_cast<std::size_t>(s.rowBytes);
        const std::uint64_t ends = ready > s.offset ? (ready - s.offset) / (size + 1) : 0;
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.rows, ends));
        if (rows > row_) {
            std::uint8_t* at = filtered_ + s.offset + std::size_t{row_} * (size + 1);
            const std::uint8_t* prev = row_ == 0 ? zeros_.data() : at - size;
            if (!unfilterSubImageRows(h_, s, at, row_, rows - row_, prev, pixels_, stride_)) {
                failed_ = true;
                return false;
            }
            row_ = rows;
        }
        if (row_ < s.rows)
            break;
    }
    if (!wasDone && done() && h_.interlace != 0)
        clearPadding(h_, pixels_, stride_);
    return true;
}
