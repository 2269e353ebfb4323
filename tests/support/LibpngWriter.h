#pragma once

// libpng as a reference writer, for the tests and the benchmarks: a picture
// given as native rows becomes PNG bytes written by libpng. Link PNG::PNG.

#include "PngFormat.h"

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace pngtest {

struct LibpngPicture {
    png::Header header;
    std::vector<std::uint8_t> palette;     // RGB triples
    std::vector<std::uint8_t> transparent; // tRNS data, empty for none
    std::vector<std::vector<std::uint8_t>> rows;
};

// `level` < 0 keeps libpng's defaults (adaptive filters, level 6); otherwise
// that level with the Sub filter on every row. Empty bytes when libpng fails.
inline std::vector<std::uint8_t> libpngWrite(const LibpngPicture& p, int level = -1) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    const auto append = [](png_structp s, png_bytep data, png_size_t size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(s));
        bytes->insert(bytes->end(), data, data + size);
    };
    png_set_write_fn(png, &out, append, [](png_structp) {});
    const png::Header& h = p.header;
    png_set_IHDR(png, info, h.width, h.height, h.bitDepth, h.colorType, h.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(p.palette.data()),
                     static_cast<int>(p.palette.size() / 3));
    if (!p.transparent.empty()) {
        if (h.colorType == png::Palette) {
            png_set_tRNS(png, info, p.transparent.data(), static_cast<int>(p.transparent.size()),
                         nullptr);
        } else {
            const auto at = [&](int i) {
                return static_cast<png_uint_16>(p.transparent[2 * i] << 8 |
                                                p.transparent[2 * i + 1]);
            };
            png_color_16 key{};
            if (h.colorType == png::Gray) {
                key.gray = at(0);
            } else {
                key.red = at(0);
                key.green = at(1);
                key.blue = at(2);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    if (level >= 0) {
        png_set_compression_level(png, level);
        png_set_filter(png, 0, PNG_FILTER_SUB);
        png_set_compression_strategy(png, Z_FILTERED);
        png_set_compression_window_bits(png, 15);
        png_set_compression_mem_level(png, 8);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& row : p.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace pngtest
