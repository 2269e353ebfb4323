#pragma once

#include <QPainter>
#include <QPainterPath>

// Fills and strokes a shape given in logical units under transform t on a
// picture of the given size. Shapes that reach far beyond the picture are cut
// to it first: Qt's rasterizer spends time on a shape's whole extent, and a
// metafile can place a three-point polygon millions of pixels wide.
void drawMetafileShape(QPainter& painter, const QPainterPath& shape, const QTransform& t,
                       const QPen& pen, const QBrush& brush, QSizeF picture);
