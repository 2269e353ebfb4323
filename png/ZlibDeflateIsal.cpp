// ISA-L's deflate for pieces that are mostly literals (DeflateLiterals.h,
// ZlibBackends.h).

#include "ZlibBackends.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace {

// ISA-L's level 2: on mostly literals it packs as well as libdeflate's level
// 7, several times as fast; level 1 is faster still but packs worse.
constexpr std::uint32_t level = 2;

// About 400 KB: one per thread, made once, like libdeflate's compressor.
struct Deflater {
    isal_zstream stream;
    std::array<std::uint8_t, ISAL_DEF_LVL2_DEFAULT> levelBuffer;
};

Deflater* threadDeflater() {
    thread_local const std::unique_ptr<Deflater> deflater(new (std::nothrow) Deflater);
    return deflater.get();
}

// Bits per byte of an order-0 code for a sample of `data`: 16 stretches of
// 4 KiB spread over it, a few percent of a libdeflate deflate's time. Below
// 6 (the data pack to less than 3/4 of their size), matches count and
// libdeflate finds more of them.
double sampledEntropy(std::span<const std::uint8_t> data) {
    constexpr std::size_t stretches = 16;
    constexpr std::size_t stretch = 4096;
    std::array<std::uint32_t, 256> counts{};
    std::size_t total = 0;
    const std::size_t step = std::max<std::size_t>(stretch, data.size() / stretches);
    for (std::size_t at = 0; at < data.size(); at += step) {
        const std::size_t end = std::min(data.size(), at + stretch);
        for (std::size_t i = at; i < end; ++i)
            ++counts[data[i]];
        total += end - at;
    }
    double bits = 0;
    for (const std::uint32_t count : counts)
        if (count != 0) {
            const double p = static_cast<double>(count) / static_cast<double>(total);
            bits -= p * std::log2(p);
        }
    return bits;
}

constexpr double literalsFrom = 6.0;

// Raw deflate of `data` into `out`, ending the stream or at a full flush;
// the bytes made, or 0 where they do not fit or ISA-L fails.
std::size_t deflateWithIsal(Deflater& d, std::span<const std::uint8_t> data, bool last,
                            std::span<std::uint8_t> out) {
    isal_zstream& s = d.stream;
    isal_deflate_init(&s);
    s.level = level;
    s.level_buf = d.levelBuffer.data();
    s.level_buf_size = static_cast<std::uint32_t>(d.levelBuffer.size());
    s.gzip_flag = IGZIP_DEFLATE;
    s.flush = last ? NO_FLUSH : FULL_FLUSH;
    s.end_of_stream = last ? 1 : 0;
    s.next_in = const_cast<std::uint8_t*>(data.data()); // ISA-L only reads through it
    s.avail_in = static_cast<std::uint32_t>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<std::uint32_t>(out.size());
    const int result = isal_deflate(&s);
    // Done only when all is taken and written: the final block, or the
    // flush after which the next block would start.
    const auto done = last ? ZSTATE_END : ZSTATE_NEW_HDR;
    if (result != COMP_OK || s.avail_in != 0 || s.avail_out == 0 || s.internal_state.state != done)
        return 0;
    return out.size() - s.avail_out;
}

// Room for `size` bytes in stored blocks (5 bytes of header for each 64 KiB)
// and a flush (an empty stored block and the bits before it).
constexpr std::size_t roomFor(std::size_t size) {
    return size + (size / 65535 + 1) * 5 + 8;
}

} // namespace

// Data with a high order-0 entropy may still repeat (noise drawn in tiles):
// there ISA-L made files up to half as large again as libdeflate, which the
// sample shows.
bool zlibstream::isal::deflateMostlyLiterals(std::span<const std::uint8_t> data, bool last,
                                             ByteBuffer& packed, const DeflatedSize& usualSize) {
    constexpr std::size_t largest = std::size_t{1} << 30; // ISA-L's counts are 32-bit
    constexpr std::size_t sampleSize = std::size_t{64} << 10;
    Deflater* d = threadDeflater();
    if (d == nullptr || data.size() > largest || sampledEntropy(data) < literalsFrom)
        return false;
    const std::span<const std::uint8_t> sample = data.first(std::min(data.size(), sampleSize));
    std::array<std::uint8_t, roomFor(sampleSize)> sampleOut;
    const std::size_t ours = deflateWithIsal(*d, sample, true, sampleOut);
    if (ours == 0 || ours * 100 > usualSize(sample) * 101)
        return false;
    ByteBuffer out(roomFor(data.size()));
    const std::size_t size = deflateWithIsal(*d, data, last, {out.data(), out.size()});
    if (size == 0)
        return false;
    out.shrink(size);
    packed = std::move(out);
    return true;
}
