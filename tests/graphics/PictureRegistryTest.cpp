/*
 * Checks the picture registry through its public calls: which formats the shared one lists, in
 * what order, and which entry a lookup by extension returns. Two entries under one extension both
 * stay in the list, but a lookup gives the later one. The last test fills a registry of its own
 * with two loaders that are told apart by the size of their pictures.
 */
#include "QtPictureRegistry.h"

#include "LargeBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Picture first(std::span<const std::uint8_t>) {
    // The buffer holds width * height * 4 bytes: 4 here, 2 * 2 * 4 = 16 in the other loader.
    return Picture::fromRgba(1, 1, LargeBuffer(4));
}
Picture second(std::span<const std::uint8_t>) {
    return Picture::fromRgba(2, 2, LargeBuffer(16));
}

TEST(PictureRegistry, StandardFormatsInRegistrationOrder) {
    std::string seen;
    for (const PictureFormat& f : qtPictureRegistry().formats())
        seen += (seen.empty() ? "" : "|") + f.extension + '=' + f.description;
    EXPECT_EQ(seen,
              "png=PNG graphics from DevExpress|wmf=Metafiles|emf=Enhanced Metafiles|ico=Icons|"
              "tiff=TIFF Images|tif=TIFF Images|bmp=Bitmaps|jpg=JPEG Images|jpeg=JPEG Images|"
              "gif=GIF Images|webp=WebP Images|svg=SVG Drawings|png=Portable Network Graphics");
}

TEST(PictureRegistry, PngReaderEntryOverridesTheEarlierOne) {
    EXPECT_EQ(qtPictureRegistry().find("png")->description, "Portable Network Graphics");
}

TEST(PictureRegistry, ExtensionsMatchWithoutRegardToCase) {
    const PictureRegistry& registry = qtPictureRegistry();
    EXPECT_EQ(registry.find("BmP")->description, "Bitmaps");
    EXPECT_EQ(registry.find("TIFF")->description, "TIFF Images");
    EXPECT_EQ(registry.find("JPG")->description, "JPEG Images");
    EXPECT_EQ(registry.find("heic"), nullptr);
    EXPECT_EQ(registry.find(""), nullptr);
}

TEST(PictureRegistry, LaterRegistrationWins) {
    PictureRegistry registry;
    registry.add("Abc", "first", first);
    registry.add("aBC", "second", second);
    registry.add("other", "third", first);
    ASSERT_NE(registry.find("abc"), nullptr);
    EXPECT_EQ(registry.find("ABC")->description, "second");
    // Width 2 comes from the second loader, so its function won along with its description.
    EXPECT_EQ(registry.find("abc")->load({}).width(), 2U);
}

} // namespace
