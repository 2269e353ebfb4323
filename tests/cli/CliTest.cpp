// Runs the built pngb64 executable on small files and compares what it writes
// with the codec's own functions.

#include "Base64.h"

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

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pngb64-cli-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }

    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    static std::string readFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs the tool with a shell command line tail (arguments, redirections).
    RunResult run(const std::string& args) const {
        const fs::path err = path("stderr.txt");
        const std::string command =
            "cd '" + dir_.string() + "' && '" PNGB64_EXE "' " + args + " 2>'" + err.string() + "'";
        RunResult result{};
        std::FILE* pipe = popen(command.c_str(), "r");
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.out.append(buffer, got);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.err = readFile(err);
        fs::remove(err);
        return result;
    }

    // Files in the folder other than those the test wrote: leftovers.
    std::size_t fileCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }

    fs::path dir_;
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

TEST_F(CliTest, EncodeWritesOneLineAndNewline) {
    writeFile("small.bin", "foobar");
    writeFile("big.bin", bigInput());
    EXPECT_EQ(run("encode small.bin").out, "Zm9vYmFy\n");
    const RunResult big = run("encode big.bin");
    EXPECT_EQ(big.status, 0);
    EXPECT_EQ(big.out, encodeBase64Line(bigInput().data(), std::int64_t(bigInput().size())) + "\n");
    EXPECT_EQ(run("encode - < big.bin").out, big.out);
    writeFile("empty.bin", "");
    EXPECT_EQ(run("encode empty.bin").out, "\n");
}

TEST_F(CliTest, EncodeWrapWritesExactlyEncodeBase64) {
    writeFile("big.bin", bigInput());
    const RunResult r = run("encode --wrap big.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, EncodeBase64(bigInput().data(), std::int64_t(bigInput().size())));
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
        EXPECT_EQ(run("encode --data-uri in.bin").out,
                  "data:" + type + ";base64," +
                      encodeBase64Line(bytes.data(), std::int64_t(bytes.size())) + "\n")
            << type;
    }
}

TEST_F(CliTest, DecodeRawSkipsPngDataUriAndStreamsInPieces) {
    // Noise shifts the groups so that pieces end inside groups.
    std::string text = EncodeBase64(bigInput().data(), std::int64_t(bigInput().size()));
    for (std::size_t i = 5; i < text.size(); i += 1000)
        text[i] = text[i] == '\r' ? '\r' : '*';
    const auto expected = DecodeBase64(text);
    writeFile("in.txt", " \r\n\tDATA:image/PNG;name=x;base64," + text);
    const RunResult r = run("decode --raw in.txt -o out.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(path("out.bin")), std::string(expected.begin(), expected.end()));

    writeFile("in.txt", "Zm9v\r\nYmE");
    EXPECT_EQ(run("decode --raw -o out.bin < in.txt").status, 0);
    EXPECT_EQ(readFile(path("out.bin")), "fooba");
}

// Other media types are not skipped: their prefix characters are decoded.
TEST_F(CliTest, DecodeRawKeepsOtherDataUris) {
    writeFile("in.txt", "data:image/gif;base64,Zm9v");
    EXPECT_EQ(run("decode --raw in.txt -o out.bin").status, 0);
    const auto expected = DecodeBase64("data:image/gif;base64,Zm9v");
    EXPECT_EQ(readFile(path("out.bin")), std::string(expected.begin(), expected.end()));
}

TEST_F(CliTest, ErrorsNameTheCauseAndExitNonZero) {
    writeFile("small.bin", "foobar");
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
        {"decode --raw small.bin -o no/such/dir/out.bin", 1,
         "pngb64: cannot write 'no/such/dir/out.bin': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(fileCount(), 1u); // nothing left behind
}

TEST_F(CliTest, FailedDecodeLeavesExistingOutputUntouched) {
    writeFile("out.bin", "old");
    const RunResult r = run("decode --raw missing.txt -o out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pngb64: cannot open 'missing.txt': No such file or directory\n");
    EXPECT_EQ(readFile(path("out.bin")), "old");
    EXPECT_EQ(fileCount(), 1u);
}

TEST_F(CliTest, HelpListsCommands) {
    const RunResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("encode [--wrap | --data-uri] FILE|-"), std::string::npos);
    EXPECT_NE(r.out.find("decode --raw [FILE|-] -o OUT"), std::string::npos);
    const RunResult bare = run("");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("Usage: pngb64"), std::string::npos);
}

} // namespace
