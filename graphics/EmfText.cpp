// EMF text records. Text is drawn as glyph outlines in the font the file
// names (or Qt's closest match), at the height it asks for on the picture.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// SETTEXTALIGN flags.
constexpr std::uint32_t kUpdateCurrent = 1; // TA_UPDATECP
constexpr std::uint32_t kRight = 2;         // TA_RIGHT
constexpr std::uint32_t kCenter = 6;        // TA_CENTER
constexpr std::uint32_t kBottom = 8;        // TA_BOTTOM
constexpr std::uint32_t kBaseline = 24;     // TA_BASELINE
// EMRTEXT options.
constexpr std::uint32_t kOpaque = 2;  // ETO_OPAQUE
constexpr std::uint32_t kClipped = 4; // ETO_CLIPPED

QFont qtFont(const EmfLogFont& f, double pixelSize) {
    QFont font(f.face.isEmpty() ? QStringLiteral("Arial") : f.face);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

// EXTTEXTOUTW/A: bounds, graphics mode, scales, then EMRTEXT at 36:
// reference point, nChars, offString, options, rectangle, offDx.
void textOut(EmfPlayback& p, bool wide) {
    const std::uint32_t count = p.u32(44);
    const std::uint32_t offString = p.u32(48);
    const std::uint32_t options = p.u32(52);
    const std::uint32_t offDx = p.u32(72);
    const std::size_t charSize = wide ? 2 : 1;
    if (count == 0 || !p.fits(offString, std::size_t{count} * charSize))
        return;
    QString text;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = offString + i * charSize;
        text.append(wide ? QChar(p.u16(at)) : QChar(p.u8(at)));
    }
    const bool haveDx = offDx != 0 && p.fits(offDx, std::size_t{count} * 4);
    const QPointF reference = (p.dc.textAlign & kUpdateCurrent) ? p.dc.current : p.point(36);
    const QTransform t = p.transform();
    if (!isFinite(t) || t.determinant() == 0)
        return;
    const double scaleY = std::hypot(t.m21(), t.m22());
    const double scaleX = std::hypot(t.m11(), t.m12());
    const double limit = std::max(p.imageRect.width(), p.imageRect.height()) * 2 + 16;
    double height = std::abs(p.dc.font.height) * scaleY;
    if (p.dc.font.height == 0)
        height = 16;
    height = std::min(height, limit);
    QFont font = qtFont(p.dc.font, height);
    if (p.dc.font.height > 0) {
        // A positive height is the cell height, ascent plus descent.
        const QFontMetricsF probe(font);
        if (probe.height() > 0)
            font = qtFont(p.dc.font, std::min(limit, height * height / probe.height()));
    }
    const QFontMetricsF metrics(font);
    std::vector<double> advances;
    double width = 0;
    if (haveDx) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const double step = std::min(limit, std::abs(p.i32(offDx + i * 4) * scaleX));
            advances.push_back(width);
            width += step;
        }
    } else {
        width = metrics.horizontalAdvance(text);
    }
    double x = 0;
    if ((p.dc.textAlign & kCenter) == kCenter)
        x = -width / 2;
    else if (p.dc.textAlign & kRight)
        x = -width;
    double y = metrics.ascent();
    if ((p.dc.textAlign & kBaseline) == kBaseline)
        y = 0;
    else if (p.dc.textAlign & kBottom)
        y = -metrics.descent();

    if ((options & kOpaque) && p.prepare(false, false) && // the rectangle is filled first
        p.budget.spend(p.painter.transform().mapRect(p.rect(56))))
        p.painter.fillRect(p.rect(56), p.dc.backColor);
    if (!p.prepare(false, false))
        return;
    if (options & kClipped) {
        p.painter.setClipRect(p.rect(56), p.dc.clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        p.clipDirty = true;
    }
    const QPointF anchor = t.map(reference);
    QTransform upright;
    upright.translate(anchor.x(), anchor.y());
    upright.rotate(-p.dc.font.escapement / 10);
    p.painter.setTransform(upright);
    if (!p.budget.spend(upright.mapRect(QRectF(x, y - metrics.ascent(), width, metrics.height()))))
        return;
    p.painter.setFont(font);
    if (p.dc.opaqueBack)
        p.painter.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()),
                           p.dc.backColor);
    // Glyph outlines filled as a path: the painter's glyph cache grows with
    // every distinct glyph and size a file asks for, without bound.
    QPainterPath glyphs;
    if (haveDx) {
        for (std::uint32_t i = 0; i < count; ++i)
            glyphs.addText(QPointF(x + advances[i], y), font, QString(text[static_cast<int>(i)]));
    } else {
        glyphs.addText(QPointF(x, y), font, text);
    }
    p.painter.fillPath(glyphs, p.dc.textColor);
    if (p.dc.textAlign & kUpdateCurrent)
        p.dc.current = reference + QPointF(scaleX > 0 ? width / scaleX : 0, 0);
}

} // namespace

void playExtTextOutA(EmfPlayback& p) {
    textOut(p, false);
}

void playExtTextOutW(EmfPlayback& p) {
    textOut(p, true);
}
