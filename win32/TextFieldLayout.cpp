#include "TextFieldLayout.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Slices grow by doubling from about two pixels a character; past this many
// characters of zero width the search gives up and shows what it has.
constexpr std::size_t sliceLimit = std::size_t{1} << 22;

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c < 0xe000;
}

std::size_t firstGuess(int width) {
    return std::size_t(std::max(width, 1)) / 2 + 16;
}

// [from, from + count) as shown, never ending between the halves of a
// surrogate pair. Control characters and line or paragraph separators (a
// pasted CR LF, say) show as spaces; the stored text keeps them.
std::u16string shownSlice(const LineEditModel& model, std::size_t from, std::size_t count) {
    std::size_t end = std::min(from + count, model.length());
    if (end < model.length() && end > from && isHighSurrogate(model.at(end - 1)))
        ++end;
    std::u16string shown = model.slice(from, end - from);
    for (char16_t& c : shown) {
        if (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029)
            c = u' ';
    }
    return shown;
}

bool splitsPair(std::u16string_view text, std::size_t i) {
    return i > 0 && i < text.size() && isHighSurrogate(text[i - 1]) && isLowSurrogate(text[i]);
}

} // namespace

int VisibleSlice::xOf(std::size_t pos) const {
    if (pos <= start || ends.empty())
        return 0;
    const std::size_t i = std::min(pos - start, ends.size());
    return ends[i - 1];
}

VisibleSlice layoutFrom(const LineEditModel& model, std::size_t start, int width,
                        const TextMeasure& measure) {
    VisibleSlice slice;
    slice.start = std::min(start, model.length());
    for (std::size_t count = firstGuess(width);; count *= 2) {
        slice.shown = shownSlice(model, slice.start, count);
        measure.measure(slice.shown, slice.ends);
        if (slice.width() >= width || slice.end() >= model.length() || count > sliceLimit)
            return slice;
    }
}

std::size_t firstStartFitting(const LineEditModel& model, std::size_t end, int width,
                              const TextMeasure& measure) {
    end = std::min(end, model.length());
    std::vector<int> ends;
    for (std::size_t count = firstGuess(width);; count *= 2) {
        const std::size_t from = end > count ? end - count : 0;
        const std::u16string shown = shownSlice(model, from, end - from);
        measure.measure(shown, ends);
        const int total = ends.empty() ? 0 : ends.back();
        if (total <= width) {
            if (from == 0 || count > sliceLimit)
                return from;
            continue;
        }
        for (std::size_t i = 1; i <= shown.size(); ++i) {
            if (!splitsPair(shown, i) && total - ends[i - 1] <= width)
                return from + i;
        }
        return end;
    }
}

std::size_t scrollForCaret(const LineEditModel& model, std::size_t scroll, int width,
                           const TextMeasure& measure) {
    const std::size_t cursor = model.cursor();
    scroll = std::min(scroll, model.length());
    if (cursor < scroll) {
        scroll = cursor;
    } else {
        const VisibleSlice slice = layoutFrom(model, scroll, width, measure);
        if (cursor > slice.end() || slice.xOf(cursor) > width)
            scroll = firstStartFitting(model, cursor, width, measure);
    }
    if (scroll > 0)
        scroll = std::min(scroll, firstStartFitting(model, model.length(), width, measure));
    return scroll;
}

std::size_t positionAt(const LineEditModel& model, const VisibleSlice& slice, int x) {
    if (x < 0)
        return model.previousCharacter(slice.start);
    if (x > slice.width())
        return slice.end() < model.length() ? model.nextCharacter(slice.end()) : slice.end();
    // The grapheme boundaries of the slice, nearest first.
    std::size_t best = slice.start;
    int bestDistance = x;
    for (std::size_t pos = slice.start; pos < slice.end();) {
        pos = std::min(model.nextCharacter(pos), slice.end());
        const int distance = std::abs(slice.xOf(pos) - x);
        if (distance < bestDistance) {
            best = pos;
            bestDistance = distance;
        }
        if (slice.xOf(pos) > x)
            break;
    }
    return best;
}

std::size_t characterAt(const VisibleSlice& slice, int x) {
    const auto past = std::upper_bound(slice.ends.begin(), slice.ends.end(), std::max(x, 0));
    const auto i = std::size_t(past - slice.ends.begin());
    if (slice.shown.empty())
        return slice.start;
    return slice.start + std::min(i, slice.shown.size() - 1);
}
