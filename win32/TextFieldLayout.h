#pragma once

// Where the text field's characters stand: the slice of text visible from a
// scroll position (a character index), measured one slice at a time so that
// the cost never grows with the whole text. No GDI here: the window measures
// through TextMeasure, and tests can measure with a fixed pitch.

#include "LineEditModel.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // ends[i] = width of text[0..i], in pixels; ends.size() == text.size().
    virtual void measure(std::u16string_view text, std::vector<int>& ends) const = 0;
};

// The characters shown from a scroll position.
struct VisibleSlice {
    std::size_t start = 0;
    // The characters from start, control characters shown as spaces.
    std::u16string shown;
    // ends[i]: x of the right edge of shown[i], from the slice's left edge.
    std::vector<int> ends;

    std::size_t end() const { return start + shown.size(); }
    int width() const { return ends.empty() ? 0 : ends.back(); }
    // x of the boundary before pos, clamped to the slice.
    int xOf(std::size_t pos) const;
};

// The characters from start that fill width pixels (or the rest of the text).
VisibleSlice layoutFrom(const LineEditModel& model, std::size_t start, int width,
                        const TextMeasure& measure);

// The smallest start from which the text up to end fits into width pixels.
std::size_t firstStartFitting(const LineEditModel& model, std::size_t end, int width,
                              const TextMeasure& measure);

// The scroll position that shows the caret, keeping scroll where it can and
// the field filled up to its right edge once the end of the text is in view.
std::size_t scrollForCaret(const LineEditModel& model, std::size_t scroll, int width,
                           const TextMeasure& measure);

// The character boundary nearest to x (slice coordinates); past the slice's
// edges, one character beyond them so that dragging there scrolls.
std::size_t positionAt(const LineEditModel& model, const VisibleSlice& slice, int x);
// The character under x, for a double click; the last one past the end.
std::size_t characterAt(const VisibleSlice& slice, int x);
