// A TIFF page shown the way its orientation tag says, on every platform: the
// tag read from the file, and the stored rows turned or mirrored to match.

#include "PictureOrientation.h"
#include "TiffPicture.h"

#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 3 x 2 stored pixels named by letter, top row first: a b c / d e f. Each
// pixel's red byte holds its letter; the others tell padding from pixels.
Picture storedPicture(PixelFormat format) {
    const std::string letters = "abcdef";
    const std::size_t size = bytesPerPixel(format);
    const std::size_t stride = 3 * size + 5; // padded rows must not leak in
    auto rows = std::make_shared<std::vector<std::uint8_t>>(stride * 2, std::uint8_t{'.'});
    for (std::size_t i = 0; i < letters.size(); ++i) {
        std::uint8_t* pixel = rows->data() + (i / 3) * stride + (i % 3) * size;
        std::memset(pixel, 0, size);
        pixel[0] = static_cast<std::uint8_t>(letters[i]);
    }
    return {3, 2, stride, format, rows->data(), rows};
}

// The shown rows as letters, rows separated by '/'.
std::string shownLetters(const Picture& picture) {
    std::string text;
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        if (y > 0)
            text += '/';
        for (std::uint32_t x = 0; x < picture.width(); ++x)
            text += static_cast<char>(picture.row(y)[4 * x]);
    }
    return text;
}

TEST(PictureOrientation, EachTagValueShowsTheRowsItsWay) {
    const struct {
        int orientation;
        const char* shown;
    } cases[] = {
        {1, "abc/def"},  {2, "cba/fed"},  {3, "fed/cba"},  {4, "def/abc"},
        {5, "ad/be/cf"}, {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},
        {0, "abc/def"},  {9, "abc/def"},  {-6, "abc/def"},
    };
    for (const auto& c : cases) {
        const Picture shown = orientPicture(storedPicture(PixelFormat::Rgba8), c.orientation);
        EXPECT_EQ(shownLetters(shown), c.shown) << "orientation " << c.orientation;
        EXPECT_EQ(shown.format(), PixelFormat::Rgba8);
        EXPECT_EQ(shown.stride(), std::size_t{shown.width()} * 4);
    }
}

TEST(PictureOrientation, NarrowFormatsAreWidenedAsTheyTurn) {
    for (const PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Gray8}) {
        const Picture shown = orientPicture(storedPicture(format), 6);
        ASSERT_EQ(shown.width(), 2U);
        EXPECT_EQ(shownLetters(shown), "da/eb/fc");
        EXPECT_EQ(shown.row(0)[3], 255) << "opaque";
    }
    EXPECT_TRUE(orientPicture(Picture(), 6).empty());
}

TEST(TiffOrientation, ReadFromTheFirstPagesDirectory) {
    const auto orient6 = testdata::readFile(testdata::ownDir() / "graphics" / "orient6.tif");
    EXPECT_EQ(tiffOrientation(orient6), 6) << "the second page's own value is 1";
    const struct {
        const char* fixture;
        int orientation;
    } others[] = {{"bad.tif", 1}, {"small.bmp", 1}, {"empty.bmp", 1}};
    for (const auto& c : others) {
        const auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / c.fixture);
        EXPECT_EQ(tiffOrientation(bytes), c.orientation) << c.fixture;
    }
}

TEST(TiffOrientation, ValuesOutsideTheTagsRangeAreIgnored) {
    auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / "orient6.tif");
    // The first directory's entry for tag 274 holds its value in place.
    const std::vector<unsigned char> entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0};
    auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
    ASSERT_NE(at, bytes.end());
    for (const int value : {0, 9, 255}) {
        at[8] = static_cast<unsigned char>(value);
        EXPECT_EQ(tiffOrientation(bytes), 1) << value;
    }
    at[8] = 8;
    EXPECT_EQ(tiffOrientation(bytes), 8);
}

} // namespace
