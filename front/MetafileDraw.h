#pragma once

// The limits every shape passes before it reaches a canvas: the paint
// budget, and the cutting of shapes that reach far beyond the picture.

#include "MetafileCanvas.h"
#include "MetafileGeometry.h"

#include <cstdint>

// How much one metafile may paint: 64 times its picture's area, so at most
// about a billion pixels at the size limit. A file that asks for more (ten
// thousand fills of the whole picture, say) stops drawing there rather than
// keeping the preview busy for minutes; what was drawn until then is shown.
// The same goes for the steps spent on clip regions, 16 for each pixel of
// the picture and a million more.
class PaintBudget {
public:
    PaintBudget(double width, double height);
    // Charges the part of the rectangle (picture pixels) that lies on the
    // picture; false once the budget is spent, and nothing should be drawn.
    bool spend(const RectF& pixels);
    // Charges steps of work on regions; false once that allowance is spent
    // too, and then every later spend() fails as well.
    bool work(std::uint64_t steps);
    bool spent() const { return left_ <= 0; }

private:
    RectF area_;
    double left_;
    std::uint64_t workLeft_;
};

// Fills and strokes a shape given in picture pixels. Shapes that reach far
// beyond the picture are cut to it first: a renderer spends time on a shape's
// whole extent, and a metafile can place a three-point polygon millions of
// pixels wide.
void drawMetafileShape(MetafileCanvas& canvas, const Path& shape, const ShapeStyle& style,
                       PaintBudget& budget, double pictureWidth, double pictureHeight);
