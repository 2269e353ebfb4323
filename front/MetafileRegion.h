#pragma once

// A clip region in whole picture pixels, as GDI keeps one: bands of rows,
// each with its spans of columns. Every region is cut to the picture, so it
// never holds more bands than the picture has rows. The combining
// operations and the turning of a path into a region charge their steps to
// a work allowance; past it they give up (see PaintBudget). A region holds
// at most kMaxRegionSpans spans (16 MB): one that would hold more spends the
// whole allowance, so drawing stops there.

#include "MetafileGeometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PaintBudget;

enum class RegionOp { And, Or, Xor, Diff, Copy };

inline constexpr std::size_t kMaxRegionSpans = std::size_t{1} << 20;

class MetafileRegion {
public:
    MetafileRegion() = default;
    // The pixels whose centres lie inside the rectangle, on a picture of the
    // given size.
    static MetafileRegion fromRect(const RectF& r, std::int64_t width, std::int64_t height);
    // The pixels whose centres the path covers under its fill rule (lines
    // only: pass a flattened path).
    static MetafileRegion fromPath(const Path& lines, std::int64_t width, std::int64_t height,
                                   PaintBudget& budget);

    bool empty() const { return bands_.empty(); }
    MetafileRegion combined(const MetafileRegion& other, RegionOp op, PaintBudget& budget) const;
    MetafileRegion translated(std::int64_t dx, std::int64_t dy, std::int64_t width,
                              std::int64_t height) const;
    // Its rectangles, band by band, left to right.
    std::vector<IntRect> rectangles() const;

private:
    struct Span {
        std::int64_t left, right; // right: one past the last column
        friend bool operator==(const Span&, const Span&) = default;
    };
    struct Band {
        std::int64_t top, bottom;
        std::vector<Span> spans;
    };
    std::vector<Band> bands_;
    std::size_t spans_ = 0;

    // False once the region would hold more than kMaxRegionSpans spans;
    // then the budget is spent.
    bool append(std::int64_t top, std::int64_t bottom, std::vector<Span> spans,
                PaintBudget& budget);
    void append(std::int64_t top, std::int64_t bottom, std::vector<Span> spans);
};
