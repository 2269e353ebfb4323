// The fast path: libdeflate inflates and deflates a whole stream in one call.

#include "ZlibStream.h"

#include "SysError.h"

#include <libdeflate.h>

#include <memory>

namespace {

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One (de)compressor per thread: setting one up at level 7 costs more than
// compressing a small picture.
libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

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

} // namespace

bool zlibstream::haveFastInflate() {
    return true;
}

bool zlibstream::inflateExactly(std::span<const std::uint8_t> input, std::uint8_t* out,
                                std::size_t size, std::size_t& usedIn) {
    libdeflate_decompressor* d = decompressor();
    std::size_t made = 0;
    return d != nullptr &&
           libdeflate_zlib_decompress_ex(d, input.data(), input.size(), out, size, &usedIn,
                                         &made) == LIBDEFLATE_SUCCESS &&
           made == size;
}

PixelBuffer zlibstream::compress(std::span<const std::uint8_t> data, int level) {
    libdeflate_compressor* c = compressor(level);
    PixelBuffer packed(libdeflate_zlib_compress_bound(c, data.size()));
    const std::size_t size =
        libdeflate_zlib_compress(c, data.data(), data.size(), packed.data(), packed.size());
    if (size == 0) // cannot happen within the bound; never write a broken file
        throw SysError(SysFailure::OutOfMemory);
    packed.shrink(size);
    return packed;
}
