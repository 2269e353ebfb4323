// The pass plan against a count made pixel by pixel: for every small size and
// pixel depth, each Adam7 sub-image holds exactly the pixels of its pass, the
// filtered rows follow one another, and the total is the bytes the reader
// inflates.

#include "PngFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// The Adam7 pass of pixel (x, y), 0 to 6, from the format's 8 x 8 pattern.
int passOf(std::uint32_t x, std::uint32_t y) {
    static constexpr int pattern[8][8] = {{0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                          {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                          {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                          {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6}};
    return pattern[y % 8][x % 8];
}

} // namespace

TEST(PassPlan, SubImagesHoldExactlyThePixelsOfTheirPass) {
    const struct {
        int colorType, depth;
    } kinds[] = {{png::Gray, 1},      {png::Gray, 2}, {png::Palette, 4}, {png::Gray, 8},
                 {png::GrayAlpha, 8}, {png::Rgb, 8},  {png::Rgba, 16}};
    for (const auto& kind : kinds)
        for (std::uint32_t width = 1; width <= 19; ++width)
            for (std::uint32_t height = 1; height <= 19; ++height) {
                SCOPED_TRACE(::testing::Message() << width << "x" << height << ", colour type "
                                                  << kind.colorType << ", depth " << kind.depth);
                png::Header h{width, height, kind.depth, kind.colorType, 0, 0, 1};
                const int bits = png::bitsPerPixel(h);
                const png::PassPlan plan = png::passPlan(h);
                ASSERT_EQ(plan.count, 7);
                std::uint64_t offset = 0, widest = 0;
                for (int p = 0; p < 7; ++p) {
                    const png::SubImage& s = plan.images[static_cast<std::size_t>(p)];
                    std::uint32_t columns = 0, rows = 0;
                    // Its pixels, and how many lie on its first row and in its first column.
                    std::uint32_t count = 0;
                    for (std::uint32_t y = 0; y < height; ++y)
                        for (std::uint32_t x = 0; x < width; ++x)
                            count += passOf(x, y) == p;
                    for (std::uint32_t x = 0; x < width; ++x)
                        columns += passOf(x, s.pass.y0) == p;
                    for (std::uint32_t y = 0; y < height; ++y)
                        rows += passOf(s.pass.x0, y) == p;
                    if (count == 0) {
                        EXPECT_TRUE(s.empty());
                        EXPECT_EQ(s.filteredBytes(), 0u);
                    } else {
                        EXPECT_EQ(s.width, columns);
                        EXPECT_EQ(s.rows, rows);
                        EXPECT_EQ(std::uint64_t{s.width} * s.rows, count);
                        EXPECT_EQ(s.rowBytes, (std::uint64_t{columns} * bits + 7) / 8);
                        widest = std::max(widest, s.rowBytes);
                    }
                    EXPECT_EQ(s.offset, offset);
                    offset += s.filteredBytes();
                }
                EXPECT_EQ(plan.total, offset);
                EXPECT_EQ(plan.maxRowBytes, widest);
                EXPECT_EQ(png::filteredSize(h), offset);

                h.interlace = 0;
                const png::PassPlan flat = png::passPlan(h);
                ASSERT_EQ(flat.count, 1);
                const std::uint64_t row = (std::uint64_t{width} * bits + 7) / 8;
                EXPECT_EQ(flat.images[0].width, width);
                EXPECT_EQ(flat.images[0].rows, height);
                EXPECT_EQ(flat.images[0].rowBytes, row);
                EXPECT_EQ(flat.total, height * (1 + row));
            }
}

TEST(PassPlan, LargestPictureIsCountedIn64Bits) {
    const png::Header h{65535, 65535, 16, png::Rgba, 0, 0, 1};
    const png::PassPlan plan = png::passPlan(h);
    EXPECT_EQ(plan.total, std::uint64_t{65535} * 65535 * 8 + 8192 + 8192 + 8192 + 16384 + 16384 +
                              32768 + 32767);
}
