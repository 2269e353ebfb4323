// The window's commands through a scripted window with no toolkit: what each
// command shows, holds, writes and says, in which order, and what it leaves
// alone when it fails.

#include "WindowCommands.h"
#include "Base64.h"
#include "ClipboardError.h"
#include "PictureFile.h"
#include "PictureRegistry.h"
#include "PngBuilder.h"
#include "PngFormat.h"
#include "ScriptedFrontEnd.h"
#include "SysError.h"
#include "TPngImage.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

using pngtest::Bytes;
namespace fs = std::filesystem;

const std::string noText = "Base64 문자열이 없습니다.";
const std::string notPng = "오류!!! PNG Base64 문자열이 맞는지 확인해주세요.";
const std::string nothingHeld = "Decoder Image 가 없습니다.";
const std::string noPicture = "클립보드에 그림이 없습니다.";
const std::string title = "Pngbase64"; // of ScriptedFrontEnd's executable

// Expected texts come from encodeBase64Line itself, so the tests below check which bytes a command
// encodes, not the Base64 alphabet.
std::string textOf(const Bytes& bytes) {
    return std::string(
        asText(encodeBase64Line(bytes.data(), static_cast<std::int64_t>(bytes.size()))));
}

// Decodes a PNG to plain RGBA, so that two files holding the same picture compare equal even when
// their compressed bytes differ.
std::vector<std::uint8_t> pixelsOf(const Bytes& png) {
    TPngImage picture;
    picture.loadFromMemory(png);
    return picture.toRgba8();
}

// Only PNG files are read here: they need no platform's decoder.
const PictureRegistry& testPictureRegistry() {
    // Built at the first call and kept until the program ends, so the reference handed to the
    // commands stays valid in every test.
    static const PictureRegistry registry = makePictureRegistry({});
    return registry;
}

// A folder of its own for one test, removed with all its files when the test's fixture is
// destroyed.
class TempDir {
public:
    // The random number in the name keeps test processes that run at the same time out of each
    // other's files.
    TempDir()
        : path_(fs::temp_directory_path() /
                ("front-test-" + std::to_string(std::random_device()()))) {
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The overload with an error code does not throw for file system errors, which matters in
        // a destructor: an exception leaving it would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would name the same folder, and whichever object ended first would delete it under
    // the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path file(const std::string& name, const Bytes& bytes) const {
        const fs::path path = path_ / name;
        // The stream is a temporary that ends with this statement, so the bytes are flushed and
        // the file is closed before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A new window, command object and folder for each test. The order of the members matters:
// commands is built on window, so window has to be declared first and is destroyed after it.
class WindowCommandsTest : public ::testing::Test {
protected:
    ScriptedFrontEnd window;
    WindowCommands commands{window, testPictureRegistry()};
    TempDir dir;

    // Decodes as the window would, inside run, which turns an escaping exception into an error
    // message. Setting the field leaves no entry in window.calls, so the tests see there just what
    // the command did.
    void decodeText(const std::string& text) {
        window.setField(text);
        commands.run([this] { commands.decode(); });
    }
    void expectMessages(std::initializer_list<std::pair<Message::Kind, std::string>> expected) {
        // A fatal assertion leaves just this helper, not the test that called it. It has to come
        // first, because the loop indexes messages by the expected count and would run past the
        // end of a shorter list.
        ASSERT_EQ(window.messages.size(), expected.size());
        std::size_t i = 0;
        for (const auto& [kind, text] : expected) {
            EXPECT_EQ(window.messages[i].kind, kind) << i;
            EXPECT_EQ(window.messages[i].text, text) << i;
            EXPECT_EQ(window.messages[i].title, title) << i;
            ++i;
        }
    }
};

// ---- "Decoder (Image to Base64)" --------------------------------------------------------------

TEST_F(WindowCommandsTest, DecodeHoldsAndShowsThePictureOverItsOwnRows) {
    // The size and tooltip expectations below use the same 9 and 7.
    const Bytes png = pngtest::noisyRgbaPng(9, 7, 1);
    decodeText(textOf(png));
    ASSERT_TRUE(window.messages.empty());
    ASSERT_NE(commands.decodedPicture(), nullptr);
    const Picture& shown = window.boxes[int(PictureSide::Decoder)];
    EXPECT_EQ(shown.row(0), commands.decodedPicture()->row(0)); // no copy of the pixels
    EXPECT_EQ(rgbaOf(shown), pixelsOf(png));
    EXPECT_TRUE(window.decoderVisible);
    EXPECT_EQ(window.toolTips[int(PictureSide::Decoder)],
              pictureToolTip("Portable Network Graphics", 9, 7, png.size()));
    // Depth 0 with a maximum of 1 means the busy state was entered, not nested, and left again.
    EXPECT_EQ(window.busyDepth, 0);
    EXPECT_EQ(window.busyMaxDepth, 1);
    // The box keeps showing the rows after the window lets the picture go.
    commands.close();
    EXPECT_EQ(rgbaOf(shown), pixelsOf(png));
}

TEST_F(WindowCommandsTest, DecodeReadsUtf16TextsAndIgnoresForeignCharacters) {
    const Bytes png = pngtest::noisyRgbaPng(3, 2, 5);
    const std::string text = textOf(png);
    // One unit outside Latin-1 is enough to make the field's text UTF-16, so this takes the wide
    // path through the decoder.
    std::u16string wide = u"그림 ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        wide += static_cast<char16_t>(text[i]);
        // The foreign units follow characters 0, 5, 10 and so on. As 5 and 4 share no factor, they
        // break the groups of four characters at each possible position in turn.
        if (i % 5 == 0)
            wide += u"\u0141\u4e00 \r\n"; // a unit whose low byte is 'A' ('\u0141') is no 'A'
    }
    window.setField(wide);
    // Called without run, so an exception would fail the test directly instead of becoming a
    // message.
    commands.decode();
    EXPECT_TRUE(window.messages.empty());
    ASSERT_NE(commands.decodedPicture(), nullptr);
    EXPECT_EQ(commands.decodedPicture()->toRgba8(), pixelsOf(png));
}

TEST_F(WindowCommandsTest, BlankTextSaysSoAndKeepsTheHeldPicture) {
    decodeText(textOf(pngtest::noisyRgbaPng(2, 2, 3)));
    // The address is kept, not the pixels: a blank text must leave this very object held, and
    // decoding again would put another one in its place.
    const TPngImage* held = commands.decodedPicture();
    ASSERT_NE(held, nullptr);
    // Control characters count as blank just as spaces and line ends do. The explicit length 3
    // covers the two control characters and the space.
    for (const std::string& blank :
         {std::string(), std::string(" \t\r\n"), std::string("\x01\x1f ", 3)}) {
        // Drops the calls of the first decode, so that the comparison below sees the message
        // alone. The messages themselves are not cleared and add up to three after the loop.
        window.calls.clear();
        decodeText(blank);
        EXPECT_EQ(commands.decodedPicture(), held);
        EXPECT_EQ(window.calls, (std::vector<std::string>{"showMessage"}));
    }
    ASSERT_EQ(window.messages.size(), 3U);
    EXPECT_EQ(window.messages[2].text, noText);
    EXPECT_EQ(window.messages[2].kind, Message::Kind::Plain);
}

TEST_F(WindowCommandsTest, AFailedDecodeHoldsNothingLeavesTheBoxAndSaysTheOneMessage) {
    // This picture is decoded first so that the box has something to keep. After a failure the
    // held picture is gone, while the box goes on showing these pixels.
    const Bytes old = pngtest::noisyRgbaPng(4, 3, 2);
    decodeText(textOf(old));
    // Three stages of failure. The first text is good Base64 of bytes without a PNG signature. The
    // second keeps 40 bytes: 8 of signature and 25 of the IHDR chunk make 33, so the next chunk
    // breaks off after 7. The third carries a whole, valid PNG, so its prefix alone has to cause
    // the refusal.
    const std::string bad[] = {
        textOf(Bytes{'B', 'M', 0, 0}),                // no PNG
        textOf(Bytes(old.begin(), old.begin() + 40)), // cut short
        "data:image/gif;base64," + textOf(old),       // another media type's prefix
    };
    for (const std::string& text : bad) {
        window.calls.clear();
        window.messages.clear();
        decodeText(text);
        EXPECT_EQ(commands.decodedPicture(), nullptr) << text;
        expectMessages({{Message::Kind::Plain, notPng}});
        // No busy or picture call may appear here: the message is the one thing the window is
        // told.
        EXPECT_EQ(window.calls, (std::vector<std::string>{"showMessage"})) << text;
        EXPECT_EQ(rgbaOf(window.boxes[int(PictureSide::Decoder)]), pixelsOf(old));
        EXPECT_EQ(window.busyDepth, 0);
    }
    EXPECT_EQ(window.fieldString(), bad[2]); // the field is only read
}

TEST_F(WindowCommandsTest, TextWithoutKeptCharactersGivesNoBytesAndThatIsNoPicture) {
    // Unlike a blank text, this one has visible characters, so it gets past the check for missing
    // text. None of them belongs to the Base64 alphabet, decoding yields zero bytes, and the
    // answer is the message for a bad PNG.
    decodeText("!!! ??? ***");
    EXPECT_EQ(commands.decodedPicture(), nullptr);
    expectMessages({{Message::Kind::Plain, notPng}});
}

// ---- "Decoder Image save" ---------------------------------------------------------------------

TEST_F(WindowCommandsTest, SaveWithoutAPictureSaysSoAndAsksForNoFile) {
    // The check for a held picture comes before the file dialog, so nobody picks a name for
    // nothing.
    commands.save();
    expectMessages({{Message::Kind::Plain, nothingHeld}});
    EXPECT_TRUE(window.fileRequests.empty());
}

TEST_F(WindowCommandsTest, SaveWritesOurWritersPngAndKeepsThePicture) {
    const Bytes png = pngtest::noisyRgbaPng(5, 4, 9);
    decodeText(textOf(png));
    // The decoder keeps its buffer after a decode for use by the next one. Saving gives it back,
    // as the last line of this test checks, and this line makes sure there was something to give
    // back.
    EXPECT_GT(commands.decoderCapacity(), 0U);
    const fs::path target = dir.path() / "saved.png";
    // The scripted window takes its answers to file dialogs from this list; with no answer left,
    // the dialog counts as cancelled.
    window.fileAnswers = {target};
    commands.run([this] { commands.save(); });
    EXPECT_TRUE(window.messages.empty());
    ASSERT_EQ(window.fileRequests.size(), 1U);
    const FileRequest& request = window.fileRequests[0];
    EXPECT_EQ(request.mode, FileRequest::Mode::Save);
    EXPECT_EQ(request.filterName, "PNG graphics from DevExpress");
    EXPECT_EQ(request.filterPattern, "*.png");
    EXPECT_EQ(request.defaultSuffix, "png");
    EXPECT_TRUE(request.confirmOverwrite);
    // Pixels are compared with the pasted PNG, but bytes with decodedPictureBytes: the file is
    // written anew from the picture and need not repeat the pasted bytes.
    EXPECT_EQ(pixelsOf(testdata::readFile(target)), pixelsOf(png));
    EXPECT_EQ(testdata::readFile(target), commands.decodedPictureBytes());
    EXPECT_NE(commands.decodedPicture(), nullptr);
    EXPECT_EQ(commands.decoderCapacity(), 0U); // the next decode is likely of another text
}

TEST_F(WindowCommandsTest, SaveCancelledOrFailedKeepsThePictureAndReportsTheFile) {
    decodeText(textOf(pngtest::noisyRgbaPng(2, 2, 4)));
    // An empty path stands for a dialog closed without a choice, and that is not an error.
    window.fileAnswers = {fs::path()}; // cancelled
    commands.run([this] { commands.save(); });
    EXPECT_TRUE(window.messages.empty());

    // The parent folder does not exist, so creating the file fails after the dialog has already
    // been answered.
    const fs::path target = dir.path() / "missing folder" / "x.png";
    window.fileAnswers = {target};
    commands.run([this] { commands.save(); });
    ASSERT_EQ(window.messages.size(), 1U);
    EXPECT_EQ(window.messages[0].kind, Message::Kind::Error);
    // rfind with position 0 tests for a prefix. The path and the system's reason follow it and
    // differ between machines.
    EXPECT_EQ(window.messages[0].text.rfind("Cannot create file \"", 0), 0U)
        << window.messages[0].text;
    EXPECT_NE(commands.decodedPicture(), nullptr);
    EXPECT_FALSE(fs::exists(target));
}

// ---- "Encoder (Image to Base64)" --------------------------------------------------------------

TEST_F(WindowCommandsTest, EncodeShowsThePictureThenSetsTheFilesOneLineTextAndHidesTheDecoder) {
    const Bytes png = pngtest::noisyRgbaPng(6, 5, 7);
    // Decoding first gives the test a held picture, to show that encoding hides the decoder's box
    // without letting go of what was decoded.
    decodeText(textOf(pngtest::noisyRgbaPng(2, 2, 1)));
    const TPngImage* held = commands.decodedPicture();
    window.calls.clear();
    // The upper-case ending checks that the extension is matched without regard to case.
    window.fileAnswers = {dir.file("Picture.PNG", png)};
    commands.run([this] { commands.encode(); });
    EXPECT_TRUE(window.messages.empty());
    // The order is part of the rule: the picture is shown before the text is set, so a file that
    // cannot be decoded fails while the field still has its old text. Hiding the decoder box comes
    // last.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseFile", "showPicture(Encoder)",
                                                      "setFieldText", "hideDecoderBox"}));
    EXPECT_EQ(window.fileRequests[0].mode, FileRequest::Mode::Open);
    EXPECT_FALSE(window.fileRequests[0].confirmOverwrite);
    // The text holds the file's own bytes, not a PNG written again from the decoded pixels.
    EXPECT_EQ(window.fieldString(), textOf(png));
    EXPECT_EQ(rgbaOf(window.boxes[int(PictureSide::Encoder)]), pixelsOf(png));
    EXPECT_EQ(window.toolTips[int(PictureSide::Encoder)],
              pictureToolTip("Portable Network Graphics", 6, 5, png.size()));
    EXPECT_EQ(commands.decodedPicture(), held); // still there for "Decoder Image save"
    EXPECT_EQ(window.busyDepth, 0);
}

TEST_F(WindowCommandsTest, EncodeCancelledChangesNothing) {
    window.setField("kept");
    // No answer was scripted, so the dialog is cancelled, and the command has to stop right after
    // it.
    commands.run([this] { commands.encode(); });
    EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseFile"}));
    EXPECT_EQ(window.fieldString(), "kept");
}

TEST_F(WindowCommandsTest, EncodeFailuresReachTheErrorReportAndLeaveTheWindowAsItWas) {
    const Bytes signature(png::signature.begin(), png::signature.end());
    // The cases fail one step later each time: by the extension, which this PNG-only registry does
    // not know; by 3 of the 8 signature bytes; and by a whole signature with nothing behind it.
    // The first report ends in a bracket and therefore gains no full stop.
    const struct {
        const char* name;
        Bytes bytes;
        const char* report; // as the error report shows it
    } cases[] = {
        {"a.jpg", Bytes{1, 2, 3}, "Unknown picture file extension (.jpg)"},
        {"three.png", Bytes{137, 80, 78},
         "The file being read is not a valid \"Portable Network Graphics\" image because it "
         "contains an invalid header. This file may be corrupted, try obtaining it again."},
        {"signature.png", signature,
         "This \"Portable Network Graphics\" image is invalid because the decoder found an "
         "unexpected end of the file."},
    };
    window.setField("kept");
    for (const auto& c : cases) {
        window.messages.clear();
        window.calls.clear();
        window.fileAnswers = {dir.file(c.name, c.bytes)};
        commands.run([this] { commands.encode(); });
        ASSERT_EQ(window.messages.size(), 1U) << c.name;
        EXPECT_EQ(window.messages[0].kind, Message::Kind::Error);
        EXPECT_EQ(window.messages[0].text, c.report);
        // With nothing between the dialog and the message, a failed file has shown no picture, set
        // no text and hidden no box.
        EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseFile", "showMessage"}));
        EXPECT_EQ(window.fieldString(), "kept");
        EXPECT_TRUE(window.decoderVisible);
        EXPECT_EQ(window.busyDepth, 0);
    }
    window.messages.clear();
    // This name has a known extension but was never created in the folder, so the failure comes
    // from opening the file.
    window.fileAnswers = {dir.path() / "missing.png"};
    commands.run([this] { commands.encode(); });
    ASSERT_EQ(window.messages.size(), 1U);
    EXPECT_EQ(window.messages[0].text.rfind("Cannot open file \"", 0), 0U);
}

TEST_F(WindowCommandsTest, AFileNamedAtStartOrDroppedIsEncodedWithoutTheDialog) {
    const Bytes png = pngtest::noisyRgbaPng(3, 3, 8);
    // The path goes straight to encodeFile, and the empty request list below proves that no dialog
    // was opened. The name with Korean letters and a space must survive the way to the file
    // system.
    commands.run([&] { commands.encodeFile(dir.file("그림 1.png", png)); });
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(window.fileRequests.empty());
    EXPECT_EQ(window.fieldString(), textOf(png));
}

// ---- "Encode optimized" ----------------------------------------------------------------------

// Four colours stored as RGBA with a weak deflate: much to gain.
Bytes fourColourRgbaPng() {
    Bytes raw;
    for (std::uint32_t y = 0; y < 40; ++y) {
        // Each PNG row starts with its filter byte; 0 means the row is stored unfiltered.
        raw.push_back(0);
        for (std::uint32_t x = 0; x < 50; ++x) {
            // Blocks 5 pixels wide and 4 high take the colours 0 to 3 along diagonals: x = 12, y =
            // 9 gives 2 + 2 = 4, so colour 0. The largest index, 3, makes red 180 and blue 75, so
            // neither leaves the range of a byte.
            const auto i = static_cast<std::uint8_t>((x / 5 + y / 4) % 4);
            raw.insert(raw.end(), {std::uint8_t(i * 60), 200, std::uint8_t(255 - i * 60), 255});
        }
    }
    // Bit depth 8 with colour type 6 is RGBA. The 40 rows take 1 + 50 * 4 = 201 bytes each, 8040
    // in all before deflate, although four colours would fit a small palette.
    return pngtest::PngBuilder()
        .chunk("IHDR", pngtest::header(50, 40, 8, 6))
        .chunk("IDAT", pngtest::deflated(raw, 0))
        .end()
        .bytes();
}

TEST_F(WindowCommandsTest, EncodeOptimizedSetsTheTextPngb64WritesForTheSameFile) {
    const Bytes png = fourColourRgbaPng();
    const std::vector<std::uint8_t> optimized = optimizedPngFile(png);
    // Without a real gain the optimized text could equal the plain one, and the test could not
    // tell the two commands apart.
    ASSERT_LT(optimized.size(), png.size());
    window.fileAnswers = {dir.file("four.png", png)};
    commands.run([this] { commands.encodeOptimized(); });
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseFile", "showPicture(Encoder)",
                                                      "setFieldText", "hideDecoderBox"}));
    EXPECT_EQ(window.fileRequests[0].mode, FileRequest::Mode::Open);
    EXPECT_EQ(window.fieldString(), textOf(optimized));
    // Optimizing may change how the picture is stored but not one pixel of it.
    EXPECT_EQ(pixelsOf(optimized), pixelsOf(png));
    EXPECT_EQ(rgbaOf(window.boxes[int(PictureSide::Encoder)]), pixelsOf(png));
    // The tooltip tells what the text holds: the optimized bytes.
    EXPECT_EQ(window.toolTips[int(PictureSide::Encoder)],
              pictureToolTip("Portable Network Graphics", 50, 40, optimized.size()));
    EXPECT_EQ(window.busyDepth, 0);

    // The single scripted answer is used up, so this second run is cancelled and must leave the
    // optimized text in the field.
    window.calls.clear();
    commands.run([this] { commands.encodeOptimized(); }); // cancelled
    EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseFile"}));
    EXPECT_EQ(window.fieldString(), textOf(optimized));
}

TEST_F(WindowCommandsTest, EncodeOptimizedFailuresReachTheErrorReportAndChangeNothing) {
    window.setField("kept");
    const struct {
        const char* name;
        Bytes bytes;
        const char* report;
    } cases[] = {
        {"a.jpg", Bytes{1, 2, 3}, "Unknown picture file extension (.jpg)"},
        {"three.png", Bytes{137, 80, 78},
         "The file being read is not a valid \"Portable Network Graphics\" image because it "
         "contains an invalid header. This file may be corrupted, try obtaining it again."},
    };
    // Optimizing has to fail as quietly as plain encoding does: the calls hold just the dialog and
    // the message, so neither the picture nor the text was touched before the error.
    for (const auto& c : cases) {
        window.messages.clear();
        window.calls.clear();
        window.fileAnswers = {dir.file(c.name, c.bytes)};
        commands.run([this] { commands.encodeOptimized(); });
        ASSERT_EQ(window.messages.size(), 1U) << c.name;
        EXPECT_EQ(window.messages[0].kind, Message::Kind::Error);
        EXPECT_EQ(window.messages[0].text, c.report);
        EXPECT_EQ(window.calls, (std::vector<std::string>{"chooseFile", "showMessage"}));
        EXPECT_EQ(window.fieldString(), "kept");
        EXPECT_EQ(window.busyDepth, 0);
    }
}

// ---- "ClipBoard copy" and the forms people paste ----------------------------------------------

TEST_F(WindowCommandsTest, CopyPutsTheWholeTextInItsOwnFormEmptyTextIncluded) {
    commands.copyText();
    // An empty field is still copied: the clipboard has to hold an empty text, which is not the
    // same as holding none.
    ASSERT_TRUE(window.clipboardText);
    EXPECT_TRUE(window.clipboardText->text.empty());
    EXPECT_TRUE(window.messages.empty());

    window.setField("iVBORw0KGgo=");
    commands.copyText();
    // The text goes out in the form the field holds it, Latin-1 here and UTF-16 after the Korean
    // text below, without a conversion between the two.
    EXPECT_EQ(window.clipboardText->text.view().latin1, "iVBORw0KGgo=");
    EXPECT_TRUE(window.clipboardText->words.before.empty() &&
                window.clipboardText->words.after.empty());

    window.setField(u"그림 iVBOR");
    commands.copyText();
    EXPECT_EQ(window.clipboardText->text.view().utf16, u"그림 iVBOR");
}

// A clipboard held by another program says so; running out of memory for the
// copy is the clipboard's "Out of system resources".
TEST_F(WindowCommandsTest, AClipboardThatCannotBeHadReachesTheErrorReport) {
    // Lambdas without captures convert to plain function pointers, so each row can throw its own
    // type of exception.
    const struct {
        void (*fail)();
        const char* report;
    } cases[] = {
        {[] { throw ClipboardError(ClipboardFailure::CannotOpen, "Access is denied"); },
         "Cannot open clipboard: Access is denied."},
        {[] { throw std::bad_alloc(); }, "Out of system resources."},
        {[] { throw SysError(SysFailure::OutOfMemory); }, "Out of system resources."},
    };
    window.setField("abc");
    for (const auto& c : cases) {
        window.messages.clear();
        // The scripted window calls this when a command writes to the clipboard. Both ways to copy
        // are run for each failure, hence two equal messages. A bad_alloc here reads differently
        // from one that escapes any other command, which run reports as out of memory.
        window.clipboardAction = c.fail;
        commands.run([this] { commands.copyText(); });
        commands.run([this] { commands.copyTextAs(PasteForm::HtmlImage); });
        expectMessages({{Message::Kind::Error, c.report}, {Message::Kind::Error, c.report}});
        EXPECT_EQ(window.fieldString(), "abc");
    }
}

TEST_F(WindowCommandsTest, CopyAsWrapsTheTextInTheFormWithTheMediaTypeOfItsBytes) {
    const std::string text = textOf(pngtest::noisyRgbaPng(1, 1, 2));
    window.setField(text);
    commands.copyTextAs(PasteForm::DataUri);
    EXPECT_EQ(window.clipboardText->words.before, "data:image/png;base64,");
    EXPECT_EQ(window.clipboardText->text.view().latin1, text);
    EXPECT_EQ(window.clipboardText->words.after, "");
    commands.copyTextAs(PasteForm::MarkdownImage);
    // Joined without the text between them, the two parts show the whole wrapping: the text
    // belongs right after the comma, before the closing bracket.
    EXPECT_EQ(window.clipboardText->words.before + window.clipboardText->words.after,
              "![](data:image/png;base64,)");
}

// Only the <img> form is HTML: the window offers that one as HTML too.
TEST_F(WindowCommandsTest, CopyAsSaysWhichFormIsHtml) {
    window.setField(textOf(pngtest::noisyRgbaPng(1, 1, 2)));
    // The one HTML form stands between others, so the case after it also shows that the flag does
    // not stick from one copy to the next.
    const struct {
        PasteForm form;
        bool isHtml;
    } cases[] = {{PasteForm::DataUri, false},
                 {PasteForm::HtmlImage, true},
                 {PasteForm::CssUrl, false},
                 {PasteForm::MarkdownImage, false}};
    for (const auto& c : cases) {
        commands.copyTextAs(c.form);
        EXPECT_EQ(window.clipboardText->words.isHtml, c.isHtml) << static_cast<int>(c.form);
    }
    commands.copyText();
    EXPECT_FALSE(window.clipboardText->words.isHtml);
}

// ---- Pictures through the clipboard -----------------------------------------------------------

TEST_F(WindowCommandsTest, PastePictureEncodesPngBytesAsTheyAre) {
    const Bytes png = pngtest::noisyRgbaPng(4, 4, 11);
    // The offered bytes need a buffer of their own, as png is still compared with the field
    // afterwards.
    LargeBuffer offered(png.size());
    std::copy(png.begin(), png.end(), offered.data());
    window.clipboardOffer.png = std::move(offered);
    commands.run([this] { commands.pastePicture(); });
    EXPECT_TRUE(window.messages.empty());
    // PNG bytes from the clipboard are encoded untouched, so the text matches byte for byte and
    // not just in its pixels.
    EXPECT_EQ(window.fieldString(), textOf(png));
    EXPECT_FALSE(window.decoderVisible);
}

TEST_F(WindowCommandsTest, PastePictureWritesOtherPicturesAsPngFirst) {
    const Bytes png = pngtest::noisyRgbaPng(3, 2, 12);
    TPngImage source;
    source.loadFromMemory(png);
    // Offers pixels without any PNG bytes, so the command has to write a PNG itself before it can
    // encode.
    window.clipboardOffer.picture = toRgba(shownPicture(std::make_shared<TPngImage>(source)));
    commands.run([this] { commands.pastePicture(); });
    EXPECT_TRUE(window.messages.empty());
    // The writer's bytes may differ from the source file's, so the field is decoded back and
    // compared by pixels.
    const LargeBuffer decoded = DecodeBase64(window.fieldString());
    const std::vector<std::uint8_t> written(decoded.data(), decoded.data() + decoded.size());
    EXPECT_EQ(pixelsOf(written), pixelsOf(png));
}

TEST_F(WindowCommandsTest, PastePictureWithoutOneSaysSoAndChangesNothing) {
    window.setField("kept");
    // Nothing was put into the clipboard's offer, neither PNG bytes nor a picture.
    commands.run([this] { commands.pastePicture(); });
    expectMessages({{Message::Kind::Plain, noPicture}});
    EXPECT_EQ(window.fieldString(), "kept");
}

TEST_F(WindowCommandsTest, CopyPictureOffersOurWritersBytesAndThePicture) {
    commands.copyPicture();
    expectMessages({{Message::Kind::Plain, nothingHeld}});

    const Bytes png = pngtest::noisyRgbaPng(5, 3, 13);
    decodeText(textOf(png));
    commands.copyPicture();
    // These are the same bytes that saving writes to a file, so a pasted picture and a saved one
    // agree.
    EXPECT_EQ(window.clipboardPng, commands.decodedPictureBytes());
    EXPECT_EQ(pixelsOf(window.clipboardPng), pixelsOf(png));
    EXPECT_EQ(rgbaOf(window.clipboardImage), pixelsOf(png));
}

// ---- The guard and closing --------------------------------------------------------------------

TEST_F(WindowCommandsTest, EveryEscapingExceptionEndsInTheErrorReport) {
    // The Korean text ends in a letter far above the full stop in code order, so it gains one just
    // as the English text does. The thrown 42 is no std::exception and checks that run catches
    // that too.
    const struct {
        void (*command)();
        const char* report;
    } cases[] = {
        {[] { throw std::runtime_error("Stream read error"); }, "Stream read error."},
        {[] { throw std::runtime_error("오류!!! 확인해주세요"); }, "오류!!! 확인해주세요."},
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw 42; }, "Unknown error."},
    };
    for (const auto& c : cases) {
        window.messages.clear();
        commands.run(c.command);
        expectMessages({{Message::Kind::Error, c.report}});
    }
    window.messages.clear();
    // A command that ends normally must not leave a report behind.
    commands.run([] {});
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(WindowCommandsTest, ClosingReleasesThePictureAndTheDecodersBuffer) {
    commands.close(); // nothing held: nothing to release, no error
    decodeText(textOf(pngtest::noisyRgbaPng(2, 3, 6)));
    commands.close();
    EXPECT_EQ(commands.decodedPicture(), nullptr);
    EXPECT_EQ(commands.decoderCapacity(), 0U);
    // After closing, the commands still answer, as if nothing had ever been decoded.
    commands.save();
    expectMessages({{Message::Kind::Plain, nothingHeld}});
}

} // namespace
