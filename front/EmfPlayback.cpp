/*
 * Maps the logical coordinates of EMF records to picture pixels and draws shapes with the current
 * pen, brush, background and clip. A shape given to addOrDraw either joins the open path or goes
 * on to drawPath, which transforms and styles it. Both drawing methods call prepare first, because
 * setClip only stores the region and marks the canvas as out of date. Drawing and the tracing of
 * regions draw on the same budget.
 */
#include "EmfPlayback.h"

#include <algorithm>
#include <cmath>
#include <utility>

Color emfColor(std::uint32_t colorRef) {
    return {static_cast<std::uint8_t>(colorRef & 0xFF),
            static_cast<std::uint8_t>((colorRef >> 8) & 0xFF),
            static_cast<std::uint8_t>((colorRef >> 16) & 0xFF)};
}

Affine EmfPlayback::pageTransform() const {
    double sx = 1, sy = 1;
    // The metric modes count y upwards; their unit is a fixed length on the
    // reference device.
    auto metric = [&](double mmPerUnit) {
        // Pixels per millimetre times millimetres per unit: at 4 pixels per millimetre, LoMetric
        // gives 0.4 across and -0.4 down.
        sx = perMm.width * mmPerUnit;
        sy = -perMm.height * mmPerUnit;
    };
    switch (dc.mapMode) {
    case EmfMapMode::LoMetric:
        metric(0.1);
        break;
    case EmfMapMode::HiMetric:
        metric(0.01);
        break;
    case EmfMapMode::LoEnglish:
        metric(0.254);
        break;
    case EmfMapMode::HiEnglish:
        metric(0.0254);
        break;
    case EmfMapMode::Twips:
        metric(25.4 / 1440);
        break;
    case EmfMapMode::Isotropic:
    case EmfMapMode::Anisotropic: {
        if (dc.windowExt.width != 0 && dc.windowExt.height != 0) {
            sx = dc.viewportExt.width / dc.windowExt.width;
            sy = dc.viewportExt.height / dc.windowExt.height;
        }
        // Both axes take the smaller scale but keep their signs, so 2 and -0.5 become 0.5 and
        // -0.5.
        if (dc.mapMode == EmfMapMode::Isotropic) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    }
    case EmfMapMode::Text:
    default:
        break; // and any mode we do not know
    }
    // The offsets make the window origin land on the viewport origin: with origins 10 and 5 and
    // scale 2, the offset is -15 and 10 maps to 5.
    return {sx,
            0,
            0,
            sy,
            dc.viewportOrg.x - dc.windowOrg.x * sx,
            dc.viewportOrg.y - dc.windowOrg.y * sy};
}

Pen EmfPlayback::effectivePen(const Affine& t) const {
    Pen pen = dc.pen.pen;
    // The determinant is the area factor, so its root is a mean length factor: scales 2 and 8 give
    // 4, and a width of 3 becomes 12.
    const double scale = std::sqrt(std::abs(t.determinant()));
    pen.width *= scale;
    // GDI never draws a visible pen thinner than one device pixel.
    if (dc.pen.cosmetic || !(pen.width >= 1) || !std::isfinite(pen.width))
        pen.width = 0;
    return pen;
}

void EmfPlayback::setClip(MetafileRegion region) {
    // A new region replaces the old one instead of changing it, since saved states may still share
    // that.
    dc.clip = std::make_shared<const MetafileRegion>(std::move(region));
    dc.clipped = true;
    clipDirty = true;
}

bool EmfPlayback::prepare() {
    const Affine t = transform();
    if (!t.finite() || t.determinant() == 0 || !std::isfinite(t.determinant()))
        return false;
    if (dc.clipped && dc.clip->empty())
        return false;
    // An empty list stands for an unclipped context; an empty clip has already returned above, so
    // the two are not confused.
    if (clipDirty) {
        canvas.setClip(dc.clipped ? dc.clip->rectangles() : std::vector<IntRect>());
        clipDirty = false;
    }
    return true;
}

ShapeStyle EmfPlayback::style(const Affine& t, bool stroke, bool fill) const {
    ShapeStyle s;
    if (stroke)
        s.pen = effectivePen(t);
    if (fill)
        s.brush = dc.brush;
    s.background = dc.backColor;
    s.opaqueBackground = dc.opaqueBack;
    return s;
}

void EmfPlayback::drawPath(const Path& shape, bool stroke, bool fill) {
    if (!prepare())
        return;
    const Affine t = transform();
    drawMetafileShape(canvas, shape.transformed(t), style(t, stroke, fill), budget, width, height);
}

void EmfPlayback::fillPixels(const Path& pixels, const Brush& brush, RasterOp op) {
    if (!prepare())
        return;
    // The pixels are already transformed, and no pen is set.
    ShapeStyle s;
    s.brush = brush;
    s.background = dc.backColor;
    s.opaqueBackground = dc.opaqueBack;
    s.op = op;
    drawMetafileShape(canvas, pixels, s, budget, width, height);
}

void EmfPlayback::addOrDraw(const Path& shape, bool stroke, bool fill) {
    if (inPath)
        path.addPath(shape);
    else
        drawPath(shape, stroke, fill);
}

// RGNDATA: a 32-byte header (count at 8), then the rectangles.
Path EmfPlayback::regionPath(std::size_t at, std::size_t size) const {
    Path area;
    area.setFillRule(FillRule::Winding); // overlapping rectangles make one region
    if (size < 32 || !fits(at, size))
        return area;
    const std::uint32_t count = u32(at + 8);
    // In 32 bits a count of 0x10000000 times 16 would wrap to 0 and pass; the check above keeps
    // size - 32 from wrapping too.
    if (std::uint64_t{count} * 16 > size - 32)
        return area;
    for (std::uint32_t i = 0; i < count; ++i)
        area.addRect(rect(at + 32 + i * 16));
    return area;
}

MetafileRegion EmfPlayback::regionOf(const Path& pixels) {
    const Path lines = pixels.flattened();
    const RectF box = lines.controlBounds();
    if (lines.elements().size() == 6 && lines.elements()[5].kind == Path::Kind::Close) {
        // A rectangle upright on the picture: no need to trace its edges.
        const auto& e = lines.elements();
        // The first edge may run vertically or horizontally, depending on corner order and any
        // quarter turn.
        const bool upright = (e[0].point.x == e[1].point.x && e[1].point.y == e[2].point.y &&
                              e[2].point.x == e[3].point.x && e[3].point.y == e[0].point.y) ||
                             (e[0].point.y == e[1].point.y && e[1].point.x == e[2].point.x &&
                              e[2].point.y == e[3].point.y && e[3].point.x == e[0].point.x);
        if (upright)
            return MetafileRegion::fromRect(box, width, height);
    }
    return MetafileRegion::fromPath(lines, width, height, budget);
}
