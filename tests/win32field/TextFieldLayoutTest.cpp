// Where the field's characters stand, measured with a fixed pitch: no window
// is needed, so these run without a display too.

#include "TextFieldLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

// Ten pixels a character, none for a combining mark or a low surrogate.
class FixedPitch : public TextMeasure {
public:
    // Each entry is the right edge of its character, counted from the start of the text: "ab"
    // gives 10, 20, and e with a combining acute gives 10, 10.
    void measure(std::u16string_view text, std::vector<int>& ends) const override {
        ++calls;
        // Adds up over all calls, so a test can tell how much text a layout looked at in total.
        measured += text.size();
        ends.resize(text.size());
        int x = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            const bool zero = (c >= 0x300 && c < 0x370) || (c >= 0xdc00 && c < 0xe000);
            x += zero ? 0 : 10;
            ends[i] = x;
        }
    }
    mutable int calls = 0;
    mutable std::size_t measured = 0;
};

std::unique_ptr<LineEditModel> modelWith(std::u16string_view text, std::size_t cursor) {
    auto model = std::make_unique<LineEditModel>();
    model->setText(TextView{{}, text, false});
    // Comes after setText, as the cursor is a position in that text.
    model->moveCursor(cursor, false);
    return model;
}

// Only a to z, over and over, so under FixedPitch n letters are exactly 10 * n pixels wide.
std::u16string letters(std::size_t n) {
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i)
        text += char16_t(u'a' + i % 26);
    return text;
}

TEST(TextFieldLayout, ASliceFillsTheWidthAndShowsControlCharactersAsSpaces) {
    const auto owned = modelWith(u"ab\tc\r\nd" + letters(500), 0);
    const LineEditModel& model = *owned;
    const FixedPitch pitch;
    const VisibleSlice slice = layoutFrom(model, 0, 100, pitch);
    EXPECT_EQ(slice.start, 0u);
    // 100 pixels need ten characters. The slice may run past the width, but must stay far below
    // the 507 characters of the text.
    EXPECT_GE(slice.width(), 100);
    EXPECT_LT(slice.shown.size(), 100u);
    // Tab, CR and LF become one space each, so an index into the shown text still matches the
    // model's.
    EXPECT_EQ(slice.shown.substr(0, 7), u"ab c  d");
    EXPECT_EQ(slice.xOf(0), 0);
    EXPECT_EQ(slice.xOf(3), 30);
}

TEST(TextFieldLayout, ASliceNeverEndsInsideASurrogatePair) {
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"\xd83d\xde00";
    const auto owned = modelWith(text, 0);
    const LineEditModel& model = *owned;
    const VisibleSlice slice = layoutFrom(model, 0, 50, FixedPitch());
    // The slice starts at 0 and the text is nothing but pairs, so an odd size would mean a pair
    // was cut.
    EXPECT_EQ(slice.shown.size() % 2, 0u);
}

TEST(TextFieldLayout, MeasuresOnlyAroundTheScrollPosition) {
    const auto owned = modelWith(letters(1'000'000), 1'000'000);
    const LineEditModel& model = *owned;
    const FixedPitch pitch;
    // Twenty characters fill 200 pixels, so the caret at the end needs the scroll at 999,980. The
    // old scroll of 0 is a million characters away, and measuring from there would break the bound
    // below.
    const std::size_t scroll = scrollForCaret(model, 0, 200, pitch);
    EXPECT_EQ(scroll, 1'000'000u - 20);
    EXPECT_LT(pitch.measured, 2000u);
}

// One scroll step: the scroll before and the one expected after. With scroll 500 a caret at 521
// stands at 210, past 200, so the scroll becomes 521 - 20 = 501. With scroll 990 only ten
// characters would show, so it goes back to 1000 - 20 = 980.
struct ScrollCase {
    const char* name;
    std::size_t length;
    std::size_t cursor;
    std::size_t scroll;
    std::size_t expected;
};

// A 200-pixel field shows 20 characters; the caret needs its right edge.
const ScrollCase scrollCases[] = {
    {"CaretInViewKeepsTheScroll", 1000, 510, 500, 500},
    {"CaretAtTheRightEdgeKeepsTheScroll", 1000, 520, 500, 500},
    {"CaretPastTheRightEdgeBringsItToTheEdge", 1000, 521, 500, 501},
    {"CaretFarRightBringsItToTheEdge", 1000, 900, 500, 880},
    {"CaretLeftOfTheViewBecomesTheFirst", 1000, 300, 500, 300},
    {"TheEndInViewKeepsTheFieldFilled", 1000, 995, 990, 980},
    {"AShortTextNeverScrolls", 15, 15, 3, 0},
    {"StartAtZero", 1000, 0, 0, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScrollCase.
void PrintTo(const ScrollCase& c, std::ostream* out) {
    *out << c.name;
}

class TextFieldScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(TextFieldScroll, KeepsTheCaretInView) {
    const ScrollCase& c = GetParam();
    const auto owned = modelWith(letters(c.length), c.cursor);
    const LineEditModel& model = *owned;
    EXPECT_EQ(scrollForCaret(model, c.scroll, 200, FixedPitch()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFieldScroll, ::testing::ValuesIn(scrollCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TextFieldLayout, PositionsAreTheNearestCharacterBoundary) {
    // The edges: a ends at 10, b at 20, e and its accent (2 and 3) at 30, the pair (4 and 5) at
    // 40, and the letters follow from position 6.
    const auto owned = modelWith(u"abe\u0301\xd83d\xde00" + letters(50), 0);
    const LineEditModel& model = *owned;
    const VisibleSlice slice = layoutFrom(model, 0, 100, FixedPitch());
    EXPECT_EQ(positionAt(model, slice, 0), 0u);
    EXPECT_EQ(positionAt(model, slice, 4), 0u);
    // The middle of a is at 5, so 6 is nearer to its right edge.
    EXPECT_EQ(positionAt(model, slice, 6), 1u);
    // e + combining acute is one character: no boundary between them.
    EXPECT_EQ(positionAt(model, slice, 24), 2u);
    // Past the middle of e, at 25, the next boundary is the one after the accent.
    EXPECT_EQ(positionAt(model, slice, 26), 4u);
    EXPECT_EQ(positionAt(model, slice, 30), 4u);
    // Nor between the halves of a pair.
    EXPECT_EQ(positionAt(model, slice, 34), 4u);
    EXPECT_EQ(positionAt(model, slice, 36), 6u);
    EXPECT_EQ(positionAt(model, slice, 40), 6u);
    // Past the left edge of a scrolled slice: one character before it.
    const VisibleSlice scrolled = layoutFrom(model, 10, 100, FixedPitch());
    EXPECT_EQ(positionAt(model, scrolled, -5), 9u);
}

TEST(TextFieldLayout, ADoubleClickHitsTheCharacterUnderIt) {
    const auto owned = modelWith(u"abc", 0);
    const LineEditModel& model = *owned;
    const VisibleSlice slice = layoutFrom(model, 0, 100, FixedPitch());
    // Unlike positionAt this does not round to the nearest boundary: 9 is still inside a, whose
    // box ends before 10.
    EXPECT_EQ(characterAt(slice, 0), 0u);
    EXPECT_EQ(characterAt(slice, 9), 0u);
    EXPECT_EQ(characterAt(slice, 10), 1u);
    EXPECT_EQ(characterAt(slice, 29), 2u);
    // Beyond the text the answer is the last character, 2, and not the length, 3.
    EXPECT_EQ(characterAt(slice, 500), 2u);
}

} // namespace
