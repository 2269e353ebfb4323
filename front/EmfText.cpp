// EMF text records. Text is drawn in the font the file names (or the
// canvas's closest match), at the height it asks for on the picture.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// SETTEXTALIGN flags.
constexpr std::uint32_t kUpdateCurrent = 1; // TA_UPDATECP
constexpr std::uint32_t kRight = 2;         // TA_RIGHT
// Contains the kRight bit, just as kBaseline contains kBottom. Tests must therefore compare the
// full mask and try the wider value first.
constexpr std::uint32_t kCenter = 6;        // TA_CENTER
constexpr std::uint32_t kBottom = 8;        // TA_BOTTOM
constexpr std::uint32_t kBaseline = 24;     // TA_BASELINE
// EMRTEXT options.
constexpr std::uint32_t kOpaque = 2;  // ETO_OPAQUE
constexpr std::uint32_t kClipped = 4; // ETO_CLIPPED

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // Joins a high and a low surrogate: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The second unit is then skipped.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // The value's size sets the number of bytes, with six bits in each byte after the first:
        // U+20AC becomes E2 82 AC.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

MetafileFont fontOf(const EmfLogFont& f, double pixelSize) {
    MetafileFont font;
    font.face = f.face.empty() ? std::string("Arial") : utf8(f.face);
    // Rounds to whole pixels but never below 1, so tiny text keeps a usable size.
    font.pixelSize = std::max(1, static_cast<int>(std::lround(pixelSize)));
    // Weight 0 leaves the choice open and becomes 400, the normal weight.
    font.weight = std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000);
    font.italic = f.italic;
    font.underline = f.underline;
    font.strikeOut = f.strikeOut;
    return font;
}

// The rectangle at (x, y) of the given size, turned by t, in picture pixels.
Path box(const Affine& t, double x, double y, double width, double height) {
    Path shape;
    shape.addRect({x, y, width, height});
    return shape.transformed(t);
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
    std::u16string text;
    text.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = offString + i * charSize;
        // In the A form each byte is taken as the code point of the same number, without a code
        // page: E9 becomes U+00E9.
        text.push_back(static_cast<char16_t>(wide ? p.u16(at) : p.u8(at)));
    }
    // Spacing that is absent or does not fit is not an error; the canvas's own advance is used
    // instead.
    const bool haveDx = offDx != 0 && p.fits(offDx, std::size_t{count} * 4);
    const PointF reference = (p.dc.textAlign & kUpdateCurrent) ? p.dc.current : p.point(36);
    const Affine t = p.transform();
    if (!t.finite() || t.determinant() == 0)
        return;
    // The length of a transformed unit step, so a rotation does not alter the text size.
    const double scaleY = std::hypot(t.m21, t.m22);
    const double scaleX = std::hypot(t.m11, t.m12);
    const double limit = std::max(p.width, p.height) * 2.0 + 16;
    double height = std::abs(p.dc.font.height) * scaleY;
    if (p.dc.font.height == 0)
        height = 16;
    height = std::min(height, limit);
    MetafileFont font = fontOf(p.dc.font, height);
    // The first measurement uses the wanted height as font size, then the size is scaled to make
    // the cell that high. For 20 with a measured cell of 23, it becomes 400 / 23, rounded to 17. A
    // negative height is used directly as the font size.
    if (p.dc.font.height > 0) {
        // A positive height is the cell height, ascent plus descent.
        const TextMetrics probe = p.canvas.measureText(u"", font);
        const double cell = probe.ascent + probe.descent;
        if (cell > 0)
            font = fontOf(p.dc.font, std::min(limit, height * height / cell));
    }
    // With given spacing only ascent and descent are needed, so the text itself is not measured.
    const TextMetrics metrics = p.canvas.measureText(haveDx ? u"" : text, font);
    std::vector<double> offsets;
    double width = 0;
    if (haveDx) {
        offsets.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const double step = std::min(limit, std::abs(p.i32(offDx + i * 4) * scaleX));
            // Stores the start of each character before adding its step: steps 10, 12, 8 give
            // offsets 0, 10, 22 and width 30.
            offsets.push_back(width);
            width += step;
        }
    } else {
        width = metrics.advance;
    }
    double x = 0;
    if ((p.dc.textAlign & kCenter) == kCenter)
        x = -width / 2;
    else if (p.dc.textAlign & kRight)
        x = -width;
    // y is the baseline's distance below the reference point; by default the top of the cell lies
    // on that point.
    double y = metrics.ascent;
    if ((p.dc.textAlign & kBaseline) == kBaseline)
        y = 0;
    else if (p.dc.textAlign & kBottom)
        y = -metrics.descent;

    if (options & kOpaque) { // the rectangle is filled first
        Path rect;
        rect.addRect(p.rect(56));
        p.fillPixels(rect.transformed(t), Brush::solid(p.dc.backColor));
    }
    if (!p.prepare())
        return;
    // The clip rectangle holds for this text only, so the old clip is kept here and put back
    // below.
    const std::shared_ptr<const MetafileRegion> before = p.dc.clip;
    const bool wasClipped = p.dc.clipped;
    if (options & kClipped) {
        Path rect;
        rect.addRect(p.rect(56));
        const MetafileRegion area = p.regionOf(rect.transformed(t));
        p.setClip(wasClipped ? before->combined(area, RegionOp::And, p.budget) : area);
    }
    const PointF anchor = t.map(reference);
    // Escapement is in tenths of a degree. Sizes are already in pixels, so only the turn and the
    // anchor are applied, not the full transform again.
    const Affine upright =
        Affine::rotation(p.dc.font.escapement / 10) * Affine::translation(anchor.x, anchor.y);
    const double cellHeight = metrics.ascent + metrics.descent;
    // When either call refuses, just the drawing is left out; restoring the clip and moving the
    // position still follow.
    if (p.budget.spend(upright.mapRect({x, y - metrics.ascent, width, cellHeight})) &&
        p.prepare()) {
        if (p.dc.opaqueBack)
            p.fillPixels(box(upright, x, y - metrics.ascent, width, cellHeight),
                         Brush::solid(p.dc.backColor));
        TextRun run;
        run.text = std::move(text);
        run.font = font;
        run.origin = upright.map({x, y});
        run.angle = p.dc.font.escapement / 10;
        run.color = p.dc.textColor;
        run.offsets = std::move(offsets);
        p.canvas.drawText(run);
    }
    if (options & kClipped) {
        p.dc.clip = before;
        p.dc.clipped = wasClipped;
        // Marks the clip as changed, since the canvas may still hold the narrower one.
        p.clipDirty = true;
    }
    // The width is in pixels but the position is in logical units: 30 pixels at scale 2 move it by
    // 15.
    if (p.dc.textAlign & kUpdateCurrent)
        p.dc.current = reference + PointF{scaleX > 0 ? width / scaleX : 0, 0};
}

} // namespace

void playExtTextOutA(EmfPlayback& p) {
    textOut(p, false);
}

void playExtTextOutW(EmfPlayback& p) {
    textOut(p, true);
}
