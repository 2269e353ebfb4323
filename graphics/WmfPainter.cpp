#include "WmfPainter.h"

#include "MetafileDib.h"
#include "MetafileDraw.h"
#include "MetafileSize.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace {

QColor qColor(WmfColor c) {
    return QColor(c.r, c.g, c.b);
}
QPointF qPoint(WmfPoint p) {
    return QPointF(p.x, p.y);
}
QRectF qRect(WmfPoint a, WmfPoint b) {
    return QRectF(qPoint(a), qPoint(b)).normalized();
}

QPen pen(const WmfStyle& s, const QTransform& t) {
    if ((s.penStyle & 0xF) == 5) // PS_NULL
        return QPen(Qt::NoPen);
    QPen p(qColor(s.penColor), s.penWidth);
    // GDI never draws a visible pen thinner than one device pixel.
    if (!std::isfinite(s.penWidth) || s.penWidth * std::sqrt(std::abs(t.determinant())) < 1)
        p.setWidthF(0);
    switch (s.penStyle & 0xF) {
    case 1:
        p.setStyle(Qt::DashLine);
        break;
    case 2:
        p.setStyle(Qt::DotLine);
        break;
    case 3:
        p.setStyle(Qt::DashDotLine);
        break;
    case 4:
        p.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    const int cap = s.penStyle & 0xF00, join = s.penStyle & 0xF000;
    p.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    p.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
    return p;
}

} // namespace

QBrush WmfPainter::brush(const WmfStyle& s) {
    switch (s.brushStyle) {
    case 1:
        return QBrush(Qt::NoBrush); // BS_NULL
    case 2: {                       // BS_HATCHED
        static constexpr Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,
                                                    Qt::FDiagPattern, Qt::BDiagPattern,
                                                    Qt::CrossPattern, Qt::DiagCrossPattern};
        const int h = s.brushHatch;
        return QBrush(qColor(s.brushColor), h >= 0 && h < 6 ? styles[h] : Qt::SolidPattern);
    }
    case 3: // BS_PATTERN
    case 5: // BS_DIBPATTERN
    case 6: {
        // Every shape drawn with a pattern brush asks for it again; decoding
        // a big pattern for each of thousands of shapes would take minutes.
        // The player keeps each DIB at its own address for the whole file.
        if (s.brushDib.data() != patternDib.data() || s.brushDib.size() != patternDib.size()) {
            patternDib = s.brushDib;
            pattern = decodePackedDib(s.brushDib);
        }
        return pattern.isNull() ? QBrush(qColor(s.brushColor)) : QBrush(pattern);
    }
    default:
        return QBrush(qColor(s.brushColor));
    }
}

WmfPainter::~WmfPainter() = default;

QImage WmfPainter::takeImage() {
    painter.reset();
    return std::move(image);
}

bool WmfPainter::begin(const WmfFrame& frame) {
    const PreviewSize size = previewSize(frame.naturalWidth, frame.naturalHeight);
    if (size.pixels.isEmpty())
        return false;
    image = QImage(size.pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.fill(Qt::transparent);
    const double w = frame.bottomRight.x - frame.topLeft.x;
    const double h = frame.bottomRight.y - frame.topLeft.y;
    toImage = QTransform();
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
        toImage.scale(size.pixels.width() / w, size.pixels.height() / h);
        toImage.translate(-frame.topLeft.x, -frame.topLeft.y);
    }
    budget.emplace(QSizeF(image.size()));
    painter.emplace(&image);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setTransform(toImage);
    return true;
}

void WmfPainter::drawPath(const WmfStyle& style, const QPainterPath& path, bool fill) {
    if (!painter)
        return;
    painter->setBackground(qColor(style.background));
    painter->setBackgroundMode(style.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    drawMetafileShape(*painter, path, toImage, pen(style, toImage),
                      fill ? brush(style) : QBrush(Qt::NoBrush), *budget);
    painter->setTransform(toImage);
}

void WmfPainter::polyline(const WmfStyle& style, const std::vector<WmfPoint>& points) {
    if (points.empty())
        return;
    QPainterPath path(qPoint(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(qPoint(points[i]));
    drawPath(style, path, false);
}

void WmfPainter::polygons(const WmfStyle& style,
                          const std::vector<std::vector<WmfPoint>>& polygons) {
    QPainterPath path;
    path.setFillRule(style.winding ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& polygon : polygons) {
        if (polygon.empty())
            continue;
        path.moveTo(qPoint(polygon[0]));
        for (std::size_t i = 1; i < polygon.size(); ++i)
            path.lineTo(qPoint(polygon[i]));
        path.closeSubpath();
    }
    drawPath(style, path, true);
}

void WmfPainter::ellipse(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight) {
    QPainterPath path;
    path.addEllipse(qRect(topLeft, bottomRight));
    drawPath(style, path, true);
}

void WmfPainter::arc(const WmfStyle& style, WmfArc kind, WmfPoint topLeft, WmfPoint bottomRight,
                     WmfPoint start, WmfPoint end) {
    const QRectF box = qRect(topLeft, bottomRight);
    const QPointF c = box.center();
    auto angle = [&](WmfPoint p) {
        const double rx = box.width() > 0 ? box.width() / 2 : 1;
        const double ry = box.height() > 0 ? box.height() / 2 : 1;
        return std::atan2(-(p.y - c.y()) / ry, (p.x - c.x()) / rx) * 180 / M_PI;
    };
    const double from = angle(start);
    double sweep = angle(end) - from;
    while (sweep <= 0)
        sweep += 360; // counter-clockwise, as GDI draws by default
    QPainterPath path;
    if (kind == WmfArc::Pie)
        path.moveTo(c);
    else
        path.arcMoveTo(box, from);
    path.arcTo(box, from, sweep);
    if (kind != WmfArc::Open)
        path.closeSubpath();
    drawPath(style, path, kind != WmfArc::Open);
}

void WmfPainter::rectangle(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                           double cornerWidth, double cornerHeight) {
    QPainterPath path;
    if (cornerWidth > 0 && cornerHeight > 0)
        path.addRoundedRect(qRect(topLeft, bottomRight), cornerWidth / 2, cornerHeight / 2);
    else
        path.addRect(qRect(topLeft, bottomRight));
    drawPath(style, path, true);
}

void WmfPainter::fill(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                      std::uint32_t rop) {
    if (!painter)
        return;
    const QRectF area = qRect(topLeft, bottomRight);
    if (!budget->spend(toImage.mapRect(area)))
        return;
    switch (rop) {
    case 0x00000042:
        painter->fillRect(area, Qt::black);
        break; // BLACKNESS
    case 0x00FF0062:
        painter->fillRect(area, Qt::white);
        break; // WHITENESS
    case 0x00F00021:
        painter->fillRect(area, brush(style));
        break;       // PATCOPY
    case 0x005A0049: // PATINVERT
        painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter->fillRect(area, brush(style));
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    default:
        break; // raster operations on the destination alone are not shown
    }
}

void WmfPainter::pixel(WmfPoint at, double width, double height, WmfColor color) {
    const QRectF area(at.x, at.y, width, height);
    if (painter && budget->spend(toImage.mapRect(area)))
        painter->fillRect(area, qColor(color));
}

void WmfPainter::bitmap(std::span<const std::uint8_t> dib, WmfPoint topLeft, double width,
                        double height, int cropX, int cropY, int cropWidth, int cropHeight,
                        std::uint32_t rop) {
    if (!painter || !budget->spend(toImage.mapRect(QRectF(topLeft.x, topLeft.y, width, height))))
        return;
    QImage picture = decodePackedDib(dib);
    if (picture.isNull())
        return;
    // Crop rows count from the bottom of a bottom-up DIB.
    QRect source(cropX, picture.height() - cropY - cropHeight, cropWidth, cropHeight);
    if (source.top() < 0)
        source.moveTop(0);
    source = source.intersected(picture.rect());
    if (source.isEmpty())
        return;
    if (rop == 0x00330008) // NOTSRCCOPY
        picture.invertPixels();
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (rop == 0x008800C6)
        mode = QPainter::RasterOp_SourceAndDestination;
    else if (rop == 0x00EE0086)
        mode = QPainter::RasterOp_SourceOrDestination;
    else if (rop == 0x00660046)
        mode = QPainter::RasterOp_SourceXorDestination;
    painter->setCompositionMode(mode);
    painter->drawImage(QRectF(topLeft.x, topLeft.y, width, height), picture, source);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void WmfPainter::text(const WmfText& text) {
    if (!painter || text.bytes.empty())
        return;
    const QTransform& t = toImage;
    const double scale = std::hypot(t.m21(), t.m22());
    const double limit = std::max(image.width(), image.height()) * 2.0 + 16;
    // A height of 0 asks for the font's default size, about 12 points.
    const double pixels =
        text.height > 0 ? std::clamp(text.height * scale, 1.0, limit) : std::min(16.0, limit);
    QFont font(text.face.empty() ? QStringLiteral("Arial") : QString::fromLatin1(text.face));
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setWeight(
        static_cast<QFont::Weight>(std::clamp(text.weight == 0 ? 400 : text.weight, 1, 1000)));
    font.setItalic(text.italic);
    font.setUnderline(text.underline);
    font.setStrikeOut(text.strikeOut);
    const QString string = QString::fromLatin1(text.bytes);
    const QFontMetricsF metrics(font);
    const QPointF anchor = t.map(qPoint(text.baseline));
    painter->save();
    QTransform upright;
    upright.translate(anchor.x(), anchor.y());
    upright.rotate(-text.angle);
    painter->setTransform(upright);
    const double advance = metrics.horizontalAdvance(string);
    if (!budget->spend(upright.mapRect(QRectF(0, -metrics.ascent(), advance, metrics.height())))) {
        painter->restore();
        return;
    }
    painter->setFont(font);
    if (text.opaque)
        painter->fillRect(
            QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(string), metrics.height()),
            qColor(text.background));
    // Outlines, not the painter's glyph cache, which grows with every
    // distinct glyph a file asks for.
    QPainterPath glyphs;
    glyphs.addText(QPointF(0, 0), font, string);
    painter->fillPath(glyphs, qColor(text.color));
    painter->restore();
}

void WmfPainter::clip(const std::vector<std::pair<WmfPoint, WmfPoint>>& rectangles) {
    if (!painter)
        return;
    if (rectangles.empty()) {
        painter->setClipping(false);
        return;
    }
    QPainterPath area;
    for (const auto& [a, b] : rectangles)
        area.addRect(qRect(a, b));
    painter->setClipPath(area);
}

double WmfPainter::textWidth(const std::string& face, int weight, bool italic,
                             const std::string& bytes) {
    QFont font(face.empty() ? QStringLiteral("Arial") : QString::fromLatin1(face));
    font.setPixelSize(100);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight == 0 ? 400 : weight, 1, 1000)));
    font.setItalic(italic);
    return QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(bytes)) / 100;
}
