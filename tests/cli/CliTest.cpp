// Runs the built pngb64 executable on small files and compares what it writes
// with the codec's and the PNG reader's and writer's own functions.

#include "Base64.h"
#include "PngBuilder.h"
#include "PngErrors.h"
#include "PngOptimizer.h"
#include "TPngImage.h"
#include "ToolFolderTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class CliTest : public ToolFolderTest {
protected:
    // Files in the folder other than those the test wrote: leftovers.
    std::size_t fileCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
};

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Larger than one piece of the tool's streaming, and not a multiple of it.
const std::string& bigInput() {
    static const std::string bytes = randomBytes(2'500'001, 1);
    return bytes;
}

std::string textOf(const pngtest::Bytes& bytes) {
    return std::string(asText(encodeBase64Line(bytes.data(), std::int64_t(bytes.size()))));
}

std::string stringOf(const pngtest::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// An RGB picture of noise with a gAMA and a tEXt chunk, so that what the
// writer carries over shows.
pngtest::Bytes noisePng(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 rng(seed);
    pngtest::Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width * 3; ++x)
            raw.push_back(static_cast<std::uint8_t>(rng()));
    }
    const std::string text = "Comment\0noise";
    return pngtest::PngBuilder()
        .chunk("IHDR", pngtest::header(width, height, 8, 2))
        .chunk("gAMA", pngtest::be32(45455))
        .chunk("tEXt", pngtest::Bytes(text.begin(), text.end()))
        .chunk("IDAT", pngtest::deflated(raw, 1))
        .end()
        .bytes();
}

const pngtest::Bytes& smallPng() {
    static const pngtest::Bytes bytes = noisePng(5, 3, 7);
    return bytes;
}

// More than two pieces of the tool's reading once encoded.
const pngtest::Bytes& bigPng() {
    static const pngtest::Bytes bytes = noisePng(800, 700, 2);
    return bytes;
}

// What our writer makes of a picture.
std::string rewritten(const pngtest::Bytes& png) {
    TPngImage picture;
    picture.loadFromMemory(png);
    return stringOf(picture.saveToMemory());
}

TEST_F(CliTest, EncodeWritesOneLineAndNewline) {
    writeFile("small.bin", "foobar");
    writeFile("big.bin", bigInput());
    EXPECT_EQ(run("encode small.bin").out, "Zm9vYmFy\n");
    const RunResult big = run("encode big.bin");
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.out, std::string(asText(
                           encodeBase64Line(bigInput().data(), std::int64_t(bigInput().size())))) +
                           "\n");
    EXPECT_EQ(run("encode - < big.bin").out, big.out);
    writeFile("empty.bin", "");
    EXPECT_EQ(run("encode empty.bin").out, "\n");
}

TEST_F(CliTest, EncodeWrapWritesExactlyEncodeBase64) {
    writeFile("big.bin", bigInput());
    const RunResult r = run("encode --wrap big.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, asText(EncodeBase64(bigInput().data(), std::int64_t(bigInput().size()))));
}

TEST_F(CliTest, DataUriMediaTypeFromFirstBytes) {
    std::string emf(48, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "image/png"},
        {"BM6\0\0\0", "image/bmp"},
        {std::string("\0\0\1\0\1\0", 6), "image/x-icon"},
        {std::string("II*\0", 4), "image/tiff"},
        {std::string("MM\0*", 4), "image/tiff"},
        {"\xd7\xcd\xc6\x9a\0\0", "image/wmf"},
        {std::string("\1\0\x09\0\0\3", 6), "image/wmf"},
        {emf, "image/emf"},
        {"GIF89a", "image/gif"},
        {"\xff\xd8\xff\xe0", "image/jpeg"},
        {"plain text", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [bytes, type] : cases) {
        writeFile("in.bin", bytes);
        EXPECT_EQ(
            run("encode --data-uri in.bin").out,
            "data:" + type + ";base64," +
                std::string(asText(encodeBase64Line(bytes.data(), std::int64_t(bytes.size())))) +
                "\n")
            << type;
    }
}

TEST_F(CliTest, DecodeWritesThePictureAnewWithOurWriter) {
    writeFile("in.txt", textOf(smallPng()) + "\n");
    const RunResult r = run("decode in.txt -o out.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::string out = readFile(path("out.png"));
    EXPECT_EQ(out, rewritten(smallPng()));
    TPngImage reread;
    reread.loadFromMemory(pngtest::Bytes(out.begin(), out.end()));
    TPngImage original;
    original.loadFromMemory(smallPng());
    EXPECT_EQ(reread.toRgba8(), original.toRgba8());

    EXPECT_EQ(run("decode -o stdin.png < in.txt").status, 0);
    EXPECT_EQ(readFile(path("stdin.png")), out);
}

TEST_F(CliTest, DecodeSkipsPngDataUriAndStreamsInPieces) {
    // Inserted noise shifts the groups so that pieces end inside groups.
    const std::string wrapped(asText(EncodeBase64(bigPng().data(), std::int64_t(bigPng().size()))));
    std::string text;
    for (std::size_t i = 0; i < wrapped.size(); i += 999)
        text += wrapped.substr(i, 999) + "*";
    ASSERT_GT(text.size(), 2u << 20);
    writeFile("in.txt", " \r\n\tDATA:image/PNG;name=x;base64," + text);
    RunResult r = run("decode --raw in.txt -o raw.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("raw.png")), stringOf(bigPng()));
    r = run("decode in.txt -o out.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("out.png")), rewritten(bigPng()));
}

// --raw keeps the decoded bytes as they are, bytes after IEND included; the
// picture written anew ends at IEND.
TEST_F(CliTest, DecodeRawKeepsBytesAfterTheEnd) {
    pngtest::Bytes trailing = smallPng();
    for (char c : std::string("extra bytes"))
        trailing.push_back(static_cast<std::uint8_t>(c));
    writeFile("in.txt", textOf(trailing));
    EXPECT_EQ(run("decode --raw in.txt -o raw.png").status, 0);
    EXPECT_EQ(readFile(path("raw.png")), stringOf(trailing));
    EXPECT_EQ(run("decode in.txt -o out.png").status, 0);
    EXPECT_EQ(readFile(path("out.png")), rewritten(smallPng()));
}

struct Rejection {
    const char* name;
    std::string text;
    PngFailure kind;
};

std::vector<Rejection> rejections() {
    using pngtest::PngBuilder;
    const pngtest::Bytes png = smallPng();
    const pngtest::Bytes ihdr = pngtest::header(5, 3, 8, 2);
    const pngtest::Bytes bmp = {'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    return {
        {"EmptyText", "", PngFailure::InvalidHeader},
        {"NoKeptCharacters", "!!! \xea\xb8\x80 !!!", PngFailure::InvalidHeader},
        {"BitmapFile", textOf(bmp), PngFailure::InvalidHeader},
        // Other media types are not skipped: their prefix's letters are decoded.
        {"GifDataUri", "data:image/gif;base64," + textOf(png), PngFailure::InvalidHeader},
        {"CutShort", textOf(pngtest::Bytes(png.begin(), png.begin() + 40)),
         PngFailure::UnexpectedEnd},
        {"BadCrc", textOf(PngBuilder().chunk("IHDR", ihdr, false).end().bytes()),
         PngFailure::CrcError},
        {"NoImageData", textOf(PngBuilder().chunk("IHDR", ihdr).end().bytes()),
         PngFailure::NoImageData},
        {"BrokenImageData",
         textOf(PngBuilder().chunk("IHDR", ihdr).chunk("IDAT", {1, 2, 3, 4}).end().bytes()),
         PngFailure::InvalidCompressedData},
    };
}

// Nothing that the reader refuses reaches the output, with or without --raw:
// an existing file keeps its bytes and no other file appears.
TEST_F(CliTest, DecodeRejectionsPrintTheReadersMessage) {
    for (const Rejection& row : rejections()) {
        writeFile("in.txt", row.text);
        TPngImage picture;
        std::string message;
        try {
            const LargeBuffer bytes = DecodeBase64(row.text);
            picture.loadFromMemory({bytes.data(), bytes.size()});
        } catch (const PngError& e) {
            message = e.what();
        }
        EXPECT_EQ(message.rfind(pngText(row.kind), 0), 0u) << row.name;
        for (const char* mode : {"", "--raw "}) {
            writeFile("out.png", "old");
            const RunResult r = run(std::string("decode ") + mode + "in.txt -o out.png");
            EXPECT_EQ(r.status, 1) << row.name << ' ' << mode;
            EXPECT_EQ(r.err, "pngb64: " + message + "\n") << row.name << ' ' << mode;
            EXPECT_EQ(r.out, "") << row.name;
            EXPECT_EQ(readFile(path("out.png")), "old") << row.name << ' ' << mode;
            EXPECT_EQ(fileCount(), 2u) << row.name << ' ' << mode;
        }
    }
}

TEST_F(CliTest, InfoListsHeaderAndChunks) {
    const pngtest::Bytes png = pngtest::PngBuilder()
                                   .chunk("IHDR", pngtest::header(2, 1, 4, 3, 1))
                                   .chunk("PLTE", {0, 0, 0, 255, 255, 255})
                                   .chunk("tRNS", {0})
                                   .chunk("IDAT", pngtest::deflated({0, 0x01, 0, 0x01}))
                                   .chunk("IDAT", {})
                                   .end()
                                   .bytes();
    writeFile("in.png", stringOf(png));
    RunResult r = run("info in.png");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t idat = pngtest::deflated({0, 0x01, 0, 0x01}).size();
    EXPECT_EQ(r.out, "width: 2\nheight: 1\nbit depth: 4\ncolour type: 3 (indexed-colour)\n"
                     "interlace: 1 (Adam7)\nchunks:\n  IHDR 13\n  PLTE 6\n  tRNS 1\n"
                     "  IDAT " +
                         std::to_string(idat) + " (compressed image data)\n  IEND 0\n");
    EXPECT_EQ(run("info - < in.png").out, r.out);

    writeFile("in.txt", textOf(png));
    r = run("info in.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pngb64: " + std::string(pngText(PngFailure::InvalidHeader)) + "\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, ErrorsNameTheCauseAndExitNonZero) {
    writeFile("small.bin", "foobar");
    writeFile("png.txt", textOf(smallPng()));
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"encode missing.png", 1, "pngb64: cannot open 'missing.png': No such file or directory\n"},
        {"encode .", 1, "pngb64: cannot read '.': Is a directory\n"},
        {"encode --bogus small.bin", 2,
         "pngb64: encode: unknown option '--bogus'\nTry 'pngb64 --help'.\n"},
        {"encode", 2,
         "pngb64: encode: missing input file (use - for standard input)\nTry 'pngb64 --help'.\n"},
        {"encode --wrap --data-uri small.bin", 2,
         "pngb64: encode: --wrap and --data-uri cannot be used together\nTry 'pngb64 --help'.\n"},
        {"frobnicate", 2, "pngb64: unknown command 'frobnicate'\nTry 'pngb64 --help'.\n"},
        {"decode --raw small.bin", 2, "pngb64: decode: missing -o OUT\nTry 'pngb64 --help'.\n"},
        {"decode --raw small.bin -o", 2,
         "pngb64: decode: -o needs a file name\nTry 'pngb64 --help'.\n"},
        {"decode --raw -x small.bin -o out.bin", 2,
         "pngb64: decode: unknown option '-x'\nTry 'pngb64 --help'.\n"},
        {"decode png.txt -o no/such/dir/out.bin", 1,
         "pngb64: cannot write 'no/such/dir/out.bin': No such file or directory\n"},
        {"decode png.txt", 2, "pngb64: decode: missing -o OUT\nTry 'pngb64 --help'.\n"},
        {"info", 2,
         "pngb64: info: missing input file (use - for standard input)\nTry 'pngb64 --help'.\n"},
        {"info a.png b.png", 2, "pngb64: info: more than one input file\nTry 'pngb64 --help'.\n"},
        {"info missing.png", 1, "pngb64: cannot open 'missing.png': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(fileCount(), 2u); // nothing left behind
}

// info looks at the signature before it reads on, and holds no more than
// 1 GiB: a device that never ends and a huge sparse file are refused at once.
TEST_F(CliTest, InfoRefusesEndlessAndHugeInputsBeforeHoldingThem) {
    RunResult r = run("info /dev/zero");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pngb64: " + std::string(pngText(PngFailure::InvalidHeader)) + "\n");
    {
        std::ofstream huge(path("huge.png"), std::ios::binary);
        huge.write(reinterpret_cast<const char*>(smallPng().data()), 33);
    }
    fs::resize_file(path("huge.png"), (std::uintmax_t{1} << 30) + 1); // sparse: no disk used
    r = run("info huge.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "pngb64: cannot read 'huge.png': larger than the limit of 1 GiB (1073741824 bytes)\n");
    r = run("info - < huge.png");
    EXPECT_EQ(r.err, "pngb64: cannot read standard input: larger than the limit of 1 GiB "
                     "(1073741824 bytes)\n");
}

// decode holds no more than 1 GiB of decoded bytes either: text that never
// ends stops there, and no output is made.
TEST_F(CliTest, DecodeRefusesTextBeyondTheLimit) {
    const RunResult r = run("decode --bytes -o out.bin",
                            "yes QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pngb64: cannot read standard input: larger than the limit of 1 GiB "
                     "(1073741824 bytes)\n");
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

// The output replaces a file as the window's save does: through a symbolic
// link to its target, keeping the replaced file's permission bits.
TEST_F(CliTest, DecodeOutputWritesThroughALinkAndKeepsThePermissions) {
    writeFile("png.txt", textOf(smallPng()));
    fs::create_directory(path("real"));
    writeFile("real/out.png", "old");
    fs::permissions(path("real/out.png"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/out.png", path("link.png"));
    const RunResult r = run("decode --raw png.txt -o link.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path("link.png"))));
    EXPECT_EQ(readFile(path("real/out.png")), std::string(smallPng().begin(), smallPng().end()));
    EXPECT_EQ(fs::status(path("real/out.png")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(CliTest, FailedDecodeLeavesExistingOutputUntouched) {
    writeFile("out.bin", "old");
    const RunResult r = run("decode --raw missing.txt -o out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pngb64: cannot open 'missing.txt': No such file or directory\n");
    EXPECT_EQ(readFile(path("out.bin")), "old");
    EXPECT_EQ(fileCount(), 1u);
}

// Every form, failing before or while its output is written (a folder opens
// and fails at its first read): the output keeps its old bytes and no other
// file stays behind.
TEST_F(CliTest, FailedDecodeOfEveryFormLeavesTheOldOutput) {
    fs::create_directory(path("folder"));
    const std::string endless =
        "yes QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB";
    const std::string tooLarge =
        "pngb64: cannot read standard input: larger than the limit of 1 GiB (1073741824 bytes)\n";
    const struct {
        const char* args;
        std::string feed;
        std::string err;
    } rows[] = {
        {"missing.txt", "", "pngb64: cannot open 'missing.txt': No such file or directory\n"},
        {"folder", "", "pngb64: cannot read 'folder': Is a directory\n"},
        {"--raw folder", "", "pngb64: cannot read 'folder': Is a directory\n"},
        {"--bytes folder", "", "pngb64: cannot read 'folder': Is a directory\n"},
        // The bytes go to the new file as they come; the old one stays until the end.
        {"--bytes", endless, tooLarge},
    };
    for (const auto& row : rows) {
        writeFile("out.bin", "old");
        const RunResult r = run(std::string("decode ") + row.args + " -o out.bin", row.feed);
        EXPECT_EQ(r.status, 1) << row.args;
        EXPECT_EQ(r.err, row.err) << row.args;
        EXPECT_EQ(readFile(path("out.bin")), "old") << row.args;
        EXPECT_EQ(fileCount(), 2u) << row.args; // out.bin and the folder
    }
}

TEST_F(CliTest, HelpListsCommands) {
    const RunResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("encode [--wrap | --data-uri] [--optimize] FILE|-"), std::string::npos);
    EXPECT_NE(r.out.find("decode [--raw | --bytes] [FILE|-] -o OUT|-"), std::string::npos);
    EXPECT_NE(r.out.find("info FILE|-"), std::string::npos);
    const RunResult bare = run("");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("Usage: pngb64"), std::string::npos);
}

} // namespace

// Any file comes back byte for byte through encode and decode --bytes, from
// files and through the standard streams.
TEST_F(CliTest, AnyFileRoundTripsThroughEncodeAndDecodeBytes) {
    for (const std::size_t size : {0u, 1u, 56u, 57u, 58u, 1000u, (1u << 20) + 3}) {
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        writeFile("in.bin", bytes);
        for (const char* wrap : {"", "--wrap "}) {
            RunResult r = run(std::string("encode ") + wrap + "in.bin > text.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            r = run("decode --bytes text.txt -o out.bin");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readFile(path("out.bin")), bytes) << size << " " << wrap;
            r = run("decode --bytes -o - < text.txt");
            EXPECT_EQ(r.out, bytes) << size << " " << wrap;
        }
    }
    writeFile("uri.txt", "  data:text/plain;charset=utf-8;base64,Zm9v\n");
    EXPECT_EQ(run("decode --bytes uri.txt -o -").out, "foo");
}

// --bytes decodes the text as it reads it: a text of several megabytes
// through a pipe, its data URI after more blanks than the tool reads at once
// (so that the ends of its pieces cut the URI), gives the file's bytes. The
// picture forms take a text of megabytes from a pipe too.
TEST_F(CliTest, DecodeBytesStreamsABigTextThroughAPipe) {
    const std::string& bytes = bigInput();
    std::string text(asText(EncodeBase64(bytes.data(), std::int64_t(bytes.size()))));
    for (std::size_t at = 0; at < text.size(); at += 4099)
        text.insert(at, "*"); // foreign characters cut groups and CR LF pairs
    writeFile("in.txt", std::string((std::size_t{1} << 18) - 10, ' ') +
                            "data:application/octet-stream;base64," + text);
    RunResult r = run("decode --bytes -o -", "cat in.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == bytes) << r.out.size();
    r = run("decode --bytes in.txt -o out.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(path("out.bin")) == bytes);
    // The picture forms hold the bytes of a text of unknown size from a pipe.
    writeFile("png.txt", textOf(bigPng()));
    r = run("decode --raw -o -", "cat png.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == stringOf(bigPng())) << r.out.size();
}

TEST_F(CliTest, EncodeWritesALinePerFileInOrder) {
    const std::string a = randomBytes(10, 1), b = randomBytes(57, 2), c = randomBytes(0, 3);
    writeFile("a.bin", a);
    writeFile("b.bin", b);
    writeFile("c.bin", c);
    const std::string lines = run("encode a.bin b.bin c.bin").out;
    EXPECT_EQ(lines, run("encode a.bin").out + run("encode b.bin").out + run("encode c.bin").out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    // Wrapped texts: each ends with a line break, so files never run together.
    EXPECT_EQ(run("encode --wrap a.bin b.bin c.bin").out,
              run("encode --wrap a.bin").out + "\r\n" + run("encode --wrap b.bin").out + "\r\n");
    const std::string uris = run("encode --data-uri a.bin b.bin").out;
    EXPECT_EQ(uris.rfind("data:application/octet-stream;base64,", 0), 0u);
    EXPECT_NE(uris.find("\ndata:application/octet-stream;base64,"), std::string::npos);
    // A missing file stops the run with its message, after the files before it.
    const RunResult r = run("encode a.bin missing.bin b.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, run("encode a.bin").out);
    EXPECT_EQ(r.err, "pngb64: cannot open 'missing.bin': No such file or directory\n");
}

TEST_F(CliTest, DecodeToStandardOutputWritesWhatTheFileWouldHold) {
    writeFile("png.txt", textOf(smallPng()));
    ASSERT_EQ(run("decode png.txt -o out.png").status, 0);
    EXPECT_EQ(run("decode png.txt -o -").out, readFile(path("out.png")));
    EXPECT_EQ(run("decode --raw png.txt -o -").out,
              std::string(smallPng().begin(), smallPng().end()));
}

// Three colours, stored as RGBA with a text chunk and a weak deflate: the
// optimizer has a palette, a lower depth and a chunk to drop.
pngtest::Bytes threeColourRgbaPng() {
    pngtest::Bytes raw;
    for (std::uint32_t y = 0; y < 64; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < 64; ++x) {
            const int i = static_cast<int>((x / 8 + y / 4) % 3);
            raw.insert(raw.end(), {std::uint8_t(i * 100), 40, std::uint8_t(250 - i * 60), 255});
        }
    }
    const std::string text = "Comment\0three colours";
    return pngtest::PngBuilder()
        .chunk("IHDR", pngtest::header(64, 64, 8, 6))
        .chunk("tEXt", pngtest::Bytes(text.begin(), text.end()))
        .chunk("IDAT", pngtest::deflated(raw, 1))
        .end()
        .bytes();
}

TEST_F(CliTest, EncodeOptimizedWritesTheSmallestPngOfTheSamePixels) {
    const pngtest::Bytes original = threeColourRgbaPng();
    writeFile("three.png", stringOf(original));
    TPngImage picture;
    picture.loadFromMemory(original);
    const pngtest::Bytes optimized = optimizePng(picture).bytes;
    ASSERT_LT(optimized.size(), original.size());

    const RunResult r = run("encode --optimize three.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, textOf(optimized) + "\n");
    TPngImage again;
    const LargeBuffer bytes = DecodeBase64(r.out);
    again.loadFromMemory({bytes.data(), bytes.size()});
    EXPECT_EQ(again.toRgba16(), picture.toRgba16());
    EXPECT_EQ(again.colorType(), 3);
    EXPECT_EQ(run("encode --optimize --data-uri three.png").out,
              "data:image/png;base64," + textOf(optimized) + "\n");

    // A file no larger than what the optimizer makes of it (its own output:
    // the same pixels give the same file) is encoded as it is.
    writeFile("again.png", stringOf(optimized));
    EXPECT_EQ(run("encode --optimize again.png").out, textOf(optimized) + "\n");

    writeFile("text.txt", "not a picture");
    const RunResult refused = run("encode --optimize text.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "pngb64: The file being read is not a valid \"Portable Network Graphics\" "
              "image because it contains an invalid header. This file may be "
              "corrupted, try obtaining it again\n");
}

TEST_F(CliTest, VersionManualPageAndCompletion) {
    EXPECT_EQ(run("--version").out, "pngb64 1.0.0\n");
    const std::string man = run("--man").out;
    EXPECT_EQ(man.rfind(".TH PNGB64 1 ", 0), 0u);
    for (const char* part :
         {".SH NAME", ".SH SYNOPSIS", ".SH COMMANDS", ".SH EXIT STATUS",
          ".B encode [\\-\\-wrap | \\-\\-data\\-uri] [\\-\\-optimize] FILE|\\-...",
          "standard output as"})
        EXPECT_NE(man.find(part), std::string::npos) << part;
    // The completion offers the commands, then each command's options.
    if (std::system("command -v bash >/dev/null") != 0)
        GTEST_SKIP() << "no bash here";
    const std::string completion = PNGB64_SOURCE_DIR "/cli/pngb64.bash-completion";
    const auto complete = [&](const std::string& words, int current) {
        const std::string script = "source '" + completion + "'; COMP_WORDS=(" + words +
                                   "); COMP_CWORD=" + std::to_string(current) +
                                   "; _pngb64; echo \"${COMPREPLY[*]}\"";
        const std::string file = path("complete.sh").string();
        std::ofstream(file) << script;
        std::FILE* shell = popen(("bash '" + file + "'").c_str(), "r");
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, shell))
            out += buffer;
        pclose(shell);
        return out;
    };
    EXPECT_EQ(complete("pngb64 de", 1), "decode\n");
    EXPECT_EQ(complete("pngb64 decode --b", 2), "--bytes\n");
    EXPECT_EQ(complete("pngb64 encode --", 2), "--wrap --data-uri --optimize --help\n");
}
