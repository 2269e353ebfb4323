/*
 * Holds the part of EMF playback that the record handlers share: how logical coordinates reach the
 * image, and how shapes get drawn. A handler calls addOrDraw, which either extends the open path
 * or passes the shape to drawPath; that calls prepare to set up the painter from the device
 * context and then draws within the paint budget. prepare gets its transform from pageTransform
 * combined with the world transform and toImage, and gives up when that combination cannot be
 * inverted.
 */
#include "EmfPlayback.h"

#include <cmath>

// Red sits in the lowest byte and the top byte is ignored: 0x00FF8000 gives red 0, green 128, blue
// 255.
QColor emfColor(std::uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

bool isFinite(const QTransform& t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

QTransform EmfPlayback::pageTransform() const {
    double sx = 1, sy = 1;
    // The metric modes count y upwards; their unit is a fixed length on the
    // reference device.
    auto metric = [&](double mmPerUnit) {
        sx = perMm.width() * mmPerUnit;
        sy = -perMm.height() * mmPerUnit;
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
        if (dc.windowExt.width() != 0 && dc.windowExt.height() != 0) {
            sx = dc.viewportExt.width() / dc.windowExt.width();
            sy = dc.viewportExt.height() / dc.windowExt.height();
        }
        if (dc.mapMode == EmfMapMode::Isotropic) {
            // Both axes take the smaller scale but keep their own direction: 2 and -3 become 2 and
            // -2.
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
    // Moves windowOrg onto viewportOrg: with origins 10 and 5 and a scale of 2, x = 10 lands on 5.
    return QTransform(sx, 0, 0, sy, dc.viewportOrg.x() - dc.windowOrg.x() * sx,
                      dc.viewportOrg.y() - dc.windowOrg.y() * sy);
}

QPen EmfPlayback::effectivePen(const QTransform& t) const {
    QPen pen = dc.pen.pen;
    const double scale = std::sqrt(std::abs(t.determinant()));
    // GDI never draws a visible pen thinner than one device pixel.
    if (dc.pen.cosmetic || pen.widthF() * scale < 1)
        pen.setWidthF(0);
    return pen;
}

bool EmfPlayback::prepare(bool stroke, bool fill) {
    const QTransform t = transform();
    // Finite terms can still multiply to an infinite determinant, so it is checked as well as the
    // terms.
    if (!isFinite(t) || t.determinant() == 0 || !std::isfinite(t.determinant()))
        return false;
    if (clipDirty) {
        // Setting a clip path costs a mask of the whole picture; records
        // that draw under an unchanged clip reuse it.
        painter.setTransform(QTransform());
        if (dc.clipped)
            painter.setClipPath(dc.clip);
        else
            painter.setClipping(false);
        clipDirty = false;
    }
    painter.setTransform(t);
    painter.setPen(stroke ? effectivePen(t) : QPen(Qt::NoPen));
    painter.setBrush(fill ? dc.brush : QBrush(Qt::NoBrush));
    painter.setBackground(dc.backColor);
    painter.setBackgroundMode(dc.opaqueBack ? Qt::OpaqueMode : Qt::TransparentMode);
    return true;
}

void EmfPlayback::drawPath(const QPainterPath& shape, bool stroke, bool fill) {
    if (prepare(stroke, fill))
        drawMetafileShape(painter, shape, painter.transform(), painter.pen(), painter.brush(),
                          budget);
}

void EmfPlayback::addOrDraw(const QPainterPath& shape, bool stroke, bool fill) {
    if (inPath)
        path.addPath(shape);
    else
        drawPath(shape, stroke, fill);
}

// RGNDATA: a 32-byte header (count at 8), then the rectangles.
QPainterPath EmfPlayback::regionPath(std::size_t at, std::size_t size) const {
    QPainterPath area;
    if (size < 32 || !fits(at, size))
        return area;
    const std::uint32_t count = u32(at + 8);
    // The product is taken in 64 bits, since a count of 0x10000000 times 16 would wrap to 0 in 32
    // bits and pass.
    if (std::uint64_t{count} * 16 > size - 32)
        return area;
    for (std::uint32_t i = 0; i < count; ++i)
        area.addRect(rect(at + 32 + i * 16));
    return area;
}
