// The conversions both front ends share: bytes to text, text to a checked
// picture (whole or in pieces), and a picture to a file.

#include "Convert.h"
#include "DataUri.h"
#include "PngBuilder.h"
#include "PngErrors.h"
#include "SysError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace fs = std::filesystem;
using pngtest::Bytes;

namespace {

// A 3 x 2 RGB picture, written by our writer.
const Bytes& smallPng() {
    static const Bytes bytes = [] {
        const Bytes rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        return pngtest::PngBuilder()
            .chunk("IHDR", pngtest::header(3, 2, 8, png::Rgb))
            .chunk("IDAT", pngtest::deflated(rows))
            .end()
            .bytes();
    }();
    return bytes;
}

std::string textOf(const Bytes& bytes, TextForm form = TextForm::OneLine) {
    std::string text(static_cast<std::size_t>(base64TextLength(bytes.size(), form)), '\0');
    bytesToBase64(bytes, form, text.data());
    return text;
}

Bytes randomBytes(std::size_t n) {
    std::mt19937 random(static_cast<unsigned>(n));
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(random());
    return b;
}

} // namespace

TEST(BytesToBase64, OneLineAndWrappedForms) {
    const Bytes foobar = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(textOf(foobar), "Zm9vYmFy");
    EXPECT_EQ(textOf({}), "");
    const std::string line57 = textOf(Bytes(57, 0), TextForm::Wrapped);
    EXPECT_EQ(line57, std::string(76, 'A') + "\r\n");
    EXPECT_EQ(textOf(Bytes(58, 0), TextForm::Wrapped), std::string(76, 'A') + "\r\nAA==");
}

TEST(BytesToBase64, PiecesOfWholeLinesJoinIntoTheWholeText) {
    const Bytes bytes = randomBytes(57 * 10 + 5);
    for (const TextForm form : {TextForm::OneLine, TextForm::Wrapped}) {
        std::string joined;
        for (std::size_t at = 0; at < bytes.size(); at += 57 * 3)
            joined += textOf(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(bytes.size(), at + 57 * 3))),
                             form);
        EXPECT_EQ(joined, textOf(bytes, form));
    }
}

TEST(Base64ToPicture, AcceptsTheTextsPeoplePaste) {
    const std::string text = textOf(smallPng());
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); ++i)
        spaced += text.substr(i, 1) + (i % 7 == 0 ? "\r\n" : i % 5 == 0 ? " \t" : "");
    const std::string forms[] = {text, spaced, "data:image/png;base64," + text,
                                 "  DATA:Image/PNG;charset=x;base64," + text, text + "!!"};
    for (const std::string& form : forms) {
        const DecodedPicture decoded = base64ToPicture(form);
        EXPECT_EQ(decoded.picture.width(), 3u) << form;
        EXPECT_EQ(decoded.byteCount, smallPng().size()) << form;
    }
    // UTF-16: units above 127 are foreign, whatever their low byte.
    std::u16string wide = u"\uAC00";
    for (char c : text)
        wide += static_cast<char16_t>(c), wide += u'\u0141'; // low byte 0x41 is 'A'
    EXPECT_EQ(base64ToPicture(wide).picture.height(), 2u);
}

TEST(Base64ToPicture, RefusesWhatIsNoPng) {
    const std::string bitmap = textOf({'B', 'M', 0, 0, 0, 0});
    for (const std::string& text : {std::string("!!! ???"), std::string(), bitmap,
                                    "data:image/gif;base64," + textOf(smallPng())}) {
        try {
            base64ToPicture(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const PngError& e) {
            EXPECT_EQ(e.kind(), PngFailure::InvalidHeader) << text;
        }
    }
}

// Long texts are decoded in two halves at once where that gives the same
// bytes. Every text here is split (the threshold is lowered to 8), and those
// whose first half is not all Base64 characters past the first 4096 must be
// noticed and decoded whole.
TEST(DecodeBase64Text, TwoHalvesGiveTheBytesOfOneDecode) {
    const std::string clean = textOf(randomBytes(9000)); // 12000 characters
    const auto with = [&](std::size_t at, const std::string& piece) {
        return clean.substr(0, at) + piece + clean.substr(at);
    };
    std::vector<std::string> texts;
    for (std::size_t size = 0; size <= 40; ++size)
        texts.push_back(clean.substr(0, size)); // every remainder, with and without padding
    texts.push_back(with(5000, "\r\n"));        // past the look-ahead, in the first half
    texts.push_back(with(5001, "!"));           // likewise, off a group boundary
    texts.push_back(with(5000, "QQ=="));        // a short group in the first half
    texts.push_back(with(5000, "==AA"));        // "=" that shortens nothing
    texts.push_back(with(9000, " \t"));         // foreign characters in the second half
    texts.push_back(with(9000, "QQ="));         // padding in the second half, cutting a group
    texts.push_back(with(100, "\r\n"));         // seen early: never split
    texts.push_back(clean + "\r\n");
    for (const std::string& text : texts) {
        const auto size =
            static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size())));
        Bytes once(size, 0xee), split(size, 0xee);
        once.resize(static_cast<std::size_t>(decodeBase64Into(text, once.data())));
        split.resize(decodeBase64Text(text, split.data(), 8));
        EXPECT_EQ(split, once) << text.size();
        // A foreign unit in the first half (past the look-ahead where there is one).
        const auto at = static_cast<std::ptrdiff_t>(text.size() > 8192 ? 5000 : text.size() / 2);
        std::u16string wide(text.begin(), text.begin() + at);
        wide += u'\u0141';
        wide.append(text.begin() + at, text.end());
        Bytes wideSplit(
            static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(wide.size()))),
            0xee);
        wideSplit.resize(decodeBase64Text(wide, wideSplit.data(), 8));
        EXPECT_EQ(wideSplit, once) << text.size();
    }
}

// One decoder through texts of changing sizes (the picture padded with
// bytes after IEND): the buffer grows, is kept for texts it still fits down
// to a quarter of it, and is replaced below that; a text that is no picture
// leaves it as it was. Every decode gives the same picture as a fresh one.
TEST(PictureDecoder, KeepsOneBufferWhileTextsStayNearItsSize) {
    struct Step {
        std::size_t padding; // bytes after the PNG
        bool png;
        bool fresh; // a new buffer of the text's size, else the one before
    };
    const Step steps[] = {
        {1000, true, true},  {700, true, false},   {3000, true, true}, {900, true, false},
        {5000, false, true}, {1500, false, false}, {500, true, true},
    };
    PictureDecoder decoder;
    std::size_t capacity = 0;
    for (const Step& step : steps) {
        Bytes bytes = step.png ? smallPng() : Bytes{'B', 'M'};
        bytes.resize(bytes.size() + step.padding, 0x5a);
        const std::string text = textOf(bytes);
        const auto longest =
            static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size())));
        const std::size_t expected = step.fresh ? longest : capacity;
        if (step.png) {
            const DecodedPicture decoded = decoder.decode(text);
            EXPECT_EQ(decoded.byteCount, bytes.size());
            EXPECT_EQ(decoded.picture.toRgba8(), base64ToPicture(text).picture.toRgba8());
        } else {
            EXPECT_THROW(decoder.decode(text), PngError);
        }
        EXPECT_EQ(decoder.capacity(), expected) << step.padding;
        capacity = decoder.capacity();
    }
    decoder.release();
    EXPECT_EQ(decoder.capacity(), 0u);
}

// Texts whose pieces cut groups, CR LF pairs and data URI prefixes.
struct StreamCase {
    const char* name;
    std::string text;
    Base64Stream::Prefix prefix;
};

std::vector<StreamCase> streamCases() {
    using P = Base64Stream::Prefix;
    const std::string wrapped = textOf(randomBytes(3000), TextForm::Wrapped);
    std::string noisy; // "*" shifts the groups; "=" ends groups in the middle
    for (std::size_t at = 0; at < wrapped.size(); at += 101)
        noisy += wrapped.substr(at, 101) + (at % 303 == 0 ? "*" : "QQ==");
    // "data:a/b;ppp...;base64," with its comma at the 256th character and one further.
    const auto uri = [](std::size_t length) {
        return "data:a/b;" + std::string(length - 17, 'p') + ";base64,";
    };
    return {
        {"Wrapped", wrapped, P::Png},
        {"Noisy", noisy, P::Any},
        {"PngUri", " \r\n\tDATA:image/PNG;name=x;base64," + wrapped, P::Png},
        // Other media types are decoded as text unless any is skipped.
        {"TextUriForPicture", "data:text/plain;base64," + wrapped, P::Png},
        {"TextUriForBytes", "data:text/plain;base64," + wrapped, P::Any},
        {"UriAfterManyBlanks", std::string(700, ' ') + "data:a/b;base64,Zm9vYmFy", P::Any},
        // Header at and beyond the 256 characters a URI's header may take.
        {"LongestUri", uri(256) + wrapped, P::Any},
        {"TooLongUri", uri(257) + wrapped, P::Any},
        {"ShortNoComma", "Zm9vYg", P::Any},
        {"Blank", " \r\n ", P::Png},
        {"Empty", "", P::Any},
    };
}

Bytes wholeText(const StreamCase& row) {
    std::string_view text = row.text;
    text.remove_prefix(row.prefix == Base64Stream::Prefix::Png ? pngDataUriPrefixLength(text)
                                                               : dataUriPrefixLength(text));
    const LargeBuffer bytes = DecodeBase64(text);
    return Bytes(bytes.data(), bytes.data() + bytes.size());
}

Bytes streamed(Base64Stream& stream, std::string_view text, std::size_t piece) {
    Bytes out;
    const auto append = [&](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    for (std::size_t at = 0; at < text.size(); at += piece)
        append(stream.feed(text.substr(at, piece)));
    append(stream.finish());
    return out;
}

TEST(Base64Stream, AnyCutGivesTheBytesOfTheWholeText) {
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 77u, 255u, 256u, 257u, 4096u, 100000u}) {
        // One stream for all texts: each finish() starts a new text.
        Base64Stream stream(Base64Stream::Prefix::Png);
        Base64Stream any(Base64Stream::Prefix::Any);
        for (const StreamCase& row : streamCases()) {
            Base64Stream& s = row.prefix == Base64Stream::Prefix::Png ? stream : any;
            EXPECT_EQ(streamed(s, row.text, piece), wholeText(row)) << row.name << ' ' << piece;
        }
    }
}

TEST(Base64Stream, SeveralMegabytesInLargePieces) {
    const Bytes bytes = randomBytes((std::size_t{9} << 20) / 2 + 1);
    const std::string text = "data:image/png;base64," + textOf(bytes);
    Base64Stream stream(Base64Stream::Prefix::Png);
    EXPECT_EQ(streamed(stream, text, (std::size_t{1} << 18) + 1), bytes);
}

TEST(IsBlankText, OnlyCodesUpTo32) {
    EXPECT_TRUE(isBlankText(std::string_view(" \t\r\n\0", 5)));
    EXPECT_FALSE(isBlankText(std::string_view(" ! ")));
    EXPECT_TRUE(isBlankText(std::u16string_view(u" \u0020")));
    EXPECT_FALSE(isBlankText(std::u16string_view(u" \u3000")));
}

TEST(Files, FileToBase64AndSavePictureRoundTrip) {
    const fs::path dir = fs::temp_directory_path() / "pngb64-convert-files";
    fs::create_directories(dir);
    const fs::path in = dir / "in.png";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(smallPng().data()),
               static_cast<std::streamsize>(smallPng().size()));
    EXPECT_EQ(fileToBase64(in, TextForm::Wrapped), textOf(smallPng(), TextForm::Wrapped));

    const TPngImage picture = bytesToPicture(smallPng());
    savePicture(picture, dir / "out.txt"); // any extension gets PNG data
    {
        std::ifstream saved(dir / "out.txt", std::ios::binary);
        EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(saved), {}), picture.saveToMemory());
    }
    EXPECT_THROW(savePicture(TPngImage(), dir / "empty.png"), PngError);
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
    fs::remove_all(dir);
}

// The optimized file replaces the original only when it is smaller: a file
// of the same pixels that is already smaller stays as it is, and one that is
// larger (a weak deflate, a text chunk) gives way.
TEST(Optimized, ThePngFileIsKeptWhereTheOptimizedOneIsNoSmaller) {
    const TPngImage picture = bytesToPicture(smallPng());
    const std::vector<std::uint8_t> optimized = optimizedPng(picture);
    EXPECT_EQ(bytesToPicture(optimized).toRgba16(), picture.toRgba16());

    const Bytes sameSize(optimized.begin(), optimized.end());
    EXPECT_EQ(optimizedPng(picture, sameSize), sameSize);
    const Bytes smaller(optimized.begin(), optimized.end() - 1);
    EXPECT_EQ(optimizedPng(picture, smaller), smaller);
    Bytes larger = sameSize;
    larger.push_back(0);
    EXPECT_EQ(optimizedPng(picture, larger), optimized);

    const char text[] = "Comment\0a text chunk that changes nothing on screen";
    const Bytes padded =
        pngtest::PngBuilder()
            .chunk("IHDR", pngtest::header(3, 2, 8, png::Rgb))
            .chunk("tEXt", Bytes(text, text + sizeof text - 1))
            .chunk("IDAT", pngtest::deflated(
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0))
            .end()
            .bytes();
    EXPECT_EQ(optimizedPngFile(padded), optimized);
    EXPECT_THROW(optimizedPngFile(Bytes{1, 2, 3}), PngError);
    EXPECT_THROW(optimizedPng(TPngImage()), PngError);
}
