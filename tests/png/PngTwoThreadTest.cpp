// The fast path on two threads (one inflating, one unfiltering behind it)
// against the zlib path: the same pixels or the same message for every input,
// and the inflate in steps keeping its promise about the bytes behind it.

#include "PngBuilder.h"
#include "PngReader.h"
#include "PngRows.h"
#include "ReadOutcome.h"
#include "TestData.h"
#include "ZlibInflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace pngtest;

namespace {

// What a read gave, and whether its pixels came from the fast path.
struct Outcome : ReadOutcome {
    bool fast = false;
};

Outcome decode(const Bytes& bytes, PngReaderSettings settings) {
    PngReader reader(bytes, settings);
    Outcome o;
    static_cast<ReadOutcome&>(o) = readOutcome([&] { return reader.read(); });
    o.fast = reader.tookFastPath();
    return o;
}

// Two threads on any picture, reporting every `step` bytes.
PngReaderSettings twoThreads(std::size_t step) {
    return {.path = InflatePath::Fast, .twoThreadsFrom = 0, .step = step};
}

Outcome expectSameAsZlib(const Bytes& bytes, std::size_t step) {
    const Outcome two = decode(bytes, twoThreads(step));
    const Outcome zlib = decode(bytes, {.path = InflatePath::ZlibOnly});
    EXPECT_EQ(two.message, zlib.message);
    EXPECT_TRUE(static_cast<const ReadOutcome&>(two) == zlib);
    return two;
}

// Bytes that pack well and hold back-references from a few bytes up to
// nearly the whole window, as filtered photographs do.
Bytes farReaching(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes raw;
    raw.reserve(size);
    while (raw.size() < size) {
        const std::size_t run = 20 + random() % 400;
        if (raw.size() > 1000 && random() % 4 != 0) {
            const std::size_t back = 1 + random() % std::min<std::size_t>(raw.size(), 32500);
            const std::size_t from = raw.size() - back;
            for (std::size_t i = 0; i < run; ++i)
                raw.push_back(raw[from + i]);
        } else {
            for (std::size_t i = 0; i < run; ++i)
                raw.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    raw.resize(size);
    return raw;
}

// The filtered image data of a picture: random filter types (or one that
// does not exist, at `badRow`), samples from farReaching.
Bytes filteredData(const png::Header& h, std::uint32_t seed, std::uint64_t badRow = ~0ull) {
    const png::PassPlan plan = png::passPlan(h);
    Bytes data = farReaching(static_cast<std::size_t>(plan.total), seed);
    std::mt19937 random(seed);
    std::uint64_t row = 0;
    for (const png::SubImage& s : plan)
        for (std::uint32_t r = 0; r < s.rows; ++r, ++row)
            data[static_cast<std::size_t>(s.offset + r * (s.rowBytes + 1))] =
                static_cast<std::uint8_t>(row == badRow ? 5 : random() % 5);
    return data;
}

// The stream cut into IDAT chunks of random sizes, empty and 1-byte ones
// among them; the chunk `badCrc` gets a wrong CRC.
Bytes pngOf(const png::Header& h, const Bytes& stream, std::uint32_t seed,
            std::size_t badCrc = ~std::size_t{0}) {
    std::mt19937 random(seed);
    PngBuilder b;
    b.chunk("IHDR", header(h.width, h.height, h.bitDepth, h.colorType, h.interlace));
    if (h.colorType == png::Palette)
        b.chunk("PLTE", Bytes(3 << h.bitDepth, 0x7f));
    std::size_t chunk = 0;
    for (std::size_t at = 0; at < stream.size(); ++chunk) {
        const std::size_t pick = random() % 8;
        const std::size_t n =
            std::min<std::size_t>(stream.size() - at, pick == 0   ? 0
                                                      : pick == 1 ? 1
                                                                  : random() % 9000);
        b.chunk("IDAT",
                Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                      stream.begin() + static_cast<std::ptrdiff_t>(at + n)),
                chunk != badCrc);
        at += n;
    }
    return b.end().bytes();
}

// Scribbles over every byte as soon as the inflate says it is behind its
// window, keeping the true value aside: a read of such a byte by the
// inflate spoils its output or its checksum.
class Scribbler final : public zlibstream::MadeSoFar {
public:
    explicit Scribbler(Bytes& out)
        : out_(out)
        , kept_(out.size()) {}
    bool made(std::size_t bytes) override {
        ++reports;
        const std::size_t behind = bytes - std::min(bytes, zlibstream::windowBytes);
        for (; done_ < behind; ++done_) {
            kept_[done_] = out_[done_];
            out_[done_] = static_cast<std::uint8_t>(~out_[done_]);
        }
        return reports < stopAt;
    }
    void restore() {
        std::copy(kept_.begin(), kept_.begin() + static_cast<long>(done_), out_.begin());
    }
    int reports = 0;
    int stopAt = 1 << 30;

private:
    Bytes& out_;
    Bytes kept_;
    std::size_t done_ = 0;
};

std::vector<std::span<const std::uint8_t>> cut(const Bytes& stream, std::size_t piece) {
    std::vector<std::span<const std::uint8_t>> pieces;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        pieces.emplace_back(stream.data() + at, std::min(piece, stream.size() - at));
        pieces.emplace_back(); // an empty IDAT chunk between any two
    }
    pieces.pop_back();
    return pieces;
}

} // namespace

TEST(SteppedInflate, NeverReadsBackFurtherThanTheWindow) {
    if (!zlibstream::haveSteppedInflate())
        GTEST_SKIP() << "built without ISA-L";
    const Bytes raw = farReaching(150000, 3);
    const Bytes z = deflated(raw, 9);
    for (const std::size_t step :
         {std::size_t{5}, std::size_t{4096}, std::size_t{40000}, std::size_t{1} << 20})
        for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, z.size()}) {
            SCOPED_TRACE(std::to_string(step) + " " + std::to_string(piece));
            Bytes out(raw.size() + 64, 0xee); // the guard bytes must stay untouched
            Scribbler scribbler(out);
            const auto pieces = cut(z, piece);
            std::size_t reached = 0;
            ASSERT_TRUE(zlibstream::inflateInSteps(pieces, out.data(), raw.size(), step, scribbler,
                                                   reached));
            EXPECT_EQ(reached, pieces.size());
            EXPECT_GE(scribbler.reports, static_cast<int>(raw.size() / step - 1));
            scribbler.restore();
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(raw.size()), out.end(),
                                    [](std::uint8_t b) { return b == 0xee; }));
        }
}

// The same answers as the one-call inflate, in pieces: a trailing piece the
// stream does not reach is not counted, and the caller can stop it.
TEST(SteppedInflate, EndsOnlyCleanlyAtTheSizeAndStopsWhenTold) {
    if (!zlibstream::haveSteppedInflate())
        GTEST_SKIP() << "built without ISA-L";
    const Bytes raw = farReaching(60000, 4);
    const Bytes z = deflated(raw, 6);
    Bytes badAdler = z;
    badAdler.back() ^= 0x10;
    Bytes bigWindow = z;
    bigWindow[0] = 0x88;
    bigWindow[1] = static_cast<std::uint8_t>((bigWindow[1] & 0xe0) +
                                             (31 - (0x88 * 256 + (bigWindow[1] & 0xe0)) % 31) % 31);
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t size;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"clean", z, raw.size(), true},
        {"wrong checksum", badAdler, raw.size(), false},
        {"no checksum", Bytes(z.begin(), z.end() - 4), raw.size(), false},
        {"cut short", Bytes(z.begin(), z.begin() + static_cast<long>(z.size() / 2)), raw.size(),
         false},
        {"runs long", z, raw.size() - 1, false},
        {"ends early", z, raw.size() + 1, false},
        {"window beyond 32 KiB", bigWindow, raw.size(), false},
    };
    const Bytes trailing = {1, 2, 3, 4, 5};
    for (const Case& c : cases)
        for (const std::size_t piece : {std::size_t{3}, std::size_t{7000}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(piece));
            Bytes out(c.size);
            Scribbler scribbler(out);
            auto pieces = cut(c.stream, piece);
            pieces.emplace_back(trailing);
            std::size_t reached = 0;
            EXPECT_EQ(
                zlibstream::inflateInSteps(pieces, out.data(), c.size, 1000, scribbler, reached),
                c.ok);
            if (c.ok) {
                EXPECT_EQ(reached, pieces.size() - 1);
                scribbler.restore();
                EXPECT_EQ(out, raw);
            }
        }
    Bytes out(raw.size());
    Scribbler stopping(out);
    stopping.stopAt = 3;
    std::size_t reached = 0;
    const auto pieces = cut(z, 500);
    EXPECT_FALSE(
        zlibstream::inflateInSteps(pieces, out.data(), raw.size(), 1000, stopping, reached));
    EXPECT_EQ(stopping.reports, 3);
}

// Pictures well beyond the window, so that the two threads overlap, whole and
// broken in each way that decides the reader's answer.
TEST(TwoThreads, SameOutcomeAsZlibOnLargePicturesWholeAndBroken) {
    const png::Header pictures[] = {
        {400, 300, 8, png::Rgb, 0, 0, 0},     {300, 257, 16, png::GrayAlpha, 0, 0, 0},
        {1001, 200, 1, png::Gray, 0, 0, 0},   {333, 211, 8, png::Rgba, 0, 0, 1},
        {150, 400, 4, png::Palette, 0, 0, 1},
    };
    std::uint32_t seed = 20;
    for (const png::Header& h : pictures) {
        ++seed;
        const std::uint64_t rows = h.interlace != 0 ? h.height * 2 : h.height;
        const Bytes data = filteredData(h, seed);
        const Bytes z = deflated(data, 9);
        Bytes flipped = z;
        flipped[z.size() / 2] ^= 0x21;
        Bytes badAdler = z;
        badAdler.back() ^= 1;
        struct Case {
            const char* name;
            Bytes bytes;
            bool fast;
        };
        const std::vector<Case> cases = {
            {"whole", pngOf(h, z, seed), true},
            {"unknown filter", pngOf(h, deflated(filteredData(h, seed, rows / 2), 9), seed), false},
            {"bad CRC midway", pngOf(h, z, seed, 6), false},
            {"flipped byte", pngOf(h, flipped, seed), false},
            {"wrong checksum", pngOf(h, badAdler, seed), false},
            {"cut short",
             pngOf(h, Bytes(z.begin(), z.begin() + static_cast<long>(z.size() * 2 / 3)), seed),
             false},
        };
        for (const Case& c : cases)
            for (const std::size_t step : {std::size_t{1000}, std::size_t{50000}}) {
                SCOPED_TRACE(std::to_string(h.width) + "x" + std::to_string(h.height) + " " +
                             c.name + " " + std::to_string(step));
                const Outcome two = expectSameAsZlib(c.bytes, step);
                if (c.fast && zlibstream::haveFastInflate()) {
                    EXPECT_TRUE(two.fast);
                }
            }
    }
}

TEST(TwoThreads, SameOutcomeAsZlibOnPngSuiteAndMutations) {
    PNGB64_REQUIRE_PNGSUITE();
    std::mt19937 random(12);
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes original = testdata::readFile(entry.path());
        expectSameAsZlib(original, 64);
        forEachMutation(original, random, 20, [&](const Bytes& mutated) {
            expectSameAsZlib(mutated, 1 + random() % 300);
        });
    }
}

// The walker the following thread drives, fed odd amounts at a time, leaves
// the same rows and pixels as one call with everything, and a row with an
// unknown filter type stops it for good.
TEST(RowsBehind, OddAmountsAtATimeGiveWhatOneCallGives) {
    std::mt19937 random(9);
    for (const int interlace : {0, 1})
        for (const png::Header h : {png::Header{301, 23, 8, png::Rgb, 0, 0, interlace},
                                    png::Header{37, 40, 2, png::Gray, 0, 0, interlace},
                                    png::Header{19, 9, 16, png::Rgba, 0, 0, interlace}}) {
            SCOPED_TRACE(std::to_string(h.bitDepth) + "-bit, interlace " +
                         std::to_string(interlace));
            const png::PassPlan plan = png::passPlan(h);
            const auto stride =
                static_cast<std::size_t>(1 + png::rowBytes(h.width, png::bitsPerPixel(h)));
            const Bytes data = filteredData(h, static_cast<std::uint32_t>(random()));
            Bytes stepped = data, whole = data;
            Bytes steppedPixels(stride * h.height), wholePixels(stride * h.height);
            RowsBehind a(h, plan, stepped.data(),
                         interlace == 0 ? stepped.data() : steppedPixels.data(), stride);
            for (std::uint64_t ready = 0; !a.done(); ready += 1 + random() % 700)
                ASSERT_TRUE(a.advance(std::min(ready, plan.total)));
            ASSERT_TRUE(RowsBehind(h, plan, whole.data(),
                                   interlace == 0 ? whole.data() : wholePixels.data(), stride)
                            .advance(plan.total));
            EXPECT_EQ(stepped, whole);
            EXPECT_EQ(steppedPixels, wholePixels);

            Bytes bad = filteredData(h, 5, 7);
            Bytes badPixels(stride * h.height);
            RowsBehind c(h, plan, bad.data(), interlace == 0 ? bad.data() : badPixels.data(),
                         stride);
            EXPECT_FALSE(c.advance(plan.total / 2 + 1000));
            EXPECT_FALSE(c.advance(plan.total));
            EXPECT_FALSE(c.done());
        }
}
