// Pictures between our type and Qt's: every format Qt's readers give becomes
// the same straight RGBA, and a QImage of a picture shares its rows.

#include "QtPicture.h"

#include "LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Goes through row(y) for each line, so the result is tightly packed at width * 4 bytes a row,
// wherever the picture keeps its rows.
Bytes rgbaOf(const Picture& picture) {
    Bytes rgba;
    for (std::uint32_t y = 0; y < picture.height(); ++y)
        rgba.insert(rgba.end(), picture.row(y), picture.row(y) + picture.width() * 4);
    return rgba;
}

// Two pixels: half-transparent red, then opaque slate; in gray, two levels.
QImage twoPixels(QImage::Format format) {
    // Built directly, since for an indexed image setPixel takes a position in the colour table,
    // and a conversion would leave the choice of that table to Qt.
    if (format == QImage::Format_Indexed8) {
        QImage image(2, 1, format);
        image.setColorTable({qRgba(255, 0, 0, 128), qRgba(10, 20, 30, 255)});
        image.setPixel(0, 0, 0);
        image.setPixel(1, 0, 1);
        return image;
    }
    // The levels are written as raw bytes, so the expected 54 and 18 don't depend on how Qt weighs
    // red, green and blue.
    if (format == QImage::Format_Grayscale8) {
        QImage image(2, 1, format);
        image.bits()[0] = 54;
        image.bits()[1] = 18;
        return image;
    }
    // Formats without alpha drop the 128 in the conversion, which is why their rows expect 255.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 128));
    image.setPixel(1, 0, qRgba(10, 20, 30, 255));
    return image.convertToFormat(format);
}

TEST(QtPicture, EveryFormatOfTheReadersBecomesStraightRgba) {
    const struct {
        const char* name;
        QImage::Format format;
        Bytes rgba;
    } cases[] = {
        {"ARGB32", QImage::Format_ARGB32, {255, 0, 0, 128, 10, 20, 30, 255}},
        {"ARGB32Premultiplied",
         QImage::Format_ARGB32_Premultiplied,
         {255, 0, 0, 128, 10, 20, 30, 255}},
        {"RGBA8888", QImage::Format_RGBA8888, {255, 0, 0, 128, 10, 20, 30, 255}},
        {"RGB32", QImage::Format_RGB32, {255, 0, 0, 255, 10, 20, 30, 255}},
        {"RGB888", QImage::Format_RGB888, {255, 0, 0, 255, 10, 20, 30, 255}},
        {"Indexed8", QImage::Format_Indexed8, {255, 0, 0, 128, 10, 20, 30, 255}},
        {"Grayscale8", QImage::Format_Grayscale8, {54, 54, 54, 255, 18, 18, 18, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = twoPixels(c.format);
        // Makes sure the case really tests the format it names, not one the helper fell back to.
        ASSERT_EQ(image.format(), c.format);
        const Picture picture = pictureOf(image);
        ASSERT_EQ(picture.format(), PixelFormat::Rgba8);
        ASSERT_EQ(picture.width(), 2U);
        ASSERT_EQ(picture.height(), 1U);
        EXPECT_EQ(rgbaOf(picture), c.rgba);
    }
    EXPECT_TRUE(pictureOf(QImage()).empty());
}

TEST(QtPicture, ImageSharesThePicturesRowsAndKeepsThemAlive) {
    LargeBuffer pixels(2 * 2 * 4);
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 4};
    std::memcpy(pixels.data(), rgba, sizeof rgba);
    // Declared outside the block so that it outlives the picture; the pixel checks further down
    // then read rows that the image alone keeps alive.
    QImage image;
    const std::uint8_t* rows = nullptr;
    {
        const Picture picture = Picture::fromRgba(2, 2, std::move(pixels));
        rows = picture.row(0);
        image = qimageOf(picture);
    }
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.constBits(), rows) << "no copy of the rows";
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 255, 0, 128));
    // The values 1, 2, 3 at alpha 4 would be rounded away by a premultiplied format, so this also
    // shows that the alpha is straight.
    EXPECT_EQ(image.pixel(1, 1), qRgba(1, 2, 3, 4));
    EXPECT_TRUE(qimageOf(Picture()).isNull());
}

} // namespace
