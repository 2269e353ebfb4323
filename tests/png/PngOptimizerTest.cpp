// The optimizer keeps every pixel and picks the smallest form the pixels
// allow: PngSuite read back at full depth, and a table of reductions.

#include "PngOptimizer.h"
#include "PngBuilder.h"
#include "TPngImage.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using pngtest::Bytes;

TPngImage load(const Bytes& bytes) {
    TPngImage image;
    image.loadFromMemory(bytes);
    return image;
}

std::vector<std::string> chunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    for (const pngtest::ParsedChunk& c : pngtest::parseChunks(png)) {
        EXPECT_TRUE(c.crcOk) << c.type;
        types.push_back(c.type);
    }
    return types;
}

// Optimizes `image`, reads the result back and checks that every pixel is
// the same at full depth and that the header tells the form chosen.
OptimizedPng optimizeAndCheck(const TPngImage& image, const std::string& name) {
    OptimizedPng result = optimizePng(image);
    const TPngImage again = load(result.bytes);
    EXPECT_EQ(again.toRgba16(), image.toRgba16()) << name;
    EXPECT_EQ(again.colorType(), result.header.colorType) << name;
    EXPECT_EQ(again.bitDepth(), result.header.bitDepth) << name;
    EXPECT_EQ(again.interlaceMethod(), 0) << name;
    return result;
}

TEST(PngOptimizer, EveryPngSuitePictureKeepsItsPixelsAtFullDepth) {
    PNGB64_REQUIRE_PNGSUITE();
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("x")) // the broken files
            continue;
        const TPngImage image = load(testdata::readFile(entry.path()));
        const OptimizedPng result = optimizeAndCheck(image, name);
        // Nothing but the chunks that change what is shown stays.
        for (const std::string& type : chunkTypes(result.bytes))
            EXPECT_TRUE(type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" ||
                        type == "IEND" || type == "gAMA" || type == "cHRM" || type == "sRGB" ||
                        type == "iCCP")
                << name << ": " << type;
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

// Pictures large enough that the form follows from the pixels alone.
constexpr std::uint32_t width = 160, height = 120;

TPngImage
rgbaPicture(const std::function<void(std::uint32_t x, std::uint32_t y, std::uint8_t* p)>& pixel) {
    Bytes rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            pixel(x, y, rgba.data() + (std::size_t{y} * width + x) * 4);
    return TPngImage::fromRgba8(width, height, rgba.data(), std::size_t{width} * 4);
}

void set(std::uint8_t* p, int r, int g, int b, int a) {
    p[0] = static_cast<std::uint8_t>(r);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(b);
    p[3] = static_cast<std::uint8_t>(a);
}

struct Reduction {
    const char* name;
    std::function<void(std::uint32_t x, std::uint32_t y, std::uint8_t* p)> pixel;
    int colorType;
    int bitDepth;
    std::size_t transparencyBytes; // 0: no tRNS chunk
};

const Reduction reductions[] = {
    {"opaque RGBA of many colours becomes RGB",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) { set(p, x, y, x ^ y, 255); }, 2, 8, 0},
    {"RGBA of many colours and alpha stays RGBA",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) { set(p, x, y, x ^ y, x + y); }, 6, 8,
     0},
    {"colours with one transparent colour become RGB and a tRNS colour",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         if (x < 10)
             set(p, 1, 2, 3, 0);
         else
             set(p, x, y, x ^ y, 255);
     },
     2, 8, 6},
    {"gray of many levels becomes 8-bit gray",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int v = (x + y) % 256;
         set(p, v, v, v, 255);
     },
     0, 8, 0},
    {"black and white becomes 1-bit gray",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int v = (x / 3 + y) % 2 * 255;
         set(p, v, v, v, 255);
     },
     0, 1, 0},
    {"four levels that 2 bits hold become 2-bit gray",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int v = (x + y) % 4 * 85;
         set(p, v, v, v, 255);
     },
     0, 2, 0},
    {"gray with one transparent level becomes gray and a tRNS level",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int v = (x + y) % 16 * 17;
         set(p, v, v, v, v == 34 ? 0 : 255);
     },
     0, 4, 2},
    {"gray with alpha of many values becomes gray and alpha",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int v = x % 256;
         set(p, v, v, v, y * 2);
     },
     4, 8, 0},
    {"three colours become a 2-bit palette without tRNS",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int i = (x / 7 + y / 5) % 3;
         set(p, i == 0 ? 200 : 0, i == 1 ? 200 : 0, i == 2 ? 200 : 0, 255);
     },
     3, 2, 0},
    {"two colours, one half transparent, become a 1-bit palette and one tRNS entry",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         if ((x / 4 + y / 4) % 2 != 0)
             set(p, 10, 20, 30, 128);
         else
             set(p, 250, 0, 0, 255);
     },
     3, 1, 1},
    {"twelve colours, two not opaque, become a 4-bit palette and two tRNS entries",
     [](std::uint32_t x, std::uint32_t y, std::uint8_t* p) {
         const int i = (x / 5 + y / 3) % 12;
         set(p, i * 20, 255 - i * 20, 100, i == 3 ? 0 : i == 7 ? 90 : 255);
     },
     3, 4, 2},
};

TEST(PngOptimizer, ChoosesTheSmallestFormThePixelsAllow) {
    for (const Reduction& r : reductions) {
        const OptimizedPng result = optimizeAndCheck(rgbaPicture(r.pixel), r.name);
        EXPECT_EQ(result.header.colorType, r.colorType) << r.name;
        EXPECT_EQ(result.header.bitDepth, r.bitDepth) << r.name;
        std::size_t transparency = 0;
        for (const pngtest::ParsedChunk& c : pngtest::parseChunks(result.bytes))
            if (c.type == "tRNS")
                transparency = c.data.size();
        EXPECT_EQ(transparency, r.transparencyBytes) << r.name;
    }
}

// A 16-bit RGB picture with gAMA, tEXt and tIME chunks, whose samples are `sample(x, y, channel)`.
Bytes rgb16Png(const std::function<std::uint16_t(std::uint32_t, std::uint32_t, int)>& sample) {
    Bytes raw;
    for (std::uint32_t y = 0; y < 64; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t v = sample(x, y, c);
                raw.push_back(static_cast<std::uint8_t>(v >> 8));
                raw.push_back(static_cast<std::uint8_t>(v));
            }
    }
    return pngtest::PngBuilder()
        .chunk("IHDR", pngtest::header(64, 64, 16, 2))
        .chunk("gAMA", pngtest::be32(45455))
        .chunk("tEXt", Bytes{'K', 0, 'v'})
        .chunk("IDAT", pngtest::deflated(raw))
        .chunk("tIME", Bytes(7, 1))
        .end()
        .bytes();
}

TEST(PngOptimizer, SixteenBitSamplesGoToEightBitsOnlyWhenBothBytesAreEqual) {
    const TPngImage exact = load(rgb16Png([](std::uint32_t x, std::uint32_t y, int c) {
        return static_cast<std::uint16_t>(((x * 3 + y * 5 + c * 70) % 256) * 257);
    }));
    EXPECT_EQ(optimizeAndCheck(exact, "high byte == low byte").header.bitDepth, 8);

    const TPngImage wide = load(rgb16Png([](std::uint32_t x, std::uint32_t y, int c) {
        return static_cast<std::uint16_t>(((x * 3 + y * 5 + c * 70) % 256) * 257 + (x == 9));
    }));
    const OptimizedPng kept = optimizeAndCheck(wide, "one sample with another low byte");
    EXPECT_EQ(kept.header.bitDepth, 16);
    EXPECT_EQ(kept.header.colorType, 2);

    // 16-bit RGBA whose transparent pixels share one colour that no opaque
    // pixel has: RGB and a tRNS colour.
    Bytes raw;
    for (std::uint32_t y = 0; y < 32; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < 32; ++x) {
            const bool clear = x < 4;
            for (const std::uint32_t v :
                 {clear ? 1000u : x * 2000 + 1, clear ? 2000u : y * 2000 + 3, clear ? 3000u : 7u,
                  clear ? 0u : 65535u}) {
                raw.push_back(static_cast<std::uint8_t>(v >> 8));
                raw.push_back(static_cast<std::uint8_t>(v));
            }
        }
    }
    const TPngImage keyed = load(pngtest::PngBuilder()
                                     .chunk("IHDR", pngtest::header(32, 32, 16, 6))
                                     .chunk("IDAT", pngtest::deflated(raw))
                                     .end()
                                     .bytes());
    const OptimizedPng key = optimizeAndCheck(keyed, "16-bit, one transparent colour");
    EXPECT_EQ(key.header.colorType, 2);
    EXPECT_EQ(key.header.bitDepth, 16);
    EXPECT_EQ(chunkTypes(key.bytes), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
}

TEST(PngOptimizer, KeepsOnlyTheChunksThatChangeWhatIsShown) {
    const TPngImage image = load(rgb16Png([](std::uint32_t x, std::uint32_t y, int c) {
        return static_cast<std::uint16_t>((x * 1000 + y * 7 + c) & 0xffff);
    }));
    const OptimizedPng result = optimizeAndCheck(image, "gAMA, tEXt, tIME");
    EXPECT_EQ(chunkTypes(result.bytes), (std::vector<std::string>{"IHDR", "gAMA", "IDAT", "IEND"}));
}

TEST(PngOptimizer, AnEmptyPictureIsRefused) {
    try {
        optimizePng(TPngImage());
        FAIL() << "no exception";
    } catch (const PngError& e) {
        EXPECT_EQ(e.kind(), PngFailure::EmptyImage);
    }
}

} // namespace
