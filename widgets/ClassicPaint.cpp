/*
 * Draws bevels, fills and focus dots on whole device pixels and measures text cells for placing
 * captions. The public drawing functions first read the line width, then create a DevicePixels,
 * which undoes the painter's scale until it goes out of scope; read after that, the width would
 * come out as 1. They share one rounding of the rectangle, so a fill meets its edge exactly.
 */
#include "ClassicPaint.h"

#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTransform>

#include <cmath>
#include <cstdint>

namespace {

// Painting in device pixels: the painter's device transform undone, its state saved.
class DevicePixels {
public:
    explicit DevicePixels(QPainter& painter)
        : painter_(painter)
        , toDevice_(painter.deviceTransform()) {
        painter_.save();
        // Combining the inverse with the world transform leaves one unit equal to one device
        // pixel; map() keeps using the transform saved before.
        painter_.setWorldTransform(toDevice_.inverted(), true);
    }
    ~DevicePixels() { painter_.restore(); }
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

    // A logical rectangle as whole device pixels, each edge rounded on its own.
    QRect map(const QRect& logical) const {
        const QPointF topLeft = toDevice_.map(QPointF(logical.topLeft()));
        // QRect::right() is one less than x + width, so the true edge is computed here. At 125 %,
        // x 1 and width 3 give edges 1.25 and 5: left 1, width 4.
        const QPointF bottomRight =
            toDevice_.map(QPointF(logical.x() + logical.width(), logical.y() + logical.height()));
        const int left = int(std::lround(topLeft.x()));
        const int top = int(std::lround(topLeft.y()));
        return QRect(left, top, int(std::lround(bottomRight.x())) - left,
                     int(std::lround(bottomRight.y())) - top);
    }

    QPainter& painter() { return painter_; }

private:
    QPainter& painter_;
    QTransform toDevice_;
};

void drawFrame(QPainter& painter, const QRect& r, int width, const EdgeColours& colours) {
    for (int i = 0; i < width; ++i) {
        const QRect f = r.adjusted(i, i, -i, -i);
        if (f.width() <= 0 || f.height() <= 0)
            return;
        painter.fillRect(QRect(f.left(), f.top(), f.width(), 1), colours.topLeft);
        painter.fillRect(QRect(f.left(), f.top(), 1, f.height()), colours.topLeft);
        // Painted after the top-left lines, which is what gives this colour the shared corners.
        painter.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), colours.bottomRight);
        painter.fillRect(QRect(f.right(), f.top(), 1, f.height()), colours.bottomRight);
    }
}

} // namespace

int edgeLineWidth(const QPainter& painter) {
    // The vertical scale serves both directions; abs() covers a mirrored painter, and a scale that
    // rounds to 0 still gives 1.
    const qreal scale = painter.deviceTransform().m22();
    return qMax(1, int(std::lround(std::abs(scale))));
}

void drawEdge(QPainter& painter, const QRect& rect, std::initializer_list<EdgeColours> frames) {
    const int width = edgeLineWidth(painter);
    DevicePixels device(painter);
    QRect r = device.map(rect);
    for (const EdgeColours& colours : frames) {
        drawFrame(painter, r, width, colours);
        r.adjust(width, width, -width, -width);
    }
}

void fillInsideEdge(QPainter& painter, const QRect& rect, int frames, const QColor& colour) {
    const int inset = frames * edgeLineWidth(painter);
    DevicePixels device(painter);
    const QRect r = device.map(rect).adjusted(inset, inset, -inset, -inset);
    if (r.width() > 0 && r.height() > 0)
        painter.fillRect(r, colour);
}

void drawFocusDots(QPainter& painter, const QRect& rect, int inset, const QColor& colour) {
    const int dot = edgeLineWidth(painter);
    DevicePixels device(painter);
    const QRect r = device.map(rect).adjusted(inset * dot, inset * dot, -inset * dot, -inset * dot);
    if (r.width() < dot || r.height() < dot)
        return;
    // Every other dot, starting at the top-left corner, along each side.
    const int right = r.left() + r.width() - dot;
    const int bottom = r.top() + r.height() - dot;
    // With 10 pixels from 0 and dots of 2, right is 8 and dots fall at 0, 4 and 8.
    for (int x = r.left(); x <= right; x += 2 * dot) {
        painter.fillRect(QRect(x, r.top(), dot, dot), colour);
        painter.fillRect(QRect(x, bottom, dot, dot), colour);
    }
    for (int y = r.top(); y <= bottom; y += 2 * dot) {
        painter.fillRect(QRect(r.left(), y, dot, dot), colour);
        painter.fillRect(QRect(right, y, dot, dot), colour);
    }
}

namespace {

std::uint16_t bigEndian16(const QByteArray& table, qsizetype offset) {
    // Without the unsigned casts, a byte such as 0xC0 could be negative and its sign bits would
    // spoil the high byte. Bytes 08 and C0 give 2240.
    return std::uint16_t((std::uint8_t(table.at(offset)) << 8) |
                         std::uint8_t(table.at(offset + 1)));
}

TextCell measureTextCell(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QFontMetrics metrics(font);
    TextCell cell{metrics.ascent(), metrics.descent()};
    if (!raw.isValid() || raw.unitsPerEm() <= 0)
        return cell;
    // usWinAscent and usWinDescent: 16-bit fields at bytes 74 and 76 of the OS/2 table.
    const QByteArray os2 = raw.fontTable("OS/2");
    // The second field ends at byte 78.
    if (os2.size() < 78)
        return cell;
    // Pixels per font unit: at 11 pixels and 2048 units per em, 1024 units become 5.5, rounded to
    // 6.
    const qreal scale = raw.pixelSize() / raw.unitsPerEm();
    cell.ascent = qRound(bigEndian16(os2, 74) * scale);
    cell.descent = qRound(bigEndian16(os2, 76) * scale);
    return cell;
}

} // namespace

TextCell classicTextCell(const QFont& font) {
    // Painting asks for every caption; the font tables are read once per font.
    static QHash<QString, TextCell> known;
    // Entries are never dropped, so a family should be available before it is first measured, or
    // the substitute's cell stays under this key.
    const QString key = font.key();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const TextCell cell = measureTextCell(font);
    known.insert(key, cell);
    return cell;
}

int centredTextTop(const QRect& rect, const QFont& font) {
    // A 13-pixel cell in a 20-pixel rectangle starts 3 pixels below its top.
    return rect.top() + (rect.height() - classicTextCell(font).height()) / 2;
}
