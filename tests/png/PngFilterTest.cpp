// The vector row filters (SSE2, and SSE4.1 where the processor has it, and
// the choice unfilterRow makes) against the portable ones on the same rows:
// every filter type, every pixel size, row lengths from one pixel to a few
// hundred, every length up to 48 pixels (so that each block loop meets each
// tail).

#include "PngFormat.h"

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
