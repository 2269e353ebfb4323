// EMF records that draw lines, curves and shapes, build paths and fill
// regions.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Points are 32-bit pairs, or 16-bit ones in the -16 records.
enum class Coords { Long, Short };
// Polyline and Polygon join their points with straight lines, and Polygon also closes the figure.
// Bezier takes the points after the start in threes: two control points and an end point.
enum class Figure { Polyline, Polygon, Bezier };
// The -TO records start at the current position and move it to their end.
enum class Start { FirstPoint, CurrentPosition };
// The kind decides where the path starts and whether it is closed. Only ArcTo starts from the
// current position and moves it.
enum class ArcKind { Arc, Chord, Pie, ArcTo };

// Bytes for one x, y pair: two 16-bit or two 32-bit numbers.
std::size_t sizeOf(Coords c) {
    return c == Coords::Short ? 4 : 8;
}

PointF pointAt(const EmfPlayback& p, Coords c, std::size_t at) {
    return c == Coords::Short ? p.point16(at) : p.point(at);
}

// Gives an empty list both for a count of zero and for a count the record cannot hold, so
// polyRecord drops either case with one test.
std::vector<PointF> points(const EmfPlayback& p, Coords c, std::size_t countAt,
                           std::size_t pointsAt) {
    const std::uint32_t count = p.u32(countAt);
    const std::size_t each = sizeOf(c);
    // Must come before reserve: a huge count in a short record would otherwise ask for memory for
    // points that are not there.
    if (!p.fits(pointsAt, std::size_t{count} * each))
        return {};
    std::vector<PointF> result;
    result.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        result.push_back(pointAt(p, c, pointsAt + i * each));
    return result;
}

// POLYLINE, POLYGON, POLYBEZIER, their -TO and -16 forms: bounds at 8, count
// at 24, points at 28.
void polyRecord(EmfPlayback& p, Coords c, Figure figure, Start start) {
    const std::vector<PointF> pts = points(p, c, 24, 28);
    if (pts.empty())
        return;
    const bool fromCurrent = start == Start::CurrentPosition;
    const bool closed = figure == Figure::Polygon;
    Path shape;
    std::size_t i = 0;
    // From the current position every point in the record is still to be drawn; otherwise the
    // first one is the start and i moves past it.
    if (fromCurrent) {
        shape.moveTo(p.dc.current);
    } else {
        shape.moveTo(pts[0]);
        i = 1;
    }
    if (figure == Figure::Bezier) {
        // Uses complete groups of three only. Seven points from FirstPoint give curves at i = 1
        // and i = 4; an eighth point would be left over and ignored.
        for (; i + 2 < pts.size(); i += 3)
            shape.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    } else {
        for (; i < pts.size(); ++i)
            shape.lineTo(pts[i]);
    }
    if (closed)
        shape.close();
    shape.setFillRule(p.dc.fillRule);
    // Read from the shape rather than from the last point, so leftover Bezier points do not move
    // the position.
    if (fromCurrent)
        p.dc.current = shape.currentPosition();
    // In a path, a -TO record continues the figure it starts from rather than
    // opening a new one, so the figure can still be closed as a whole.
    const auto& elements = shape.elements();
    // Joins only when the path stands exactly where this shape starts; otherwise the shape goes
    // through addOrDraw with its own moveTo.
    if (p.inPath && fromCurrent && !p.path.empty() &&
        p.path.currentPosition() == elements[0].point) {
        // Starts at 1 to leave out the shape's moveTo, which would open a new figure. A curve
        // takes up three elements in a row, hence the extra step of 2.
        for (std::size_t e = 1; e < elements.size(); ++e) {
            if (elements[e].kind == Path::Kind::Cubic && e + 2 < elements.size()) {
                p.path.cubicTo(elements[e].point, elements[e + 1].point, elements[e + 2].point);
                e += 2;
            } else {
                p.path.lineTo(elements[e].point);
            }
        }
        return;
    }
    p.addOrDraw(shape, true, closed);
}

// POLYPOLYLINE and POLYPOLYGON: bounds, nPolys at 24, total at 28, counts at 32.
void polyPolyRecord(EmfPlayback& p, Coords c, Figure figure) {
    const std::uint32_t polys = p.u32(24);
    const std::uint32_t total = p.u32(28);
    const std::size_t each = sizeOf(c);
    const bool closed = figure == Figure::Polygon;
    // The counts must be known to fit before they are read, and the points begin right behind
    // them: with 2 polygons, at 32 + 2 * 4 = 40.
    if (!p.fits(32, std::size_t{polys} * 4))
        return;
    const std::size_t pointsAt = 32 + std::size_t{polys} * 4;
    if (!p.fits(pointsAt, std::size_t{total} * each))
        return;
    Path shape;
    shape.setFillRule(p.dc.fillRule);
    std::size_t next = 0;
    for (std::uint32_t poly = 0; poly < polys; ++poly) {
        const std::uint32_t count = p.u32(32 + poly * 4);
        // next never exceeds total, so the subtraction cannot wrap. With a total of 10 and counts
        // 6 and 5, the second fails as 5 > 4, and nothing of the record is drawn because the shape
        // is only handed on at the end.
        if (count > total - next)
            return; // the counts claim more points than the record holds
        for (std::uint32_t i = 0; i < count; ++i, ++next) {
            const PointF pt = pointAt(p, c, pointsAt + next * each);
            if (i == 0)
                shape.moveTo(pt);
            else
                shape.lineTo(pt);
        }
        // An empty polygon has added no points, so there is no figure of its own to close.
        if (closed && count > 0)
            shape.close();
    }
    p.addOrDraw(shape, true, closed);
}

// Dividing by the radii turns the ellipse into a unit circle, so the result is the ellipse's
// parameter, not the angle seen on the page. In a 200 by 100 box, a point 100 right of and 50
// above the centre gives 45 degrees. A zero radius is replaced by 1 to avoid dividing by zero.
double angleOf(PointF center, PointF radii, PointF point) {
    // Angles count with y pointing up, on the unit circle of the box.
    const double dx = (point.x - center.x) / (radii.x == 0 ? 1 : radii.x);
    const double dy = (point.y - center.y) / (radii.y == 0 ? 1 : radii.y);
    return std::atan2(-dy, dx) * 180 / std::numbers::pi;
}

// ARC, CHORD, PIE and ARCTO: box at 8, start at 24, end at 32.
void arcRecord(EmfPlayback& p, ArcKind kind) {
    const RectF box = p.rect(8);
    const PointF c = box.center();
    const PointF radii{box.width / 2, box.height / 2};
    const double start = angleOf(c, radii, p.point(24));
    double sweep = angleOf(c, radii, p.point(32)) - start;
    // Gives the sweep the sign of the drawing direction. From 90 to 0 degrees the difference is
    // -90: it stays so clockwise and becomes 270 counterclockwise. Equal angles give a full turn,
    // since zero is not accepted in either direction.
    if (p.dc.clockwise) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    const bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
    Path shape;
    // A pie starts at the centre so that closing it leads back there.
    if (kind == ArcKind::Pie)
        shape.moveTo(c);
    else if (kind == ArcKind::ArcTo)
        shape.moveTo(p.dc.current);
    else
        shape.arcMoveTo(box, start);
    shape.arcTo(box, start, sweep);
    if (closed)
        shape.close();
    if (kind == ArcKind::ArcTo)
        p.dc.current = shape.currentPosition();
    p.addOrDraw(shape, true, closed);
}

// FILLPATH, STROKEPATH and STROKEANDFILLPATH use up the path.
void drawCurrentPath(EmfPlayback& p, bool stroke, bool fill) {
    // The fill rule in force now applies, not the one set while the path was built.
    p.path.setFillRule(p.dc.fillRule);
    p.drawPath(p.path, stroke, fill);
    p.path = Path();
}

// FILLRGN (brush at 28, region at 32) and PAINTRGN (region at 28), logical
// units; the region's size is at 24.
void fillRegion(EmfPlayback& p, bool withBrush) {
    const std::uint32_t size = p.u32(24);
    Brush brush = p.dc.brush;
    if (withBrush) {
        // A handle that is unknown or not a brush leaves the selected brush in use.
        const auto found = p.objects.find(p.u32(28));
        if (found != p.objects.end() && found->second.kind == EmfObject::BrushKind)
            brush = found->second.brush;
    }
    const Affine t = p.transform();
    if (t.finite())
        p.fillPixels(p.regionPath(withBrush ? 32 : 28, size).transformed(t), brush);
}

} // namespace

void playMoveToEx(EmfPlayback& p) {
    p.dc.current = p.point(8);
    if (p.inPath)
        p.path.moveTo(p.dc.current);
}

// The shape must take the old position before the record's point replaces it. Inside a path only
// the new end is appended and nothing is drawn yet.
void playLineTo(EmfPlayback& p) {
    Path shape;
    shape.moveTo(p.dc.current);
    p.dc.current = p.point(8);
    if (p.inPath) {
        p.path.lineTo(p.dc.current);
        return;
    }
    shape.lineTo(p.dc.current);
    p.drawPath(shape, true, false);
}

// SETPIXELV: the point at 8, its colour at 16; one picture pixel.
void playSetPixelV(EmfPlayback& p) {
    const PointF at = p.transform().map(p.point(8));
    Path pixel;
    // Floor picks the pixel that contains the mapped point, also left of zero: 10.7 gives 10 and
    // -0.5 gives -1.
    pixel.addRect({std::floor(at.x), std::floor(at.y), 1, 1});
    p.fillPixels(pixel, Brush::solid(emfColor(p.u32(16))));
}

// The table stores functions that take only the playback, so the handlers from here to
// playPolyPolygon16 just fix the coordinate size, figure and start for the two shared routines.
void playPolyBezier(EmfPlayback& p) {
    polyRecord(p, Coords::Long, Figure::Bezier, Start::FirstPoint);
}
void playPolygon(EmfPlayback& p) {
    polyRecord(p, Coords::Long, Figure::Polygon, Start::FirstPoint);
}
void playPolyline(EmfPlayback& p) {
    polyRecord(p, Coords::Long, Figure::Polyline, Start::FirstPoint);
}
void playPolyBezierTo(EmfPlayback& p) {
    polyRecord(p, Coords::Long, Figure::Bezier, Start::CurrentPosition);
}
void playPolylineTo(EmfPlayback& p) {
    polyRecord(p, Coords::Long, Figure::Polyline, Start::CurrentPosition);
}
void playPolyPolyline(EmfPlayback& p) {
    polyPolyRecord(p, Coords::Long, Figure::Polyline);
}
void playPolyPolygon(EmfPlayback& p) {
    polyPolyRecord(p, Coords::Long, Figure::Polygon);
}
void playPolyBezier16(EmfPlayback& p) {
    polyRecord(p, Coords::Short, Figure::Bezier, Start::FirstPoint);
}
void playPolygon16(EmfPlayback& p) {
    polyRecord(p, Coords::Short, Figure::Polygon, Start::FirstPoint);
}
void playPolyline16(EmfPlayback& p) {
    polyRecord(p, Coords::Short, Figure::Polyline, Start::FirstPoint);
}
void playPolyBezierTo16(EmfPlayback& p) {
    polyRecord(p, Coords::Short, Figure::Bezier, Start::CurrentPosition);
}
void playPolylineTo16(EmfPlayback& p) {
    polyRecord(p, Coords::Short, Figure::Polyline, Start::CurrentPosition);
}
void playPolyPolyline16(EmfPlayback& p) {
    polyPolyRecord(p, Coords::Short, Figure::Polyline);
}
void playPolyPolygon16(EmfPlayback& p) {
    polyPolyRecord(p, Coords::Short, Figure::Polygon);
}

// RECTANGLE, ROUNDRECT and ELLIPSE: the box at 8.
void playRectangle(EmfPlayback& p) {
    Path shape;
    shape.addRect(p.rect(8));
    p.addOrDraw(shape, true, true);
}

// ROUNDRECT: the corner's ellipse (width, height) at 24.
void playRoundRect(EmfPlayback& p) {
    Path shape;
    // The record holds the full width and height of the corner ellipse, so they are halved, and a
    // negative size counts as positive.
    shape.addRoundedRect(p.rect(8), std::abs(p.i32(24)) / 2.0, std::abs(p.i32(28)) / 2.0);
    p.addOrDraw(shape, true, true);
}

void playEllipse(EmfPlayback& p) {
    Path shape;
    shape.addEllipse(p.rect(8));
    p.addOrDraw(shape, true, true);
}

void playArc(EmfPlayback& p) {
    arcRecord(p, ArcKind::Arc);
}
void playChord(EmfPlayback& p) {
    arcRecord(p, ArcKind::Chord);
}
void playPie(EmfPlayback& p) {
    arcRecord(p, ArcKind::Pie);
}
void playArcTo(EmfPlayback& p) {
    arcRecord(p, ArcKind::ArcTo);
}

// ANGLEARC: centre at 8, radius at 16, start and sweep angles (floats) at 20.
void playAngleArc(EmfPlayback& p) {
    const PointF c = p.point(8);
    const double r = p.u32(16);
    const double start = p.f32(20);
    const double sweep = p.f32(24);
    // Must precede the drawing, as a NaN or infinity would otherwise reach the current position
    // and the records that start from it.
    if (!std::isfinite(start) || !std::isfinite(sweep))
        return;
    const RectF box{c.x - r, c.y - r, 2 * r, 2 * r};
    Path shape;
    shape.moveTo(p.dc.current);
    // Unlike in arcRecord, the sweep comes straight from the file; it is held to ten turns either
    // way.
    shape.arcTo(box, start, std::clamp(sweep, -3600.0, 3600.0));
    p.dc.current = shape.currentPosition();
    p.addOrDraw(shape, true, false);
}

void playBeginPath(EmfPlayback& p) {
    p.inPath = true;
    p.path = Path();
}

// Keeps the finished path, which a later fill, stroke or clip record uses up.
void playEndPath(EmfPlayback& p) {
    p.inPath = false;
}

void playCloseFigure(EmfPlayback& p) {
    p.path.close();
}

void playAbortPath(EmfPlayback& p) {
    p.inPath = false;
    p.path = Path();
}

void playFillPath(EmfPlayback& p) {
    drawCurrentPath(p, false, true);
}
void playStrokePath(EmfPlayback& p) {
    drawCurrentPath(p, true, false);
}
void playStrokeAndFillPath(EmfPlayback& p) {
    drawCurrentPath(p, true, true);
}

void playFillRgn(EmfPlayback& p) {
    fillRegion(p, true);
}
void playPaintRgn(EmfPlayback& p) {
    fillRegion(p, false);
}
