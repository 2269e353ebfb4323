#include "Base64.h"
#include "Base64Kernels.h"
#include "EmulatedAvx512.h"
#include "GuardedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Test names and messages show a path by its name.
void PrintTo(Base64Path path, std::ostream* os) {
    *os << base64PathName(path);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes bytesOf(const LargeBuffer& buffer) {
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

LargeBuffer bufferOf(std::string_view s) {
    LargeBuffer buffer(s.size());
    std::copy(s.begin(), s.end(), buffer.data());
    return buffer;
}

// Plain reimplementations of the documented rules, written for clarity, that
// every code path is compared with.
std::string referenceLine(const Bytes& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        std::uint32_t v = std::uint32_t(in[i]) << 16;
        if (n > 1)
            v |= std::uint32_t(in[i + 1]) << 8;
        if (n > 2)
            v |= in[i + 2];
        out += EncodeTable[v >> 18];
        out += EncodeTable[(v >> 12) & 63];
        out += n > 1 ? EncodeTable[(v >> 6) & 63] : '=';
        out += n > 2 ? EncodeTable[v & 63] : '=';
    }
    return out;
}

std::string referenceWrapped(const Bytes& in) {
    const std::string line = referenceLine(in);
    std::string out;
    for (std::size_t i = 0; i < line.size(); i += 76) {
        out += line.substr(i, 76);
        if (i + 76 <= line.size())
            out += "\r\n";
    }
    return out;
}

template <class Text> Bytes referenceDecode(const Text& text) {
    std::string kept;
    for (auto unit : text) {
        const auto u =
            static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit));
        if (u < 128 && DecodeTable[u] != ForeignValue)
            kept += static_cast<char>(u);
    }
    Bytes out;
    for (std::size_t i = 0; i < kept.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, kept.size() - i);
        std::uint32_t d[4] = {0, 0, 0, 0};
        for (std::size_t j = 0; j < n; ++j)
            d[j] = DecodeTable[static_cast<unsigned char>(kept[i + j])];
        const std::uint8_t b[3] = {std::uint8_t((d[0] << 2) | (d[1] >> 4)),
                                   std::uint8_t((d[1] << 4) | (d[2] >> 2)),
                                   std::uint8_t((d[2] << 6) | d[3])};
        int count = 1;
        if (n == 4)
            count += (kept[i + 2] != '=') + (kept[i + 3] != '=');
        else if (n == 3)
            count += kept[i + 2] != '=';
        out.insert(out.end(), b, b + count);
    }
    return out;
}

std::u16string widen(std::string_view s) {
    std::u16string w;
    for (unsigned char c : s)
        w += static_cast<char16_t>(c);
    return w;
}

// Heap copies of exactly the text's size, so that AddressSanitizer sees any
// read past the end (a string's spare capacity would hide it).
Bytes decodeExact(std::string_view text) {
    const std::vector<char> copy(text.begin(), text.end());
    return bytesOf(DecodeBase64(std::string_view(copy.data(), copy.size())));
}

Bytes decodeExact16(std::string_view text) {
    const std::u16string wide = widen(text);
    const std::vector<char16_t> copy(wide.begin(), wide.end());
    return bytesOf(DecodeBase64(std::u16string_view(copy.data(), copy.size())));
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// The kernels a test runs on: a path of the processor, or the AVX-512 kernel
// emulated in plain code (see EmulatedAvx512.h), which runs everywhere.
struct Kernel {
    Base64Path path;
    enum Emulation { None, Avx512, Avx512Vbmi2 } emulation = None;
};

std::string nameOf(const Kernel& kernel) {
    switch (kernel.emulation) {
    case Kernel::Avx512:
        return "avx512_emulated";
    case Kernel::Avx512Vbmi2:
        return "avx512vbmi2_emulated";
    case Kernel::None:
        break;
    }
    return base64PathName(kernel.path);
}

void PrintTo(const Kernel& kernel, std::ostream* os) {
    *os << nameOf(kernel);
}

const Kernel AllKernels[] = {{Base64Path::Scalar},
                             {Base64Path::Ssse3},
                             {Base64Path::Avx2},
                             {Base64Path::Avx512},
                             {Base64Path::Scalar, Kernel::Avx512},
                             {Base64Path::Scalar, Kernel::Avx512Vbmi2}};

// The emulated kernels in use, if any.
const base64detail::Kernels* emulatedInUse = nullptr;

// Runs body with the portable path, then restores the kernels that were in use.
template <class Body> auto onScalar(Body body) {
    const Base64Path active = activeBase64Path();
    base64detail::overrideKernelsForTesting(nullptr);
    selectBase64Path(Base64Path::Scalar);
    auto result = body();
    selectBase64Path(active);
    base64detail::overrideKernelsForTesting(emulatedInUse);
    return result;
}

// Every test of this fixture runs once per kernel, skipped where the
// processor lacks the path's instructions.
class Base64OnPath : public testing::TestWithParam<Kernel> {
protected:
    void SetUp() override {
        const Kernel kernel = GetParam();
        if (kernel.emulation != Kernel::None) {
            emulatedInUse = emulatedAvx512Kernels(kernel.emulation == Kernel::Avx512Vbmi2);
            base64detail::overrideKernelsForTesting(emulatedInUse);
            return;
        }
        if (!base64PathSupported(kernel.path))
            GTEST_SKIP() << "this processor lacks the " << base64PathName(kernel.path)
                         << " instructions"
                         << (kernel.path == Base64Path::Avx512 ? " (AVX-512 F, BW and VBMI)" : "")
                         << "; the path is not tested here";
        original_ = activeBase64Path();
        selected_ = selectBase64Path(kernel.path);
        ASSERT_TRUE(selected_);
    }
    void TearDown() override {
        emulatedInUse = nullptr;
        base64detail::overrideKernelsForTesting(nullptr);
        if (selected_)
            selectBase64Path(original_);
    }

private:
    Base64Path original_ = Base64Path::Scalar;
    bool selected_ = false;
};

INSTANTIATE_TEST_SUITE_P(Paths, Base64OnPath, testing::ValuesIn(AllKernels),
                         [](const testing::TestParamInfo<Kernel>& kernel) {
                             return nameOf(kernel.param);
                         });

// Each piece's bytes go into a room of exactly roomFor its length, followed
// by guard bytes that must stay as they were.
Bytes decodeInPieces(std::string_view text, std::size_t pieceSize) {
    constexpr std::uint8_t Guard = 0xee;
    Base64ChunkDecoder decoder;
    Bytes out;
    const auto take = [&](std::size_t pieceLength, const auto& decode) {
        const auto room = std::size_t(Base64ChunkDecoder::roomFor(std::int64_t(pieceLength)));
        Bytes buffer(room + 8, Guard);
        const std::int64_t count = decode(buffer.data());
        EXPECT_LE(std::size_t(count), room);
        EXPECT_EQ(Bytes(buffer.begin() + std::ptrdiff_t(room), buffer.end()), Bytes(8, Guard))
            << "written past the room of a piece of " << pieceLength;
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
    };
    for (std::size_t i = 0; i < text.size(); i += pieceSize) {
        const std::string_view piece = text.substr(i, pieceSize);
        take(piece.size(), [&](std::uint8_t* room) { return decoder.decode(piece, room); });
    }
    take(0, [&](std::uint8_t* room) { return decoder.finish(room); });
    return out;
}

// --- Encoding ---------------------------------------------------------------

TEST_P(Base64OnPath, EncodesRfc4648Vectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(asText(EncodeBase64(in.data(), std::int64_t(in.size()))), expected) << in;
        EXPECT_EQ(asText(encodeBase64Line(in.data(), std::int64_t(in.size()))), expected) << in;
    }
}

TEST_P(Base64OnPath, EncodesLineBreakAfterEveryFullLineOf76) {
    struct Case {
        std::int64_t size;
        std::int64_t length; // with line breaks
        bool endsWithCrLf;
    };
    const Case cases[] = {
        {0, 0, false},       {1, 4, false},       {2, 4, false},
        {3, 4, false},       {55, 78, true},      {56, 78, true},
        {57, 78, true},      {58, 82, false},     {510, 696, false},
        {511, 702, true},    {512, 702, true},    {57 * 2, 156, true},
        {57 * 3, 234, true}, {57 * 9, 702, true}, {57 * 9 + 1, 706, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes in = randomBytes(std::size_t(c.size), std::uint32_t(c.size));
        const std::string text(asText(EncodeBase64(in.data(), c.size)));
        EXPECT_EQ(text, referenceWrapped(in));
        EXPECT_EQ(std::int64_t(text.size()), c.length);
        EXPECT_EQ(encodedLength(c.size, true), c.length);
        EXPECT_EQ(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n", c.endsWithCrLf);
        EXPECT_EQ(asText(encodeBase64Line(in.data(), c.size)), referenceLine(in));
        EXPECT_EQ(encodedLength(c.size, false), std::int64_t(referenceLine(in).size()));
    }
}

TEST(Base64Encode, NegativeSizeGivesEmptyText) {
    EXPECT_EQ(asText(EncodeBase64("abc", -5)), "");
    EXPECT_EQ(encodedLength(-5, true), 0);
}

// The size type used to be a 32-bit count; a size past 4 GiB must not wrap.
TEST(Base64Encode, LengthsAreSixtyFourBit) {
    const std::int64_t big = (std::int64_t(1) << 32) + 1;
    EXPECT_EQ(encodedLength(big, false), (big + 2) / 3 * 4);
    EXPECT_EQ(encodedLength(big, true), (big + 2) / 3 * 4 + (big + 2) / 3 * 4 / 76 * 2);
    EXPECT_EQ(maxDecodedLength(big), (big + 3) / 4 * 3);
    EXPECT_THROW(encodedLength(std::numeric_limits<std::int64_t>::max(), false), std::length_error);
}

TEST(Base64Encode, StreamAppendsFromCurrentPosition) {
    const std::string in = "xxfoobar";
    TPointerStream stream(in.data(), std::int64_t(in.size()));
    stream.seek(2);
    LargeBuffer out = bufferOf("prefix:");
    EncodeStream(stream, out);
    EXPECT_EQ(asText(out), "prefix:Zm9vYmFy");
    EXPECT_TRUE(stream.atEnd());
    EncodeStream(stream, out); // nothing left to read: nothing appended
    EXPECT_EQ(asText(out), "prefix:Zm9vYmFy");
}

// --- Decoding ---------------------------------------------------------------

struct DecodeCase {
    const char* name;
    std::string text;
    Bytes expected;
};

std::vector<DecodeCase> decodeCases() {
    return {
        {"plain", "Zm9vYmFy", bytesOf("foobar")},
        {"blank between groups", "Zm9v YmFy", bytesOf("foobar")},
        {"blanks around", " Zm9vYmFy ", bytesOf("foobar")},
        {"CR LF between groups", "Zm9v\r\nYmFy", bytesOf("foobar")},
        {"foreign inside groups", "Z!m9-v\tYm.F y", bytesOf("foobar")},
        {"bytes of 128 and above",
         "Zm\x80\xff"
         "9vYm\xc3\xa9"
         "Fy",
         bytesOf("foobar")},
        {"empty", "", {}},
        {"only punctuation", "!!!!!!!!", {}},
        {"only high bytes", "\x80\x81\xfe\xff\xc3\xa9", {}},
        {"padded texts one after the other", "Zg==Zg==", bytesOf("ff")},
        {"padding then more text", "Zm8=Zm9vYmFy", bytesOf("fofoobar")},
        {"pad first in group", "Zg===Zm8", {0x66, 0x01, 0x99, 0xbc}},
        {"all pads", "====", {0x04}},
        {"pad second", "=A==", {0x00}},
        {"pad third, letter fourth", "QQ=A", {0x41, 0x10}},
        {"final group of 3", "Zm8", bytesOf("fo")},
        {"final group of 2", "Zg", bytesOf("f")},
        {"final group of 1", "Zm9vY", {'f', 'o', 'o', 0x60}},
        {"final group of 3 with pad", "QQ=", bytesOf("A")},
        {"final group across blanks", "Z m 8", bytesOf("fo")},
    };
}

TEST_P(Base64OnPath, DecodesCasesInEveryInputForm) {
    for (const auto& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(referenceDecode(c.text), c.expected); // the rules as documented
        EXPECT_EQ(bytesOf(DecodeBase64(c.text)), c.expected);
        EXPECT_EQ(bytesOf(DecodeBase64(widen(c.text))), c.expected);
        for (std::size_t piece = 1; piece <= 5; ++piece)
            EXPECT_EQ(decodeInPieces(c.text, piece), c.expected) << "pieces of " << piece;
    }
}

TEST(Base64Decode, PacketsAndStreamHelpers) {
    int n = 0;
    TPacket p = DecodePacket("Zm9v", n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(p.value(), 0x006f6f66u);
    p = DecodePacket("Zg==", n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(p.bytes[0], 'f');

    const std::string text = " \r\n!Zm9v\tYm";
    TPointerStream stream(text.data(), std::int64_t(text.size()));
    SkipWhite(stream);
    EXPECT_EQ(stream.position(), 4);
    char block[76];
    EXPECT_EQ(ReadInput(stream, block, 76), 6);
    EXPECT_EQ(std::string_view(block, 6), "Zm9vYm");
    EXPECT_TRUE(stream.atEnd());
}

// Units above 127 are never kept, even where their low byte is an alphabet
// character; long enough for the SIMD loops to see them.
TEST_P(Base64OnPath, DecodesUtf16UnitsAbove127AsForeign) {
    const Bytes data = randomBytes(300, 7);
    const std::string line(asText(encodeBase64Line(data.data(), std::int64_t(data.size()))));
    const char16_t traps[] = {0x0141, 0x8041, 0xff2b, 0xd83d, 0x013d, 0x00c1, 0x0100, 0xffff};
    std::u16string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        text += static_cast<char16_t>(line[i]);
        if (i % 7 == 3 || (i > 100 && i < 140))
            text += traps[i % 8];
    }
    EXPECT_EQ(bytesOf(DecodeBase64(std::u16string_view(text))), data);
}

// --- Round trips and agreement of the code paths ------------------------------

TEST_P(Base64OnPath, RoundTripsEveryLengthUpTo300) {
    for (std::size_t n = 0; n <= 300; ++n) {
        const Bytes data = randomBytes(n, std::uint32_t(n + 1000));
        const std::string wrapped(asText(EncodeBase64(data.data(), std::int64_t(n))));
        const std::string line(asText(encodeBase64Line(data.data(), std::int64_t(n))));
        ASSERT_EQ(wrapped, referenceWrapped(data)) << n;
        ASSERT_EQ(line, referenceLine(data)) << n;
        ASSERT_EQ(decodeExact(wrapped), data) << n;
        ASSERT_EQ(decodeExact(line), data) << n;
        ASSERT_EQ(decodeExact16(wrapped), data) << n;
        ASSERT_EQ(decodeExact16(line), data) << n;
    }
}

// Random text: alphabet characters with foreign bytes and "=" scattered at
// every offset, so every path meets them inside groups and between groups.
std::string noisyText(std::size_t n, std::uint32_t seed, int foreignPercent) {
    std::mt19937 rng(seed);
    std::string text;
    text.reserve(n);
    while (text.size() < n) {
        const auto r = rng() % 1000;
        if (r < std::uint32_t(foreignPercent) * 10) {
            char c;
            do
                c = static_cast<char>(rng());
            while (isKept(static_cast<unsigned char>(c)));
            text += c;
        } else if (r < std::uint32_t(foreignPercent) * 10 + 3) {
            text += '=';
        } else {
            text += EncodeTable[rng() % 64];
        }
    }
    return text;
}

TEST_P(Base64OnPath, DecodesNoisyTextOfEveryLengthByTheRules) {
    for (std::size_t n = 0; n <= 300; ++n) {
        for (int percent : {1, 10, 50}) {
            const std::string text = noisyText(n, std::uint32_t(n * 7 + percent), percent);
            const Bytes expected = referenceDecode(text);
            ASSERT_EQ(decodeExact(text), expected) << n << " " << percent;
            ASSERT_EQ(decodeExact16(text), expected) << n << " " << percent;
        }
    }
}

// string::insert trips a false -Wrestrict in GCC 12.
void insertAt(std::string& t, std::size_t pos, std::string_view what) {
    t = t.substr(0, pos) + std::string(what) + t.substr(pos);
}

// Regular lines let the SIMD paths run ahead line by line; each kind of
// irregularity must send them back to the careful path with nothing lost.
// One character of 76-column text replaced at every place of its first nine
// lines (the line decoders take two or four lines at a time, and check every
// character and separator of them at once): by a foreign character, by "=",
// and by an alphabet character (which turns a separator into data).
TEST_P(Base64OnPath, DecodesColumnsWithOneCharacterChangedAnywhere) {
    const Bytes data = randomBytes(57 * 10 + 20, 8);
    const std::string wrapped(asText(EncodeBase64(data.data(), std::int64_t(data.size()))));
    for (std::size_t at = 0; at < 78 * 9; ++at) {
        for (char c : {'!', '=', 'Q'}) {
            std::string text = wrapped;
            text[at] = c;
            const Bytes expected = onScalar([&] { return bytesOf(DecodeBase64(text)); });
            ASSERT_EQ(bytesOf(DecodeBase64(text)), expected) << "'" << c << "' at " << at;
        }
    }
}

TEST_P(Base64OnPath, DecodesLineBrokenTextWithIrregularities) {
    const Bytes data = randomBytes(57 * 12, 3);
    const std::string wrapped(asText(EncodeBase64(data.data(), std::int64_t(data.size()))));
    const std::pair<const char*, std::function<void(std::string&)>> edits[] = {
        {"foreign inside a line",
         [](std::string& t) {
             insertAt(t, 78 * 5 + 30, "!");
         }},
        {"foreign at a line start",
         [](std::string& t) {
             insertAt(t, 78 * 5, " ");
         }},
        {"longer separator",
         [](std::string& t) {
             insertAt(t, 78 * 5 + 76, "\r\n");
         }},
        {"shorter line",
         [](std::string& t) {
             t.erase(78 * 5 + 8, 4);
         }},
        {"pad at a line start",
         [](std::string& t) {
             insertAt(t, 78 * 5, "==");
         }},
        {"pad inside a line",
         [](std::string& t) {
             t[78 * 6 + 41] = '=';
         }},
        // Lines 5 and 6 are also the first and second line of a pair that
        // the AVX2 path decodes as one.
        {"foreign in place of a character near the first line's end",
         [](std::string& t) {
             t[78 * 5 + 70] = '!';
         }},
        {"foreign in place of a character near the second line's start",
         [](std::string& t) {
             t[78 * 6 + 3] = '!';
         }},
        {"foreign in place of a character in the second line's middle",
         [](std::string& t) {
             t[78 * 6 + 30] = '!';
         }},
        {"foreign in place of a character near the second line's end",
         [](std::string& t) {
             t[78 * 6 + 74] = '!';
         }},
        {"other foreign separator after the second line of a pair",
         [](std::string& t) {
             t.replace(78 * 6 + 76, 2, "\n\n");
         }},
        {"alphabet character in a separator",
         [](std::string& t) {
             t[78 * 5 + 77] = 'A';
         }},
        {"LF only",
         [](std::string& t) {
             std::erase(t, '\r');
         }},
        {"64 columns",
         [](std::string& t) {
             std::erase(t, '\r');
             std::erase(t, '\n');
             for (std::size_t i = 64; i < t.size(); i += 65)
                 insertAt(t, i, "\n");
         }},
    };
    for (const auto& [name, edit] : edits) {
        std::string text = wrapped;
        edit(text);
        EXPECT_EQ(bytesOf(DecodeBase64(text)), referenceDecode(text)) << name;
        EXPECT_EQ(bytesOf(DecodeBase64(widen(text))), referenceDecode(text)) << name;
    }
}

TEST_P(Base64OnPath, AgreesWithScalarOnMegabytes) {
    const Bytes data = randomBytes(3 * 1024 * 1024 + 17, 42);
    const auto n = std::int64_t(data.size());
    const std::string wrapped =
        onScalar([&] { return std::string(asText(EncodeBase64(data.data(), n))); });
    const std::string line =
        onScalar([&] { return std::string(asText(encodeBase64Line(data.data(), n))); });
    const std::string noisy = noisyText(1024 * 1024, 99, 10);
    const Bytes noisyBytes = onScalar([&] { return bytesOf(DecodeBase64(noisy)); });
    ASSERT_EQ(bytesOf(DecodeBase64(wrapped)), data);
    EXPECT_EQ(noisyBytes, referenceDecode(noisy));

    EXPECT_EQ(asText(EncodeBase64(data.data(), std::int64_t(data.size()))), wrapped);
    EXPECT_EQ(asText(encodeBase64Line(data.data(), std::int64_t(data.size()))), line);
    EXPECT_EQ(bytesOf(DecodeBase64(wrapped)), data);
    EXPECT_EQ(bytesOf(DecodeBase64(line)), data);
    EXPECT_EQ(bytesOf(DecodeBase64(noisy)), noisyBytes);
    EXPECT_EQ(bytesOf(DecodeBase64(widen(noisy))), noisyBytes);
    EXPECT_EQ(decodeInPieces(wrapped, 65537), data);
    EXPECT_EQ(decodeInPieces(noisy, 4099), noisyBytes);
}

TEST_P(Base64OnPath, WritesCallerBuffersExactly) {
    const Bytes data = randomBytes(1000, 5);
    std::string text(std::size_t(encodedLength(1000, false)) + 8, '#');
    encodeBase64LineInto(data.data(), 1000, text.data());
    EXPECT_EQ(text.substr(text.size() - 8), "########");
    text.resize(text.size() - 8);
    EXPECT_EQ(text, referenceLine(data));

    std::string wrapped(std::size_t(encodedLength(1000, true)) + 8, '#');
    encodeBase64WrappedInto(data.data(), 1000, wrapped.data());
    EXPECT_EQ(wrapped.substr(wrapped.size() - 8), "########");
    wrapped.resize(wrapped.size() - 8);
    EXPECT_EQ(wrapped, referenceWrapped(data));

    Bytes out(std::size_t(maxDecodedLength(std::int64_t(text.size()))) + 8, 0xee);
    const std::int64_t written = decodeBase64Into(text, out.data());
    ASSERT_EQ(written, 1000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.end() - 8, out.end(), [](std::uint8_t b) { return b == 0xee; }));
}

// --- Every path against the portable one ------------------------------------

// Lengths around the kernels' steps (8, 16, 32 and 64 characters, four steps
// at a time) and around whole lines of 76 characters with CR LF.
std::vector<std::size_t> boundaryLengths() {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 24; ++n)
        lengths.push_back(n);
    for (std::size_t step : {64u, 128u, 192u, 256u, 320u, 384u, 512u, 640u, 768u, 1024u, 1280u})
        for (std::size_t n = step - 5; n <= step + 5; ++n)
            lengths.push_back(n);
    for (std::size_t lines = 1; lines <= 9; ++lines)
        for (std::size_t n = lines * 78 - 4; n <= lines * 78 + 4; ++n)
            lengths.push_back(n);
    return lengths;
}

// Texts of n characters in the shapes the decoder meets: one line, 76
// columns, LF lines, foreign characters inside groups, "=" and foreign
// characters in odd places. Cutting a text at n leaves unfinished groups too.
std::vector<std::pair<const char*, std::string>> shapedTexts(std::size_t n, std::uint32_t seed) {
    const Bytes data = randomBytes(n, seed);
    const std::string line(asText(encodeBase64Line(data.data(), std::int64_t(n))).substr(0, n));
    const std::string wrapped(asText(EncodeBase64(data.data(), std::int64_t(n))).substr(0, n));
    std::string lf(asText(EncodeBase64(data.data(), std::int64_t(n))));
    std::erase(lf, '\r');
    lf.resize(std::min(n, lf.size()));
    std::mt19937 rng(seed);
    std::string padded = wrapped, foreign = wrapped;
    if (n > 0) {
        padded[rng() % n] = '=';
        foreign[rng() % n] = '!';
        foreign[rng() % n] = '\x80';
    }
    return {{"one line", line},
            {"76 columns", wrapped},
            {"LF lines", lf},
            {"pad in a line", padded},
            {"foreign in a line", foreign},
            {"2% foreign", noisyText(n, seed, 2)},
            {"20% foreign", noisyText(n, seed + 1, 20)}};
}

TEST_P(Base64OnPath, DecodesLikeScalarAroundStepBoundaries) {
    for (std::size_t n : boundaryLengths()) {
        for (const auto& shaped : shapedTexts(n, std::uint32_t(n * 31 + 7))) {
            // Named, not bound: lambdas cannot capture a structured binding
            // before clang 16.
            const std::string& text = shaped.second;
            SCOPED_TRACE(testing::Message() << shaped.first << ", " << n << " characters");
            const Bytes expected = onScalar([&] { return bytesOf(DecodeBase64(text)); });
            ASSERT_EQ(expected, referenceDecode(text));
            ASSERT_EQ(decodeExact(text), expected);
            // Units above 255 whose low byte is an alphabet character stand
            // where the text has foreign characters.
            std::u16string wide = widen(text);
            for (auto& unit : wide)
                if (!isKept(unit))
                    unit = static_cast<char16_t>(0x4100 | (unit & 0xff));
            ASSERT_EQ(bytesOf(DecodeBase64(std::u16string_view(wide))), expected);
            ASSERT_EQ(decodeInPieces(text, 97), expected);
        }
    }
}

TEST_P(Base64OnPath, EncodesLikeTheRulesUpTo1300Bytes) {
    for (std::size_t n = 0; n <= 1300; ++n) {
        const Bytes data = randomBytes(n, std::uint32_t(n + 77));
        ASSERT_EQ(asText(encodeBase64Line(data.data(), std::int64_t(n))), referenceLine(data)) << n;
        ASSERT_EQ(asText(EncodeBase64(data.data(), std::int64_t(n))), referenceWrapped(data)) << n;
    }
}

// --- Non-temporal stores ------------------------------------------------------

// Sets the length from which encoded text is streamed for one scope.
class StreamingThreshold {
public:
    explicit StreamingThreshold(std::int64_t textLength) {
        base64detail::setStreamingThresholdForTesting(textLength);
    }
    ~StreamingThreshold() { base64detail::setStreamingThresholdForTesting(-1); }
    StreamingThreshold(const StreamingThreshold&) = delete;
    StreamingThreshold& operator=(const StreamingThreshold&) = delete;
};

// Encodes data into buffer at `alignment` bytes past a 64-byte boundary, with
// guard bytes on both sides, and checks the text and the guards. The buffer
// is reused from call to call, so that large texts do not pay for fresh pages.
void expectEncodedAt(std::vector<char>& buffer, const Bytes& data, std::size_t alignment,
                     bool wrapped, const std::string& expected) {
    constexpr std::size_t Guard = 64;
    buffer.assign(expected.size() + 3 * Guard + 64, '#');
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::size_t front = (64 - base % 64) % 64 + Guard + alignment;
    char* out = buffer.data() + front;
    const auto n = std::int64_t(data.size());
    if (wrapped)
        encodeBase64WrappedInto(data.data(), n, out);
    else
        encodeBase64LineInto(data.data(), n, out);
    ASSERT_EQ(std::string_view(out, expected.size()), expected)
        << data.size() << " bytes at alignment " << alignment;
    const auto isGuard = [](char c) {
        return c == '#';
    };
    ASSERT_TRUE(std::all_of(buffer.begin(), buffer.begin() + std::ptrdiff_t(front), isGuard))
        << "written before the text: " << data.size() << " bytes at alignment " << alignment;
    ASSERT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(front + expected.size()), buffer.end(),
                            isGuard))
        << "written after the text: " << data.size() << " bytes at alignment " << alignment;
}

// With every text streamed, the head of ordinary stores up to a step boundary
// and the tail after the last whole step, for every output alignment (only
// those on a group boundary stream) and for lengths around the kernels' steps.
TEST_P(Base64OnPath, StreamedTextIsTheSameAtEveryOutputAlignment) {
    const StreamingThreshold streamAll(0);
    std::vector<char> buffer;
    for (std::size_t n : {0u,   1u,   47u,  48u,  95u,  96u,  127u, 128u, 129u,  130u,
                          131u, 143u, 191u, 192u, 193u, 255u, 256u, 257u, 1000u, 4099u}) {
        const Bytes data = randomBytes(n, std::uint32_t(n + 5));
        const std::string line = referenceLine(data), wrapped = referenceWrapped(data);
        for (std::size_t alignment = 0; alignment < 64; ++alignment) {
            expectEncodedAt(buffer, data, alignment, false, line);
            expectEncodedAt(buffer, data, alignment, true, wrapped);
        }
    }
}

// Lengths just below and above the default threshold, at every output
// alignment, against the portable path.
TEST_P(Base64OnPath, EncodesLikeScalarAroundTheStreamingThreshold) {
    if (GetParam().emulation != Kernel::None || GetParam().path == Base64Path::Scalar)
        GTEST_SKIP() << "no non-temporal stores on this kernel (the test of every alignment "
                        "above covers its code), and texts of megabytes would take long";
    const std::int64_t threshold = base64detail::streamingThreshold();
    std::vector<char> buffer;
    for (std::int64_t textLength : {threshold - 4, threshold, threshold + 4}) {
        const Bytes data = randomBytes(std::size_t(textLength / 4 * 3), 11);
        const std::string expected = onScalar([&] {
            return std::string(asText(encodeBase64Line(data.data(), std::int64_t(data.size()))));
        });
        for (std::size_t alignment = 0; alignment < 64; ++alignment)
            expectEncodedAt(buffer, data, alignment, false, expected);
    }
}

// Every piece read from, and its bytes written to, guarded memory of exactly
// the piece's length and the room the decoder asks for it.
Bytes decodeInGuardedPieces(std::string_view text, std::size_t pieceSize,
                            GuardedBuffer::Place place) {
    Base64ChunkDecoder decoder;
    Bytes out;
    const auto append = [&](const GuardedBuffer& room, std::int64_t count) {
        out.insert(out.end(), room.data(), room.data() + count);
    };
    for (std::size_t i = 0; i < text.size(); i += pieceSize) {
        const std::string_view piece = text.substr(i, pieceSize);
        const GuardedBuffer in(piece.size(), place);
        std::memcpy(in.data(), piece.data(), piece.size());
        const GuardedBuffer room(
            std::size_t(Base64ChunkDecoder::roomFor(std::int64_t(piece.size()))), place);
        append(room, decoder.decode({in.as<char>(), piece.size()}, room.data()));
    }
    const GuardedBuffer last(std::size_t(Base64ChunkDecoder::roomFor(0)), place);
    append(last, decoder.finish(last.data()));
    return out;
}

// Input and output buffers that end right before, or start right after, an
// inaccessible page: any read or write outside them crashes.
TEST_P(Base64OnPath, TouchesNothingOutsideItsBuffers) {
    if (!GuardedBuffer(1, GuardedBuffer::Place::AfterGuard).available())
        GTEST_SKIP() << "no guard pages on this system";
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 140; ++n)
        lengths.push_back(n);
    // 180-182 and 294-296: no, one and two runs of two 76-column lines after the first line.
    for (std::size_t n : {180u, 181u, 182u, 191u, 192u, 193u, 255u, 256u, 257u, 294u, 295u, 296u,
                          320u, 1000u, 4099u})
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        const Bytes data = randomBytes(n, std::uint32_t(n));
        const std::string line = referenceLine(data);
        const std::string wrapped = referenceWrapped(data);
        const std::string noisy = noisyText(n, std::uint32_t(n), 10);
        for (auto place : {GuardedBuffer::Place::AfterGuard, GuardedBuffer::Place::BeforeGuard}) {
            const GuardedBuffer in(n, place);
            if (n > 0) // an empty vector's data() may be null
                std::memcpy(in.data(), data.data(), n);
            const GuardedBuffer lineOut(line.size(), place);
            encodeBase64LineInto(in.data(), std::int64_t(n), lineOut.as<char>());
            ASSERT_EQ(std::string_view(lineOut.as<char>(), line.size()), line);
            const GuardedBuffer wrappedOut(wrapped.size(), place);
            encodeBase64WrappedInto(in.data(), std::int64_t(n), wrappedOut.as<char>());
            ASSERT_EQ(std::string_view(wrappedOut.as<char>(), wrapped.size()), wrapped);

            for (const std::string& text : {line, wrapped, noisy}) {
                const Bytes expected = referenceDecode(text);
                const GuardedBuffer out(std::size_t(maxDecodedLength(std::int64_t(text.size()))),
                                        place);
                const GuardedBuffer narrow(text.size(), place);
                if (!text.empty())
                    std::memcpy(narrow.data(), text.data(), text.size());
                const std::int64_t written =
                    decodeBase64Into(std::string_view(narrow.as<char>(), text.size()), out.data());
                ASSERT_EQ(Bytes(out.data(), out.data() + written), expected);

                const std::u16string wideText = widen(text);
                const GuardedBuffer wide(text.size() * 2, place);
                if (!text.empty())
                    std::memcpy(wide.data(), wideText.data(), text.size() * 2);
                const std::int64_t wideWritten = decodeBase64Into(
                    std::u16string_view(wide.as<char16_t>(), text.size()), out.data());
                ASSERT_EQ(Bytes(out.data(), out.data() + wideWritten), expected);

                // 61 characters leave a group incomplete at most pieces' ends.
                for (std::size_t pieceSize : {std::size_t{61}, text.size()})
                    ASSERT_EQ(decodeInGuardedPieces(text, pieceSize, place), expected)
                        << "pieces of " << pieceSize;
            }
        }
    }
}

// --- The AVX-512 kernel's tables ----------------------------------------------

// A plain model of the AVX-512 instructions that read the kernel's tables, so
// that the tables are checked on every processor, AVX-512 or not.
using Lanes = std::array<std::uint8_t, 64>;

Lanes permuteBytes(const Lanes& indices, const std::uint8_t* table) { // vpermb
    Lanes out{};
    for (std::size_t i = 0; i < 64; ++i)
        out[i] = table[indices[i] & 63];
    return out;
}

Lanes multishift(const Lanes& controls, const Lanes& data) { // vpmultishiftqb
    Lanes out{};
    for (std::size_t q = 0; q < 8; ++q) {
        std::uint64_t word = 0;
        std::memcpy(&word, &data[8 * q], 8);
        for (std::size_t j = 0; j < 8; ++j) {
            const unsigned shift = controls[8 * q + j] & 63;
            const std::uint64_t rotated = shift ? (word >> shift) | (word << (64 - shift)) : word;
            out[8 * q + j] = static_cast<std::uint8_t>(rotated);
        }
    }
    return out;
}

TEST(Base64Avx512Tables, ModelOfTheKernelEncodesByTheRules) {
    using base64detail::Avx512;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const Bytes data = randomBytes(48, seed);
        Lanes loaded{}; // the masked load: 48 bytes, then zeros
        std::copy(data.begin(), data.end(), loaded.begin());
        const Lanes fields = multishift(Avx512.fields, permuteBytes(Avx512.spread, loaded.data()));
        const Lanes chars =
            permuteBytes(fields, reinterpret_cast<const std::uint8_t*>(EncodeTable.data()));
        ASSERT_EQ(std::string(chars.begin(), chars.end()), referenceLine(data)) << seed;
    }
}

TEST(Base64Avx512Tables, ModelOfTheKernelDecodesByTheRules) {
    using base64detail::Avx512;
    // vpermi2b over the low 7 bits; the top bit of (value | character) marks
    // exactly the characters outside the alphabet.
    auto valueOf = [](std::uint8_t c) {
        return Avx512.values[c & 127];
    };
    for (unsigned c = 0; c < 256; ++c) {
        const auto unit = static_cast<std::uint8_t>(c);
        EXPECT_EQ(((valueOf(unit) | unit) & 0x80) != 0, DecodeTable[c] >= 64) << c;
        if (DecodeTable[c] < 64) {
            EXPECT_EQ(valueOf(unit), DecodeTable[c]) << c;
        }
    }
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        const Bytes data = randomBytes(48, seed);
        const std::string text = referenceLine(data);
        Lanes values{};
        for (std::size_t i = 0; i < 64; ++i)
            values[i] = valueOf(static_cast<std::uint8_t>(text[i]));
        // vpmaddubsw by 0x40, 0x01 then vpmaddwd by 0x1000, 0x0001: 24 bits a lane.
        Lanes lanes{};
        for (std::size_t g = 0; g < 16; ++g) {
            const std::uint32_t high = values[4 * g] * 0x40u + values[4 * g + 1];
            const std::uint32_t low = values[4 * g + 2] * 0x40u + values[4 * g + 3];
            const std::uint32_t bits = high * 0x1000u + low;
            std::memcpy(&lanes[4 * g], &bits, 4);
        }
        const Lanes bytes = permuteBytes(Avx512.gather, lanes.data());
        ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + 48), data) << seed;
    }
}

} // namespace
