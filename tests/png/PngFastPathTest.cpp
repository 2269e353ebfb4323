// The libdeflate fast path against the zlib path on the same bytes: every
// input gives the same pixels or the same message on both.

#include "PngBuilder.h"
#include "PngReader.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <random>

using namespace pngtest;

namespace {

struct Outcome {
    std::string message;
    std::vector<std::uint16_t> pixels;
    std::vector<std::string> chunks;
    std::uint64_t imageDataBytes = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome decode(const Bytes& bytes, InflatePath path) {
    Outcome o;
    try {
        const TPngImage image = PngReader(bytes, path).read();
        o.pixels = image.toRgba16();
        for (const auto& c : image.chunks())
            o.chunks.push_back(c.type + ":" + std::to_string(c.data.size()));
        o.imageDataBytes = image.imageDataBytes();
    } catch (const PngError& e) {
        o.message = e.what();
    }
    return o;
}

void expectSameOnBothPaths(const Bytes& bytes) {
    const Outcome fast = decode(bytes, InflatePath::Fast);
    const Outcome zlib = decode(bytes, InflatePath::ZlibOnly);
    EXPECT_EQ(fast.message, zlib.message);
    EXPECT_TRUE(fast == zlib);
}

Bytes grayRows() {
    return {0, 10, 20, 0, 30, 40};
}

} // namespace

TEST(FastPath, SameOutcomeAsZlibOnPngSuiteAndMutations) {
    PNGB64_REQUIRE_PNGSUITE();
    std::mt19937 random(11);
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes original = testdata::readFile(entry.path());
        expectSameOnBothPaths(original);
        for (int i = 0; i < 40; ++i) {
            Bytes mutated = original;
            const std::size_t at = 8 + random() % (mutated.size() - 8);
            switch (i % 3) {
            case 0:
                mutated[at] = static_cast<std::uint8_t>(mutated[at] ^ (1u << (random() % 8)));
                break;
            case 1:
                mutated.resize(at);
                break;
            default:
                mutated[at] = static_cast<std::uint8_t>(random());
                break;
            }
            expectSameOnBothPaths(mutated);
        }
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
    EXPECT_EQ(decode(bytes, InflatePath::Fast).message, "");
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
    EXPECT_EQ(decode(bytes, InflatePath::Fast).message, pngText(PngFailure::CrcError));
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
