// The libdeflate fast path against the zlib path on the same bytes: every
// input gives the same pixels or the same message on both, also when the
// fast path joins the image data in place in scratch bytes (and has to put
// them back for the zlib path after a failure).

#include "PngBuilder.h"
#include "PngReader.h"
#include "ReadOutcome.h"
#include "TestData.h"
#include "ZlibInflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace pngtest;

namespace {

using Outcome = ReadOutcome;

enum class Read { Fast, ZlibOnly, FastInScratch };

Outcome decode(const Bytes& bytes, Read read) {
    return readOutcome([&] {
        Bytes scratch = bytes;
        return read == Read::FastInScratch
                   ? PngReader(scratch, PngReader::Scratch{}).read()
                   : PngReader(bytes,
                               read == Read::Fast ? InflatePath::Fast : InflatePath::ZlibOnly)
                         .read();
    });
}

void expectSameOnBothPaths(const Bytes& bytes) {
    const Outcome zlib = decode(bytes, Read::ZlibOnly);
    for (const Read read : {Read::Fast, Read::FastInScratch}) {
        const Outcome fast = decode(bytes, read);
        EXPECT_EQ(fast.message, zlib.message);
        EXPECT_TRUE(fast == zlib);
    }
}

Bytes grayRows() {
    return {0, 10, 20, 0, 30, 40};
}

// Rows of a gradient with repeats far back, so that the stream holds matches
// up to thousands of bytes away.
Bytes farMatches() {
    Bytes raw(40000);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>((i % 5000) * 7 + i / 5000);
    return raw;
}

// A zlib header with its check bits mended, as a writer would have made it.
void setHeader(Bytes& z, std::uint8_t cmf, std::uint8_t flags) {
    z[0] = cmf;
    z[1] = static_cast<std::uint8_t>(flags & 0xe0);
    z[1] = static_cast<std::uint8_t>(z[1] + (31 - (z[0] * 256 + z[1]) % 31) % 31);
}

} // namespace

TEST(FastPath, SameOutcomeAsZlibOnPngSuiteAndMutations) {
    PNGB64_REQUIRE_PNGSUITE();
    std::mt19937 random(11);
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes original = testdata::readFile(entry.path());
        expectSameOnBothPaths(original);
        forEachMutation(original, random, 40, expectSameOnBothPaths);
    }
}

TEST(FastPath, ChecksumOnlyChunkWithBadCrcIsNotReadByEitherPath) {
    // The image is complete in the first IDAT; the zlib checksum sits in a
    // second one whose CRC is wrong. The zlib path never reads it.
    const Bytes z = deflated(grayRows());
    const Bytes bytes = PngBuilder()
                            .chunk("IHDR", header(2, 2, 8, png::Gray))
                            .chunk("IDAT", Bytes(z.begin(), z.end() - 4))
                            .chunk("IDAT", Bytes(z.end() - 4, z.end()), false)
                            .end()
                            .bytes();
    EXPECT_EQ(decode(bytes, Read::Fast).message, "");
    expectSameOnBothPaths(bytes);
}

TEST(FastPath, ImageDataChunkWithBadCrcIsRefusedByBoth) {
    const Bytes z = deflated(grayRows());
    const Bytes bytes = PngBuilder()
                            .chunk("IHDR", header(2, 2, 8, png::Gray))
                            .chunk("IDAT", Bytes(z.begin(), z.begin() + 3))
                            .chunk("IDAT", Bytes(z.begin() + 3, z.end()), false)
                            .end()
                            .bytes();
    EXPECT_EQ(decode(bytes, Read::Fast).message, pngText(PngFailure::CrcError));
    expectSameOnBothPaths(bytes);
}

TEST(FastPath, BadFilterTypeAndCorruptChecksumFallBackToTheSameAnswer) {
    Bytes z = deflated({0, 1, 2, 7, 3, 4});
    expectSameOnBothPaths(
        PngBuilder().chunk("IHDR", header(2, 2, 8, 0)).chunk("IDAT", z).end().bytes());
    z = deflated(grayRows());
    z.back() ^= 1; // zlib meets the checksum when it lies in the input it was given
    const Bytes bytes =
        PngBuilder().chunk("IHDR", header(2, 2, 8, 0)).chunk("IDAT", z).end().bytes();
    expectSameOnBothPaths(bytes);
}

// Failures found after the image data were joined, with the data cut into
// several chunks: in scratch bytes the zlib path must find every chunk as it
// was, or it would give another message (or none).
TEST(FastPath, FailuresAfterTheJoinLeaveTheChunksForTheZlibPath) {
    const auto cutInThree = [](const Bytes& z, const Bytes& tail = {}) {
        PngBuilder b;
        b.chunk("IHDR", header(2, 2, 8, png::Gray));
        b.chunk("IDAT", Bytes(z.begin(), z.begin() + 2))
            .chunk("IDAT", Bytes(z.begin() + 2, z.end() - 3));
        b.chunk("IDAT", Bytes(z.end() - 3, z.end()));
        if (!tail.empty())
            b.chunk("tEXt", tail);
        return b.end().bytes();
    };
    Bytes badChecksum = deflated(grayRows());
    badChecksum.back() ^= 1;
    const Bytes cases[] = {
        cutInThree(deflated({0, 1, 2, 7, 3, 4})), // an unknown filter, met after the inflate
        cutInThree(badChecksum), cutInThree(deflated(Bytes{0, 1, 2, 0, 3})), // a row short
        cutInThree(deflated(grayRows()), {'a', 0, 'b'}), // the good one, chunks after it kept
    };
    for (const Bytes& bytes : cases)
        expectSameOnBothPaths(bytes);
}

// Our own fixtures (and any input the fuzzer ever found) replayed through the
// fuzz target's checks: both paths agree, and a save and reload keeps the pixels.
TEST(FastPath, FixturesReplayLikeTheFuzzTarget) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testdata::ownDir() / "png")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes bytes = testdata::readFile(entry.path());
        expectSameOnBothPaths(bytes);
        TPngImage image;
        try {
            image.loadFromMemory(bytes);
        } catch (const PngError&) {
            ++replayed; // a refused input only has to be refused alike on both paths
            continue;
        }
        TPngImage again;
        again.loadFromMemory(image.saveToMemory());
        EXPECT_EQ(again.toRgba16(), image.toRgba16());
        ++replayed;
    }
    EXPECT_GE(replayed, 2);
}

// The fast inflate's own promise, kept by each library built in: true only
// for a stream that ends cleanly at exactly the size asked for, and then
// `usedIn` covers at least the whole stream.
TEST(FastPath, InflateExactlyOnlyForAStreamThatEndsCleanlyAtTheSize) {
    if (zlibstream::inflateLibraries().empty())
        GTEST_SKIP() << "built without a fast inflate";
    const Bytes raw = farMatches();
    const Bytes z = deflated(raw, 9);
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t size;
        bool ok;
    };
    Bytes badAdler = z;
    badAdler.back() ^= 0x10;
    Bytes trailing = z;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Bytes dictionary = z;
    setHeader(dictionary, z[0], 0x20);
    Bytes badCheck = z;
    badCheck[1] ^= 1;
    Bytes bigWindow = z;
    setHeader(bigWindow, 0x88, z[1]);
    Bytes notDeflate = z;
    setHeader(notDeflate, 0x77, z[1]);
    Bytes smallWindow = z; // claims 256 bytes of window, yet refers further back
    setHeader(smallWindow, 0x08, z[1]);
    const std::vector<Case> cases = {
        {"clean", z, raw.size(), true},
        {"trailing bytes", trailing, raw.size(), true},
        {"wrong checksum", badAdler, raw.size(), false},
        {"no checksum", Bytes(z.begin(), z.end() - 4), raw.size(), false},
        {"half a checksum", Bytes(z.begin(), z.end() - 2), raw.size(), false},
        {"cut short", Bytes(z.begin(), z.begin() + static_cast<long>(z.size() / 2)), raw.size(),
         false},
        {"runs long", z, raw.size() - 1, false},
        {"ends early", z, raw.size() + 1, false},
        {"header only", Bytes(z.begin(), z.begin() + 2), raw.size(), false},
        {"preset dictionary", dictionary, raw.size(), false},
        {"bad header check", badCheck, raw.size(), false},
        {"window beyond 32 KiB", bigWindow, raw.size(), false},
        {"not deflate", notDeflate, raw.size(), false},
    };
    for (const auto& library : zlibstream::inflateLibraries())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(library.name) + ": " + c.name);
            Bytes out(c.size + 64, 0xee); // the guard bytes must stay untouched
            std::size_t usedIn = 0;
            EXPECT_EQ(library.inflate(c.stream, out.data(), c.size, usedIn), c.ok);
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(c.size), out.end(),
                                    [](std::uint8_t b) { return b == 0xee; }));
            if (c.ok) {
                EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
                EXPECT_GE(usedIn, z.size());
                EXPECT_LE(usedIn, c.stream.size());
            }
        }
    // The small window: zlib may refuse the far matches; the fast inflate
    // must then be refused too or fall back, so the reader shows the same.
    const std::uint32_t width = 1000;
    Bytes rows;
    for (std::size_t y = 0; y < raw.size() / width; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), raw.begin() + static_cast<long>(y * width),
                    raw.begin() + static_cast<long>((y + 1) * width));
    }
    for (const int cmf : {0x08, 0x38, 0x78}) {
        SCOPED_TRACE(cmf);
        Bytes packed = deflated(rows, 9);
        setHeader(packed, static_cast<std::uint8_t>(cmf), packed[1]);
        expectSameOnBothPaths(
            PngBuilder()
                .chunk("IHDR",
                       header(width, static_cast<std::uint32_t>(raw.size() / width), 8, png::Gray))
                .chunk("IDAT", packed)
                .end()
                .bytes());
    }
}
