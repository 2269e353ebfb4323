/*
 * Replays a WMF picture on a MetafileCanvas, translating the player's device units into image
 * pixels. begin() sizes the canvas, fixes the toImage_ mapping and creates the work budget; until
 * it has succeeded the drawing calls paint nothing. Line and shape calls build a Path and end in
 * drawPath(), flat areas end in fillPixels(), and bitmaps and text go to the canvas directly after
 * paying the budget themselves. clip() sets both the canvas clip and the clippedAway_ flag, which
 * the later drawing calls test before painting.
 */
#include "WmfDrawing.h"

#include "MetafileDib.h"
#include "MetafileRegion.h"
#include "MetafileSize.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

Color colorOf(WmfColor c) {
    return {c.r, c.g, c.b};
}
PointF pointOf(WmfPoint p) {
    return {p.x, p.y};
}
// The corners may come in any order; normalizing gives a box of non-negative size, which the arc
// and clip code count on.
RectF rectOf(WmfPoint a, WmfPoint b) {
    return RectF::fromCorners(pointOf(a), pointOf(b)).normalized();
}

Pen penOf(const WmfStyle& s, const Affine& t) {
    Pen p;
    if ((s.penStyle & 0xF) == 5) { // PS_NULL
        p.style = Pen::Style::None;
        return p;
    }
    p.color = colorOf(s.penColor);
    // The square root of the determinant is the mean of the two axis scales: scaling by 2 across
    // and 8 down gives sqrt(16) = 4, so a pen of 3 units becomes 12 pixels wide. A mirrored
    // mapping has a negative determinant, hence the abs.
    p.width = s.penWidth * std::sqrt(std::abs(t.determinant()));
    // GDI never draws a visible pen thinner than one device pixel.
    if (!std::isfinite(p.width) || p.width < 1)
        p.width = 0;
    switch (s.penStyle & 0xF) {
    case 1:
        p.style = Pen::Style::Dash;
        break;
    case 2:
        p.style = Pen::Style::Dot;
        break;
    case 3:
        p.style = Pen::Style::DashDot;
        break;
    case 4:
        p.style = Pen::Style::DashDotDot;
        break;
    default:
        break;
    }
    // Style, end cap and join share one number in separate hex digits: 0x2201 is a dashed pen (1)
    // with a flat cap (0x200) and a miter join (0x2000). Zero bits mean round for both cap and
    // join.
    const int cap = s.penStyle & 0xF00, join = s.penStyle & 0xF000;
    p.cap = cap == 0x100 ? Pen::Cap::Square : cap == 0x200 ? Pen::Cap::Flat : Pen::Cap::Round;
    p.join = join == 0x1000   ? Pen::Join::Bevel
             : join == 0x2000 ? Pen::Join::Miter
                              : Pen::Join::Round;
    return p;
}

// Latin-1 bytes as UTF-16.
std::u16string latin1(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // Going through unsigned char matters where char is signed: byte 0xE9 would otherwise be
    // sign-extended to 0xFFE9 instead of 0x00E9.
    for (char c : bytes)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

MetafileFont fontOf(const std::string& face, int weight, bool italic, double pixels) {
    MetafileFont font;
    // The face is read as Latin-1, written as UTF-8.
    for (char c : face.empty() ? std::string("Arial") : face) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            font.face += c;
        } else {
            // Two UTF-8 bytes hold every Latin-1 character from 0x80 up: 0xE9 gives 0xC0 | 3 =
            // 0xC3, then 0x80 | 0x29 = 0xA9.
            font.face += static_cast<char>(0xC0 | u >> 6);
            font.face += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    // A height that rounds to 0 still asks for a one-pixel font. A weight of 0 means "don't care"
    // in GDI and becomes the normal 400.
    font.pixelSize = std::max(1, static_cast<int>(std::lround(pixels)));
    font.weight = std::clamp(weight == 0 ? 400 : weight, 1, 1000);
    font.italic = italic;
    return font;
}

// Every WMF raster operation we show on a bitmap.
RasterOp bitmapOp(std::uint32_t rop) {
    switch (rop) {
    case 0x008800C6: // SRCAND
        return RasterOp::And;
    case 0x00EE0086: // SRCPAINT
        return RasterOp::Or;
    case 0x00660046: // SRCINVERT
        return RasterOp::Xor;
    // NOTSRCCOPY also lands here: bitmap() has inverted the colours by then, so a plain copy is
    // left to do.
    default:
        return RasterOp::Over;
    }
}

} // namespace

Brush WmfDrawing::brush(const WmfStyle& s) {
    switch (s.brushStyle) {
    case 1:
        return Brush::none(); // BS_NULL
    case 2: {                 // BS_HATCHED
        const int h = s.brushHatch;
        // The cast below needs Brush::Hatch to number its values 0 to 5 as GDI does; other hatch
        // numbers fall back to the plain brush colour.
        if (h < 0 || h >= 6)
            return Brush::solid(colorOf(s.brushColor));
        return Brush::hatched(colorOf(s.brushColor), static_cast<Brush::Hatch>(h));
    }
    case 3: // BS_PATTERN
    case 5: // BS_DIBPATTERN
    case 6: {
        // Every shape drawn with a pattern brush asks for it again; decoding
        // a big pattern for each of thousands of shapes would take minutes.
        // The player keeps each DIB at its own address for the whole file.
        if (s.brushDib.data() != patternDib_.data() || s.brushDib.size() != patternDib_.size()) {
            // Remembered before decoding, so a pattern that cannot be decoded is not tried again
            // for each shape: pattern_ stays null and the solid colour below is used. Only the
            // view is kept, not the bytes.
            patternDib_ = s.brushDib;
            MetafileBitmap decoded = decodePackedDib(s.brushDib);
            pattern_ = decoded.empty() ? nullptr
                                       : std::make_shared<const MetafileBitmap>(std::move(decoded));
        }
        if (!pattern_)
            return Brush::solid(colorOf(s.brushColor));
        return Brush::patterned(pattern_);
    }
    default:
        return Brush::solid(colorOf(s.brushColor));
    }
}

bool WmfDrawing::begin(const WmfFrame& frame) {
    const PreviewSize size = previewSize(frame.naturalWidth, frame.naturalHeight);
    if (size.empty() || !canvas_.begin(size.width, size.height))
        return false;
    width_ = size.width;
    height_ = size.height;
    const double w = frame.bottomRight.x - frame.topLeft.x;
    const double h = frame.bottomRight.y - frame.topLeft.y;
    // An extent that is empty, reversed or not finite keeps this identity mapping, so device units
    // are then taken as pixels and nothing is divided by zero.
    toImage_ = Affine();
    // The left factor applies first: move the extent's corner to the origin, then scale. With an
    // extent from x = 100 to 1100 and an image 500 pixels wide, x = 600 becomes (600 - 100) * 0.5
    // = 250.
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))
        toImage_ = Affine::translation(-frame.topLeft.x, -frame.topLeft.y) *
                   Affine::scaling(width_ / w, height_ / h);
    // The budget must exist before begun_ is set, because the drawing methods dereference it once
    // they have seen that flag.
    budget_.emplace(width_, height_);
    begun_ = true;
    return true;
}

ShapeStyle WmfDrawing::shapeStyle(const WmfStyle& style, bool fill) {
    ShapeStyle s;
    s.pen = penOf(style, toImage_);
    // Open lines skip the brush, which also spares decoding a pattern they would not show.
    if (fill)
        s.brush = brush(style);
    s.background = colorOf(style.background);
    s.opaqueBackground = style.opaque;
    return s;
}

// Takes a path in device units and maps it here; the pen width is scaled to match in penOf().
void WmfDrawing::drawPath(const WmfStyle& style, const Path& path, bool fill) {
    if (!begun_ || clippedAway_)
        return;
    drawMetafileShape(canvas_, path.transformed(toImage_), shapeStyle(style, fill), *budget_,
                      width_, height_);
}

// Unlike drawPath(), expects a path already in image pixels, so callers can apply a mapping of
// their own, as text() does for its rotated background.
void WmfDrawing::fillPixels(const Path& pixels, const Brush& brush, RasterOp op) {
    if (!begun_ || clippedAway_)
        return;
    ShapeStyle s;
    s.brush = brush;
    s.op = op;
    drawMetafileShape(canvas_, pixels, s, *budget_, width_, height_);
}

void WmfDrawing::polyline(const WmfStyle& style, const std::vector<WmfPoint>& points) {
    if (points.empty())
        return;
    Path path;
    path.moveTo(pointOf(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(pointOf(points[i]));
    drawPath(style, path, false);
}

void WmfDrawing::polygons(const WmfStyle& style,
                          const std::vector<std::vector<WmfPoint>>& polygons) {
    // All polygons share one path so that the fill rule works across them: under even-odd, a ring
    // inside another leaves a hole, which separate drawing would fill.
    Path path;
    path.setFillRule(style.winding ? FillRule::Winding : FillRule::EvenOdd);
    for (const auto& polygon : polygons) {
        if (polygon.empty())
            continue;
        path.moveTo(pointOf(polygon[0]));
        for (std::size_t i = 1; i < polygon.size(); ++i)
            path.lineTo(pointOf(polygon[i]));
        path.close();
    }
    drawPath(style, path, true);
}

void WmfDrawing::ellipse(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight) {
    Path path;
    path.addEllipse(rectOf(topLeft, bottomRight));
    drawPath(style, path, true);
}

void WmfDrawing::arc(const WmfStyle& style, WmfArc kind, WmfPoint topLeft, WmfPoint bottomRight,
                     WmfPoint start, WmfPoint end) {
    const RectF box = rectOf(topLeft, bottomRight);
    const PointF c = box.center();
    // Dividing by the radii gives the ellipse's own angle, not the one seen on screen, and y is
    // negated because it grows downwards. In a 200 by 100 box centred at (100, 50), the point
    // (200, 0) gives atan2(1, 1) = 45 degrees. A flat box uses a radius of 1 to avoid dividing by
    // zero.
    auto angle = [&](WmfPoint p) {
        const double rx = box.width > 0 ? box.width / 2 : 1;
        const double ry = box.height > 0 ? box.height / 2 : 1;
        return std::atan2(-(p.y - c.y) / ry, (p.x - c.x) / rx) * 180 / std::numbers::pi;
    };
    const double from = angle(start);
    double sweep = angle(end) - from;
    // From 90 to 0 degrees the sweep is -90, which becomes 270. Equal start and end angles give 0
    // and so a full turn of 360.
    while (sweep <= 0)
        sweep += 360; // counter-clockwise, as GDI draws by default
    Path path;
    // A pie starts at the centre, so the arc is joined to it by one radius and close() adds the
    // other. A chord starts on the curve and is closed by a straight line.
    if (kind == WmfArc::Pie)
        path.moveTo(c);
    else
        path.arcMoveTo(box, from);
    path.arcTo(box, from, sweep);
    if (kind != WmfArc::Open)
        path.close();
    drawPath(style, path, kind != WmfArc::Open);
}

void WmfDrawing::rectangle(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                           double cornerWidth, double cornerHeight) {
    Path path;
    // The corner sizes are full width and height of the corner ellipse, while the path wants
    // radii, hence the halving.
    if (cornerWidth > 0 && cornerHeight > 0)
        path.addRoundedRect(rectOf(topLeft, bottomRight), cornerWidth / 2, cornerHeight / 2);
    else
        path.addRect(rectOf(topLeft, bottomRight));
    drawPath(style, path, true);
}

void WmfDrawing::fill(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                      std::uint32_t rop) {
    Path area;
    area.addRect(rectOf(topLeft, bottomRight));
    const Path pixels = area.transformed(toImage_);
    switch (rop) {
    case 0x00000042: // BLACKNESS
        fillPixels(pixels, Brush::solid({0, 0, 0}), RasterOp::Over);
        break;
    case 0x00FF0062: // WHITENESS
        fillPixels(pixels, Brush::solid({255, 255, 255}), RasterOp::Over);
        break;
    case 0x00F00021: // PATCOPY
        fillPixels(pixels, brush(style), RasterOp::Over);
        break;
    case 0x005A0049: // PATINVERT
        fillPixels(pixels, brush(style), RasterOp::Xor);
        break;
    default:
        break; // raster operations on the destination alone are not shown
    }
}

void WmfDrawing::pixel(WmfPoint at, double width, double height, WmfColor color) {
    Path area;
    // A metafile pixel is an area in device units, so after mapping it may cover several image
    // pixels or only part of one.
    area.addRect({at.x, at.y, width, height});
    fillPixels(area.transformed(toImage_), Brush::solid(colorOf(color)), RasterOp::Over);
}

void WmfDrawing::bitmap(std::span<const std::uint8_t> dib, WmfPoint topLeft, double width,
                        double height, int cropX, int cropY, int cropWidth, int cropHeight,
                        std::uint32_t rop) {
    const RectF to{topLeft.x, topLeft.y, width, height};
    // Paid for by the target area before decoding, so a bitmap the budget refuses costs no
    // decoding. The order of the tests also keeps budget_ from being read before begin().
    if (!begun_ || clippedAway_ || !budget_->spend(toImage_.mapRect(to)))
        return;
    MetafileBitmap picture = decodePackedDib(dib);
    if (picture.empty())
        return;
    // Crop rows count from the bottom of a bottom-up DIB.
    IntRect source{cropX, std::int64_t{picture.height} - cropY - cropHeight, cropWidth, cropHeight};
    // With 100 rows, cropY 10 and cropHeight 30 start at row 100 - 10 - 30 = 60. A crop reaching
    // above the first row is moved down to it with its height unchanged; the limits below then cut
    // what passes the last row.
    if (source.y < 0)
        source.y = 0;
    const std::int64_t left = std::max<std::int64_t>(source.x, 0);
    const std::int64_t top = std::max<std::int64_t>(source.y, 0);
    const std::int64_t right = std::min<std::int64_t>(source.right(), picture.width);
    const std::int64_t bottom = std::min<std::int64_t>(source.bottom(), picture.height);
    // A crop wholly outside the picture ends with its right or bottom edge at or before the
    // opposite one, and the test below drops it.
    source = {left, top, right - left, bottom - top};
    if (source.empty())
        return;
    if (rop == 0x00330008) // NOTSRCCOPY
        invertColors(picture);
    const Parallelogram target{toImage_.map({to.left(), to.top()}),
                               toImage_.map({to.right(), to.top()}),
                               toImage_.map({to.left(), to.bottom()})};
    canvas_.drawBitmap(picture, source, target, bitmapOp(rop), 1);
}

void WmfDrawing::text(const WmfText& text) {
    if (!begun_ || clippedAway_ || text.bytes.empty())
        return;
    const Affine& t = toImage_;
    // The length of a mapped vertical unit, so text height follows the vertical scale: at 0.5, a
    // height of 40 becomes 20 pixels.
    const double scale = std::hypot(t.m21, t.m22);
    // Caps the font size by the image: 500 by 300 pixels allow at most 500 * 2 + 16 = 1016.
    const double limit = std::max(width_, height_) * 2.0 + 16;
    // A height of 0 asks for the font's default size, about 12 points.
    const double pixels =
        text.height > 0 ? std::clamp(text.height * scale, 1.0, limit) : std::min(16.0, limit);
    MetafileFont font = fontOf(text.face, text.weight, text.italic, pixels);
    font.underline = text.underline;
    font.strikeOut = text.strikeOut;
    const std::u16string string = latin1(text.bytes);
    const TextMetrics metrics = canvas_.measureText(string, font);
    const PointF anchor = t.map(pointOf(text.baseline));
    // Rotates around the start of the baseline first, then moves it to the anchor; the other order
    // would swing the text around the image's corner.
    const Affine upright = Affine::rotation(text.angle) * Affine::translation(anchor.x, anchor.y);
    // The cell has the baseline at y = 0, so the ascent lies at negative y.
    const RectF cell{0, -metrics.ascent, metrics.advance, metrics.ascent + metrics.descent};
    if (!budget_->spend(upright.mapRect(cell)))
        return;
    // The background has to be painted before the run, or it would cover the letters.
    if (text.opaque) {
        Path back;
        back.addRect(cell);
        fillPixels(back.transformed(upright), Brush::solid(colorOf(text.background)),
                   RasterOp::Over);
    }
    TextRun run;
    run.text = string;
    run.font = font;
    run.origin = anchor;
    run.angle = text.angle;
    run.color = colorOf(text.color);
    canvas_.drawText(run);
}

void WmfDrawing::clip(const std::vector<std::pair<WmfPoint, WmfPoint>>& rectangles) {
    if (!begun_)
        return;
    // Each call replaces the previous clip, so drawing resumes even if the last one had hidden
    // everything.
    clippedAway_ = false;
    if (rectangles.empty()) {
        canvas_.setClip({});
        return;
    }
    // With the winding rule, overlapping rectangles add up to their union; even-odd would cut a
    // hole where two of them overlap.
    Path area;
    area.setFillRule(FillRule::Winding);
    for (const auto& [a, b] : rectangles)
        area.addRect(rectOf(a, b));
    const auto w = static_cast<std::int64_t>(width_), h = static_cast<std::int64_t>(height_);
    const MetafileRegion region =
        rectangles.size() == 1
            ? MetafileRegion::fromRect(
                  toImage_.mapRect(rectOf(rectangles[0].first, rectangles[0].second)), w, h)
            : MetafileRegion::fromPath(area.transformed(toImage_), w, h, *budget_);
    // An empty list given to setClip() lifts the clipping, as above, so a region with nothing
    // visible needs this flag to stop drawing instead.
    clippedAway_ = region.empty();
    canvas_.setClip(region.rectangles());
}

double WmfDrawing::textWidth(const std::string& face, int weight, bool italic,
                             const std::string& bytes) {
    // Font sizes are whole pixels, so the text is measured at 100 and scaled down: an advance of
    // 250 gives 2.5 per unit of height.
    return canvas_.measureText(latin1(bytes), fontOf(face, weight, italic, 100)).advance / 100;
}
