// `pngb64 extract`: runs the built tool on documents holding data URIs and
// compares the files it writes with the pictures whose text they carry.

#include "TestData.h"
#include "ToolFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the command-line tool's extract command in a test folder and checks its exit status, its
// two output streams and the files it leaves there. Each test writes or copies its input
// documents, calls run() with a command line relative to that folder, then compares the extracted
// bytes with known text or with the original pictures. The report on standard output has one line
// per file: name, media type and size in bytes.
class Extract : public ToolFolderTest {
protected:
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base class's has to be called here,
        // before dir_ is used.
        ToolFolderTest::SetUp();
        for (const char* name : {"extract-page.html", "extract-data.json"})
            fs::copy_file(testdata::ownDir() / "cli" / name, dir_ / name);
    }
};

std::string fixture(const char* name) {
    return readFile(testdata::ownDir() / "graphics" / name);
}

// The page holds a GIF in a CSS url(), a PNG wrapped over lines and a link
// without ;base64; the JSON the PNG again with "\n" and "\/" inside, and a URI
// without text.
TEST_F(Extract, WritesEveryReadableUriByteForByteAndSaysWhichItSkipped) {
    fs::create_directory(path("out"));
    // The name is taken beforehand to show that extract replaces an existing file; the count of 3
    // at the end therefore includes it.
    writeFile("out/1.gif", "an older file of the name");
    // Numbering runs on across the input files and a skipped URI uses up no number: the JSON's PNG
    // becomes 3 although the page's link was skipped before it.
    const RunResult r = run("extract extract-page.html extract-data.json -o out");
    EXPECT_EQ(r.status, 1) << "a URI was skipped";
    EXPECT_EQ(r.out, "out/1.gif image/gif 63\n"
                     "out/2.png image/png 84\n"
                     "out/3.png image/png 84\n");
    EXPECT_EQ(r.err, "pngb64: 'extract-page.html' line 14: data URI without ;base64 skipped\n"
                     "pngb64: 'extract-data.json' line 4: data URI without Base64 text skipped\n");
    EXPECT_EQ(readFile(path("out/1.gif")), fixture("small.gif"));
    EXPECT_EQ(readFile(path("out/2.png")), fixture("small.png"));
    EXPECT_EQ(readFile(path("out/3.png")), fixture("small.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("out")), {}), 3);
}

TEST_F(Extract, WritesIntoTheCurrentFolderAndSucceedsWhenNothingIsSkipped) {
    writeFile("page.md", "![a](data:image/gif;base64,R0lGODlhAQABAAAAACw=)\n"
                         "[b]: DATA:Application/PDF;Base64,JVBERi0=\n");
    const RunResult r = run("extract page.md");
    EXPECT_EQ(r.status, 0) << r.err;
    // The media type is reported in lower case, and application/pdf gets the extension .bin. Sizes
    // are decoded bytes: 20 characters with one "=" give 5 * 3 - 1 = 14.
    EXPECT_EQ(r.out, "1.gif image/gif 14\n2.bin application/pdf 5\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(path("2.bin")), "%PDF-");
    EXPECT_EQ(run("extract - < page.md").out, "1.gif image/gif 14\n2.bin application/pdf 5\n");
}

TEST_F(Extract, StandardOutputTakesExactlyOneUri) {
    // The line break and blanks inside the quoted URI must be passed over; the 8 characters left
    // decode to the 6 bytes expected below.
    writeFile("one.css", "a { background: url('data:image/png;base64,\n  iVBORw0K') }");
    RunResult r = run("extract -o - one.css");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\x89PNG\r\n");

    r = run("extract -o - extract-page.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The link without ;base64 counts among the 3, and the refusal comes before any picture
    // reaches standard output.
    EXPECT_EQ(r.err, "pngb64: -o - writes one data URI, and 3 were found; name a folder instead\n");
    // Several across the files count as several.
    EXPECT_EQ(run("extract -o - one.css one.css").status, 1);
}

TEST_F(Extract, NothingFoundOrNothingNamed) {
    // Neither may match: the first "data:" is followed by a blank, the second is the tail of a
    // longer word.
    writeFile("plain.txt", "no data: URI here, metadata:image/png;base64,AAAA neither\n");
    const RunResult none = run("extract plain.txt");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "pngb64: no data URI found\n");

    const RunResult missing = run("extract");
    // Wrong usage gives 2, while a run that fails or finds nothing gives 1.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "pngb64: extract: missing input file (use - for standard input)\n"
                           "Try 'pngb64 --help'.\n");
    const RunResult noFolder = run("extract extract-page.html -o nowhere");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_EQ(noFolder.out, "");
    // rfind from position 0 tests for a prefix, leaving the reason after the colon open.
    EXPECT_EQ(noFolder.err.rfind("pngb64: cannot write 'nowhere/1.gif': ", 0), 0U) << noFolder.err;
}

// encode --data-uri names each picture's media type from its bytes, and
// extract gives the files back under the extension of that type.
TEST_F(Extract, GivesBackWhatEncodeWroteAsDataUris) {
    const char* const pictures[] = {"photo.jpg", "small.gif", "small.webp", "small.svg",
                                    "small.png"};
    std::string names;
    for (const char* picture : pictures) {
        fs::copy_file(testdata::ownDir() / "graphics" / picture, path(picture));
        names += std::string(" ") + picture;
    }
    // An assertion, since everything below reads uris.txt.
    ASSERT_EQ(run("encode --data-uri" + names + " > uris.txt").status, 0);
    fs::create_directory(path("back"));
    // The trailing slash must not be doubled in the reported names.
    const RunResult r = run("extract uris.txt -o back/");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "back/1.jpg image/jpeg 633\n"
                     "back/2.gif image/gif 63\n"
                     "back/3.webp image/webp 66\n"
                     "back/4.svg image/svg+xml " +
                         std::to_string(fs::file_size(path("small.svg"))) +
                         "\n"
                         "back/5.png image/png 84\n");
    // Same order as pictures, because the loop pairs the two arrays by index.
    const char* const extracted[] = {"1.jpg", "2.gif", "3.webp", "4.svg", "5.png"};
    for (std::size_t i = 0; i < std::size(pictures); ++i)
        EXPECT_EQ(readFile(path("back") / extracted[i]), fixture(pictures[i])) << pictures[i];
}

TEST_F(Extract, HelpAndManualPageDescribeIt) {
    const std::string help = run("--help").out;
    EXPECT_NE(help.find("extract [-o DIR|-] FILE|-...\n"), std::string::npos);
    EXPECT_NE(help.find("or extract skipped a data URI or found none"), std::string::npos);
    EXPECT_NE(run("--man").out.find(".B extract [\\-o DIR|\\-] FILE|\\-..."), std::string::npos);
}

} // namespace
