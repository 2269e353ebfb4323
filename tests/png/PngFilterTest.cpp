// The SSE2 row filters against the portable ones on the same rows: every
// filter type, every pixel size, row lengths from one pixel to a few hundred.

#include "PngFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(RowFilters, VectorPathsMatchThePortableOnes) {
    std::mt19937 random(17);
    for (unsigned step : {1u, 2u, 3u, 4u, 6u, 8u})
        for (std::uint8_t type = 0; type <= 4; ++type)
            for (std::size_t pixels = 1; pixels <= 300; pixels += pixels < 20 ? 1 : 37) {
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
            }
    std::vector<std::uint8_t> row(4), prev(4);
    EXPECT_FALSE(png::unfilterRow(5, row.data(), prev.data(), 4, 4));
}
