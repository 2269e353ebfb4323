// The vector row filters (SSE2, and SSE4.1 where the processor has it, and
// the choice unfilterRow makes) against the portable ones on the same rows:
// every filter type, every pixel size, row lengths from one pixel to a few
// hundred, every length up to 48 pixels (so that each block loop meets each
// tail); and the reader's loop that takes rows two at a time.

#include "PngFilters.h"
#include "PngFormat.h"
#include "PngRows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

TEST(RowFilters, VectorPathsMatchThePortableOnes) {
    std::mt19937 random(17);
    for (unsigned step : {1u, 2u, 3u, 4u, 6u, 8u})
        for (std::uint8_t type = 0; type <= 4; ++type)
            for (std::size_t pixels = 1; pixels <= 300; pixels += pixels < 48 ? 1 : 37) {
                SCOPED_TRACE(::testing::Message() << "step " << step << ", filter " << int{type}
                                                  << ", " << pixels << " pixels");
                const std::size_t size = pixels * step;
                std::vector<std::uint8_t> prev(size), row(size);
                for (auto& b : prev)
                    b = static_cast<std::uint8_t>(random());
                for (auto& b : row)
                    b = static_cast<std::uint8_t>(random());
                std::vector<std::uint8_t> fast = row, portable = row;
                ASSERT_TRUE(png::unfilterRow(type, fast.data(), prev.data(), size, step));
                ASSERT_TRUE(
                    png::unfilterRowPortable(type, portable.data(), prev.data(), size, step));
                ASSERT_EQ(fast, portable);
                for (const png::FilterPath path : {png::FilterPath::Sse2, png::FilterPath::Sse41}) {
                    if (!png::haveFilterPath(path))
                        continue;
                    SCOPED_TRACE(path == png::FilterPath::Sse2 ? "SSE2" : "SSE4.1");
                    std::vector<std::uint8_t> wide = row;
                    ASSERT_TRUE(png::unfilterRow(path, type, wide.data(), prev.data(), size, step));
                    ASSERT_EQ(wide, portable);
                }
            }
    std::vector<std::uint8_t> row(4), prev(4);
    EXPECT_FALSE(png::unfilterRow(5, row.data(), prev.data(), 4, 4));
    for (const png::FilterPath path :
         {png::FilterPath::Portable, png::FilterPath::Sse2, png::FilterPath::Sse41}) {
        if (png::haveFilterPath(path)) {
            EXPECT_FALSE(png::unfilterRow(path, 5, row.data(), prev.data(), 4, 4));
        }
    }
    if (!png::haveFilterPath(png::FilterPath::Sse41))
        std::printf("This processor lacks SSE4.1: its Paeth loop is not compared.\n");
}

TEST(RowFilters, WritersSubFilterMatchesThePortableOne) {
    std::mt19937 random(29);
    for (unsigned step : {1u, 2u, 3u, 4u, 6u, 8u})
        for (std::size_t size = 0; size <= 200; ++size) {
            SCOPED_TRACE(::testing::Message() << "step " << step << ", " << size << " bytes");
            std::vector<std::uint8_t> row(size);
            for (auto& b : row)
                b = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> fast(size + 1, 0xa5), portable(size + 1, 0xa5);
            png::filterSub(row.data(), fast.data(), size, step);
            png::filterSubPortable(row.data(), portable.data(), size, step);
            ASSERT_EQ(fast, portable); // the byte after the row untouched by both
            ASSERT_EQ(fast.back(), 0xa5);
            // Unfiltering gives the row back.
            fast.pop_back();
            if (size > 0 && size % step == 0) {
                const std::vector<std::uint8_t> zeros(size);
                ASSERT_TRUE(png::unfilterRow(1, fast.data(), zeros.data(), size, step));
                ASSERT_EQ(fast, row);
            }
        }
}

// The reader's row loop does two rows at once where it can (1-byte pixels,
// Average or Paeth in both): the same bytes as the portable filters row by
// row, over runs of such rows of every length and parity, mixed with the
// other filters, in plain pictures and Adam7 passes.
TEST(RowFilters, RowsInPairsMatchThePortableOnesRowByRow) {
    std::mt19937 random(41);
    const std::uint8_t patterns[][8] = {{3, 3, 3, 3, 3, 3, 3, 3},
                                        {4, 4, 4, 4, 4, 4, 4, 4},
                                        {3, 4, 4, 3, 1, 4, 3, 2},
                                        {4, 0, 3, 3, 3, 2, 4, 4},
                                        {1, 2, 0, 4, 3, 4, 0, 3}};
    for (const int depth : {8, 16})
        for (const int colorType : {png::Gray, png::Palette, png::GrayAlpha})
            for (const std::uint32_t width : {1u, 2u, 7u, 64u, 301u})
                for (const auto& pattern : patterns) {
                    if (depth == 16 && colorType == png::Palette)
                        continue;
                    for (const int interlace : {0, 1}) {
                        const png::Header h{width, 11, depth, colorType, 0, 0, interlace};
                        SCOPED_TRACE(::testing::Message()
                                     << "depth " << depth << ", colour type " << colorType
                                     << ", width " << width << ", interlace " << interlace
                                     << ", filters from " << int{pattern[0]} << int{pattern[1]});
                        const png::PassPlan plan = png::passPlan(h);
                        std::vector<std::uint8_t> data(static_cast<std::size_t>(plan.total));
                        for (auto& b : data)
                            b = static_cast<std::uint8_t>(random());
                        std::size_t row = 0;
                        for (const png::SubImage& s : plan)
                            for (std::uint32_t r = 0; r < s.rows; ++r, ++row)
                                data[s.offset + r * (s.rowBytes + 1)] = pattern[row % 8];
                        // Row by row with the portable filters.
                        std::vector<std::uint8_t> expected = data;
                        for (const png::SubImage& s : plan) {
                            const auto size = static_cast<std::size_t>(s.rowBytes);
                            const std::vector<std::uint8_t> zeros(size);
                            const std::uint8_t* prev = zeros.data();
                            for (std::uint32_t r = 0; r < s.rows; ++r) {
                                std::uint8_t* at = expected.data() + s.offset + r * (size + 1);
                                ASSERT_TRUE(png::unfilterRowPortable(at[0], at + 1, prev, size,
                                                                     png::filterStep(h)));
                                prev = at + 1;
                            }
                        }
                        // The reader's loop, on each pass as on a picture of its own;
                        // a plain picture in two parts, as rows come from zlib.
                        std::vector<std::uint8_t> got = data;
                        for (const png::SubImage& s : plan) {
                            if (s.empty())
                                continue;
                            png::Header passHeader = h;
                            passHeader.width = s.width;
                            passHeader.height = s.rows;
                            passHeader.interlace = 0;
                            std::uint8_t* pass = got.data() + s.offset;
                            const auto stride = static_cast<std::size_t>(s.rowBytes) + 1;
                            if (interlace == 0) {
                                ASSERT_TRUE(unfilterRows(passHeader, pass, stride, 0, 5));
                                ASSERT_TRUE(unfilterRows(passHeader, pass, stride, 5, s.rows));
                            } else {
                                ASSERT_TRUE(unfilterRows(passHeader, pass, stride));
                            }
                        }
                        ASSERT_EQ(got, expected);
                    }
                }
}
