// The reader's rules on bytes built in the test: one row per rejection, in the
// order the reader checks, plus the faults it refuses or tolerates on purpose.

#include "Files.h"
#include "PngBuilder.h"
#include "SysError.h"
#include "TPngImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace pngtest;

namespace {

// A 2 x 2 8-bit gray picture with filter byte None on each row.
Bytes grayRows() {
    return {0, 10, 20, 0, 30, 40};
}

PngBuilder grayStart() {
    PngBuilder b;
    b.chunk("IHDR", header(2, 2, 8, png::Gray));
    return b;
}

Bytes validGray() {
    return grayStart().chunk("IDAT", deflated(grayRows())).end().bytes();
}

Bytes withoutLast(Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
}

struct Rejection {
    const char* name;
    std::function<Bytes()> bytes;
    PngFailure kind;
    std::string detail = {}; // the deflate library's words, for invalid compressed data
};

const std::vector<Rejection>& rejections() {
    static const std::vector<Rejection> rows{
        // The classic reader's table, in its order of checking.
        {"EmptyInput", [] { return Bytes{}; }, PngFailure::InvalidHeader},
        {"ThreeBytes",
         [] {
             return Bytes{137, 80, 78};
         },
         PngFailure::InvalidHeader},
        {"WrongSignatureByte",
         [] {
             Bytes b = validGray();
             b[7] = 0;
             return b;
         },
         PngFailure::InvalidHeader},
        {"FirstChunkNotIhdr",
         [] {
             return PngBuilder()
                 .chunk("gAMA", be32(45455))
                 .chunk("IHDR", header(2, 2, 8, 0))
                 .bytes();
         },
         PngFailure::IhdrNotFirst},
        {"IhdrShorterThan13",
         [] {
             Bytes h = header(2, 2, 8, 0);
             h.pop_back();
             return PngBuilder().chunk("IHDR", h).bytes();
         },
         PngFailure::IhdrCorrupted},
        {"WidthAbove65535",
         [] { return PngBuilder().chunk("IHDR", header(65536, 1, 8, 0)).bytes(); },
         PngFailure::SizeTooLarge},
        {"HeightAbove65535",
         [] { return PngBuilder().chunk("IHDR", header(1, 65536, 8, 0)).bytes(); },
         PngFailure::SizeTooLarge},
        {"CompressionMethodOne",
         [] { return PngBuilder().chunk("IHDR", header(2, 2, 8, 0, 0, 1)).bytes(); },
         PngFailure::UnknownCompression},
        {"InterlaceMethodTwo",
         [] { return PngBuilder().chunk("IHDR", header(2, 2, 8, 0, 2)).bytes(); },
         PngFailure::UnknownInterlace},
        {"HeaderChecksBeforeItsCrc",
         [] { return PngBuilder().chunk("IHDR", header(70000, 2, 8, 0), false).bytes(); },
         PngFailure::SizeTooLarge},
        {"IhdrCrc", [] { return PngBuilder().chunk("IHDR", header(2, 2, 8, 0), false).bytes(); },
         PngFailure::CrcError},
        {"AncillaryCrc",
         [] {
             return grayStart()
                 .chunk("tEXt", {'a', 0, 'b'}, false)
                 .chunk("IDAT", deflated(grayRows()))
                 .end()
                 .bytes();
         },
         PngFailure::CrcError},
        {"IdatCrc",
         [] { return grayStart().chunk("IDAT", deflated(grayRows()), false).end().bytes(); },
         PngFailure::CrcError},
        {"IendCrc",
         [] {
             return grayStart()
                 .chunk("IDAT", deflated(grayRows()))
                 .chunk("IEND", {}, false)
                 .bytes();
         },
         PngFailure::CrcError},
        {"CrcBeforeUnknownCritical", [] { return grayStart().chunk("ABCD", {1}, false).bytes(); },
         PngFailure::CrcError},
        {"UnknownCriticalChunk", [] { return grayStart().chunk("ABCD", {1}).bytes(); },
         PngFailure::UnknownCritical},
        {"ImageDataRunsIntoAnotherChunk",
         [] {
             const Bytes z = deflated(grayRows());
             return grayStart()
                 .chunk("IDAT", Bytes(z.begin(), z.begin() + 4))
                 .chunk("tEXt", {'a', 0, 'b'})
                 .chunk("IDAT", Bytes(z.begin() + 4, z.end()))
                 .end()
                 .bytes();
         },
         PngFailure::MissingImageParts},
        {"ImageDataStopsAtIend",
         [] {
             const Bytes z = deflated(grayRows());
             return grayStart().chunk("IDAT", Bytes(z.begin(), z.begin() + 4)).end().bytes();
         },
         PngFailure::MissingImageParts},
        {"CompressedDataEndsBeforeThePicture",
         [] {
             return grayStart().chunk("IDAT", deflated({0, 10, 20})).end().bytes();
         },
         PngFailure::MissingImageParts},
        {"NotZlibData",
         [] {
             return grayStart().chunk("IDAT", {1, 2, 3, 4}).end().bytes();
         },
         PngFailure::InvalidCompressedData, "incorrect header check"},
        {"InvalidDeflateBlock",
         [] {
             return grayStart().chunk("IDAT", {0x78, 0x9c, 0xff, 0xff, 0xff}).end().bytes();
         },
         PngFailure::InvalidCompressedData, "invalid block type"},
        {"PaletteNotMultipleOfThree",
         [] {
             return PngBuilder()
                 .chunk("IHDR", header(2, 2, 8, 3))
                 .chunk("PLTE", {1, 2, 3, 4})
                 .bytes();
         },
         PngFailure::InvalidPalette},
        {"PaletteOf257Entries",
         [] {
             return PngBuilder()
                 .chunk("IHDR", header(2, 2, 8, 3))
                 .chunk("PLTE", Bytes(771))
                 .bytes();
         },
         PngFailure::InvalidPalette},
        {"TransparencyOf257Bytes",
         [] {
             return PngBuilder()
                 .chunk("IHDR", header(2, 2, 8, 3))
                 .chunk("PLTE", Bytes(768))
                 .chunk("tRNS", Bytes(257))
                 .bytes();
         },
         PngFailure::InvalidPalette},
        {"DataEndsWhereAChunkShouldBegin", [] { return grayStart().bytes(); },
         PngFailure::UnexpectedEnd},
        {"DataEndsInsideAChunkHeader", [] { return withoutLast(grayStart().bytes(), 21); },
         PngFailure::UnexpectedEnd},
        {"DataEndsBeforeIend", [] { return withoutLast(validGray(), 12); },
         PngFailure::UnexpectedEnd},
        {"IendWithoutImageData", [] { return grayStart().end().bytes(); }, PngFailure::NoImageData},
        // Faults of the classic reader that we refuse instead of crashing on later.
        {"ZeroWidth", [] { return PngBuilder().chunk("IHDR", header(0, 2, 8, 0)).bytes(); },
         PngFailure::IhdrCorrupted},
        {"ZeroHeight", [] { return PngBuilder().chunk("IHDR", header(2, 0, 8, 0)).bytes(); },
         PngFailure::IhdrCorrupted},
        {"ColorTypeOne", [] { return PngBuilder().chunk("IHDR", header(2, 2, 8, 1)).bytes(); },
         PngFailure::IhdrCorrupted},
        {"GrayDepthThree", [] { return PngBuilder().chunk("IHDR", header(2, 2, 3, 0)).bytes(); },
         PngFailure::IhdrCorrupted},
        {"RgbDepthFour", [] { return PngBuilder().chunk("IHDR", header(2, 2, 4, 2)).bytes(); },
         PngFailure::IhdrCorrupted},
        {"PaletteDepthSixteen",
         [] { return PngBuilder().chunk("IHDR", header(2, 2, 16, 3)).bytes(); },
         PngFailure::IhdrCorrupted},
        {"RowFilterTypeFive",
         [] {
             return grayStart().chunk("IDAT", deflated({5, 10, 20, 0, 30, 40})).end().bytes();
         },
         PngFailure::InvalidCompressedData, pngInvalidFilterTypeDetail},
        {"PaletteColorTypeWithoutPalette",
         [] {
             return PngBuilder()
                 .chunk("IHDR", header(2, 2, 8, 3))
                 .chunk("IDAT", deflated(grayRows()))
                 .end()
                 .bytes();
         },
         PngFailure::InvalidPalette},
        {"ChunkLengthRunsPastTheData",
         [] {
             return grayStart().raw(be32(0x7fffffff)).raw({'t', 'E', 'X', 't', 1, 2, 3}).bytes();
         },
         PngFailure::UnexpectedEnd},
        {"ChunkLengthOfFourGiB",
         [] {
             return grayStart().raw(be32(0xffffffff)).raw({'I', 'D', 'A', 'T', 1, 2, 3}).bytes();
         },
         PngFailure::UnexpectedEnd},
        // Memory is bounded before anything is allocated.
        {"PixelsBeyondOneGiB",
         [] { return PngBuilder().chunk("IHDR", header(65535, 65535, 8, 6)).bytes(); },
         PngFailure::TooManyPixels},
        {"RgbaFormBeyondOneGiB",
         [] { return PngBuilder().chunk("IHDR", header(16385, 16384, 1, 0)).bytes(); },
         PngFailure::TooManyPixels},
    };
    return rows;
}

// Names the row in test output instead of dumping its bytes.
void PrintTo(const Rejection& r, std::ostream* os) {
    *os << r.name;
}

class Rejected : public ::testing::TestWithParam<Rejection> {};

} // namespace

TEST_P(Rejected, WithItsExactMessageAndKind) {
    const Rejection& r = GetParam();
    TPngImage image;
    try {
        image.loadFromMemory(r.bytes());
        FAIL() << "accepted";
    } catch (const PngError& e) {
        EXPECT_EQ(e.kind(), r.kind);
        EXPECT_EQ(e.what(), std::string(pngText(r.kind)) + r.detail);
    }
    EXPECT_TRUE(image.empty());
}

INSTANTIATE_TEST_SUITE_P(ReaderTable, Rejected, ::testing::ValuesIn(rejections()),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- what the reader accepts on purpose -------------------------------------

namespace {

std::vector<std::uint8_t> pixelsOf(const Bytes& bytes) {
    TPngImage image;
    image.loadFromMemory(bytes);
    return image.toRgba8();
}

const std::vector<std::uint8_t> grayPixels{10, 10, 10, 255, 20, 20, 20, 255,
                                           30, 30, 30, 255, 40, 40, 40, 255};

} // namespace

TEST(ReaderAccepts, ImageDataInOneByteChunks) {
    PngBuilder b = grayStart();
    for (std::uint8_t byte : deflated(grayRows()))
        b.chunk("IDAT", {byte});
    EXPECT_EQ(pixelsOf(b.end().bytes()), grayPixels);
}

TEST(ReaderAccepts, ChrmAndLateImageDataWithoutTheirCrcCheck) {
    const Bytes bytes = grayStart()
                            .chunk("cHRM", Bytes(32), false)
                            .chunk("IDAT", deflated(grayRows()))
                            .chunk("IDAT", {1, 2, 3}, false)
                            .chunk("tEXt", {'a', 0, 'b'})
                            .chunk("IDAT", {4, 5}, false)
                            .end()
                            .bytes();
    TPngImage image;
    image.loadFromMemory(bytes);
    EXPECT_EQ(image.toRgba8(), grayPixels);
    std::vector<std::string> types;
    for (const auto& c : image.chunks())
        types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "cHRM", "IDAT", "tEXt", "IEND"}));
}

TEST(ReaderAccepts, BytesAfterIend) {
    Bytes bytes = validGray();
    bytes.insert(bytes.end(), {0xde, 0xad, 0xbe, 0xef});
    EXPECT_EQ(pixelsOf(bytes), grayPixels);
}

TEST(ReaderAccepts, ExtraCompressedDataButInflatesOnlyThePicture) {
    // 64 MiB of zeros after the rows: a decompression bomb for a 2 x 2 picture.
    Bytes raw = grayRows();
    raw.resize(raw.size() + (std::size_t{64} << 20));
    EXPECT_EQ(pixelsOf(grayStart().chunk("IDAT", deflated(raw, 9)).end().bytes()), grayPixels);
}

TEST(ReaderAccepts, PaletteIndicesBeyondThePaletteAsOpaqueBlack) {
    const Bytes bytes = PngBuilder()
                            .chunk("IHDR", header(3, 1, 8, png::Palette))
                            .chunk("PLTE", {200, 100, 50})
                            .chunk("tRNS", {128})
                            .chunk("IDAT", deflated({0, 0, 1, 255}))
                            .end()
                            .bytes();
    EXPECT_EQ(pixelsOf(bytes),
              (std::vector<std::uint8_t>{200, 100, 50, 128, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(ReaderAccepts, OnlyTheFirstPaletteBeforeTheImageData) {
    const Bytes bytes = PngBuilder()
                            .chunk("IHDR", header(1, 1, 8, png::Palette))
                            .chunk("PLTE", {1, 2, 3})
                            .chunk("PLTE", {4, 5, 6})
                            .chunk("IDAT", deflated({0, 0}))
                            .chunk("PLTE", {7, 8, 9})
                            .end()
                            .bytes();
    TPngImage image;
    image.loadFromMemory(bytes);
    EXPECT_EQ(image.toRgba8(), (std::vector<std::uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(image.chunks().size(), 4u); // IHDR, PLTE, IDAT, IEND
}

TEST(ReaderAccepts, TransparentGrayComparedWithinTheBitDepth) {
    // 0x0102 names the 1-bit gray value 0, as libpng reads it.
    const Bytes bytes = PngBuilder()
                            .chunk("IHDR", header(2, 1, 1, png::Gray))
                            .chunk("tRNS", {0x01, 0x02})
                            .chunk("IDAT", deflated({0, 0x40}))
                            .end()
                            .bytes();
    EXPECT_EQ(pixelsOf(bytes), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(ReaderAccepts, LargestPictureWithinTheLimitWhenItsDataIsThere) {
    // 16384 x 16384 gray at 8 bits is 1 GiB as RGBA: allowed. Its data is
    // missing, so the load fails only after the header passed the limit.
    TPngImage image;
    try {
        image.loadFromMemory(PngBuilder()
                                 .chunk("IHDR", header(16384, 16384, 8, 0))
                                 .chunk("IDAT", deflated({0, 1}))
                                 .end()
                                 .bytes());
        FAIL();
    } catch (const PngError& e) {
        EXPECT_EQ(e.kind(), PngFailure::MissingImageParts);
    }
}

TEST(ReaderKeeps, ThePreviousPictureWhenALoadFails) {
    TPngImage image;
    image.loadFromMemory(validGray());
    EXPECT_THROW(image.loadFromMemory(Bytes{1, 2, 3}), PngError);
    EXPECT_EQ(image.toRgba8(), grayPixels);
}

TEST(ReaderKeeps, HeaderFieldsAndNativeRows) {
    TPngImage image;
    image.loadFromMemory(validGray());
    EXPECT_EQ(image.width(), 2u);
    EXPECT_EQ(image.height(), 2u);
    EXPECT_EQ(image.bitDepth(), 8);
    EXPECT_EQ(image.colorType(), 0);
    EXPECT_EQ(image.interlaceMethod(), 0);
    EXPECT_EQ(image.rowBytes(), 2u);
    EXPECT_EQ(image.row(1)[1], 40);
    EXPECT_EQ(image.imageDataBytes(), deflated(grayRows()).size());
}

TEST(ReaderStreams, LoadFromStreamAndFile) {
    const Bytes bytes = validGray();
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    TPngImage image;
    image.loadFromStream(in);
    EXPECT_EQ(image.toRgba8(), grayPixels);

    try {
        image.loadFromFile("/nonexistent-folder/picture.png");
        FAIL();
    } catch (const SysError& e) {
        EXPECT_EQ(e.kind(), SysFailure::CannotOpen);
        EXPECT_EQ(e.path(), displayName("/nonexistent-folder/picture.png"));
        EXPECT_FALSE(e.reason().empty()); // the system's words, checked in sys_test
    }
}
