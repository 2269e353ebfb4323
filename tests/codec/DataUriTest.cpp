// Which leading data URIs the decoders skip, for 8-bit and UTF-16 text alike.

#include "DataUri.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrefixCase {
    const char* name;
    std::u16string text;
    std::size_t length; // of the prefix to skip; 0: decode the whole text
};

void PrintTo(const PrefixCase& row, std::ostream* out) {
    *out << row.name;
}

const PrefixCase prefixCases[] = {
    {"Plain", u"data:image/png;base64,iVBORw0KGgo=", 22},
    {"AnyLetterCase", u"DATA:Image/PNG;BASE64,iVBO", 22},
    {"WithParameters", u"data:image/png;charset=US-ASCII;name=a.png;base64,iVBO", 50},
    {"AfterBlanksAndControls", u"\t \r\n\x01\x1f data:image/png;base64,iVBO", 29},
    {"NothingAfterTheComma", u"data:image/png;base64,", 22},
    {"BareBase64", u"iVBORw0KGgoAAAANSUhEUgAA", 0},
    {"Empty", u"", 0},
    {"BlanksOnly", u" \t\r\n", 0},
    {"OtherMediaType", u"data:image/gif;base64,R0lGOD", 0},
    {"MediaTypeWithSuffix", u"data:image/pngx;base64,iVBO", 0},
    {"NotBase64", u"data:image/png,%89PNG", 0},
    {"Base64NotLast", u"data:image/png;base64;x=1,iVBO", 0},
    {"Base64AsParameterValue", u"data:image/png;x=base64,iVBO", 0},
    {"NoComma", u"data:image/png;base64 iVBO", 0},
    {"NotAtTheStart", u"iVBO data:image/png;base64,iVBO", 0},
    {"NonBreakingSpaceIsNoBlank", u"\u00a0data:image/png;base64,iVBO", 0},
    {"ForeignLetterInTheHeader", u"data:image/p\u0144g;base64,iVBO", 0},
    // A comma hundreds of characters on ends no header.
    {"CommaTooFarAway", u"data:image/png;" + std::u16string(300, u'x') + u";base64,iVBO", 0},
};

class PngDataUriPrefix : public ::testing::TestWithParam<PrefixCase> {};

// 8-bit text here means the field's one-byte storage: characters up to 255.
std::string narrowed(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += static_cast<char>(c < 256 ? c : '?');
    return out;
}

TEST_P(PngDataUriPrefix, LengthIsTheSameForBothWidths) {
    const PrefixCase& row = GetParam();
    EXPECT_EQ(pngDataUriPrefixLength(std::u16string_view(row.text)), row.length);
    EXPECT_EQ(pngDataUriPrefixLength(std::string_view(narrowed(row.text))), row.length);
}

INSTANTIATE_TEST_SUITE_P(Texts, PngDataUriPrefix, ::testing::ValuesIn(prefixCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Bytes above 127 must not pass for blanks, whatever the sign of char.
TEST(PngDataUriPrefixBytes, HighBytesAreNoBlanks) {
    EXPECT_EQ(pngDataUriPrefixLength(std::string_view("\xa0\xff"
                                                      "data:image/png;base64,A")),
              0u);
    EXPECT_EQ(pngDataUriPrefixLength(std::string_view("\x20"
                                                      "data:image/png;base64,A")),
              23u);
}

} // namespace
