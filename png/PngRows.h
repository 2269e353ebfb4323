#pragma once

// Row work shared by both ways of inflating: unfiltering a whole buffer of
// filtered rows, and moving Adam7 pass rows to their places in the picture.
// The picture's rows are `stride` apart, each after one unused byte.

#include "PngFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Copies one unfiltered row of an Adam7 sub-image to its pixels in a picture row.
void scatterRow(const png::Header& h, const png::SubImage& s, const std::uint8_t* src,
                std::uint8_t* dst);

// Clears the bits after the last pixel of each row, which no pass writes.
void clearPadding(const png::Header& h, std::uint8_t* pixels, std::size_t stride);

// Non-interlaced: the filtered rows are the picture's rows (filter type in the
// unused byte); unfiltered in place. False at a filter type above 4.
bool unfilterRows(const png::Header& h, std::uint8_t* pixels, std::size_t stride);

// The same for rows [first, end) only, the rows before `first` unfiltered
// already: the one loop behind both ways of inflating.
bool unfilterRows(const png::Header& h, std::uint8_t* pixels, std::size_t stride,
                  std::uint32_t first, std::uint32_t end);

// Unfilters `count` rows of sub-image `s` from its row `first` on, lying
// `s.rowBytes + 1` apart at `rows`, each after its filter type; the row before
// them is at `prev` (zeros before a sub-image's first row). Interlaced, the
// unfiltered rows are then copied to their places in `pixels`. False at a
// filter type above 4. The one loop behind both ways of inflating an
// interlaced picture.
bool unfilterSubImageRows(const png::Header& h, const png::SubImage& s, std::uint8_t* rows,
                          std::uint32_t first, std::uint32_t count, const std::uint8_t* prev,
                          std::uint8_t* pixels, std::size_t stride);

// Unfilters the inflated data front to back as it arrives, for a thread that
// follows the inflate (or once with all of it): each call takes the rows
// lying wholly within the first `ready` bytes. Not interlaced, the data are
// the picture's rows (`filtered` is `pixels`); interlaced, the pass rows are
// unfiltered in place and moved into `pixels`, whose padding bits are
// cleared after the last row.
class RowsBehind {
public:
    RowsBehind(const png::Header& h, const png::PassPlan& plan, std::uint8_t* filtered,
               std::uint8_t* pixels, std::size_t stride);

    // False at a filter type above 4 (and every call after it).
    bool advance(std::uint64_t ready);
    bool done() const { return image_ == plan_.count; }

private:
    const png::Header& h_;
    const png::PassPlan& plan_;
    std::uint8_t* filtered_;
    std::uint8_t* pixels_;
    std::size_t stride_;
    std::vector<std::uint8_t> zeros_; // the previous row of each pass's first row
    int image_ = 0;                   // the sub-image under way
    std::uint32_t row_ = 0;           // its next row
    bool failed_ = false;
};
