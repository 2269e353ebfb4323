#include "GdiMetafileCanvas.h"

#include "MetafilePlayer.h"
#include "WideText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace {

using PenHandle = std::unique_ptr<std::remove_pointer_t<HPEN>, GdiObjectDeleter>;
using BrushHandle = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
using RegionHandle = std::unique_ptr<std::remove_pointer_t<HRGN>, GdiObjectDeleter>;

// What the coverage DIB is painted with wherever the picture is painted.
constexpr Color kCovered{255, 255, 255};

constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint64_t kMaxPixels = std::uint64_t{16} << 20;

// GDI's coordinate space holds 27-bit values; the players cut shapes to the
// picture long before that, so this only keeps a stray value from wrapping.
constexpr double kMaxCoordinate = double(1 << 26);

COLORREF rgb(Color c) {
    return RGB(c.r, c.g, c.b);
}

int whole(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::lround(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)));
}

POINT pointOf(PointF p) {
    return {whole(p.x), whole(p.y)};
}

int rop2Of(RasterOp op) {
    switch (op) {
    case RasterOp::And:
        return R2_MASKPEN;
    case RasterOp::Or:
        return R2_MERGEPEN;
    case RasterOp::Xor:
        return R2_XORPEN;
    case RasterOp::Over:
        break;
    }
    return R2_COPYPEN;
}

PenHandle makePen(const Pen& pen, Color color) {
    if (pen.style == Pen::Style::None)
        return nullptr;
    DWORD style = PS_SOLID;
    switch (pen.style) {
    case Pen::Style::Dash:
        style = PS_DASH;
        break;
    case Pen::Style::Dot:
        style = PS_DOT;
        break;
    case Pen::Style::DashDot:
        style = PS_DASHDOT;
        break;
    case Pen::Style::DashDotDot:
        style = PS_DASHDOTDOT;
        break;
    default:
        break;
    }
    const LOGBRUSH brush{BS_SOLID, rgb(color), 0};
    if (!(pen.width > 0))
        return PenHandle(ExtCreatePen(PS_COSMETIC | style, 1, &brush, 0, nullptr));
    const DWORD cap = pen.cap == Pen::Cap::Square ? PS_ENDCAP_SQUARE
                      : pen.cap == Pen::Cap::Flat ? PS_ENDCAP_FLAT
                                                  : PS_ENDCAP_ROUND;
    const DWORD join = pen.join == Pen::Join::Bevel   ? PS_JOIN_BEVEL
                       : pen.join == Pen::Join::Miter ? PS_JOIN_MITER
                                                      : PS_JOIN_ROUND;
    const auto width = static_cast<DWORD>(std::max(1, whole(pen.width)));
    return PenHandle(ExtCreatePen(PS_GEOMETRIC | style | cap | join, width, &brush, 0, nullptr));
}

// A pattern as the packed DIB CreateDIBPatternBrushPt takes: 32 bits a
// pixel, rows bottom-up. The picture gets each colour times its alpha (the
// picture DIB holds colours so), the coverage DIB the alpha itself.
std::vector<std::uint8_t> packedPattern(const MetafileBitmap& pattern, bool coverage) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = static_cast<LONG>(pattern.width);
    header.biHeight = static_cast<LONG>(pattern.height);
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const std::size_t rowBytes = std::size_t{pattern.width} * 4;
    std::vector<std::uint8_t> packed(sizeof(header) + rowBytes * pattern.height);
    std::memcpy(packed.data(), &header, sizeof(header));
    for (std::uint32_t y = 0; y < pattern.height; ++y) {
        const std::uint8_t* from = pattern.row(y);
        std::uint8_t* to = packed.data() + sizeof(header) + (pattern.height - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < pattern.width; ++x, from += 4, to += 4) {
            const unsigned a = from[3];
            if (coverage) {
                to[0] = to[1] = to[2] = static_cast<std::uint8_t>(a);
            } else {
                to[0] = static_cast<std::uint8_t>((from[2] * a + 127) / 255);
                to[1] = static_cast<std::uint8_t>((from[1] * a + 127) / 255);
                to[2] = static_cast<std::uint8_t>((from[0] * a + 127) / 255);
            }
            to[3] = 0;
        }
    }
    return packed;
}

// The brush for one of the two DIBs; none for a pattern, whose brushes the
// canvas keeps (see patternBrush).
BrushHandle makeBrush(const Brush& brush, bool coverage) {
    const Color color = coverage ? kCovered : brush.color;
    switch (brush.style) {
    case Brush::Style::None:
        return nullptr;
    case Brush::Style::Solid:
        return BrushHandle(CreateSolidBrush(rgb(color)));
    case Brush::Style::Hatch: {
        // The formats' hatches are numbered as GDI numbers its HS_ styles.
        static constexpr int styles[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL,
                                         HS_BDIAGONAL,  HS_CROSS,    HS_DIAGCROSS};
        return BrushHandle(CreateHatchBrush(styles[static_cast<int>(brush.hatch)], rgb(color)));
    }
    case Brush::Style::Pattern:
        if (!brush.pattern || brush.pattern->empty())
            return BrushHandle(CreateSolidBrush(rgb(color)));
        return nullptr;
    }
    return nullptr; // not reached: every style is listed above
}

bool hasPattern(const Brush& brush) {
    return brush.style == Brush::Style::Pattern && brush.pattern && !brush.pattern->empty();
}

// The path as GDI's current path of the DC.
void tracePath(HDC dc, const Path& path) {
    BeginPath(dc);
    const auto& e = path.elements();
    for (std::size_t i = 0; i < e.size(); ++i) {
        switch (e[i].kind) {
        case Path::Kind::Move: {
            const POINT p = pointOf(e[i].point);
            MoveToEx(dc, p.x, p.y, nullptr);
            break;
        }
        case Path::Kind::Line: {
            const POINT p = pointOf(e[i].point);
            LineTo(dc, p.x, p.y);
            break;
        }
        case Path::Kind::Cubic:
            if (i + 2 < e.size()) {
                const POINT points[3] = {pointOf(e[i].point), pointOf(e[i + 1].point),
                                         pointOf(e[i + 2].point)};
                PolyBezierTo(dc, points, 3);
                i += 2;
            }
            break;
        case Path::Kind::CubicData:
            break;
        case Path::Kind::Close:
            CloseFigure(dc);
            break;
        }
    }
    EndPath(dc);
}

struct PathPaint {
    HPEN pen;
    HBRUSH brush;
    bool opaqueBackground;
    Color background;
    int rop2;
    FillRule rule;
};

void paintPath(HDC dc, const Path& path, const PathPaint& paint) {
    const SelectScope pen(dc,
                          paint.pen ? static_cast<HGDIOBJ>(paint.pen) : GetStockObject(NULL_PEN));
    const SelectScope brush(dc, paint.brush ? static_cast<HGDIOBJ>(paint.brush)
                                            : GetStockObject(NULL_BRUSH));
    SetBkMode(dc, paint.opaqueBackground ? OPAQUE : TRANSPARENT);
    SetBkColor(dc, rgb(paint.background));
    SetROP2(dc, paint.rop2);
    SetPolyFillMode(dc, paint.rule == FillRule::Winding ? WINDING : ALTERNATE);
    // Brushes tile from the picture's top-left corner.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    // Filled and stroked apart: StrokeAndFillPath closes open figures before
    // it strokes them, drawing a line the path does not have.
    if (paint.brush) {
        tracePath(dc, path);
        FillPath(dc);
    }
    if (paint.pen) {
        tracePath(dc, path);
        StrokePath(dc);
    }
    SetROP2(dc, R2_COPYPEN);
}

FontHandle makeFont(const MetafileFont& font, double angle) {
    LOGFONTW f{};
    f.lfHeight = -std::max(1, font.pixelSize);
    f.lfWeight = std::clamp(font.weight, 1, 1000);
    f.lfItalic = font.italic ? TRUE : FALSE;
    f.lfUnderline = font.underline ? TRUE : FALSE;
    f.lfStrikeOut = font.strikeOut ? TRUE : FALSE;
    // Tenths of a degree, counter-clockwise; in the advanced graphics mode
    // the glyphs turn with the baseline.
    const double tenths = std::isfinite(angle) ? std::fmod(angle * 10, 3600) : 0;
    f.lfEscapement = f.lfOrientation = static_cast<LONG>(std::lround(tenths));
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfOutPrecision = OUT_TT_PRECIS;
    f.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Grey smoothing, not ClearType: the coverage DIB then holds one
    // coverage per pixel, not one per colour channel.
    f.lfQuality = ANTIALIASED_QUALITY;
    // With no face the font mapper takes the family: the usual sans serif.
    f.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    const std::wstring face = toWide(font.face);
    const std::size_t length = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.begin(), length, f.lfFaceName);
    return FontHandle(CreateFontIndirectW(&f));
}

// One region of all the rectangles, built at once where the system can.
RegionHandle regionOf(const std::vector<RECT>& rects) {
    if (rects.empty())
        return RegionHandle(CreateRectRgn(0, 0, 0, 0));
    RGNDATAHEADER header{};
    header.dwSize = sizeof(header);
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(rects.size());
    header.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    header.rcBound = rects.front();
    for (const RECT& r : rects) {
        header.rcBound.left = std::min(header.rcBound.left, r.left);
        header.rcBound.top = std::min(header.rcBound.top, r.top);
        header.rcBound.right = std::max(header.rcBound.right, r.right);
        header.rcBound.bottom = std::max(header.rcBound.bottom, r.bottom);
    }
    std::vector<std::uint8_t> data(sizeof(header) + header.nRgnSize);
    std::memcpy(data.data(), &header, sizeof(header));
    std::memcpy(data.data() + sizeof(header), rects.data(), header.nRgnSize);
    RegionHandle region(ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                        reinterpret_cast<const RGNDATA*>(data.data())));
    if (region)
        return region;
    // Piece by piece where the system refuses so many rectangles at once.
    region.reset(CreateRectRgn(0, 0, 0, 0));
    for (const RECT& r : rects) {
        const RegionHandle piece(CreateRectRgnIndirect(&r));
        CombineRgn(region.get(), region.get(), piece.get(), RGN_OR);
    }
    return region;
}

// Glyphs are smoothed up to this em height. Past it the text is filled as
// outlines (GDI puts a TrueType string into a path bracket as its glyphs'
// outlines): a glyph drawn as text is rasterised whole however little of it
// meets the picture, and a file may ask for glyphs twice the picture's side.
constexpr int kLargestSmoothedText = 256;

// Fills the DC's current path in one colour, without an outline.
void fillPath(HDC dc, Color color) {
    const BrushHandle brush(CreateSolidBrush(rgb(color)));
    const SelectScope brushSelected(dc, brush.get());
    const SelectScope penSelected(dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, WINDING);
    SetROP2(dc, R2_COPYPEN);
    FillPath(dc);
}

const wchar_t* wide(const std::u16string& text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return reinterpret_cast<const wchar_t*>(text.data());
}

std::uint8_t channel(unsigned v) {
    return static_cast<std::uint8_t>(std::min(v, 255U));
}

// One bitmap pixel (straight RGBA) onto one pixel of each DIB. Painting
// over blends the colour, already multiplied by its alpha, and the coverage;
// a raster operation combines colours only.
void putPixel(std::uint8_t* paint, std::uint8_t* cover, const std::uint8_t* rgba, unsigned strength,
              RasterOp op) {
    const unsigned a = (rgba[3] * strength + 127) / 255;
    if (a == 0)
        return;
    const std::uint8_t bgr[3] = {rgba[2], rgba[1], rgba[0]};
    for (int c = 0; c < 3; ++c) {
        switch (op) {
        case RasterOp::Over:
            paint[c] = channel((bgr[c] * a + paint[c] * (255 - a) + 127) / 255);
            cover[c] = channel((255 * a + cover[c] * (255 - a) + 127) / 255);
            break;
        case RasterOp::And:
            paint[c] &= bgr[c];
            break;
        case RasterOp::Or:
            paint[c] |= bgr[c];
            break;
        case RasterOp::Xor:
            paint[c] ^= bgr[c];
            break;
        }
    }
}

} // namespace

GdiMetafileCanvas::GdiMetafileCanvas() {
    for (Surface* s : {&colour_, &coverage_}) {
        s->dc.reset(CreateCompatibleDC(nullptr));
        if (s->dc)
            SetGraphicsMode(s->dc.get(), GM_ADVANCED);
    }
}

GdiMetafileCanvas::~GdiMetafileCanvas() = default;

void GdiMetafileCanvas::reset() {
    for (Surface* s : {&colour_, &coverage_}) {
        if (s->dc)
            SelectClipRgn(s->dc.get(), nullptr);
        s->selected.reset();
        s->bitmap.reset();
        s->bits = nullptr;
    }
    width_ = height_ = 0;
    patterns_.reset();
    clip_.clear();
    clipped_ = false;
}

bool GdiMetafileCanvas::begin(std::uint32_t width, std::uint32_t height) {
    reset();
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        std::uint64_t{width} * height > kMaxPixels)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height); // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (Surface* s : {&colour_, &coverage_}) {
        void* bits = nullptr;
        if (s->dc)
            s->bitmap.reset(
                CreateDIBSection(s->dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!s->bitmap || !bits) {
            reset();
            return false;
        }
        s->selected.emplace(s->dc.get(), s->bitmap.get());
        s->bits = static_cast<std::uint8_t*>(bits);
        // Black: no colour, and nothing covered.
        std::memset(s->bits, 0, std::size_t{width} * height * 4);
    }
    width_ = width;
    height_ = height;
    return true;
}

void GdiMetafileCanvas::flush() const {
    GdiFlush();
}

void GdiMetafileCanvas::drawPath(const Path& path, const ShapeStyle& style) {
    if (!ready() || path.empty())
        return;
    if (style.pen.style == Pen::Style::None && style.brush.style == Brush::Style::None)
        return;
    {
        const PenHandle pen = makePen(style.pen, style.pen.color);
        const BrushHandle own = makeBrush(style.brush, false);
        const HBRUSH brush =
            hasPattern(style.brush) ? patternBrush(style.brush.pattern, false) : own.get();
        paintPath(colour_.dc.get(), path,
                  {pen.get(), brush, style.opaqueBackground, style.background, rop2Of(style.op),
                   path.fillRule()});
    }
    if (style.op != RasterOp::Over)
        return;
    const PenHandle pen = makePen(style.pen, kCovered);
    const BrushHandle own = makeBrush(style.brush, true);
    const HBRUSH brush =
        hasPattern(style.brush) ? patternBrush(style.brush.pattern, true) : own.get();
    paintPath(coverage_.dc.get(), path,
              {pen.get(), brush, style.opaqueBackground, kCovered, R2_COPYPEN, path.fillRule()});
}

// The two brushes of the last pattern, with the packed DIBs they were made
// from, kept while the pattern is the one in use.
struct GdiMetafileCanvas::PatternBrushes {
    // Held, so that no other pattern can take its address while it is here.
    std::shared_ptr<const MetafileBitmap> pattern;
    std::vector<std::uint8_t> packed[2];
    BrushHandle brush[2];
};

HBRUSH GdiMetafileCanvas::patternBrush(const std::shared_ptr<const MetafileBitmap>& pattern,
                                       bool coverage) {
    if (!patterns_ || patterns_->pattern != pattern) {
        auto made = std::make_unique<PatternBrushes>();
        made->pattern = pattern;
        for (int i = 0; i < 2; ++i) {
            made->packed[i] = packedPattern(*pattern, i == 1);
            made->brush[i].reset(CreateDIBPatternBrushPt(made->packed[i].data(), DIB_RGB_COLORS));
        }
        patterns_ = std::move(made);
    }
    return patterns_->brush[coverage ? 1 : 0].get();
}

std::vector<std::uint8_t> GdiMetafileCanvas::clipMask(const IntRect& area) const {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(area.width * area.height), 0);
    for (const IntRect& r : clip_) {
        const std::int64_t left = std::max(r.x, area.x), right = std::min(r.right(), area.right());
        const std::int64_t top = std::max(r.y, area.y),
                           bottom = std::min(r.bottom(), area.bottom());
        for (std::int64_t y = top; y < bottom; ++y)
            if (left < right)
                std::memset(mask.data() + (y - area.y) * area.width + (left - area.x), 1,
                            static_cast<std::size_t>(right - left));
    }
    return mask;
}

void GdiMetafileCanvas::drawBitmap(const MetafileBitmap& bitmap, const IntRect& source,
                                   const Parallelogram& target, RasterOp op, double opacity) {
    if (!ready() || bitmap.empty() || source.empty() || !(opacity > 0))
        return;
    if (source.x < 0 || source.y < 0 || source.right() > bitmap.width ||
        source.bottom() > bitmap.height)
        return;
    const double w = static_cast<double>(source.width), h = static_cast<double>(source.height);
    const PointF across = target.topRight - target.topLeft,
                 down = target.bottomLeft - target.topLeft;
    const double det = across.x * down.y - across.y * down.x;
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return;
    // The whole pixels the parallelogram may touch, cut to the picture.
    const PointF corners[] = {target.topLeft, target.topRight, target.bottomLeft,
                              target.topRight + down};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const PointF& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    if (!std::isfinite(minX + maxX + minY + maxY))
        return;
    const auto clampTo = [](double v, std::uint32_t limit) {
        return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    const std::int64_t left = clampTo(std::floor(minX), width_),
                       right = clampTo(std::ceil(maxX), width_);
    const std::int64_t top = clampTo(std::floor(minY), height_),
                       bottom = clampTo(std::ceil(maxY), height_);
    const IntRect area{left, top, right - left, bottom - top};
    if (area.empty())
        return;
    const std::vector<std::uint8_t> mask = clipped_ ? clipMask(area) : std::vector<std::uint8_t>();
    const unsigned strength =
        static_cast<unsigned>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    flush();
    for (std::int64_t y = top; y < bottom; ++y) {
        const std::uint8_t* inside = clipped_ ? mask.data() + (y - top) * area.width : nullptr;
        std::uint8_t* paint = colour_.bits + (std::size_t(y) * width_ + std::size_t(left)) * 4;
        std::uint8_t* cover = coverage_.bits + (std::size_t(y) * width_ + std::size_t(left)) * 4;
        for (std::int64_t x = left; x < right; ++x, paint += 4, cover += 4) {
            if (inside && !inside[x - left])
                continue;
            // The pixel's centre in the source rectangle's own units: whole
            // source pixels land on whole picture pixels, nearest first.
            const double dx = double(x) + 0.5 - target.topLeft.x;
            const double dy = double(y) + 0.5 - target.topLeft.y;
            const double u = (dx * down.y - dy * down.x) / det * w;
            const double v = (across.x * dy - across.y * dx) / det * h;
            if (!(u >= 0 && u < w && v >= 0 && v < h))
                continue;
            const std::uint8_t* s =
                bitmap.row(static_cast<std::uint32_t>(
                    source.y + std::min<std::int64_t>(std::int64_t(v), source.height - 1))) +
                (source.x + std::min<std::int64_t>(std::int64_t(u), source.width - 1)) * 4;
            putPixel(paint, cover, s, strength, op);
        }
    }
}

void GdiMetafileCanvas::drawText(const TextRun& run) {
    if (!ready() || run.text.empty())
        return;
    const FontHandle font = makeFont(run.font, run.angle);
    if (!font)
        return;
    const auto count = static_cast<UINT>(run.text.size());
    const double turn = run.angle * 3.14159265358979323846 / 180;
    const PointF along{std::cos(turn), -std::sin(turn)};
    PointF origin = run.origin;
    // Per-character starts become the distances between neighbouring
    // origins that ExtTextOutW takes, each rounded from the start.
    std::vector<INT> dx;
    if (run.offsets.size() == run.text.size()) {
        origin = origin + PointF{along.x * run.offsets[0], along.y * run.offsets[0]};
        dx.resize(run.text.size(), 0);
        for (std::size_t i = 0; i + 1 < run.offsets.size(); ++i)
            dx[i] = whole(run.offsets[i + 1]) - whole(run.offsets[i]);
    }
    const POINT at = pointOf(origin);
    const bool outlines = run.font.pixelSize > kLargestSmoothedText;
    for (Surface* s : {&colour_, &coverage_}) {
        HDC dc = s->dc.get();
        const SelectScope selected(dc, font.get());
        SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
        SetBkMode(dc, TRANSPARENT);
        if (!dx.empty()) {
            // The last character's own advance, so that underlines end with it.
            SIZE last{};
            GetTextExtentPoint32W(dc, wide(run.text) + count - 1, 1, &last);
            dx.back() = last.cx;
        }
        const Color color = s == &colour_ ? run.color : kCovered;
        SetTextColor(dc, rgb(color));
        if (outlines)
            BeginPath(dc);
        ExtTextOutW(dc, at.x, at.y, 0, nullptr, wide(run.text), count,
                    dx.empty() ? nullptr : dx.data());
        if (outlines) {
            EndPath(dc);
            fillPath(dc, color);
        }
    }
}

TextMetrics GdiMetafileCanvas::measureText(const std::u16string& text, const MetafileFont& font) {
    HDC dc = colour_.dc.get();
    const FontHandle handle = makeFont(font, 0);
    if (!dc || !handle)
        return {};
    const SelectScope selected(dc, handle.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE extent{};
    if (!text.empty())
        GetTextExtentPoint32W(dc, wide(text), static_cast<int>(text.size()), &extent);
    return {static_cast<double>(extent.cx), static_cast<double>(metrics.tmAscent),
            static_cast<double>(metrics.tmDescent)};
}

void GdiMetafileCanvas::setClip(std::span<const IntRect> rectangles) {
    clip_.assign(rectangles.begin(), rectangles.end());
    clipped_ = !rectangles.empty();
    if (!ready())
        return;
    if (!clipped_) {
        for (Surface* s : {&colour_, &coverage_})
            SelectClipRgn(s->dc.get(), nullptr);
        return;
    }
    // The rectangles cut to the picture; none left is a clip that lets
    // nothing through, not the absence of a clip.
    std::vector<RECT> rects;
    rects.reserve(clip_.size());
    for (const IntRect& r : clip_) {
        const auto at = [](std::int64_t v, std::uint32_t limit) {
            return static_cast<LONG>(std::clamp<std::int64_t>(v, 0, limit));
        };
        const RECT cut{at(r.x, width_), at(r.y, height_), at(r.right(), width_),
                       at(r.bottom(), height_)};
        if (cut.left < cut.right && cut.top < cut.bottom)
            rects.push_back(cut);
    }
    const RegionHandle region = regionOf(rects);
    for (Surface* s : {&colour_, &coverage_})
        SelectClipRgn(s->dc.get(), region.get());
}

Picture GdiMetafileCanvas::finish() {
    if (!ready())
        return {};
    flush();
    const std::size_t pixels = std::size_t{width_} * height_;
    LargeBuffer rgba(pixels * 4);
    const std::uint8_t* paint = colour_.bits;
    const std::uint8_t* cover = coverage_.bits;
    std::uint8_t* out = rgba.data();
    for (std::size_t i = 0; i < pixels; ++i, paint += 4, cover += 4, out += 4) {
        const unsigned a = std::max({cover[0], cover[1], cover[2]});
        if (a == 0) {
            std::memset(out, 0, 4);
            continue;
        }
        // The colour was painted over black in proportion to its coverage.
        out[0] = channel((paint[2] * 255U + a / 2) / a);
        out[1] = channel((paint[1] * 255U + a / 2) / a);
        out[2] = channel((paint[0] * 255U + a / 2) / a);
        out[3] = static_cast<std::uint8_t>(a);
    }
    const std::uint32_t width = width_, height = height_;
    reset();
    return Picture::fromRgba(width, height, std::move(rgba));
}

Picture renderMetafileWithGdi(std::span<const std::uint8_t> bytes) {
    GdiMetafileCanvas canvas;
    return renderMetafile(bytes, canvas);
}
