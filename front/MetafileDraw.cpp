/*
 * Decides how much of a shape reaches the canvas. drawMetafileShape charges the shape's bounds to
 * the budget, passes a shape near the picture on whole, and flattens one that reaches further,
 * cutting its fill and its outline separately. The two cuts differ because a cut fill needs new
 * edges along the rectangle and a cut outline must not have them. The budget is shared state: once
 * either of its allowances runs out, no later shape is drawn.
 */
#include "MetafileDraw.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this many pixels a curve is not cut but left out: flattening it for
// the cut would take time in proportion to its size.
constexpr double kCurveLimit = 16777216.0;

// Sutherland and Hodgman's cut of one closed polygon by one side of a
// rectangle; the fill inside the rectangle stays as it was under either fill
// rule, as the new edges run along the side.
template <typename Inside, typename Cross>
std::vector<PointF> cutBySide(const std::vector<PointF>& in, Inside inside, Cross cross) {
    // The walk starts at the last point, so the closing edge is cut like the others. cross is
    // called only when the two ends lie on different sides, which keeps its divisor from being
    // zero.
    std::vector<PointF> out;
    if (in.empty())
        return out;
    out.reserve(in.size() + 4);
    PointF prev = in.back();
    bool prevIn = inside(prev);
    for (const PointF& p : in) {
        const bool pIn = inside(p);
        if (pIn != prevIn)
            out.push_back(cross(prev, p));
        if (pIn)
            out.push_back(p);
        prev = p;
        prevIn = pIn;
    }
    return out;
}

// Cuts by one side after another, each pass working on what the last one left. The triangle (0,0),
// (10,0), (0,10) cut at x <= 5 becomes (0,0), (5,0), (5,5), (0,10).
std::vector<PointF> cutPolygon(std::vector<PointF> poly, const RectF& r) {
    auto atX = [](PointF a, PointF b, double x) {
        return PointF{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
    auto atY = [](PointF a, PointF b, double y) {
        return PointF{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
    const double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    poly = cutBySide(
        poly, [&](PointF p) { return p.x >= l; }, [&](PointF a, PointF c) { return atX(a, c, l); });
    poly = cutBySide(
        poly, [&](PointF p) { return p.x <= rr; },
        [&](PointF a, PointF c) { return atX(a, c, rr); });
    poly = cutBySide(
        poly, [&](PointF p) { return p.y >= t; }, [&](PointF a, PointF c) { return atY(a, c, t); });
    poly = cutBySide(
        poly, [&](PointF p) { return p.y <= b; }, [&](PointF a, PointF c) { return atY(a, c, b); });
    return poly;
}

// Each subpath of a flattened path as its points; whether it was closed.
struct Polyline {
    std::vector<PointF> points;
    bool closed = false;
};

std::vector<Polyline> polylines(const Path& lines) {
    std::vector<Polyline> out;
    for (const Path::Element& e : lines.elements()) {
        // A path whose first element is no Move still gets a polyline, as back() needs one.
        if (e.kind == Path::Kind::Move || out.empty())
            out.push_back({});
        if (e.kind == Path::Kind::Close) {
            out.back().closed = true;
            continue;
        }
        out.back().points.push_back(e.point);
    }
    return out;
}

Path fillCut(const Path& lines, const RectF& r) {
    Path out;
    out.setFillRule(lines.fillRule());
    for (const Polyline& line : polylines(lines)) {
        const std::vector<PointF> cut = cutPolygon(line.points, r);
        // Fewer than three points enclose no area; a subpath wholly outside comes back empty.
        if (cut.size() < 3)
            continue;
        out.moveTo(cut[0]);
        for (std::size_t i = 1; i < cut.size(); ++i)
            out.lineTo(cut[i]);
        out.close();
    }
    return out;
}

// Liang and Barsky's cut of a segment by a rectangle; false when nothing of
// it is inside.
bool cutSegment(PointF& a, PointF& b, const RectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // A point at t along the segment is inside when p[i] * t <= q[i] holds for the left, right,
    // top and bottom sides. From (-10,5) to (10,5) with sides at x = 0 and x = 8, t runs from
    // -10/-20 = 0.5 to 18/20 = 0.9, which gives (0,5) to (8,5).
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - r.left(), r.right() - a.x, a.y - r.top(), r.bottom() - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: the segment is either wholly beyond it or not limited by it, and
        // dividing would fail.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment comes in across this side, so it can only raise the
        // start; a positive one means it leaves there.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The new start is kept aside because the new end is still reckoned from the old a.
    const PointF from{a.x + t0 * dx, a.y + t0 * dy};
    b = {a.x + t1 * dx, a.y + t1 * dy};
    a = from;
    return true;
}

// The closing edge is added as an ordinary segment and the result is left open, so no line is
// drawn along the rectangle where the outline was cut.
Path strokeCut(const Path& lines, const RectF& r) {
    Path out;
    for (const Polyline& line : polylines(lines)) {
        std::vector<PointF> pts = line.points;
        if (line.closed && !pts.empty())
            pts.push_back(pts.front());
        for (std::size_t i = 1; i < pts.size(); ++i) {
            PointF a = pts[i - 1], b = pts[i];
            if (!cutSegment(a, b, r))
                continue;
            // A new subpath starts only where the last piece did not end at this very point;
            // otherwise the line goes on and keeps its join.
            if (out.empty() || out.currentPosition() != a)
                out.moveTo(a);
            out.lineTo(b);
        }
    }
    return out;
}

} // namespace

PaintBudget::PaintBudget(double width, double height)
    : area_{0, 0, width, height}
    , left_(64 * width * height)
    , workLeft_(static_cast<std::uint64_t>(16 * width * height) + (1u << 20)) {}

bool PaintBudget::spend(const RectF& pixels) {
    if (left_ <= 0)
        return false;
    const RectF r = pixels.normalized();
    const double w = std::min(r.right(), area_.right()) - std::max(r.left(), area_.left());
    const double h = std::min(r.bottom(), area_.bottom()) - std::max(r.top(), area_.top());
    // A shape off the picture costs nothing. One that touches it pays for at least one pixel each
    // way, so that a hairline with no height is not free. The charge may take left_ below zero:
    // that shape is still drawn and the next is refused.
    if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0)
        left_ -= std::max(w, 1.0) * std::max(h, 1.0);
    return true;
}

bool PaintBudget::work(std::uint64_t steps) {
    if (steps > workLeft_) {
        // Clearing both allowances makes spent() true as well, so painting does not go on with a
        // clip region that was never finished.
        workLeft_ = 0;
        left_ = 0;
        return false;
    }
    workLeft_ -= steps;
    return true;
}

void drawMetafileShape(MetafileCanvas& canvas, const Path& shape, const ShapeStyle& style,
                       PaintBudget& budget, double pictureWidth, double pictureHeight) {
    // For a picture of 100 by 50 the margin is 164, and the near area runs from -164 to 264 across
    // and to 214 down.
    const double margin = 64 + std::max(pictureWidth, pictureHeight);
    const RectF nearArea{-margin, -margin, pictureWidth + 2 * margin, pictureHeight + 2 * margin};
    const RectF bounds = shape.controlBounds();
    if (!std::isfinite(bounds.width) || !std::isfinite(bounds.height) || shape.empty())
        return;
    const bool stroked = style.pen.style != Pen::Style::None;
    const double halfPen = stroked ? style.pen.width / 2 : 0;
    if (!budget.spend({bounds.x - halfPen, bounds.y - halfPen, bounds.width + 2 * halfPen,
                       bounds.height + 2 * halfPen}))
        return;
    const bool inside = bounds.left() >= nearArea.left() && bounds.right() <= nearArea.right() &&
                        bounds.top() >= nearArea.top() && bounds.bottom() <= nearArea.bottom();
    const bool apart = bounds.left() > nearArea.right() || bounds.right() < nearArea.left() ||
                       bounds.top() > nearArea.bottom() || bounds.bottom() < nearArea.top();
    if (inside) {
        canvas.drawPath(shape, style);
        return;
    }
    if (apart)
        return;
    const double reach = std::max({std::abs(bounds.left()), std::abs(bounds.right()),
                                   std::abs(bounds.top()), std::abs(bounds.bottom())});
    if (reach > kCurveLimit && shape.hasCurves())
        return;
    const Path lines = shape.flattened();
    if (style.brush.style != Brush::Style::None) {
        // Filled first, so that the outline lies on top. The pen is switched off here because it
        // would trace the edges the cut added.
        ShapeStyle fill = style;
        fill.pen.style = Pen::Style::None;
        canvas.drawPath(fillCut(lines, nearArea), fill);
    }
    if (!stroked)
        return;
    ShapeStyle stroke = style;
    stroke.brush.style = Brush::Style::None;
    // A pen wider than the area is cut a half-width further out, so that
    // neither its caps nor its cut ends show; dashes along millions of
    // pixels would be counted one by one, so it is drawn solid.
    const double widest = 4 * margin;
    stroke.pen.width = std::min(stroke.pen.width, widest);
    const double reachOut = stroke.pen.width / 2;
    if (stroke.pen.width > 0)
        stroke.pen.style = Pen::Style::Solid;
    const RectF strokeArea{nearArea.x - reachOut, nearArea.y - reachOut,
                           nearArea.width + 2 * reachOut, nearArea.height + 2 * reachOut};
    canvas.drawPath(strokeCut(lines, strokeArea), stroke);
}
