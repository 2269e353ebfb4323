#include "UnicodeProperties.h"

#include "UnicodeTables.h"

namespace unicode {

namespace {

using unicodetables::propertiesOf;

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c < 0xe000;
}

// One code point of text at i; `length` is how many code units it takes.
char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t* length) {
    const char16_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
        *length = 2;
        return 0x10000 + ((char32_t{c} - 0xd800) << 10) + (char32_t{text[i + 1]} - 0xdc00);
    }
    *length = 1;
    return c;
}

bool isControlLike(GraphemeBreak b) {
    return b == GraphemeBreak::Control || b == GraphemeBreak::CR || b == GraphemeBreak::LF;
}

} // namespace

bool GraphemeWalk::breaksBefore(char32_t c) {
    const std::uint8_t props = propertiesOf(c);
    const auto next = static_cast<GraphemeBreak>(props & unicodetables::graphemeMask);
    const bool pictographic = (props & unicodetables::pictographicBit) != 0;
    const bool boundary = first_ || decide(next, pictographic);
    first_ = false;
    // What GB11 and GB12/13 need to know about the run so far.
    zwjAfterPictograph_ = next == GraphemeBreak::ZWJ && inPictograph_;
    if (pictographic)
        inPictograph_ = true;
    else if (next != GraphemeBreak::Extend)
        inPictograph_ = false;
    regionalRun_ = next == GraphemeBreak::RegionalIndicator ? regionalRun_ + 1 : 0;
    previous_ = next;
    return boundary;
}

bool GraphemeWalk::decide(GraphemeBreak next, bool pictographic) const {
    using B = GraphemeBreak;
    const B prev = previous_;
    if (prev == B::CR && next == B::LF)
        return false; // GB3
    if (isControlLike(prev) || isControlLike(next))
        return true; // GB4, GB5
    if (prev == B::L && (next == B::L || next == B::V || next == B::LV || next == B::LVT))
        return false; // GB6
    if ((prev == B::LV || prev == B::V) && (next == B::V || next == B::T))
        return false; // GB7
    if ((prev == B::LVT || prev == B::T) && next == B::T)
        return false; // GB8
    if (next == B::Extend || next == B::ZWJ || next == B::SpacingMark || prev == B::Prepend)
        return false; // GB9, GB9a, GB9b
    if (prev == B::ZWJ && pictographic && zwjAfterPictograph_)
        return false; // GB11
    if (prev == B::RegionalIndicator && next == B::RegionalIndicator && regionalRun_ % 2 == 1)
        return false; // GB12, GB13
    return true;      // GB999
}

const char* version() {
    return unicodetables::unicodeVersion;
}

GraphemeBreak graphemeBreak(char32_t c) {
    return static_cast<GraphemeBreak>(propertiesOf(c) & unicodetables::graphemeMask);
}

bool isExtendedPictographic(char32_t c) {
    return (propertiesOf(c) & unicodetables::pictographicBit) != 0;
}

bool isSpace(char32_t c) {
    return (propertiesOf(c) & unicodetables::spaceBit) != 0;
}

bool isLetterNumberOrMark(char32_t c) {
    return (propertiesOf(c) & unicodetables::wordBit) != 0;
}

bool isPrintable(char32_t c) {
    return (propertiesOf(c) & unicodetables::printableBit) != 0;
}

char32_t firstCodePoint(std::u16string_view text) {
    std::size_t length = 0;
    return codePointAt(text, 0, &length);
}

std::size_t nextGraphemeBoundary(std::u16string_view text, std::size_t pos) {
    if (pos >= text.size())
        return text.size();
    GraphemeWalk walk;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const char32_t c = codePointAt(text, i, &length);
        if (walk.breaksBefore(c) && i > pos)
            return i;
        i += length;
    }
    return text.size();
}

std::size_t previousGraphemeBoundary(std::u16string_view text, std::size_t pos) {
    if (pos > text.size())
        pos = text.size();
    GraphemeWalk walk;
    std::size_t last = 0;
    std::size_t i = 0;
    while (i < pos) {
        std::size_t length = 0;
        const char32_t c = codePointAt(text, i, &length);
        if (walk.breaksBefore(c))
            last = i;
        i += length;
    }
    return last;
}

} // namespace unicode
