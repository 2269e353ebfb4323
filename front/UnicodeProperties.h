#pragma once

// The character properties the text field decides with, without a toolkit:
// grapheme clusters (Unicode's extended grapheme clusters, UAX #29), and the
// classes QChar gives to white space, letters, digits and marks, and
// printable characters, so that the Qt and the Win32 windows move, select
// and type alike. The tables come from tools/unicode-tables.py.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace unicode {

// The grapheme cluster break property; the order of the generated tables.
enum class GraphemeBreak : std::uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    ZWJ,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    LV,
    LVT,
};

// The Unicode version the tables were made from, such as "15.0.0".
const char* version();

GraphemeBreak graphemeBreak(char32_t c);
bool isExtendedPictographic(char32_t c);
// Space, line and paragraph separators, tab to carriage return and U+0085.
bool isSpace(char32_t c);
// Letters, numbers and marks (general categories L*, N* and M*).
bool isLetterNumberOrMark(char32_t c);
// Anything but controls, format characters, surrogates, private use and
// unassigned code points.
bool isPrintable(char32_t c);

// The first code point of text: a surrogate pair as one, a lone surrogate as
// itself. Text must not be empty.
char32_t firstCodePoint(std::u16string_view text);

// Walks a text from its start, code point by code point, and tells whether a
// grapheme cluster boundary lies before each: the rules of UAX #29.
class GraphemeWalk {
public:
    bool breaksBefore(char32_t c);

private:
    bool decide(GraphemeBreak next, bool pictographic) const;

    GraphemeBreak previous_ = GraphemeBreak::Other;
    bool first_ = true;
    bool inPictograph_ = false;       // after an Extended_Pictographic and Extend characters
    bool zwjAfterPictograph_ = false; // a ZWJ that ends such a run
    std::size_t regionalRun_ = 0;     // regional indicators in a row
};

// The grapheme cluster boundaries of text, which is taken as a whole text
// (its ends are boundaries): the first after pos (text.size() at most) and
// the last before pos (0 at least).
std::size_t nextGraphemeBoundary(std::u16string_view text, std::size_t pos);
std::size_t previousGraphemeBoundary(std::u16string_view text, std::size_t pos);

} // namespace unicode
