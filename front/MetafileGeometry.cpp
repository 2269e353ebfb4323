/*
 * Does the arithmetic for rectangles, transforms and paths. A path is one list of elements, built
 * by moveTo, lineTo, cubicTo and close; the shape methods go through these, which keep the start
 * of the current subpath and whether it is open. Arcs become cubics as they are added, and
 * flattened() later turns cubics into lines for code that handles only straight edges. Readers of
 * the list rely on a cubic being three elements in a row.
 */
#include "MetafileGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Beyond this many pieces a curve is not split further: the preview is
// capped at 16384 pixels a side, so no curve that shows needs more.
constexpr int kMaxCurvePieces = 4096;

// The cross product is twice the area of the triangle p, a, b, and dividing by the base leaves its
// height. When a and b coincide there is no line, so the distance to that point is used, as for a
// curve that ends where it began.
double distanceToLine(PointF p, PointF a, PointF b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

} // namespace

RectF RectF::normalized() const {
    RectF r = *this;
    if (r.width < 0) {
        // The origin moves before the sign is turned: x = 10 with width -4 becomes x = 6 with
        // width 4.
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

RectF RectF::intersected(const RectF& other) const {
    const double l = std::max(left(), other.left()), t = std::max(top(), other.top());
    const double r = std::min(right(), other.right()), b = std::min(bottom(), other.bottom());
    // Rectangles that only touch count as not meeting. The negated tests also turn a NaN that gets
    // this far into an empty result.
    if (!(r > l) || !(b > t))
        return {};
    return {l, t, r - l, b - t};
}

// The size is taken between the rounded edges, not rounded by itself: x = 0.5 with width 1 covers
// columns 0 and 1, so the width is 2. The rectangle must be normalized and its edges must fit in
// 64 bits.
IntRect RectF::aligned() const {
    const double l = std::floor(left()), t = std::floor(top());
    const double r = std::ceil(right()), b = std::ceil(bottom());
    return {static_cast<std::int64_t>(l), static_cast<std::int64_t>(t),
            static_cast<std::int64_t>(r - l), static_cast<std::int64_t>(b - t)};
}

Affine Affine::rotation(double degrees) {
    // At 90 degrees c is 0 and s is 1, so (1,0) goes to (0,-1), which is up on the screen.
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    // y grows downwards: counter-clockwise on the screen turns x towards -y.
    return {c, -s, s, c, 0, 0};
}

RectF Affine::mapRect(const RectF& r) const {
    // All four corners are needed, as a rotation can make any of them the outermost. The result
    // has no negative size even if r has one.
    const PointF corners[] = {map({r.left(), r.top()}), map({r.right(), r.top()}),
                              map({r.left(), r.bottom()}), map({r.right(), r.bottom()})};
    double l = corners[0].x, t = corners[0].y, rr = l, b = t;
    for (const PointF& p : corners) {
        l = std::min(l, p.x);
        rr = std::max(rr, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    return {l, t, rr - l, b - t};
}

bool Affine::finite() const {
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
           std::isfinite(dx) && std::isfinite(dy);
}

Affine operator*(const Affine& a, const Affine& b) {
    // The offset of a passes through b's scaling and rotation. Moving by 5 and then doubling takes
    // x = 1 to 12; the other order gives 7.
    return {a.m11 * b.m11 + a.m12 * b.m21,      a.m11 * b.m12 + a.m12 * b.m22,
            a.m21 * b.m11 + a.m22 * b.m21,      a.m21 * b.m12 + a.m22 * b.m22,
            a.dx * b.m11 + a.dy * b.m21 + b.dx, a.dx * b.m12 + a.dy * b.m22 + b.dy};
}

// The sine is subtracted because y grows downwards: 90 degrees is the top of the box. In a box
// that is not square the angle is that of the circle before it is stretched, not the angle seen
// from the centre.
PointF pointOnEllipse(const RectF& box, double angle) {
    const PointF c = box.center();
    return {c.x + box.width / 2 * std::cos(angle * kDegree),
            c.y - box.height / 2 * std::sin(angle * kDegree)};
}

// Starts a subpath when none is open. After close() the callers pass the start of the closed
// subpath, on an empty path the origin.
void Path::ensureStart(PointF p) {
    if (!open_)
        moveTo(p);
}

void Path::moveTo(PointF p) {
    // Two moves in a row: the second one wins, as nothing was drawn between.
    if (!elements_.empty() && elements_.back().kind == Kind::Move)
        elements_.back().point = p;
    else
        elements_.push_back({Kind::Move, p});
    start_ = p;
    open_ = true;
}

void Path::lineTo(PointF p) {
    ensureStart(currentPosition());
    elements_.push_back({Kind::Line, p});
}

void Path::cubicTo(PointF c1, PointF c2, PointF end) {
    ensureStart(currentPosition());
    elements_.push_back({Kind::Cubic, c1});
    elements_.push_back({Kind::CubicData, c2});
    elements_.push_back({Kind::CubicData, end});
}

void Path::close() {
    if (!open_ || elements_.empty() || elements_.back().kind == Kind::Move)
        return;
    // The closing edge is stored as a line of its own, so code that reads only points still sees
    // it. The Close element carries the start point, which makes it the current position
    // afterwards.
    if (currentPosition() != start_)
        elements_.push_back({Kind::Line, start_});
    elements_.push_back({Kind::Close, start_});
    open_ = false;
}

PointF Path::currentPosition() const {
    return elements_.empty() ? PointF{} : elements_.back().point;
}

void Path::addRect(const RectF& r) {
    moveTo({r.left(), r.top()});
    lineTo({r.right(), r.top()});
    lineTo({r.right(), r.bottom()});
    lineTo({r.left(), r.bottom()});
    close();
}

void Path::addEllipse(const RectF& r) {
    arcMoveTo(r, 0);
    arcTo(r, 0, 360);
    close();
}

// The four arcs run counter-clockwise from the right side, and the lines that arcTo and close()
// add become the straight sides. Radii of 30 on a rectangle of 100 by 20 become 30 and 10.
void Path::addRoundedRect(const RectF& rect, double rx, double ry) {
    const RectF r = rect.normalized();
    rx = std::min(std::abs(rx), r.width / 2);
    ry = std::min(std::abs(ry), r.height / 2);
    if (rx <= 0 || ry <= 0) {
        addRect(r);
        return;
    }
    const double w = 2 * rx, h = 2 * ry;
    arcMoveTo({r.right() - w, r.top(), w, h}, 0);
    arcTo({r.right() - w, r.top(), w, h}, 0, 90);
    arcTo({r.left(), r.top(), w, h}, 90, 90);
    arcTo({r.left(), r.bottom() - h, w, h}, 180, 90);
    arcTo({r.right() - w, r.bottom() - h, w, h}, 270, 90);
    close();
}

void Path::arcMoveTo(const RectF& box, double angle) {
    moveTo(pointOnEllipse(box, angle));
}

void Path::arcTo(const RectF& box, double startAngle, double sweep) {
    const PointF first = pointOnEllipse(box, startAngle);
    // The joining line is added even when the sweep turns out to be zero.
    if (!open_)
        moveTo(first);
    else if (currentPosition() != first)
        lineTo(first);
    if (!std::isfinite(sweep) || sweep == 0)
        return;
    // Quarter turns at most: a cubic follows such an arc to a fraction of a
    // pixel at any size a preview has.
    const int pieces = static_cast<int>(std::ceil(std::min(std::abs(sweep), 3600.0) / 90));
    // The step keeps the sign of the sweep: -200 degrees gives 3 pieces of about -66.7 each.
    const double step = sweep / pieces;
    // The length of the control arms for a unit circle, about 0.552 for a quarter turn; it is
    // negative for a clockwise step, which turns the arms round. In the box {0,0,20,20} from 0 to
    // 90 degrees the arc leaves (20,10) towards (20,4.48) and reaches (10,0) from (15.52,0).
    const double k = 4.0 / 3 * std::tan(step * kDegree / 4);
    const PointF c = box.center();
    const double rx = box.width / 2, ry = box.height / 2;
    for (int i = 0; i < pieces; ++i) {
        const double a0 = (startAngle + step * i) * kDegree;
        const double a1 = (startAngle + step * (i + 1)) * kDegree;
        const PointF p0{c.x + rx * std::cos(a0), c.y - ry * std::sin(a0)};
        const PointF p1{c.x + rx * std::cos(a1), c.y - ry * std::sin(a1)};
        const PointF c1{p0.x - k * rx * std::sin(a0), p0.y - k * ry * std::cos(a0)};
        const PointF c2{p1.x + k * rx * std::sin(a1), p1.y + k * ry * std::cos(a1)};
        cubicTo(c1, c2, p1);
    }
}

// Takes over the other path's start and open state, so that a following lineTo or close() carries
// on its last subpath. The fill rule stays this path's own.
void Path::addPath(const Path& other) {
    for (const Element& e : other.elements_)
        elements_.push_back(e);
    if (!other.elements_.empty()) {
        start_ = other.start_;
        open_ = other.open_;
    }
}

bool Path::hasCurves() const {
    return std::any_of(elements_.begin(), elements_.end(),
                       [](const Element& e) { return e.kind == Kind::Cubic; });
}

// A cubic stays within the hull of its control points, so this box holds the curve but may be
// larger than it.
RectF Path::controlBounds() const {
    if (elements_.empty())
        return {};
    double l = elements_[0].point.x, t = elements_[0].point.y, r = l, b = t;
    for (const Element& e : elements_) {
        l = std::min(l, e.point.x);
        r = std::max(r, e.point.x);
        t = std::min(t, e.point.y);
        b = std::max(b, e.point.y);
    }
    return {l, t, r - l, b - t};
}

Path Path::transformed(const Affine& t) const {
    Path out = *this;
    for (Element& e : out.elements_)
        e.point = t.map(e.point);
    // Without this a later close() would draw back to the unmapped start.
    out.start_ = t.map(start_);
    return out;
}

// Walks the elements with at as the end of the previous one, which is where a cubic begins.
Path Path::flattened() const {
    Path out;
    out.fillRule_ = fillRule_;
    PointF at;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const Element& e = elements_[i];
        switch (e.kind) {
        case Kind::Move:
            out.moveTo(e.point);
            break;
        case Kind::Line:
            out.lineTo(e.point);
            break;
        case Kind::Close:
            out.close();
            break;
        case Kind::CubicData:
            break; // read with its cubic
        case Kind::Cubic: {
            if (i + 2 >= elements_.size())
                break;
            const PointF c1 = e.point, c2 = elements_[i + 1].point, end = elements_[i + 2].point;
            i += 2;
            const double bend = std::max(distanceToLine(c1, at, end), distanceToLine(c2, at, end));
            // The error of the lines falls with the square of their number, hence the root: a bend
            // of 12 pixels gives 6 pieces, and a straight curve gives 0, raised to 1.
            const int pieces =
                std::clamp(static_cast<int>(std::ceil(std::sqrt(bend * 3))), 1, kMaxCurvePieces);
            for (int n = 1; n <= pieces; ++n) {
                // Weights of the four points at s. The last step has s = 1 and r = 0, so the lines
                // end on the curve's own end.
                const double s = static_cast<double>(n) / pieces, r = 1 - s;
                const double a = r * r * r, b = 3 * r * r * s, c = 3 * r * s * s, d = s * s * s;
                out.lineTo({a * at.x + b * c1.x + c * c2.x + d * end.x,
                            a * at.y + b * c1.y + c * c2.y + d * end.y});
            }
            at = end;
            // Skips the assignment below the switch, which would set at to the first control
            // point.
            continue;
        }
        }
        at = e.point;
    }
    return out;
}
