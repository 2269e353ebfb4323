// Our reader against libpng on pictures generated here, for every colour type,
// bit depth and interlace method; and our writer's files read back by libpng.

#include "LibpngWriter.h"
#include "PngBuilder.h"
#include "PngWriter.h"
#include "TPngImage.h"

#include <gtest/gtest.h>

#include <png.h>
#include <random>

using namespace pngtest;

namespace {

using Picture = LibpngPicture;

Picture randomPicture(int colorType, int depth, int interlace, bool keyed, unsigned seed) {
    std::mt19937 random(seed);
    Picture p;
    p.header = {37, 23, depth, colorType, 0, 0, interlace};
    const std::size_t rowSize = png::rowBytes(37, png::bitsPerPixel(p.header));
    for (std::uint32_t y = 0; y < 23; ++y) {
        Bytes row(rowSize);
        for (auto& b : row)
            b = static_cast<std::uint8_t>(random());
        p.rows.push_back(row);
    }
    // Keep the unused bits after the last pixel clear, as writers do.
    if (const unsigned used = (37u * png::bitsPerPixel(p.header)) % 8; used != 0)
        for (auto& row : p.rows)
            row.back() = static_cast<std::uint8_t>(row.back() & (0xff00u >> used));
    if (colorType == png::Palette) {
        p.palette.resize(3 * (std::size_t{1} << depth));
        for (auto& b : p.palette)
            b = static_cast<std::uint8_t>(random());
        if (keyed)
            for (std::size_t i = 0; i < p.palette.size() / 3 / 2; ++i)
                p.transparent.push_back(static_cast<std::uint8_t>(random()));
    } else if (keyed && (colorType == png::Gray || colorType == png::Rgb)) {
        // The first pixel's colour becomes the transparent one, so it occurs.
        const Bytes& row = p.rows[0];
        const int n = png::channels(colorType);
        for (int c = 0; c < n; ++c) {
            unsigned v = depth == 16  ? (row[2 * c] << 8 | row[2 * c + 1])
                         : depth == 8 ? row[c]
                                      : row[0] >> (8 - depth);
            p.transparent.push_back(static_cast<std::uint8_t>(v >> 8));
            p.transparent.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return p;
}

struct Reader {
    const Bytes* bytes;
    std::size_t pos = 0;
};

void readFromVector(png_structp png, png_bytep data, png_size_t size) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->pos + size > r->bytes->size())
        png_error(png, "read past the end");
    std::copy_n(r->bytes->data() + r->pos, size, data);
    r->pos += size;
}

// libpng's RGBA: 8-bit samples, or 16-bit ones for 16-bit pictures.
std::vector<std::uint32_t> libpngRgba(const Bytes& bytes) {
    Reader reader{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read";
        return {};
    }
    png_set_read_fn(png, &reader, readFromVector);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, depth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const std::size_t rowSize = png_get_rowbytes(png, info);
    Bytes pixels(rowSize * h);
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < h; ++y)
        rows.push_back(pixels.data() + y * rowSize);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::vector<std::uint32_t> out;
    if (depth == 16)
        for (std::size_t i = 0; i + 1 < pixels.size(); i += 2)
            out.push_back(pixels[i] << 8 | pixels[i + 1]);
    else
        out.assign(pixels.begin(), pixels.end());
    EXPECT_EQ(out.size(), std::size_t{w} * h * 4);
    return out;
}

std::vector<std::uint32_t> ourRgba(const TPngImage& image) {
    if (image.bitDepth() == 16) {
        const auto v = image.toRgba16();
        return {v.begin(), v.end()};
    }
    const auto v = image.toRgba8();
    return {v.begin(), v.end()};
}

struct Case {
    int colorType, depth;
};

const Case cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                      {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

} // namespace

TEST(AgainstLibpng, SamePixelsForEveryColorTypeDepthAndInterlace) {
    unsigned seed = 1;
    for (const Case& c : cases)
        for (int interlace : {0, 1})
            for (bool keyed : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "color type " << c.colorType << ", depth " << c.depth
                             << ", interlace " << interlace << (keyed ? ", tRNS" : ""));
                const Bytes file =
                    libpngWrite(randomPicture(c.colorType, c.depth, interlace, keyed, seed++));
                TPngImage image;
                ASSERT_NO_THROW(image.loadFromMemory(file));
                const std::vector<std::uint32_t> expected = libpngRgba(file);
                EXPECT_EQ(ourRgba(image), expected);

                // What we write, libpng reads as the same picture (2-bit ones at 4 bits).
                const Bytes saved = image.saveToMemory();
                EXPECT_EQ(libpngRgba(saved), expected);
                // Also with the image data deflated in pieces that end inside rows.
                Bytes inPieces;
                PngWriter(image, {.pieceSize = 97, .threads = 2})
                    .write([&](const std::uint8_t* d, std::size_t n) {
                        inPieces.insert(inPieces.end(), d, d + n);
                    });
                EXPECT_EQ(libpngRgba(inPieces), expected);
            }
}
