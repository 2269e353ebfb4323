// The rules the window's texts follow: the application title from the
// executable's name, and the error report's full stop. (The texts
// themselves are spelled out in tests/texts.)

#include "Texts.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in TextCase's namespace.
// Failures then show the input text instead of the raw bytes of two pointers.
void PrintTo(const TextCase& row, std::ostream* out) {
    *out << '"' << row.input << '"';
}

class ApplicationTitle : public ::testing::TestWithParam<TextCase> {};

// Both kinds of slash end the folder part, and dots in folders do not count:
// /opt/my.tools/PNGB64.tar.exe gives PNGB64.tar.exe, then PNGB64, then Pngb64. The first character
// keeps its case, so pngbase64 stays as it is, and a name that starts with a dot leaves an empty
// title.
TEST_P(ApplicationTitle, IsTheFileNameCutAtItsFirstDotAndLowerCasedAfterTheFirstCharacter) {
    EXPECT_EQ(applicationTitle(GetParam().input), GetParam().expected);
}

// The literal with \xff is split because a B right behind it would be read as another hex digit.
// That byte is no valid UTF-8 and has to pass through unchanged while the B after it is still
// lower-cased.
INSTANTIATE_TEST_SUITE_P(Rule, ApplicationTitle,
                         ::testing::Values(TextCase{"/usr/local/bin/PngBase64", "Pngbase64"},
                                           TextCase{"C:\\Tools\\PictureTool.exe", "Picturetool"},
                                           TextCase{"PngBase64.exe", "Pngbase64"},
                                           TextCase{"/opt/my.tools/PNGB64.tar.exe", "Pngb64"},
                                           TextCase{"pngbase64", "pngbase64"},
                                           TextCase{"/x/X", "X"}, TextCase{"ÄPFEL.exe", "Äpfel"},
                                           TextCase{"ÉÇOLE", "Éçole"}, TextCase{"ΑΒΓ.exe", "Αβγ"},
                                           TextCase{"ДОМ", "Дом"},
                                           TextCase{"그림ABC.exe", "그림abc"},
                                           TextCase{"A\xff"
                                                    "B",
                                                    "A\xff"
                                                    "b"},
                                           TextCase{"/home/user/.hidden", ""}, TextCase{"", ""}));

class ErrorReportText : public ::testing::TestWithParam<TextCase> {};

// The last character is compared by its code: the slash is 47, just above the full stop's 46, and
// gains one, while the dash (45), comma (44) and closing bracket (41) do not. An empty text stays
// empty.
TEST_P(ErrorReportText, AddsAFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(errorReportText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ErrorReportText,
    ::testing::Values(TextCase{"Stream read error", "Stream read error."},
                      TextCase{"Unknown picture file extension (.jpg)",
                               "Unknown picture file extension (.jpg)"},
                      TextCase{"Ends with a full stop.", "Ends with a full stop."},
                      TextCase{"comma,", "comma,"}, TextCase{"dash-", "dash-"},
                      TextCase{"slash/", "slash/."}, TextCase{"digit 5", "digit 5."},
                      TextCase{"Base64 문자열이 없습니다.", "Base64 문자열이 없습니다."},
                      TextCase{"오류", "오류."}, TextCase{"", ""},
                      TextCase{"Cannot open clipboard: Access is denied",
                               "Cannot open clipboard: Access is denied."}));

// Base64 turns each started group of 3 bytes into 4 characters: 1,234,567 bytes are 411,523
// groups, hence 1,646,092 characters. A count of one drops the plural for the byte but not for the
// pixels.
TEST(PictureToolTip, NamesTheFormatSizeAndTheTextsLengthInEnglishCounts) {
    EXPECT_EQ(pictureToolTip("Bitmaps", 640, 480, 1234567),
              "Bitmaps\n640 \u00d7 480 pixels\n1,234,567 bytes, Base64 text of 1,646,092 "
              "characters");
    EXPECT_EQ(pictureToolTip("Icons", 1, 1, 1),
              "Icons\n1 \u00d7 1 pixels\n1 byte, Base64 text of 4 characters");
    EXPECT_EQ(pictureToolTip("Bitmaps", 0, 0, 0),
              "Bitmaps\n0 \u00d7 0 pixels\n0 bytes, Base64 text of 0 characters");
}

} // namespace
