// 8-bit RGBA output: every row loop (portable, SSSE3 where the processor has
// it) against a pixel-by-pixel reference written here, on random rows of
// every colour type and depth, widths from 1 to a few hundred pixels (so
// that every vector loop meets every tail), with and without a transparent
// colour and with palettes shorter than the indices; and on every PngSuite
// picture against the 16-bit output's high bytes.

#include "PngRgba.h"
#include "TPngImage.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr png::RgbaPath paths[] = {png::RgbaPath::Portable, png::RgbaPath::Ssse3,
                                   png::RgbaPath::Best};

const char* nameOf(png::RgbaPath path) {
    switch (path) {
    case png::RgbaPath::Portable:
        return "portable";
    case png::RgbaPath::Ssse3:
        return "SSSE3";
    default:
        return "best";
    }
}

unsigned sampleAt(const std::uint8_t* row, std::size_t i, int depth) {
    if (depth == 16)
        return unsigned{row[2 * i]} << 8 | row[2 * i + 1];
    const std::size_t bit = i * static_cast<std::size_t>(depth);
    return (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1u << depth) - 1);
}

// The format's rules spelled out one pixel at a time.
Bytes reference(const png::RgbaSource& s) {
    const png::Header& h = s.header;
    const int d = h.bitDepth;
    auto to8 = [d](unsigned v) {
        return static_cast<std::uint8_t>(d == 16 ? v >> 8 : v * 255 / ((1u << d) - 1));
    };
    Bytes out;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = s.pixels + y * s.stride;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            unsigned r, g, b, a = 255;
            switch (h.colorType) {
            case png::Palette: {
                const unsigned i = sampleAt(row, x, d);
                if (3 * i + 3 <= s.paletteBytes) {
                    r = s.palette[3 * i], g = s.palette[3 * i + 1], b = s.palette[3 * i + 2];
                    a = i < s.paletteAlphaBytes ? s.paletteAlpha[i] : 255;
                } else {
                    r = g = b = 0;
                }
                out.insert(out.end(),
                           {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)});
                continue;
            }
            case png::Gray: {
                const unsigned v = sampleAt(row, x, d);
                r = g = b = v;
                if (s.keyed && v == s.key[0])
                    a = 0;
                break;
            }
            case png::GrayAlpha:
                r = g = b = sampleAt(row, 2 * x, d);
                a = sampleAt(row, 2 * x + 1, d);
                out.insert(out.end(), {to8(r), to8(g), to8(b), to8(a)});
                continue;
            case png::Rgb:
                r = sampleAt(row, 3 * x, d), g = sampleAt(row, 3 * x + 1, d),
                b = sampleAt(row, 3 * x + 2, d);
                if (s.keyed && r == s.key[0] && g == s.key[1] && b == s.key[2])
                    a = 0;
                break;
            default:
                r = sampleAt(row, 4 * x, d), g = sampleAt(row, 4 * x + 1, d),
                b = sampleAt(row, 4 * x + 2, d);
                a = sampleAt(row, 4 * x + 3, d);
                out.insert(out.end(), {to8(r), to8(g), to8(b), to8(a)});
                continue;
            }
            out.insert(out.end(), {to8(r), to8(g), to8(b), std::uint8_t(a)});
        }
    }
    return out;
}

} // namespace

TEST(RgbaOutput, EveryRowLoopMatchesTheReferenceOnRandomRows) {
    const struct {
        int colorType, depth;
    } kinds[] = {{png::Gray, 1},    {png::Gray, 2},      {png::Gray, 4},       {png::Gray, 8},
                 {png::Gray, 16},   {png::Palette, 1},   {png::Palette, 2},    {png::Palette, 4},
                 {png::Palette, 8}, {png::GrayAlpha, 8}, {png::GrayAlpha, 16}, {png::Rgb, 8},
                 {png::Rgb, 16},    {png::Rgba, 8},      {png::Rgba, 16}};
    std::mt19937 random(15);
    for (const auto& kind : kinds)
        for (std::uint32_t width = 1; width <= 300; width += width < 40 ? 1 : 53)
            for (const bool keyed : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "colour type " << kind.colorType << ", depth " << kind.depth
                             << ", width " << width << (keyed ? ", transparent colour" : ""));
                png::RgbaSource s;
                s.header = {width, 3, kind.depth, kind.colorType, 0, 0, 0};
                const std::size_t rowBytes =
                    static_cast<std::size_t>(png::rowBytes(width, png::bitsPerPixel(s.header)));
                s.stride = rowBytes + 5; // rows with bytes between them
                Bytes pixels(s.stride * 3);
                for (auto& b : pixels)
                    b = static_cast<std::uint8_t>(random());
                const unsigned top = kind.depth == 16 ? 0xffff : (1u << kind.depth) - 1;
                // Few distinct values, so that the transparent colour occurs.
                if (keyed && kind.depth >= 8)
                    for (auto& b : pixels)
                        b &= 0x81;
                s.pixels = pixels.data();
                Bytes palette(3 * (1 + random() % 256)), alpha(random() % 257);
                for (auto& b : palette)
                    b = static_cast<std::uint8_t>(random());
                for (auto& b : alpha)
                    b = static_cast<std::uint8_t>(random());
                if (kind.colorType == png::Palette) {
                    s.palette = palette.data(), s.paletteBytes = palette.size();
                    s.paletteAlpha = alpha.data(), s.paletteAlphaBytes = alpha.size();
                }
                s.keyed = keyed && (kind.colorType == png::Gray || kind.colorType == png::Rgb);
                for (auto& k : s.key)
                    k = static_cast<std::uint16_t>(sampleAt(pixels.data(), 0, kind.depth) & top);
                const Bytes expected = reference(s);
                for (const png::RgbaPath path : paths) {
                    if (!png::haveRgbaPath(path))
                        continue;
                    SCOPED_TRACE(nameOf(path));
                    // Poisoned, with a wider stride: every byte is written, none past a row.
                    const std::size_t outStride = std::size_t{width} * 4 + 3;
                    Bytes out(outStride * 3, 0xa5);
                    png::toRgba8(s, out.data(), outStride, path);
                    Bytes rows;
                    for (std::size_t y = 0; y < 3; ++y) {
                        rows.insert(rows.end(), out.begin() + y * outStride,
                                    out.begin() + y * outStride + width * 4);
                        for (std::size_t i = width * 4; i < outStride; ++i)
                            ASSERT_EQ(out[y * outStride + i], 0xa5);
                    }
                    ASSERT_EQ(rows, expected);
                }
            }
}

TEST(RgbaOutput, EveryRowLoopMatchesTheSixteenBitOutputOnPngSuite) {
    PNGB64_REQUIRE_PNGSUITE();
    if (!png::haveRgbaPath(png::RgbaPath::Ssse3))
        std::printf("This processor lacks SSSE3: only the portable loops are compared.\n");
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png")) {
        if (entry.path().extension() != ".png")
            continue;
        TPngImage image;
        try {
            image.loadFromFile(entry.path());
        } catch (const std::exception&) {
            continue; // the broken files: PngSuiteTest checks their messages
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<std::uint16_t> wide = image.toRgba16();
        Bytes expected(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i)
            expected[i] = static_cast<std::uint8_t>(wide[i] >> 8);
        for (const png::RgbaPath path : paths) {
            if (!png::haveRgbaPath(path))
                continue;
            SCOPED_TRACE(nameOf(path));
            Bytes out(expected.size(), 0xa5);
            image.toRgba8(out.data(), std::size_t{image.width()} * 4, path);
            ASSERT_EQ(out, expected);
        }
        EXPECT_EQ(image.toRgba8(), expected);
        ++compared;
    }
    EXPECT_GT(compared, 150);
}
