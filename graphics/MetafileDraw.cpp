/*
 * Draws vector shapes at a bounded cost. A shape's box is mapped to picture pixels and charged to
 * the budget, then the shape is drawn as it is, left out, or cut to an area around the picture.
 * The budget comes in by reference, so successive calls use up the same allowance. Pen, brush and
 * transform stay set on the painter afterwards.
 */
#include "MetafileDraw.h"

#include <QPainterPathStroker>

#include <cmath>

namespace {

// Beyond this many pixels a curve is not cut but left out: flattening it for
// the cut would take time in proportion to its size.
constexpr double kCurveLimit = 16777216.0;

// A cubic is stored as one CurveToElement followed by two data elements, so finding the first kind
// is enough.
bool hasCurves(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            return true;
    return false;
}

} // namespace

// A 100 x 50 picture may take 64 * 5000 = 320000 pixels.
PaintBudget::PaintBudget(QSizeF picture)
    : area(QPointF(0, 0), picture)
    , left(64 * picture.width() * picture.height()) {}

bool PaintBudget::spend(const QRectF& pixels) {
    if (left <= 0)
        return false;
    const QRectF r = pixels.normalized();
    const double w = std::min(r.right(), area.right()) - std::max(r.left(), area.left());
    const double h = std::min(r.bottom(), area.bottom()) - std::max(r.top(), area.top());
    // A rectangle off the picture, or one that is not finite, costs nothing and still returns
    // true. A flat one counts as at least one pixel thick, so long runs of thin lines use up the
    // budget too.
    if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0)
        left -= std::max(w, 1.0) * std::max(h, 1.0);
    // The charge that crosses zero still succeeds and the next call is refused: with 10 left, a
    // charge of 500 returns true and leaves -490.
    return true;
}

void drawMetafileShape(QPainter& painter, const QPainterPath& shape, const QTransform& t,
                       const QPen& pen, const QBrush& brush, PaintBudget& budget) {
    const QSizeF picture = painter.device() != nullptr
                               ? QSizeF(painter.device()->width(), painter.device()->height())
                               : QSizeF();
    // For 800 x 600 the margin is 864, so near spans -864 to 1664 across and -864 to 1464 down.
    const double margin = 64 + std::max(picture.width(), picture.height());
    const QRectF near = QRectF(QPointF(0, 0), picture).adjusted(-margin, -margin, margin, margin);
    const QRectF bounds = t.mapRect(shape.controlPointRect());
    if (!std::isfinite(bounds.width()) || !std::isfinite(bounds.height()))
        return;
    const double halfPen = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    if (!budget.spend(bounds.adjusted(-halfPen, -halfPen, halfPen, halfPen)))
        return;
    painter.setPen(pen);
    painter.setBrush(brush);
    // QRectF's own contains() and intersects() treat a line's flat box as empty.
    const bool inside = bounds.left() >= near.left() && bounds.right() <= near.right() &&
                        bounds.top() >= near.top() && bounds.bottom() <= near.bottom();
    const bool apart = bounds.left() > near.right() || bounds.right() < near.left() ||
                       bounds.top() > near.bottom() || bounds.bottom() < near.top();
    if (inside) {
        painter.setTransform(t);
        painter.drawPath(shape);
        return;
    }
    if (apart)
        return;
    const double reach = std::max({std::abs(bounds.left()), std::abs(bounds.right()),
                                   std::abs(bounds.top()), std::abs(bounds.bottom())});
    if (reach > kCurveLimit && hasCurves(shape))
        return;
    QPainterPath area;
    area.addRect(near);
    // From here on the shape is mapped by t before the cut, so the painter must not apply t again.
    painter.setTransform(QTransform());
    if (brush.style() != Qt::NoBrush) {
        // With a pen set, the edges made by the cut would be outlined as well.
        painter.setPen(Qt::NoPen);
        painter.drawPath(t.map(shape).intersected(area));
    }
    if (pen.style() == Qt::NoPen)
        return;
    painter.setBrush(Qt::NoBrush);
    if (pen.widthF() == 0) {
        // Hairlines: Qt's cosmetic stroker cuts each line to the picture itself.
        painter.setPen(pen);
        painter.drawPath(t.map(shape));
        return;
    }
    QPen solid = pen;
    solid.setStyle(Qt::SolidLine); // dashes along millions of pixels would be counted one by one
    // The outline is built in logical units and mapped afterwards, so the pen's width scales with
    // t.
    QPainterPathStroker stroker(solid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    painter.drawPath(t.map(stroker.createStroke(shape)).intersected(area));
}
