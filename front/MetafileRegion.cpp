/*
 * Keeps a clip region as bands of rows, each with the column spans it covers, and counts a pixel
 * as inside by its centre. Regions come from a rectangle or from the lines of a path, are combined
 * or moved, and are handed out as rectangles. Bands run downwards without overlap and the spans in
 * a band run rightwards with gaps between them; the loops here rely on that order and keep it.
 * Building from a path and combining are charged to the paint budget, and running out there also
 * ends the painting.
 */
#include "MetafileRegion.h"

#include "MetafileDraw.h"

#include <algorithm>
#include <cmath>

namespace {

// The column or row whose centre is the first at or after v, within [0, limit].
std::int64_t pixelEdge(double v, std::int64_t limit) {
    // Edges are half-open: 2.5 gives column 2, whose centre is 2.5, and 2.6 gives column 3. Two
    // shapes that share an edge therefore neither overlap nor leave a gap.
    if (!(v > 0))
        return 0; // NaN too
    if (v >= static_cast<double>(limit))
        return limit;
    return static_cast<std::int64_t>(std::ceil(v - 0.5));
}

// Here a is the region being changed and b the one applied to it.
bool keeps(RegionOp op, bool a, bool b) {
    switch (op) {
    case RegionOp::And:
        return a && b;
    case RegionOp::Or:
        return a || b;
    case RegionOp::Xor:
        return a != b;
    case RegionOp::Diff:
        return a && !b;
    case RegionOp::Copy:
        return b;
    }
    return false; // not reached: every operation is listed above
}

// Runs downwards, with y0 < y1, whichever way the path went; direction remembers that. xAt divides
// by the height, so level edges must not get in.
struct Edge {
    double x0, y0, x1, y1;
    int direction; // +1 downwards, -1 upwards
    double xAt(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
};

} // namespace

// Rows must be added from top to bottom. Rows 3 to 4 and 4 to 5 with the same spans become one
// band from 3 to 5; an empty row adds nothing and leaves a gap.
void MetafileRegion::append(std::int64_t top, std::int64_t bottom, std::vector<Span> spans) {
    if (spans.empty() || bottom <= top)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
        return;
    }
    // Counted before the move below empties spans.
    spans_ += spans.size();
    bands_.push_back({top, bottom, std::move(spans)});
}

bool MetafileRegion::append(std::int64_t top, std::int64_t bottom, std::vector<Span> spans,
                            PaintBudget& budget) {
    if (spans_ + spans.size() > kMaxRegionSpans) {
        // Asking for the largest possible number of steps uses up the budget, so that nothing is
        // painted through a region that had to be cut short.
        budget.work(~std::uint64_t{0});
        return false;
    }
    append(top, bottom, std::move(spans));
    return true;
}

MetafileRegion MetafileRegion::fromRect(const RectF& rect, std::int64_t width,
                                        std::int64_t height) {
    const RectF r = rect.normalized();
    MetafileRegion region;
    // A rectangle that covers no pixel centre gives an empty region: 2.6 and 3.4 both become
    // column 3.
    const std::int64_t left = pixelEdge(r.left(), width), right = pixelEdge(r.right(), width);
    if (right > left)
        region.append(pixelEdge(r.top(), height), pixelEdge(r.bottom(), height), {{left, right}});
    return region;
}

// Goes down the rows and pairs up the places where edges cross each row's centre line. The path
// must be flattened already, as every element's point is taken as the end of a straight edge.
MetafileRegion MetafileRegion::fromPath(const Path& lines, std::int64_t width, std::int64_t height,
                                        PaintBudget& budget) {
    std::vector<Edge> edges;
    PointF at, start;
    auto addEdge = [&](PointF a, PointF b) {
        // Level edges cross no centre line and would make xAt divide by zero.
        if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(b.x) || !std::isfinite(a.y) ||
            !std::isfinite(b.y))
            return;
        if (a.y < b.y)
            edges.push_back({a.x, a.y, b.x, b.y, 1});
        else
            edges.push_back({b.x, b.y, a.x, a.y, -1});
    };
    for (const Path::Element& e : lines.elements()) {
        if (e.kind == Path::Kind::Move) {
            addEdge(at, start); // every subpath is filled as closed
            start = e.point;
        } else {
            addEdge(at, e.point);
        }
        at = e.point;
    }
    addEdge(at, start);
    // Sorted by upper end, so that each edge joins the active list once as the rows go down.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

    MetafileRegion region;
    if (edges.empty())
        return region;
    const bool winding = lines.fillRule() == FillRule::Winding;
    std::vector<const Edge*> active;
    std::vector<std::pair<double, int>> crossings;
    std::size_t next = 0;
    const std::int64_t firstRow = pixelEdge(edges.front().y0, height);
    for (std::int64_t y = firstRow; y < height; ++y) {
        const double centre = static_cast<double>(y) + 0.5;
        while (next < edges.size() && edges[next].y0 <= centre)
            active.push_back(&edges[next++]);
        // An edge counts from y0 up to but not including y1. Where two edges going down meet at
        // 2.5, the row with that centre sees only the lower one, so the corner is not counted
        // twice.
        std::erase_if(active, [&](const Edge* e) { return e->y1 <= centre; });
        // With no active edge but some still to come, this is a gap between subpaths and the rows
        // go on.
        if (active.empty() && next == edges.size())
            break;
        if (!budget.work(active.size() + 1))
            break;
        crossings.clear();
        for (const Edge* e : active)
            crossings.emplace_back(e->xAt(centre), e->direction);
        std::sort(crossings.begin(), crossings.end());
        std::vector<Span> spans;
        int count = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            // Each crossing changes the count by one, so its lowest bit also tells odd from even.
            // Two nested squares drawn the same way count 1, 2, 1, 0: winding fills the inner one,
            // even-odd leaves it out.
            count += crossings[i].second;
            const bool inside = winding ? count != 0 : (count & 1) != 0;
            if (!inside)
                continue;
            const std::int64_t left = pixelEdge(crossings[i].first, width);
            const std::int64_t right = pixelEdge(crossings[i + 1].first, width);
            if (right <= left)
                continue;
            // Stretches that meet are joined, as when the count goes from 1 to 2. This keeps equal
            // rows equal, so that append can merge them.
            if (!spans.empty() && spans.back().right >= left)
                spans.back().right = std::max(spans.back().right, right);
            else
                spans.push_back({left, right});
        }
        if (!region.append(y, y + 1, std::move(spans), budget))
            break;
    }
    return region;
}

MetafileRegion MetafileRegion::combined(const MetafileRegion& other, RegionOp op,
                                        PaintBudget& budget) const {
    if (op == RegionOp::Copy)
        return other;
    // Between two neighbouring band edges neither region changes. Rows 0 to 10 and 5 to 15 give
    // three strips: the first alone, both, and the second alone.
    std::vector<std::int64_t> ys;
    for (const Band& b : bands_) {
        ys.push_back(b.top);
        ys.push_back(b.bottom);
    }
    for (const Band& b : other.bands_) {
        ys.push_back(b.top);
        ys.push_back(b.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    static const std::vector<Span> none;
    MetafileRegion result;
    std::size_t ia = 0, ib = 0;
    std::vector<std::int64_t> xs;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const std::int64_t y0 = ys[k], y1 = ys[k + 1];
        while (ia < bands_.size() && bands_[ia].bottom <= y0)
            ++ia;
        while (ib < other.bands_.size() && other.bands_[ib].bottom <= y0)
            ++ib;
        // As every band edge is in ys, a band that covers y0 covers the whole strip down to y1.
        const bool inA = ia < bands_.size() && bands_[ia].top <= y0;
        const bool inB = ib < other.bands_.size() && other.bands_[ib].top <= y0;
        const std::vector<Span>& a = inA ? bands_[ia].spans : none;
        const std::vector<Span>& b = inB ? other.bands_[ib].spans : none;
        // When the budget runs out the half-made result is dropped and the region returned
        // unchanged.
        if (!budget.work(a.size() + b.size() + 1))
            return *this;
        xs.clear();
        for (const Span& s : a) {
            xs.push_back(s.left);
            xs.push_back(s.right);
        }
        for (const Span& s : b) {
            xs.push_back(s.left);
            xs.push_back(s.right);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::vector<Span> spans;
        std::size_t sa = 0, sb = 0;
        // The same walk along the columns. Taking [4,6) from [0,10) gives the edges 0, 4, 6, 10
        // and keeps [0,4) and [6,10).
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const std::int64_t x0 = xs[i], x1 = xs[i + 1];
            while (sa < a.size() && a[sa].right <= x0)
                ++sa;
            while (sb < b.size() && b[sb].right <= x0)
                ++sb;
            const bool pa = sa < a.size() && a[sa].left <= x0;
            const bool pb = sb < b.size() && b[sb].left <= x0;
            if (!keeps(op, pa, pb))
                continue;
            // Joins pieces that were split only by an edge of the other region: the same two spans
            // under Or give back [0,10).
            if (!spans.empty() && spans.back().right == x0)
                spans.back().right = x1;
            else
                spans.push_back({x0, x1});
        }
        if (!result.append(y0, y1, std::move(spans), budget))
            return *this;
    }
    return result;
}

MetafileRegion MetafileRegion::translated(std::int64_t dx, std::int64_t dy, std::int64_t width,
                                          std::int64_t height) const {
    MetafileRegion result;
    for (const Band& band : bands_) {
        std::vector<Span> spans;
        for (const Span& s : band.spans) {
            // What is moved off the bitmap is cut away and does not return when the region is
            // moved back. With a width of 10, [7,9) moved by 2 becomes [9,10). No budget is
            // needed, as the result never has more spans than its source.
            const std::int64_t left = std::clamp<std::int64_t>(s.left + dx, 0, width);
            const std::int64_t right = std::clamp<std::int64_t>(s.right + dx, 0, width);
            if (right > left)
                spans.push_back({left, right});
        }
        result.append(std::clamp<std::int64_t>(band.top + dy, 0, height),
                      std::clamp<std::int64_t>(band.bottom + dy, 0, height), std::move(spans));
    }
    return result;
}

// One rectangle for each span, from top to bottom and left to right within a band, none
// overlapping another.
std::vector<IntRect> MetafileRegion::rectangles() const {
    std::vector<IntRect> out;
    for (const Band& band : bands_)
        for (const Span& s : band.spans)
            out.push_back({s.left, band.top, s.right - s.left, band.bottom - band.top});
    return out;
}
