#pragma once

// The picture files every window must load alike, whatever decodes them (Qt's
// readers on Linux, the Windows Imaging Component on Windows): a fixture
// copied under a chosen name, and either the exact message or the picture's
// size and some of its pixels. Each window's test runs every row.

#include <cstdint>
#include <ostream>
#include <vector>

namespace picturecases {

struct Pixel {
    std::uint32_t x, y;
    std::uint32_t colour; // 0xAARRGGBB
};

struct FileCase {
    const char* name;
    // In tests/data/graphics; "name#N" keeps the first N bytes; nullptr:
    // nothing is created; "/": a folder.
    const char* fixture;
    const char* fileName;
    const char* message; // "{file}" stands for the full file name
    std::uint32_t width = 0, height = 0;
    std::vector<Pixel> pixels = {};
    const char* description = nullptr;
    // Where Wine's codecs depart from what Windows documents: the Windows
    // test skips the row under Wine with this reason.
    const char* wineDiffers = nullptr;
    // The Windows window reads fewer formats: its message where it differs.
    const char* windowsMessage = nullptr;
};

// The row's name in test output, instead of its bytes.
inline void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::uint32_t red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff, white = 0xffffffff,
                        black = 0xff000000, slate = 0xff0a141e, darkCyan = 0xff008083;

inline const char* const pngHeaderMessage =
    "The file being read is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corrupted, try obtaining it again";

inline const std::vector<Pixel> smallPixels = {{0, 0, red},   {1, 0, green}, {2, 0, blue},
                                               {0, 1, white}, {1, 1, black}, {2, 1, slate}};

// Seen a quarter turn clockwise: the stored bottom row becomes the left column.
inline const std::vector<Pixel> turnedPixels = {{0, 0, white}, {1, 0, red},   {0, 1, black},
                                                {1, 1, green}, {0, 2, slate}, {1, 2, blue}};

// The small picture drawn one pixel wider, its last column left transparent.
inline const std::vector<Pixel> drawnPixels = {{0, 0, red},   {2, 0, blue}, {1, 1, black},
                                               {2, 1, slate}, {3, 0, 0},    {3, 1, 0}};

inline const char* const webpUnknownOnWindows = "Unknown picture file extension (.webp)";
inline const char* const svgUnknownOnWindows = "Unknown picture file extension (.svg)";

inline const std::vector<FileCase> fileCases = {
    {"Bitmap", "small.bmp", "small.bmp", nullptr, 3, 2, smallPixels, "Bitmaps"},
    {"EmptyBitmapIsEmptyPicture", "empty.bmp", "empty.bmp", nullptr, 0, 0, {}, "Bitmaps"},
    {"BitmapCutShort", "truncated.bmp", "truncated.bmp", "Stream read error"},
    {"BitmapShorterThanItsHeader", "small.bmp#5", "short.bmp", "Stream read error"},
    {"BitmapWithImpossibleDepth", "bad-depth.bmp", "bad-depth.bmp", "Bitmap image is not valid"},
    {"BitmapWithJpegInside", "jpeg-inside.bmp", "jpeg-inside.bmp", "Bitmap image is not valid"},
    {"PngUnderBitmapName", "small.png", "picture.bmp", "Bitmap image is not valid"},
    {"PngInCapitals", "small.png", "SMALL.PNG", nullptr, 3, 2, smallPixels,
     "Portable Network Graphics"},
    {"BitmapUnderPngName", "small.bmp", "picture.png", pngHeaderMessage},
    {"GarbageIcon", "garbage.ico", "garbage.ico", "Icon image is not valid"},
    {"EmptyIcon", "empty.bmp", "empty.ico", "Icon image is not valid"},
    {"Icon32x32WithMostColours",
     "several.ico",
     "several.ico",
     nullptr,
     32,
     32,
     {{0, 0, blue}, {31, 31, blue}},
     "Icons"},
    {"IconWithout32x32ShowsLargest",
     "no32.ico",
     "no32.ico",
     nullptr,
     48,
     48,
     {{0, 0, green}, {47, 47, green}}},
    {"IconClaimingMoreEntriesThanItHolds",
     "overcounted.ico",
     "overcounted.ico",
     nullptr,
     16,
     16,
     {{0, 0, green}}},
    {"IconEntryOutsideTheFileIsPassedOver",
     "broken-entry.ico",
     "broken.ico",
     nullptr,
     32,
     32,
     {{0, 0, green}}},
    {"IconEntryStoredAsPng",
     "png-entry.ico",
     "png-entry.ico",
     nullptr,
     256,
     256,
     {{0, 0, green}, {255, 255, green}}},
    {"TiffFirstPageTurnedByItsOrientation", "orient6.tif", "orient6.tif", nullptr, 2, 3,
     turnedPixels, "TIFF Images"},
    {"TiffLongExtension", "orient6.tif", "orient6.Tiff", nullptr, 2, 3, turnedPixels},
    {"TiffCompressedAsJpeg",
     "jpeg.tif",
     "jpeg.tif",
     nullptr,
     4,
     4,
     {{0, 0, darkCyan}},
     nullptr,
     "Wine 8's TIFF decoder reads neither JPEG-compressed strips nor YCbCr pages (photometric "
     "interpretation 6) and CreateDecoderFromStream fails; Windows documents its TIFF codec "
     "as "
     "following TIFF 6.0, which defines both"},
    {"TiffNotValid", "bad.tif", "bad.tif", "TIFF image is not valid"},
    // The decoders go by content; a file of another format under the name
    // is refused as the name's format.
    {"PngUnderTiffName", "small.png", "picture.tif", "TIFF image is not valid"},
    {"JpegUnderTiffName", "photo.jpg", "photo.tif", "TIFF image is not valid"},
    {"BitmapUnderTiffName", "small.bmp", "picture.tiff", "TIFF image is not valid"},
    {"EmptyMetafile", "empty.bmp", "empty.wmf", "Metafile is not valid"},
    // clang-format off
    {"Jpeg", "photo.jpg", "photo.jpg", nullptr, 4, 4, {{0, 0, darkCyan}, {3, 3, darkCyan}},
     "JPEG Images"},
    {"JpegLongExtensionInCapitals", "photo.jpg", "photo.JPEG", nullptr, 4, 4, {{0, 0, darkCyan}},
     "JPEG Images"},
    {"JpegTurnedByItsExifOrientation", "orient6.jpg", "orient6.jpg", nullptr, 8, 16,
     {{0, 0, black}, {7, 7, black}, {0, 8, white}, {7, 15, white}}},
    {"PngUnderJpegName", "small.png", "picture.jpg", "JPEG image is not valid"},
    {"Gif", "small.gif", "small.gif", nullptr, 3, 2, smallPixels, "GIF Images"},
    {"PngUnderGifName", "small.png", "picture.gif", "GIF image is not valid"},
    // Where the Windows window has no reader, the extension is unknown there.
    {"Webp", "small.webp", "small.webp", nullptr, 3, 2, smallPixels, "WebP Images", nullptr,
     webpUnknownOnWindows},
    {"PngUnderWebpName", "small.png", "picture.webp", "WebP image is not valid", 0, 0, {}, nullptr,
     nullptr, webpUnknownOnWindows},
    {"SvgOnATransparentBackground", "small.svg", "small.svg", nullptr, 4, 2, drawnPixels,
     "SVG Drawings", nullptr, svgUnknownOnWindows},
    {"SvgSizedByItsViewBox", "viewbox.svg", "viewbox.svg", nullptr, 6, 4,
     {{0, 0, red}, {2, 1, slate}, {5, 3, 0}}, nullptr, nullptr, svgUnknownOnWindows},
    {"SvgWithoutSizeTakesTheBoundsOfItsDrawing", "sizeless.svg", "sizeless.svg", nullptr, 3, 2,
     smallPixels, nullptr, nullptr, svgUnknownOnWindows},
    {"SvgWithoutSizeOrDrawingTakesTheDefault", "empty.svg", "empty.svg", nullptr, 300, 150,
     {{0, 0, 0}, {299, 149, 0}}, nullptr, nullptr, svgUnknownOnWindows},
    {"SvgCutShort", "broken.svg", "broken.svg", "SVG drawing is not valid", 0, 0, {}, nullptr,
     nullptr, svgUnknownOnWindows},
    {"PngUnderSvgName", "small.png", "picture.svg", "SVG drawing is not valid", 0, 0, {}, nullptr,
     nullptr, svgUnknownOnWindows},
    // clang-format on
    {"HeicIsUnknown", "small.png", "photo.heic", "Unknown picture file extension (.heic)"},
    {"ExtensionKeepsItsCaseInTheMessage", "small.png", "photo.HEIC",
     "Unknown picture file extension (.HEIC)"},
    {"NoExtension", "small.png", "picture", "Unknown picture file extension (.)"},
};

} // namespace picturecases
