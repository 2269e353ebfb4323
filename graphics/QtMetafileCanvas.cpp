/*
 * Paints metafile drawing calls into a QImage through one QPainter. begin() creates the image and
 * opens the painter on it; while no painter is open, the draw and clip calls return without
 * effect. The helpers translate the canvas types into Qt's, and the draw calls put the composition
 * mode, transform and opacity they change back to their defaults, since later calls count on them.
 * The clip stays until setClip() changes it. takeImage() or finish() closes the painter and hands
 * the image over.
 */
#include "QtMetafileCanvas.h"

#include "QtPicture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <vector>

namespace {

QColor qColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

QPointF qPoint(PointF p) {
    return {p.x, p.y};
}

QPainterPath qPath(const Path& path) {
    QPainterPath out;
    out.setFillRule(path.fillRule() == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    const auto& e = path.elements();
    for (std::size_t i = 0; i < e.size(); ++i) {
        switch (e[i].kind) {
        case Path::Kind::Move:
            out.moveTo(qPoint(e[i].point));
            break;
        case Path::Kind::Line:
            out.lineTo(qPoint(e[i].point));
            break;
        case Path::Kind::Cubic:
            // A curve takes three elements: this one and the two after it. The index skips those
            // two, and a curve cut short by the end of the list is dropped: with 5 elements, one
            // starting at index 3 would need index 5.
            if (i + 2 < e.size()) {
                out.cubicTo(qPoint(e[i].point), qPoint(e[i + 1].point), qPoint(e[i + 2].point));
                i += 2;
            }
            break;
        // Reached only for points that no complete curve has taken up.
        case Path::Kind::CubicData:
            break;
        case Path::Kind::Close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

QPen qPen(const Pen& pen) {
    if (pen.style == Pen::Style::None)
        return QPen(Qt::NoPen);
    // A pen made from a colour and a width is solid, so styles without a case below stay solid.
    QPen out(qColor(pen.color), pen.width);
    switch (pen.style) {
    case Pen::Style::Dash:
        out.setStyle(Qt::DashLine);
        break;
    case Pen::Style::Dot:
        out.setStyle(Qt::DotLine);
        break;
    case Pen::Style::DashDot:
        out.setStyle(Qt::DashDotLine);
        break;
    case Pen::Style::DashDotDot:
        out.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    out.setCapStyle(pen.cap == Pen::Cap::Square ? Qt::SquareCap
                    : pen.cap == Pen::Cap::Flat ? Qt::FlatCap
                                                : Qt::RoundCap);
    out.setJoinStyle(pen.join == Pen::Join::Bevel   ? Qt::BevelJoin
                     : pen.join == Pen::Join::Miter ? Qt::MiterJoin
                                                    : Qt::RoundJoin);
    return out;
}

// Over shares the ordinary blending mode that the draw calls return to; the other three combine
// source and destination bits.
QPainter::CompositionMode modeOf(RasterOp op) {
    switch (op) {
    case RasterOp::And:
        return QPainter::RasterOp_SourceAndDestination;
    case RasterOp::Or:
        return QPainter::RasterOp_SourceOrDestination;
    case RasterOp::Xor:
        return QPainter::RasterOp_SourceXorDestination;
    case RasterOp::Over:
        break;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The bitmap's pixels seen as a QImage, without a copy; the bitmap outlives it.
QImage imageOf(const MetafileBitmap& bitmap) {
    // The rows are packed without padding, so the stride is exactly four bytes per pixel.
    return QImage(bitmap.rgba.data(), static_cast<int>(bitmap.width),
                  static_cast<int>(bitmap.height), static_cast<qsizetype>(bitmap.width) * 4,
                  QImage::Format_RGBA8888);
}

QFont qFont(const MetafileFont& f) {
    QFont font(QString::fromStdString(f.face));
    // Qt accepts only pixel sizes above zero and weights from 1 to 1000, so both are forced into
    // range: a size of 0 becomes 1.
    font.setPixelSize(std::max(1, f.pixelSize));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

QString qText(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtMetafileCanvas::~QtMetafileCanvas() = default;

bool QtMetafileCanvas::begin(std::uint32_t width, std::uint32_t height) {
    image_ = QImage(static_cast<int>(width), static_cast<int>(height),
                    QImage::Format_ARGB32_Premultiplied);
    // The image is null when a side is zero or its memory cannot be had. No painter is opened
    // then.
    if (image_.isNull())
        return false;
    // A new QImage holds uninitialised pixels, so it must be cleared before anything is blended
    // onto it.
    image_.fill(Qt::transparent);
    painter_.emplace(&image_);
    painter_->setRenderHint(QPainter::Antialiasing);
    painter_->setRenderHint(QPainter::TextAntialiasing);
    return true;
}

QImage QtMetafileCanvas::takeImage() {
    // The painter must end before the image it paints on is moved away. Later drawing calls then
    // find no painter and return.
    painter_.reset();
    return std::move(image_);
}

QBrush QtMetafileCanvas::brushOf(const Brush& brush) {
    switch (brush.style) {
    case Brush::Style::None:
        return QBrush(Qt::NoBrush);
    case Brush::Style::Solid:
        return QBrush(qColor(brush.color));
    case Brush::Style::Hatch: {
        static constexpr Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,
                                                    Qt::FDiagPattern, Qt::BDiagPattern,
                                                    Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch value is the index, so the table must keep the order of the hatch enumerators
        // and grow with them.
        return QBrush(qColor(brush.color), styles[static_cast<int>(brush.hatch)]);
    }
    case Brush::Style::Pattern:
        // A pattern brush without a bitmap falls back to its plain colour.
        if (!brush.pattern)
            return QBrush(qColor(brush.color));
        // The image lays over the pattern's rows, which pattern_ keeps alive
        // for as long as the painter may hold the brush.
        if (brush.pattern != pattern_) {
            pattern_ = brush.pattern;
            patternImage_ = imageOf(*pattern_);
        }
        return QBrush(patternImage_);
    }
    return QBrush(Qt::NoBrush); // not reached: every style is listed above
}

void QtMetafileCanvas::drawPath(const Path& path, const ShapeStyle& style) {
    if (!painter_ || path.empty())
        return;
    painter_->setPen(qPen(style.pen));
    painter_->setBrush(brushOf(style.brush));
    // The background colour shows in the gaps of hatches and dashed lines, and only in opaque
    // mode.
    painter_->setBackground(qColor(style.background));
    painter_->setBackgroundMode(style.opaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_->setCompositionMode(modeOf(style.op));
    painter_->drawPath(qPath(path));
    // drawText() sets no mode of its own, so a raster operation left here would carry over to the
    // next text.
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QtMetafileCanvas::drawBitmap(const MetafileBitmap& bitmap, const IntRect& source,
                                  const Parallelogram& target, RasterOp op, double opacity) {
    if (!painter_ || bitmap.empty() || source.empty())
        return;
    // Both are divisors below; the empty-source check above keeps zero sizes out.
    const double w = static_cast<double>(source.width), h = static_cast<double>(source.height);
    // The source rectangle's unit square onto the parallelogram.
    const QTransform t(
        (target.topRight.x - target.topLeft.x) / w, (target.topRight.y - target.topLeft.y) / w,
        (target.bottomLeft.x - target.topLeft.x) / h, (target.bottomLeft.y - target.topLeft.y) / h,
        target.topLeft.x, target.topLeft.y);
    // The offset into the bitmap belongs to the source rectangle alone; the target starts at 0, 0
    // because the transform places it. With w = 10 and a top edge from x = 100 to 120, the x scale
    // is 2, so column 10 lands on 100 + 2 * 10 = 120.
    const QRectF from(static_cast<double>(source.x), static_cast<double>(source.y), w, h);
    painter_->setCompositionMode(modeOf(op));
    painter_->setOpacity(opacity);
    // Bitmaps land on whole pixels, as GDI puts them: no soft edges.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setTransform(t);
    painter_->drawImage(QRectF(0, 0, w, h), imageOf(bitmap), from);
    painter_->setRenderHint(QPainter::Antialiasing);
    painter_->setOpacity(1);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // setClip() and drawPath() give picture coordinates and rely on the identity transform.
    painter_->setTransform(QTransform());
}

void QtMetafileCanvas::drawText(const TextRun& run) {
    if (!painter_ || run.text.empty())
        return;
    const QFont font = qFont(run.font);
    const QString text = qText(run.text);
    QPainterPath glyphs;
    // Offsets count only when there is one per UTF-16 unit; each unit is then placed on its own.
    // Otherwise Qt spaces the whole string.
    if (run.offsets.size() == run.text.size()) {
        for (qsizetype i = 0; i < text.size(); ++i)
            glyphs.addText(QPointF(run.offsets[static_cast<std::size_t>(i)], 0), font,
                           QString(text[i]));
    } else {
        glyphs.addText(QPointF(0, 0), font, text);
    }
    QTransform t;
    // Translating before rotating turns the text about its origin, which lies on the baseline. Qt
    // turns clockwise as y grows downwards, hence the minus: at angle 90 a glyph at offset 10 sits
    // 10 pixels above the origin.
    t.translate(run.origin.x, run.origin.y);
    t.rotate(-run.angle);
    painter_->setTransform(t);
    painter_->fillPath(glyphs, qColor(run.color));
    painter_->setTransform(QTransform());
}

TextMetrics QtMetafileCanvas::measureText(const std::u16string& text, const MetafileFont& font) {
    // Uses the same font conversion as drawText(), so measured widths belong to the font that is
    // drawn. It needs no open painter.
    const QFontMetricsF metrics(qFont(font));
    return {text.empty() ? 0 : metrics.horizontalAdvance(qText(text)), metrics.ascent(),
            metrics.descent()};
}

void QtMetafileCanvas::setClip(std::span<const IntRect> rectangles) {
    if (!painter_)
        return;
    // An empty list means no clipping at all, not that everything is clipped away.
    if (rectangles.empty()) {
        painter_->setClipping(false);
        return;
    }
    std::vector<QRect> rects;
    rects.reserve(rectangles.size());
    for (const IntRect& r : rectangles)
        rects.emplace_back(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                           static_cast<int>(r.height));
    QRegion region;
    // setRects() takes the list as given: the rectangles must be sorted from top to bottom, then
    // left to right, and must not overlap.
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    painter_->setClipRegion(region);
}

Picture QtMetafileCanvas::finish() {
    // Ends the painting as takeImage() does, so begin() is needed before the canvas can draw
    // again.
    return pictureOf(takeImage());
}
