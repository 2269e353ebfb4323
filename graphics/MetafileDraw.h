#pragma once

#include <QPainter>
#include <QPainterPath>

// How much one metafile may paint: 64 times its picture's area, so at most
// about a billion pixels at the size limit. A file that asks for more (ten
// thousand fills of the whole picture, say) stops drawing there rather than
// keeping the preview busy for minutes; what was drawn until then is shown.
class PaintBudget {
public:
    explicit PaintBudget(QSizeF picture);
    // Charges the part of the rectangle (picture pixels) that lies on the
    // picture; false once the budget is spent, and nothing should be drawn.
    bool spend(const QRectF& pixels);

private:
    QRectF area;
    double left;
};

// Fills and strokes a shape given in logical units under transform t on a
// picture of the given size. Shapes that reach far beyond the picture are cut
// to it first: Qt's rasterizer spends time on a shape's whole extent, and a
// metafile can place a three-point polygon millions of pixels wide.
void drawMetafileShape(QPainter& painter, const QPainterPath& shape, const QTransform& t,
                       const QPen& pen, const QBrush& brush, PaintBudget& budget);
