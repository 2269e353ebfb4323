// Inflating one stream in two halves at once, held against zlib: block
// headers found mid-stream exactly where zlib's own walk puts them and judged
// as zlib judges them, and the split inflate giving the answer of one inflate
// from the start for every stream, every place it starts looking, and every
// way a stream is broken.

#include "DeflateHeader.h"
#include "PngBuilder.h"
#include "PngReader.h"
#include "ReadOutcome.h"
#include "TestData.h"
#include "ZlibInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

using namespace pngtest;

namespace {

// Mostly literals with a few short matches, as the unfiltered palette
// indices of a photograph: a stream that hardly packs.
Bytes noisy(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes raw(size);
    for (std::size_t i = 0; i < size; ++i)
        raw[i] = static_cast<std::uint8_t>(100 + 60 * std::sin(static_cast<double>(i) * 0.001) +
                                           static_cast<int>(random() % 16));
    return raw;
}

// Noise with a third of it copied from 20 to 32 KiB back: the far half's
// first bytes copy from the window before it.
Bytes noisyWithFarCopies(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes raw = noisy(size, seed);
    for (std::size_t at = 40000; at + 600 < size; at += 1500) {
        const std::size_t back = 20000 + random() % 12700;
        std::memcpy(&raw[at], &raw[at - back], 500);
    }
    return raw;
}

unsigned bitsAt(const Bytes& bytes, std::size_t bit, unsigned count) {
    unsigned value = 0;
    for (unsigned i = 0; i < count; ++i, ++bit)
        value |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << i;
    return value;
}

// Where zlib's own walk (Z_BLOCK) finds each block to start, in bits from
// the first byte of the stream, for the blocks that are dynamic and not the
// last: the ones the finder looks for.
std::vector<std::size_t> dynamicBlockStarts(const Bytes& z, std::size_t size) {
    z_stream s{};
    inflateInit(&s);
    Bytes out(size);
    s.next_in = const_cast<Bytes::value_type*>(z.data());
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    std::vector<std::size_t> starts;
    for (int r = Z_OK; r == Z_OK;) {
        r = inflate(&s, Z_BLOCK);
        if (r == Z_OK && (s.data_type & 128) != 0 && (s.data_type & 64) == 0) {
            const std::size_t bit =
                static_cast<std::size_t>(s.next_in - z.data()) * 8 - (s.data_type & 7);
            if (bitsAt(z, bit, 3) == 4) // not the last, dynamic
                starts.push_back(bit);
        }
    }
    inflateEnd(&s);
    return starts;
}

// zlib's verdict on a block header at `bit`: it reads the header (inflate
// returns at its end with Z_TREES) or stops with an error.
bool zlibTakesHeaderAt(const Bytes& bytes, std::size_t bit) {
    z_stream s{};
    inflateInit2(&s, -15);
    if (bit % 8 != 0)
        inflatePrime(&s, static_cast<int>(8 - bit % 8), bytes[bit / 8] >> (bit % 8));
    const std::size_t from = (bit + 7) / 8;
    s.next_in = const_cast<Bytes::value_type*>(bytes.data() + from);
    s.avail_in = static_cast<uInt>(bytes.size() - from);
    std::uint8_t out[1];
    s.next_out = out;
    s.avail_out = 1;
    const int r = inflate(&s, Z_TREES);
    const bool taken = r == Z_OK && (s.data_type & 256) != 0;
    inflateEnd(&s);
    return taken;
}

// The same data as one zlib stream deflated by the writer's library
// (libdeflate where built in) in one piece.
Bytes deflatedByWriter(const Bytes& raw, int level) {
    Bytes z(std::begin(zlibstream::zlibHeader), std::end(zlibstream::zlibHeader));
    const ByteBuffer piece = zlibstream::deflatePiece(raw, level, true);
    z.insert(z.end(), piece.data(), piece.data() + piece.size());
    const Bytes adler = be32(zlibstream::adler32(raw));
    z.insert(z.end(), adler.begin(), adler.end());
    return z;
}

// zlib's stream with a block every 128 symbols (its smallest memory level),
// or every 64 << memoryLevel.
Bytes deflatedInSmallBlocks(const Bytes& raw, int memoryLevel = 1) {
    z_stream d{};
    deflateInit2(&d, 6, Z_DEFLATED, 15, memoryLevel, Z_DEFAULT_STRATEGY);
    Bytes z(deflateBound(&d, static_cast<uLong>(raw.size())));
    d.next_in = const_cast<Bytes::value_type*>(raw.data());
    d.avail_in = static_cast<uInt>(raw.size());
    d.next_out = z.data();
    d.avail_out = static_cast<uInt>(z.size());
    deflate(&d, Z_FINISH);
    z.resize(d.total_out);
    deflateEnd(&d);
    return z;
}

struct Stream {
    std::string name;
    Bytes raw;
    Bytes z;
};

std::vector<Stream> hardlyPackingStreams() {
    std::vector<Stream> all;
    const Bytes raw = noisy(700000, 1);
    for (const int level : {1, 6, 9})
        all.push_back({"zlib " + std::to_string(level), raw, deflated(raw, level)});
    all.push_back({"writer 9", raw, deflatedByWriter(raw, 9)});
    const Bytes copies = noisyWithFarCopies(700000, 2);
    all.push_back({"far copies", copies, deflated(copies, 6)});
    return all;
}

TEST(DeflateHeader, FindsEveryDynamicBlockStartAndNothingElse) {
    for (const Stream& s : hardlyPackingStreams()) {
        SCOPED_TRACE(s.name);
        const std::vector<std::size_t> starts = dynamicBlockStarts(s.z, s.raw.size());
        ASSERT_GE(starts.size(), 3u);
        std::vector<std::size_t> found;
        for (std::size_t bit = 0;;) {
            const auto hit = deflateblock::findDynamicHeader(s.z, bit, s.z.size() * 8);
            if (!hit)
                break;
            found.push_back(*hit);
            bit = *hit + 1;
        }
        EXPECT_EQ(found, starts);
    }
}

// Headers with bits flipped past their first three (which stay "dynamic, not
// the last"): the finder takes exactly those zlib reads without an error,
// over-subscribed, incomplete, one-code and cut-off codes among them.
TEST(DeflateHeader, TakesExactlyWhatZlibTakes) {
    const Stream s = hardlyPackingStreams()[1];
    const std::vector<std::size_t> starts = dynamicBlockStarts(s.z, s.raw.size());
    std::mt19937 random(3);
    int taken = 0;
    int refused = 0;
    for (std::size_t i = 0; i < 12; ++i) {
        const std::size_t start = starts[i];
        for (int m = 0; m < 400; ++m) {
            Bytes bytes = s.z;
            for (int flips = 1 + m % 3; flips > 0; --flips) {
                const std::size_t bit = start + 3 + random() % (m % 2 == 0 ? 14 : 120);
                bytes[bit / 8] = static_cast<std::uint8_t>(bytes[bit / 8] ^ (1u << (bit % 8)));
            }
            const bool zlib = zlibTakesHeaderAt(bytes, start);
            ASSERT_EQ(deflateblock::isDynamicHeader(bytes, start), zlib)
                << "header " << i << ", mutation " << m;
            (zlib ? taken : refused) += 1;
        }
    }
    EXPECT_GT(taken, 40);
    EXPECT_GT(refused, 1000);
    // Cut off: a header whose bits run past the end of the data.
    const Bytes cut(s.z.begin(), s.z.begin() + static_cast<std::ptrdiff_t>(starts[2] / 8 + 20));
    EXPECT_FALSE(deflateblock::isDynamicHeader(cut, starts[2]));
    EXPECT_FALSE(deflateblock::findDynamicHeader(cut, starts[2], cut.size() * 8).has_value());
}

// A dynamic block header, not the last, for the given code lengths: the
// code-length code gives each of the lengths 0 to 15 a code of four bits
// (codes go out highest bit first), and every length is sent as itself,
// without repeats. Zero bytes follow, so that only the header decides.
Bytes dynamicHeader(const std::vector<std::uint8_t>& literals,
                    const std::vector<std::uint8_t>& distances) {
    Bytes bytes(8 + (literals.size() + distances.size()) / 2 + 16, 0);
    std::size_t bit = 0;
    const auto put = [&](unsigned value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++bit)
            bytes[bit / 8] =
                static_cast<std::uint8_t>(bytes[bit / 8] | ((value >> i) & 1u) << (bit % 8));
    };
    put(4, 3);
    put(static_cast<unsigned>(literals.size() - 257), 5);
    put(static_cast<unsigned>(distances.size() - 1), 5);
    put(19 - 4, 4); // all 19 code-length lengths, in their order
    static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
    for (const std::uint8_t symbol : order)
        put(symbol < 16 ? 4 : 0, 3);
    for (const auto* lengths : {&literals, &distances})
        for (const std::uint8_t length : *lengths)
            for (int b = 3; b >= 0; --b)
                put((length >> b) & 1u, 1);
    return bytes;
}

// Code sets at zlib's edges, built on purpose rather than met by chance:
// incomplete ones refused unless they hold one code of one bit, none for
// distances taken, over-subscribed ones refused, no end-of-block code refused.
TEST(DeflateHeader, JudgesCodesAtZlibsEdgesAsZlibDoes) {
    const auto literals = [](std::initializer_list<std::pair<unsigned, std::uint8_t>> codes) {
        std::vector<std::uint8_t> lengths(257, 0);
        for (const auto& [symbol, length] : codes)
            lengths[symbol] = length;
        return lengths;
    };
    const std::vector<std::uint8_t> twoDistances = {1, 1};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> literals;
        std::vector<std::uint8_t> distances;
        bool taken;
    };
    const Case cases[] = {
        {"complete", literals({{65, 1}, {256, 1}}), twoDistances, true},
        {"end-of-block alone, one bit", literals({{256, 1}}), twoDistances, true},
        {"incomplete, two bits", literals({{65, 2}, {256, 2}}), twoDistances, false},
        {"incomplete, one and two bits", literals({{65, 1}, {256, 2}}), twoDistances, false},
        {"over-subscribed", literals({{65, 1}, {66, 1}, {256, 1}}), twoDistances, false},
        {"no end-of-block code", literals({{65, 1}, {66, 1}}), twoDistances, false},
        {"no distances", literals({{65, 1}, {256, 1}}), {0}, true},
        {"one distance, one bit", literals({{65, 1}, {256, 1}}), {1, 0}, true},
        {"one distance, two bits", literals({{65, 1}, {256, 1}}), {2, 0}, false},
        {"distances over-subscribed", literals({{65, 1}, {256, 1}}), {1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = dynamicHeader(c.literals, c.distances);
        ASSERT_EQ(zlibTakesHeaderAt(bytes, 0), c.taken) << c.name; // the case is what it says
        EXPECT_EQ(deflateblock::isDynamicHeader(bytes, 0), c.taken) << c.name;
    }
}

struct Result {
    bool ok = false;
    bool split = false;
    Bytes out;
    std::size_t usedIn = 0;
};

Result inflateSplit(const Bytes& z, std::size_t size, std::size_t searchFrom,
                    std::size_t slackFloor = zlibstream::splitSlackFloor) {
    Result r;
    r.out.assign(size + zlibstream::splitSlack(size, slackFloor), 0xee);
    r.ok = zlibstream::inflateSplit(
        z, r.out.data(), size, r.out.size(), r.usedIn,
        {.searchFrom = searchFrom, .waitForOther = true, .slackFloor = slackFloor}, &r.split);
    r.out.resize(size);
    return r;
}

// What one inflate from the start says: the stream ends cleanly after
// exactly `size` bytes.
bool zlibTakes(const Bytes& z, std::size_t size, Bytes* out = nullptr) {
    Bytes made(size + 1);
    uLongf length = static_cast<uLongf>(made.size());
    uLong used = static_cast<uLong>(z.size());
    const bool good = uncompress2(made.data(), &length, z.data(), &used) == Z_OK && length == size;
    if (out != nullptr)
        *out = Bytes(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(length));
    return good;
}

// A stream of zlib's with a stored block in the middle that holds the rest
// of another stream from one of its block headers on, to its end: the
// finder is bound to take that header for the far half's start, and the
// far half inflates cleanly from there.
Stream withHeaderInStoredBlock(std::size_t& fakeAt) {
    const Bytes otherRaw = noisy(80000, 3);
    const Bytes other = deflatedInSmallBlocks(otherRaw);
    const std::size_t start = dynamicBlockStarts(other, otherRaw.size())[100];
    Bytes fake((other.size() * 8 - start) / 8);
    for (std::size_t i = 0; i < fake.size(); ++i)
        fake[i] = static_cast<std::uint8_t>(bitsAt(other, start + 8 * i, 8));
    const Bytes before = noisy(300000, 4);
    const Bytes after = noisy(300000, 5);
    Stream s{"header in a stored block", before, {}};
    s.raw.insert(s.raw.end(), fake.begin(), fake.end());
    s.raw.insert(s.raw.end(), after.begin(), after.end());

    z_stream d{};
    deflateInit(&d, 6);
    s.z.resize(s.raw.size() + 4096);
    d.next_out = s.z.data();
    d.avail_out = static_cast<uInt>(s.z.size());
    const auto feed = [&](const Bytes& part, int flush) {
        d.next_in = const_cast<Bytes::value_type*>(part.data());
        d.avail_in = static_cast<uInt>(part.size());
        deflate(&d, flush);
    };
    feed(before, Z_NO_FLUSH);
    deflateParams(&d, 0, Z_DEFAULT_STRATEGY);
    feed(fake, Z_NO_FLUSH);
    deflateParams(&d, 6, Z_DEFAULT_STRATEGY);
    feed(after, Z_FINISH);
    s.z.resize(d.total_out);
    deflateEnd(&d);
    fakeAt = static_cast<std::size_t>(
        std::search(s.z.begin(), s.z.end(), fake.begin(), fake.begin() + 64) - s.z.begin());
    return s;
}

TEST(SplitInflate, GivesWhatOneInflateGivesWhereverItLooks) {
    if (!zlibstream::haveSplitInflate())
        GTEST_SKIP() << "built without ISA-L";
    std::vector<Stream> streams = hardlyPackingStreams();
    // Every byte of the far half copies from before it, however far on (past
    // the probe's reach when the far half starts early); in blocks of 128
    // symbols, so that there are headers to find.
    Bytes repeats(30000);
    std::mt19937 random(6);
    for (auto& b : repeats)
        b = static_cast<std::uint8_t>(random());
    for (int i = 0; i < 100; ++i)
        repeats.insert(repeats.end(), repeats.begin(), repeats.begin() + 30000);
    streams.push_back({"repeats", repeats, deflatedInSmallBlocks(repeats)});
    const Bytes stored = noisy(300000, 7);
    streams.push_back({"stored", stored, deflated(stored, 0)});
    // The near half packs far better or far worse than the far half: the
    // two halves meet further from where the input's split puts them than
    // the slack allows for.
    const Bytes packsWell(3 << 20, 7);
    const Bytes noise = noisy(3 << 20, 8);
    Bytes wellThenNoise = packsWell;
    wellThenNoise.insert(wellThenNoise.end(), noise.begin(), noise.end());
    streams.push_back({"packs well, then noise", wellThenNoise, deflated(wellThenNoise, 6)});
    Bytes noiseThenWell = noise;
    noiseThenWell.insert(noiseThenWell.end(), packsWell.begin(), packsWell.end());
    streams.push_back({"noise, then packs well", noiseThenWell, deflated(noiseThenWell, 6)});
    std::size_t fakeAt = 0;
    streams.push_back(withHeaderInStoredBlock(fakeAt));

    for (const Stream& s : streams) {
        const bool splits = s.name != "repeats" && s.name != "stored" &&
                            s.name.find("packs well") == std::string::npos;
        // The stored block with a header in it lies across the middle.
        const bool fake = s.name == "header in a stored block";
        for (const double part : {0.02, 0.3, 0.5, 0.8, 0.99}) {
            SCOPED_TRACE(s.name + " from " + std::to_string(part));
            const auto searchFrom =
                static_cast<std::size_t>(static_cast<double>(s.z.size()) * part);
            const Result r = inflateSplit(s.z, s.raw.size(), searchFrom);
            EXPECT_TRUE(r.ok);
            EXPECT_TRUE(r.out == s.raw);
            EXPECT_GE(r.usedIn, s.z.size());
            if (part > 0.1 && part < 0.6 && !fake) {
                EXPECT_EQ(r.split, splits);
            }
        }
    }
    // The far half's start found in the stored data, where this thread's
    // inflate is not between blocks: it goes on alone.
    const Stream& withFake = streams.back();
    const Result r = inflateSplit(withFake.z, withFake.raw.size(), fakeAt);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.split);
    EXPECT_TRUE(r.out == withFake.raw);
}

// What fuzzing relies on: with a small slack floor, a stream of a few
// kilobytes splits, and gives what one inflate gives; with the floor the
// reader uses, it goes to one inflate whole.
TEST(SplitInflate, SmallStreamsSplitOnlyWithASmallSlackFloor) {
    if (!zlibstream::haveSplitInflate())
        GTEST_SKIP() << "built without ISA-L";
    // Six bits of noise a byte, in blocks of 512 symbols: each block's
    // Huffman code pays for its header, where seven bits would be stored.
    std::mt19937 random(9);
    Bytes raw(6000);
    for (std::uint8_t& b : raw)
        b = static_cast<std::uint8_t>(random() % 64);
    const Bytes z = deflatedInSmallBlocks(raw, 3);
    ASSERT_TRUE(zlibstream::hardlyPacks(z.size(), raw.size()));
    ASSERT_GE(dynamicBlockStarts(z, raw.size()).size(), 8u);
    const Result small = inflateSplit(z, raw.size(), z.size() / 2, 512);
    EXPECT_TRUE(small.ok);
    EXPECT_TRUE(small.split);
    EXPECT_TRUE(small.out == raw);
    const Result usual = inflateSplit(z, raw.size(), z.size() / 2);
    EXPECT_TRUE(usual.ok);
    EXPECT_FALSE(usual.split);
    EXPECT_TRUE(usual.out == raw);
}

// Broken anywhere, asked for the wrong size, or followed by more bytes: the
// same answer, and on success the same bytes, as one inflate from the start.
TEST(SplitInflate, BrokenStreamsGetTheAnswerOfOneInflate) {
    if (!zlibstream::haveSplitInflate())
        GTEST_SKIP() << "built without ISA-L";
    const Stream s = hardlyPackingStreams()[4]; // far copies
    const std::size_t half = s.z.size() / 2;
    const std::size_t boundary = dynamicBlockStarts(s.z, s.raw.size()).back();
    struct Case {
        std::string name;
        Bytes z;
        std::size_t size;
    };
    std::vector<Case> cases;
    const auto flipped = [&](std::size_t at) {
        Bytes z = s.z;
        z[at] ^= 0x10;
        return z;
    };
    cases.push_back({"whole", s.z, s.raw.size()});
    cases.push_back({"one short", s.z, s.raw.size() - 1});
    cases.push_back({"one over", s.z, s.raw.size() + 1});
    cases.push_back({"near half flipped", flipped(half / 2), s.raw.size()});
    cases.push_back({"far half flipped", flipped(half + half / 2), s.raw.size()});
    for (std::size_t at = half; at < half + 40000; at += 997)
        cases.push_back({"flipped at " + std::to_string(at), flipped(at), s.raw.size()});
    cases.push_back({"last block's header flipped", flipped(boundary / 8 + 1), s.raw.size()});
    cases.push_back({"checksum flipped", flipped(s.z.size() - 1), s.raw.size()});
    cases.push_back({"checksum cut", Bytes(s.z.begin(), s.z.end() - 2), s.raw.size()});
    cases.push_back({"cut in the far half", Bytes(s.z.begin(), s.z.end() - 5000), s.raw.size()});
    Bytes longer = s.z;
    longer.insert(longer.end(), 100, 0x5a);
    cases.push_back({"bytes after the stream", longer, s.raw.size()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected;
        const bool good = zlibTakes(c.z, c.size, &expected);
        const Result r = inflateSplit(c.z, c.size, half);
        EXPECT_EQ(r.ok, good);
        if (good && r.ok) {
            EXPECT_TRUE(r.out == expected);
            EXPECT_GE(r.usedIn, s.z.size());
            EXPECT_LE(r.usedIn, c.z.size());
        }
    }
}

// Through the reader, on any stream that hardly packs: the zlib path's
// answer on PngSuite and its damaged copies, and on a large unfiltered
// palette picture whole and broken.
ReadOutcome decode(const Bytes& bytes, InflatePath path) {
    return readOutcome([&] { return PngReader(bytes, {.path = path, .splitFrom = 0}).read(); });
}

void expectSameAsZlib(const Bytes& bytes) {
    const ReadOutcome split = decode(bytes, InflatePath::Fast);
    const ReadOutcome zlib = decode(bytes, InflatePath::ZlibOnly);
    EXPECT_EQ(split.message, zlib.message);
    EXPECT_TRUE(split == zlib);
}

// With the fuzz target's settings (fuzz/png): joined in scratch bytes, and
// split with so little slack, waiting for the other half, that streams of a
// few kilobytes split. Whether the split inflate was used comes in `split`.
ReadOutcome decodeSplitting(const Bytes& bytes, bool& split) {
    Bytes scratch = bytes;
    PngReader reader(scratch, PngReader::Scratch{},
                     {.twoThreadsFrom = SIZE_MAX,
                      .splitFrom = 0,
                      .splitSlackFloor = 512,
                      .splitWaitsForOther = true});
    const ReadOutcome outcome = readOutcome([&] { return reader.read(); });
    split = reader.splitInflate();
    return outcome;
}

// An 8-bit grey picture of a few kilobytes whose unfiltered rows are six bits
// of noise a byte, deflated in blocks of 512 symbols: with the fuzz target's
// settings its stream splits. PngSuite's streams are too small to split
// even so; its pictures hold the route that joins in scratch bytes to zlib.
Bytes smallNoisyGreyPicture(const Bytes& stream) {
    return PngBuilder()
        .chunk("IHDR", header(100, 60, 8, png::Gray))
        .chunk("IDAT", stream)
        .end()
        .bytes();
}

TEST(SplitInflate, ReaderAgreesWithZlibOnPngSuiteAndMutations) {
    PNGB64_REQUIRE_PNGSUITE();
    std::mt19937 random(13);
    // Compares the two reads; returns whether the fast one split.
    const auto expectSame = [&](const Bytes& bytes) {
        bool split = false;
        const ReadOutcome fast = decodeSplitting(bytes, split);
        const ReadOutcome zlib = decode(bytes, InflatePath::ZlibOnly);
        EXPECT_EQ(fast.message, zlib.message);
        EXPECT_TRUE(fast == zlib);
        return split;
    };
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png")) {
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes original = testdata::readFile(entry.path());
        expectSame(original);
        forEachMutation(original, random, 20, expectSame);
    }
    // Each stream whole splits; damaged under good CRCs, so that the damage
    // reaches either half, it gets zlib's answer.
    for (int picture = 0; picture < 10; ++picture) {
        SCOPED_TRACE(picture);
        Bytes rows(101 * 60);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = i % 101 == 0 ? 0 : static_cast<std::uint8_t>(random() % 64);
        const Bytes stream = deflatedInSmallBlocks(rows, 3);
        EXPECT_EQ(expectSame(smallNoisyGreyPicture(stream)), zlibstream::haveSplitInflate());
        forEachMutation(stream, random, 30,
                        [&](const Bytes& mutated) { expectSame(smallNoisyGreyPicture(mutated)); });
    }
}

TEST(SplitInflate, ReaderAgreesWithZlibOnLargePaletteIndexPictures) {
    for (const int interlace : {0, 1}) {
        SCOPED_TRACE(interlace);
        const png::Header h{1000, 700, 8, png::Palette, 0, 0, interlace};
        const png::PassPlan plan = png::passPlan(h);
        Bytes data = noisy(static_cast<std::size_t>(plan.total), 8);
        for (const png::SubImage& sub : plan)
            for (std::uint32_t r = 0; r < sub.rows; ++r)
                data[static_cast<std::size_t>(sub.offset + r * (sub.rowBytes + 1))] = 0;
        const Bytes z = deflated(data, 6);
        ASSERT_TRUE(zlibstream::hardlyPacks(z.size(), data.size()));
        const auto picture = [&](const Bytes& stream) {
            PngBuilder b;
            b.chunk("IHDR", header(h.width, h.height, 8, png::Palette, interlace));
            b.chunk("PLTE", Bytes(768, 0x40));
            for (std::size_t at = 0; at < stream.size(); at += 8192)
                b.chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                      stream.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(at + 8192, stream.size()))));
            return b.end().bytes();
        };
        Bytes late = z;
        late[z.size() * 3 / 4] ^= 0x04;
        for (const Bytes& stream : {z, late, Bytes(z.begin(), z.end() - 100)})
            expectSameAsZlib(picture(stream));
    }
}

} // namespace
