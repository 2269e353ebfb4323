// Pictures as the windows show them: the owner keeps rows alive, and every
// pixel format widens to the same RGBA.

#include "Picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Picture, RgbaKeepsItsRowsAliveInEveryCopy) {
    // One row of two pixels at four bytes each, so the buffer has exactly the 8 bytes of rgba.
    LargeBuffer pixels(2 * 1 * 4);
    const std::uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(pixels.data(), rgba, sizeof rgba);
    Picture copy;
    {
        const Picture picture = Picture::fromRgba(2, 1, std::move(pixels));
        // picture owns the moved buffer and ends with this block, so the rows read below exist
        // only if the copy shares their ownership.
        copy = picture;
    }
    ASSERT_EQ(copy.width(), 2U);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.row(0), copy.row(0) + 8),
              std::vector<std::uint8_t>(rgba, rgba + 8));
    // Three RGBA pixels need 12 bytes; a buffer of 8 has to throw, or row(0) would reach past its
    // end.
    EXPECT_THROW(Picture::fromRgba(3, 1, LargeBuffer(8)), std::exception);
}

TEST(Picture, EveryFormatWidensToOpaqueRgba) {
    struct Case {
        PixelFormat format;
        std::vector<std::uint8_t> row; // one pixel, then padding of the stride
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        {PixelFormat::Rgb8, {10, 20, 30, 99}, {10, 20, 30, 255}},
        {PixelFormat::Gray8, {77, 99, 99, 99}, {77, 77, 77, 255}},
        {PixelFormat::Rgba8, {1, 2, 3, 4, 99}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        auto rows = std::make_shared<std::vector<std::uint8_t>>(c.row);
        // The second row starts one stride on, at byte 4 or 5. A reader that took width times
        // pixel size instead would read the padding 99 as a colour.
        rows->insert(rows->end(), c.row.begin(), c.row.end()); // a second row
        const Picture picture(1, 2, c.row.size(), c.format, rows->data(), rows);
        const Picture rgba = toRgba(picture);
        ASSERT_EQ(rgba.format(), PixelFormat::Rgba8);
        ASSERT_EQ(rgba.stride(), 4U);
        for (std::uint32_t y = 0; y < 2; ++y)
            EXPECT_EQ(std::vector<std::uint8_t>(rgba.row(y), rgba.row(y) + 4), c.rgba);
    }
    EXPECT_TRUE(toRgba(Picture()).empty());
}
