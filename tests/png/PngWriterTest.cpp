// What the writer puts into a file: chunk order and kinds, the image data
// settings, the 2-bit to 4-bit widening, and the file and stream errors.

#include "PngWriter.h"
#include "DeflateLiterals.h"
#include "Files.h"
#include "PngBuilder.h"
#include "SysError.h"
#include "TPngImage.h"
#include "ZlibInflate.h"
#include "ZlibStream.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace pngtest;

namespace {

TPngImage load(const Bytes& bytes) {
    TPngImage image;
    image.loadFromMemory(bytes);
    return image;
}

// A noisy RGB picture whose image data needs several IDAT chunks.
Bytes noisyRgb(std::uint32_t w, std::uint32_t h, int interlace) {
    std::mt19937 random(7);
    Bytes rows;
    const std::uint64_t passesSize = png::filteredSize({w, h, 8, png::Rgb, 0, 0, interlace});
    rows.resize(passesSize);
    for (auto& b : rows)
        b = static_cast<std::uint8_t>(random());
    // Filter type None wherever a row starts: walk the rows pass by pass.
    std::size_t pos = 0;
    for (const png::Pass& p : png::adam7) {
        const std::uint32_t pw = interlace ? png::passSpan(w, p.x0, p.dx) : w;
        const std::uint32_t ph = interlace ? png::passSpan(h, p.y0, p.dy) : h;
        if (pw == 0 || ph == 0)
            continue;
        for (std::uint32_t r = 0; r < ph; ++r, pos += 1 + 3 * pw)
            rows[pos] = 0;
        if (!interlace)
            break;
    }
    return PngBuilder()
        .chunk("IHDR", header(w, h, 8, png::Rgb, interlace))
        .chunk("gAMA", be32(45455))
        .chunk("cHRM", Bytes(32, 1))
        .chunk("prIv", {1, 2, 3})
        .chunk("IDAT", deflated(rows))
        .chunk("tEXt", {'k', 0, 'v'})
        .end()
        .bytes();
}

// A smooth picture with a little noise: deflate finds matches, as in a photo.
Bytes smoothRgb(std::uint32_t w, std::uint32_t h) {
    std::mt19937 random(3);
    Bytes rows;
    for (std::uint32_t y = 0; y < h; ++y) {
        rows.push_back(0);
        for (std::uint32_t x = 0; x < 3 * w; ++x)
            rows.push_back(
                static_cast<std::uint8_t>((x / 3 + y + (x % 3) * 40) / 4 + random() % 4));
    }
    return PngBuilder()
        .chunk("IHDR", header(w, h, 8, png::Rgb))
        .chunk("IDAT", deflated(rows))
        .end()
        .bytes();
}

Bytes saved(const TPngImage& image, PngWriterSettings settings) {
    Bytes file;
    PngWriter(image, settings).write([&](const std::uint8_t* d, std::size_t n) {
        file.insert(file.end(), d, d + n);
    });
    return file;
}

// True when zlib itself reads the file's image data as one stream of
// exactly `size` bytes, checksum included, with nothing after it.
bool zlibReadsImageData(const Bytes& file, std::size_t size) {
    Bytes z;
    for (const auto& c : parseChunks(file))
        if (c.type == "IDAT")
            z.insert(z.end(), c.data.begin(), c.data.end());
    Bytes out(size + 1);
    uLongf made = static_cast<uLongf>(out.size());
    uLong used = static_cast<uLong>(z.size());
    return uncompress2(out.data(), &made, z.data(), &used) == Z_OK && made == size &&
           used == z.size();
}

std::vector<std::string> typesOf(const std::vector<ParsedChunk>& chunks) {
    std::vector<std::string> types;
    for (const auto& c : chunks)
        if (types.empty() || c.type != "IDAT" || types.back() != "IDAT")
            types.push_back(c.type);
    return types;
}

} // namespace

TEST(Writer, ChunksInTheirOrderWithoutChrmAndFreshImageData) {
    for (int interlace : {0, 1}) {
        SCOPED_TRACE(interlace);
        const TPngImage image = load(noisyRgb(300, 200, interlace));
        const Bytes saved = image.saveToMemory();
        ASSERT_TRUE(std::equal(png::signature.begin(), png::signature.end(), saved.begin()));
        const std::vector<ParsedChunk> chunks = parseChunks(saved);
        EXPECT_EQ(typesOf(chunks),
                  (std::vector<std::string>{"IHDR", "gAMA", "prIv", "IDAT", "tEXt", "IEND"}));
        Bytes z;
        std::size_t idats = 0;
        for (const auto& c : chunks) {
            EXPECT_TRUE(c.crcOk) << c.type;
            if (c.type == "IDAT") {
                ++idats;
                EXPECT_LE(c.data.size(), 65535u);
                z.insert(z.end(), c.data.begin(), c.data.end());
            }
        }
        EXPECT_GT(idats, 1u);
        EXPECT_EQ(chunks[0].data, header(300, 200, 8, png::Rgb, interlace));
        EXPECT_EQ(chunks[2].data, (Bytes{1, 2, 3}));
        // A zlib stream with a 32 KiB window, then Sub (1) as the filter of every row.
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0);
        const std::uint64_t size = png::filteredSize({300, 200, 8, png::Rgb, 0, 0, interlace});
        const Bytes rows = inflated(z, size);
        ASSERT_EQ(rows.size(), size);
        std::size_t pos = 0, rowCount = 0;
        for (const png::Pass& p : png::adam7) {
            const std::uint32_t pw = interlace ? png::passSpan(300, p.x0, p.dx) : 300;
            const std::uint32_t ph = interlace ? png::passSpan(200, p.y0, p.dy) : 200;
            for (std::uint32_t r = 0; r < ph; ++r, ++rowCount, pos += 1 + 3 * pw)
                EXPECT_EQ(rows[pos], 1) << "row " << rowCount;
            if (!interlace)
                break;
        }
        EXPECT_EQ(pos, size);
        EXPECT_EQ(load(saved).toRgba8(), image.toRgba8());
        EXPECT_EQ(load(saved).interlaceMethod(), interlace);
    }
}

TEST(Writer, TwoBitGrayBecomesFourBitWithItsSampleChunks) {
    // 4 x 1 gray at 2 bits: 0 1 2 3; value 2 is transparent; background 3.
    const Bytes bytes = PngBuilder()
                            .chunk("IHDR", header(4, 1, 2, png::Gray))
                            .chunk("sBIT", {2})
                            .chunk("tRNS", {0, 2})
                            .chunk("bKGD", {0, 3})
                            .chunk("IDAT", deflated({0, 0x1b}))
                            .end()
                            .bytes();
    const TPngImage image = load(bytes);
    const Bytes saved = image.saveToMemory();
    const TPngImage again = load(saved);
    EXPECT_EQ(again.bitDepth(), 4);
    EXPECT_EQ(again.toRgba8(), image.toRgba8());
    EXPECT_EQ(again.row(0)[0], 0x05);
    EXPECT_EQ(again.row(0)[1], 0xaf);
    const auto chunks = parseChunks(saved);
    EXPECT_EQ(chunks[1].type, "sBIT");
    EXPECT_EQ(chunks[1].data, Bytes{2});
    EXPECT_EQ(chunks[2].data, (Bytes{0, 10}));
    EXPECT_EQ(chunks[3].data, (Bytes{0, 15}));
}

namespace {

// Filtered rows of random bytes no larger than 4, so every filter byte is valid.
Bytes randomRows(const png::Header& h, unsigned seed) {
    std::mt19937 random(seed);
    Bytes rows(png::filteredSize(h));
    for (auto& b : rows)
        b = static_cast<std::uint8_t>(random() % 5);
    return rows;
}

} // namespace

TEST(Writer, TwoBitPaletteBecomesFourBitWithTheSameIndices) {
    for (int interlace : {0, 1}) {
        SCOPED_TRACE(interlace);
        const Bytes bytes =
            PngBuilder()
                .chunk("IHDR", header(13, 11, 2, png::Palette, interlace))
                .chunk("PLTE", {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0})
                .chunk("tRNS", {0, 100})
                .chunk("bKGD", {3})
                .chunk("IDAT", deflated(randomRows({13, 11, 2, 3, 0, 0, interlace}, 5)))
                .end()
                .bytes();
        const TPngImage image = load(bytes);
        const Bytes saved = image.saveToMemory();
        const TPngImage again = load(saved);
        EXPECT_EQ(again.bitDepth(), 4);
        EXPECT_EQ(again.toRgba8(), image.toRgba8());
        EXPECT_EQ(parseChunks(saved)[3].data, Bytes{3});
    }
}

TEST(Writer, TwoBitGrayPicturesSurviveInterlacedWidening) {
    const TPngImage image =
        load(PngBuilder()
                 .chunk("IHDR", header(13, 11, 2, png::Gray, 1))
                 .chunk("IDAT", deflated(randomRows({13, 11, 2, 0, 0, 0, 1}, 3)))
                 .end()
                 .bytes());
    EXPECT_EQ(load(image.saveToMemory()).toRgba8(), image.toRgba8());
}

TEST(Writer, ACopyWritesTheSameFile) {
    const TPngImage image = load(noisyRgb(40, 30, 1));
    // The copy itself is under test.
    const TPngImage copy = image; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.saveToMemory(), image.saveToMemory());
}

TEST(Writer, NeverWritesAnEmptyPicture) {
    const TPngImage empty;
    try {
        (void)empty.saveToMemory();
        FAIL();
    } catch (const PngError& e) {
        EXPECT_EQ(e.kind(), PngFailure::EmptyImage);
    }
    std::ostringstream out;
    EXPECT_THROW(empty.saveToStream(out), PngError);
    EXPECT_TRUE(out.str().empty());
    const auto path = std::filesystem::temp_directory_path() / "pngb64-empty-never.png";
    std::filesystem::remove(path);
    EXPECT_THROW(empty.saveToFile(path), PngError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Writer, SavesToAStreamAndReplacesAFileWhole) {
    const TPngImage image = load(noisyRgb(20, 10, 0));
    std::ostringstream out;
    image.saveToStream(out);
    const std::string text = out.str();
    EXPECT_EQ(Bytes(text.begin(), text.end()), image.saveToMemory());

    const auto dir =
        std::filesystem::temp_directory_path() / ("pngb64-save-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "picture.txt"; // any extension gets PNG data
    std::ofstream(path) << "old contents";
    image.saveToFile(path);
    {
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), image.saveToMemory());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
    std::filesystem::remove_all(dir);
}

TEST(Writer, FileThatCannotBeCreatedNamesTheFileAndTheReason) {
    const TPngImage image = load(noisyRgb(4, 4, 0));
    try {
        image.saveToFile("/nonexistent-folder/out.png");
        FAIL();
    } catch (const SysError& e) {
        EXPECT_EQ(e.kind(), SysFailure::CannotCreate);
        EXPECT_EQ(e.path(), displayName("/nonexistent-folder/out.png"));
        EXPECT_FALSE(e.reason().empty()); // the system's words, checked in sys_test
    }
    // A folder cannot be replaced by a file; the temporary file is cleaned up.
    const auto dir =
        std::filesystem::temp_directory_path() / ("pngb64-folder-" + std::to_string(getpid()));
    const auto folder = dir / "picture.png";
    std::filesystem::create_directories(folder);
    try {
        image.saveToFile(folder);
        FAIL();
    } catch (const SysError& e) {
        EXPECT_EQ(e.kind(), SysFailure::CannotCreate);
        EXPECT_EQ(e.path(), displayName(folder));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

TEST(Writer, StreamWriteFailureIsAnIoError) {
    const TPngImage image = load(noisyRgb(4, 4, 0));
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    try {
        image.saveToStream(out);
        FAIL();
    } catch (const SysError& e) {
        EXPECT_EQ(e.kind(), SysFailure::WriteFailed);
    }
}

// Large images are deflated a few pieces at a time as their rows are made; a
// threshold of 0 sends every picture that way. The file is the same as when
// the whole image is held, byte for byte, also when rows straddle the
// batches of pieces: IDAT chunks of the full size but the last, the same
// chunks around them, and the same pixels when read again.
TEST(Writer, InPiecesWritesTheSamePictureAsInOneCall) {
    for (const int interlace : {0, 1})
        for (const std::size_t pieceSize : {std::size_t{4097}, std::size_t{1} << 20}) {
            SCOPED_TRACE(::testing::Message()
                         << "interlace " << interlace << ", pieces of " << pieceSize);
            const TPngImage image = load(noisyRgb(300, 260, interlace));
            const Bytes whole = saved(image, {.pieceSize = pieceSize});
            const Bytes pieces =
                saved(image, {.streamingThreshold = 0, .pieceSize = pieceSize, .threads = 3});
            EXPECT_EQ(pieces, whole);
            const auto chunks = parseChunks(pieces);
            EXPECT_EQ(typesOf(chunks), typesOf(parseChunks(image.saveToMemory())));
            std::vector<std::size_t> idat;
            for (const auto& c : chunks)
                if (c.type == "IDAT")
                    idat.push_back(c.data.size());
            ASSERT_GT(idat.size(), 2u);
            for (std::size_t i = 0; i + 1 < idat.size(); ++i)
                EXPECT_EQ(idat[i], PngWriter::maxIdatBytes);
            EXPECT_EQ(load(pieces).toRgba8(), image.toRgba8());
            EXPECT_EQ(load(pieces).interlaceMethod(), interlace);
        }
}

// The image data are deflated in pieces cut by size, here inside rows and
// passes, down to a byte each: zlib reads the joined pieces as one stream,
// the picture comes back the same, and the file does not depend on the
// number of threads.
TEST(Writer, PiecesJoinIntoOneStreamWhateverTheThreads) {
    struct Case {
        std::uint32_t w, h;
        std::size_t pieceSize;
    };
    for (const Case c : {Case{5, 4, 1}, Case{300, 260, 1000}, Case{300, 260, 4097},
                         Case{300, 260, 65543}, Case{300, 260, 1 << 20}})
        for (const int interlace : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << ", pieces of " << c.pieceSize
                                              << ", interlace " << interlace);
            const TPngImage image = load(noisyRgb(c.w, c.h, interlace));
            const Bytes one = saved(image, {.pieceSize = c.pieceSize, .threads = 1});
            EXPECT_TRUE(zlibReadsImageData(
                one, png::filteredSize({c.w, c.h, 8, png::Rgb, 0, 0, interlace})));
            EXPECT_EQ(load(one).toRgba8(), image.toRgba8());
            for (const unsigned threads : {2u, 3u})
                EXPECT_EQ(saved(image, {.pieceSize = c.pieceSize, .threads = threads}), one)
                    << threads << " threads";
        }
}

// A sink that fails while pieces are still being deflated on other threads:
// the failure comes out of write, and no thread is left waiting for room.
TEST(Writer, SinkFailureStopsThePieceThreads) {
    const TPngImage image = load(noisyRgb(300, 260, 0));
    for (const std::size_t window : {std::size_t{0}, std::size_t{1} << 30}) {
        int calls = 0;
        PngWriter writer(image, {.streamingThreshold = window, .pieceSize = 1000, .threads = 3});
        EXPECT_THROW(writer.write([&](const std::uint8_t*, std::size_t) {
            if (++calls == 12) // the first IDAT chunk
                throw std::runtime_error("disk full");
        }),
                     std::runtime_error);
        EXPECT_EQ(calls, 12);
    }
}

// Each piece starts without the window of the one before: at the size the
// writer uses, a cost of well under 1% against one piece for the whole.
TEST(Writer, PiecesCostLittleSpace) {
    const TPngImage image = load(smoothRgb(1200, 1000));
    const Bytes pieces = saved(image, {});
    const Bytes whole = saved(image, {.pieceSize = std::size_t{1} << 30});
    EXPECT_LE(static_cast<double>(pieces.size()), 1.01 * static_cast<double>(whole.size()));
    EXPECT_EQ(load(pieces).toRgba8(), image.toRgba8());
}

namespace {

// The filtered image data of a file the writer made, as zlib reads them.
Bytes filteredData(const Bytes& file, const png::Header& h) {
    Bytes z;
    for (const auto& c : parseChunks(file))
        if (c.type == "IDAT")
            z.insert(z.end(), c.data.begin(), c.data.end());
    return inflated(z, png::filteredSize(h));
}

} // namespace

// Each piece filters its own stretch of rows on its thread, cutting rows,
// pixels and passes wherever its ends fall: for every way of laying out
// samples (below a byte, widened from 2 bits, several bytes a pixel) the
// rows come out as when one piece holds them all.
TEST(Writer, PiecesFilterRowsCutAnywhereLikeOnePiece) {
    struct Format {
        int depth, colorType;
    };
    const Bytes palette(48, 7);
    for (const Format f : {Format{1, png::Gray}, Format{2, png::Gray}, Format{2, png::Palette},
                           Format{4, png::Palette}, Format{8, png::GrayAlpha}, Format{16, png::Rgb},
                           Format{16, png::Rgba}})
        for (const int interlace : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "depth " << f.depth << ", colour type "
                                              << f.colorType << ", interlace " << interlace);
            const png::Header in{13, 11, f.depth, f.colorType, 0, 0, interlace};
            PngBuilder builder;
            builder.chunk("IHDR", header(13, 11, f.depth, f.colorType, interlace));
            if (f.colorType == png::Palette)
                builder.chunk("PLTE", palette);
            const TPngImage image =
                load(builder.chunk("IDAT", deflated(randomRows(in, 11))).end().bytes());
            png::Header out = in;
            out.bitDepth = f.depth == 2 ? 4 : f.depth;
            const Bytes whole =
                filteredData(saved(image, {.pieceSize = std::size_t{1} << 30, .threads = 1}), out);
            ASSERT_EQ(whole.size(), png::filteredSize(out));
            for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
                const Bytes file = saved(
                    image,
                    {.streamingThreshold = pieceSize * 3, .pieceSize = pieceSize, .threads = 2});
                EXPECT_EQ(filteredData(file, out), whole) << "pieces of " << pieceSize;
                EXPECT_EQ(load(file).toRgba8(), image.toRgba8()) << "pieces of " << pieceSize;
            }
        }
}

namespace {

// The raw deflate stream `stream`, inflated by zlib, which must take all of
// it and end it; `size` is what it should give.
Bytes rawInflated(Bytes stream, std::size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    Bytes out(size + 1);
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

} // namespace

// A piece that others follow is mended after it is deflated: its last block
// made non-final, an empty stored block after it. For content that gives
// stored blocks (noise), fixed codes (a few bytes) and dynamic codes with
// short and long literals, matches and many blocks, at sizes around the
// deflater's block limits: the piece, ended by an empty final block, is a
// stream that zlib reads back as exactly the data.
TEST(Writer, MendedPiecesDecodeToTheirData) {
    std::mt19937 random(9);
    const auto content = [&](int kind, std::size_t size) {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i) {
            const auto r = static_cast<std::uint8_t>(random());
            data[i] = kind == 0   ? r
                      : kind == 1 ? static_cast<std::uint8_t>(r % 6)
                      : kind == 2 ? static_cast<std::uint8_t>(i / 3000 % 2 == 0 ? r % 3 : r)
                                  : static_cast<std::uint8_t>(i % 251 + (r % 50 == 0 ? r : 0));
        }
        return data;
    };
    for (int kind = 0; kind < 4; ++kind)
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{300}, std::size_t{9999},
              std::size_t{70001}, std::size_t{1} << 20}) {
            SCOPED_TRACE(::testing::Message() << "content " << kind << ", " << size << " bytes");
            const Bytes data = content(kind, size);
            const ByteBuffer piece =
                zlibstream::deflatePiece(data, PngWriter::compressionLevel, false);
            ASSERT_GE(piece.size(), 4u);
            EXPECT_EQ(Bytes(piece.data() + piece.size() - 4, piece.data() + piece.size()),
                      (Bytes{0, 0, 0xff, 0xff}));
            Bytes stream(piece.data(), piece.data() + piece.size());
            stream.insert(stream.end(), {0x03, 0x00}); // a final block of fixed codes, empty
            EXPECT_EQ(rawInflated(stream, size), data);
        }
}

// Pieces that are mostly literals go to ISA-L's deflate where it is built in
// (beside the split inflate), and only those: well-packing data, or a sample
// that the usual deflate packs better, would come out larger there. Its
// pieces, the last and the others, read back as their data.
TEST(Writer, OnlyPiecesOfMostlyLiteralsTakeTheSecondDeflate) {
    std::mt19937 random(11);
    const auto generous = [](std::span<const std::uint8_t> sample) {
        return sample.size() * 2;
    };
    const auto better = [](std::span<const std::uint8_t>) {
        return std::size_t{1};
    };
    for (const bool noise : {true, false})
        for (const std::size_t size : {std::size_t{300}, std::size_t{70001}, std::size_t{1} << 20})
            for (const bool last : {false, true}) {
                SCOPED_TRACE(::testing::Message() << (noise ? "noise, " : "packs well, ") << size
                                                  << " bytes, last " << last);
                Bytes data(size);
                for (std::uint8_t& b : data)
                    b = static_cast<std::uint8_t>(noise ? random() : random() % 6);
                ByteBuffer piece;
                EXPECT_FALSE(zlibstream::deflateMostlyLiterals(data, last, piece, better));
                const bool taken = zlibstream::deflateMostlyLiterals(data, last, piece, generous);
                EXPECT_EQ(taken, noise && zlibstream::haveSplitInflate());
                if (!taken)
                    continue;
                Bytes stream(piece.data(), piece.data() + piece.size());
                if (!last)
                    stream.insert(stream.end(), {0x03, 0x00});
                EXPECT_EQ(rawInflated(stream, size), data);
            }
}

// Noise drawn in tiles: every byte value about as likely as any other, but
// each tile repeats the one before. ISA-L made such data half as large again
// as the usual deflate; a piece of them stays within a tenth of zlib's best
// (libdeflate's level 7 made 4% more).
TEST(Writer, RepeatedNoiseKeepsTheUsualDeflatesSize) {
    std::mt19937 random(12);
    Bytes tile(192);
    for (std::uint8_t& b : tile)
        b = static_cast<std::uint8_t>(random());
    Bytes data(std::size_t{1} << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(tile[i % tile.size()] + (random() % 16 == 0 ? 1 : 0));
    const ByteBuffer piece = zlibstream::deflatePiece(data, PngWriter::compressionLevel, true);
    uLongf zlibSize = compressBound(static_cast<uLong>(data.size()));
    Bytes zlibOut(zlibSize);
    ASSERT_EQ(compress2(zlibOut.data(), &zlibSize, data.data(), static_cast<uLong>(data.size()), 9),
              Z_OK);
    EXPECT_LE(static_cast<double>(piece.size()), 1.1 * static_cast<double>(zlibSize));
}
