#pragma once

// The plane the metafile players draw in: points, rectangles, 2-D affine
// transforms and paths of lines and cubic curves. Angles are in degrees,
// counted counter-clockwise with y pointing up, as the metafile formats count
// them; coordinates grow right and down.

#include <cstddef>
#include <cstdint>
#include <vector>

struct PointF {
    double x = 0;
    double y = 0;
    friend PointF operator+(PointF a, PointF b) { return {a.x + b.x, a.y + b.y}; }
    friend PointF operator-(PointF a, PointF b) { return {a.x - b.x, a.y - b.y}; }
    friend bool operator==(PointF a, PointF b) = default;
};

// Whole pixels: the part of a bitmap a transfer reads, a clip rectangle.
struct IntRect {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    std::int64_t right() const { return x + width; } // one past the last column
    std::int64_t bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// A rectangle by origin and size; a negative size runs left or up (a
// mirrored bit-block transfer keeps it so).
struct RectF {
    double x = 0, y = 0, width = 0, height = 0;

    static RectF fromCorners(PointF a, PointF b) { return {a.x, a.y, b.x - a.x, b.y - a.y}; }
    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    PointF center() const { return {x + width / 2, y + height / 2}; }
    bool empty() const { return !(width > 0) || !(height > 0); }
    RectF normalized() const;
    // The common part of two normalized rectangles; empty when they do not meet.
    RectF intersected(const RectF& other) const;
    // The smallest whole-pixel rectangle that holds this one.
    IntRect aligned() const;
};

// Maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy). a * b applies a
// first, then b.
struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    static Affine rotation(double degrees); // counter-clockwise on the screen
    PointF map(PointF p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
    // The bounding box of the mapped rectangle.
    RectF mapRect(const RectF& r) const;
    double determinant() const { return m11 * m22 - m12 * m21; }
    bool finite() const;
    // True when it keeps rectangles upright (no rotation, no shear).
    bool axisAligned() const { return m12 == 0 && m21 == 0; }
    friend Affine operator*(const Affine& a, const Affine& b);
};

enum class FillRule { EvenOdd, Winding };

// Subpaths of lines and cubic curves. A cubic takes three elements: its two
// control points and its end.
class Path {
public:
    enum class Kind : std::uint8_t { Move, Line, Cubic, CubicData, Close };
    struct Element {
        Kind kind;
        PointF point;
    };

    void moveTo(PointF p);
    void lineTo(PointF p);
    void cubicTo(PointF c1, PointF c2, PointF end);
    // Closes the current subpath; the next element starts a new one.
    void close();
    void addRect(const RectF& r);
    void addEllipse(const RectF& r);
    // Corners of the given radii (halved to fit the sides).
    void addRoundedRect(const RectF& r, double rx, double ry);
    // Starts a subpath at the point of the ellipse in box at this angle.
    void arcMoveTo(const RectF& box, double angle);
    // An arc of the ellipse in box from startAngle over sweep degrees, joined
    // by a line from the current point.
    void arcTo(const RectF& box, double startAngle, double sweep);
    void addPath(const Path& other);

    bool empty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    PointF currentPosition() const;
    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule rule) { fillRule_ = rule; }
    bool hasCurves() const;
    // The bounding box of every point and control point.
    RectF controlBounds() const;
    Path transformed(const Affine& t) const;
    // Lines only; each cubic in as many pieces as its size needs.
    Path flattened() const;

private:
    std::vector<Element> elements_;
    PointF start_; // of the current subpath
    bool open_ = false;
    FillRule fillRule_ = FillRule::EvenOdd;

    void ensureStart(PointF p);
};

// The point of the ellipse in box at the angle.
PointF pointOnEllipse(const RectF& box, double angle);
