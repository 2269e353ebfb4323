// libdeflate's inflate: the whole stream in one call (ZlibBackends.h).

#include "ZlibBackends.h"

#include <libdeflate.h>

#include <memory>

namespace {

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

} // namespace

bool zlibstream::libdeflate::inflate(std::span<const std::uint8_t> input, std::uint8_t* out,
                                     std::size_t size, std::size_t& usedIn) {
    libdeflate_decompressor* d = decompressor();
    std::size_t made = 0;
    return d != nullptr &&
           libdeflate_zlib_decompress_ex(d, input.data(), input.size(), out, size, &usedIn,
                                         &made) == LIBDEFLATE_SUCCESS &&
           made == size;
}
