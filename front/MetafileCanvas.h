#pragma once

// The one surface the metafile players draw on, in picture pixels. The
// players parse the records, keep the device context, map every coordinate
// to the picture and apply every limit (picture size, paint budget, shapes
// cut to the picture, bitmap sizes, font sizes) before a call reaches a
// canvas; a canvas only paints, with whatever renderer its platform has
// (QPainter, GDI), and is never handed more than the limits allow.

#include "LargeBuffer.h"
#include "MetafileGeometry.h"
#include "Picture.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Color, Color) = default;
};

// How a fill, stroke or bitmap meets what is already there: painted over,
// or combined bit by bit with it (the raster operations GDI files use).
enum class RasterOp { Over, And, Or, Xor };

struct Pen {
    enum class Style { None, Solid, Dash, Dot, DashDot, DashDotDot };
    enum class Cap { Square, Round, Flat };
    enum class Join { Bevel, Round, Miter };
    Style style = Style::Solid;
    Color color;
    double width = 0; // picture pixels; 0: one pixel whatever the scale
    Cap cap = Cap::Square;
    Join join = Join::Bevel;

    static Pen none() {
        Pen pen;
        pen.style = Style::None;
        return pen;
    }
};

// Straight (not premultiplied) RGBA rows, tightly packed; at most
// kMaxDibPixels (MetafileDib.h).
struct MetafileBitmap {
    std::uint32_t width = 0, height = 0;
    LargeBuffer rgba; // width * height * 4 bytes

    MetafileBitmap() = default;
    // Room for the rows, not yet written.
    MetafileBitmap(std::uint32_t w, std::uint32_t h)
        : width(w)
        , height(h)
        , rgba(std::size_t{w} * h * 4) {}
    bool empty() const { return width == 0 || height == 0; }
    std::uint8_t* row(std::uint32_t y) { return rgba.data() + std::size_t{y} * width * 4; }
    const std::uint8_t* row(std::uint32_t y) const {
        return rgba.data() + std::size_t{y} * width * 4;
    }
};

struct Brush {
    enum class Style { None, Solid, Hatch, Pattern };
    // The six hatches of the metafile formats, in their order.
    enum class Hatch {
        Horizontal,
        Vertical,
        ForwardDiagonal,
        BackwardDiagonal,
        Cross,
        DiagonalCross
    };
    Style style = Style::Solid;
    Color color;
    Hatch hatch = Hatch::Horizontal;
    // A pattern tiles the picture from its top-left corner, one pattern
    // pixel to a picture pixel.
    std::shared_ptr<const MetafileBitmap> pattern;

    static Brush none() { return make(Style::None, {}); }
    static Brush solid(Color color) { return make(Style::Solid, color); }
    static Brush hatched(Color color, Hatch hatch) {
        Brush brush = make(Style::Hatch, color);
        brush.hatch = hatch;
        return brush;
    }
    static Brush patterned(std::shared_ptr<const MetafileBitmap> pattern) {
        Brush brush = make(Style::Pattern, {});
        brush.pattern = std::move(pattern);
        return brush;
    }

private:
    static Brush make(Style style, Color color) {
        Brush brush;
        brush.style = style;
        brush.color = color;
        return brush;
    }
};

struct ShapeStyle {
    Pen pen = Pen::none();
    Brush brush = Brush::none();
    // Behind hatches and the gaps of dashed lines when opaque.
    Color background{255, 255, 255};
    bool opaqueBackground = false;
    RasterOp op = RasterOp::Over;
};

// Where a bitmap's source rectangle lands: the images of its top-left,
// top-right and bottom-left corners (a parallelogram, so turned and sheared
// transfers need nothing more).
struct Parallelogram {
    PointF topLeft, topRight, bottomLeft;
};

struct MetafileFont {
    std::string face;   // UTF-8; empty: the platform's usual sans-serif face
    int pixelSize = 16; // em height in picture pixels, at least 1
    int weight = 400;   // 1 to 1000
    bool italic = false, underline = false, strikeOut = false;
};

struct TextMetrics {
    double advance = 0; // of the whole text, in picture pixels
    double ascent = 0, descent = 0;
};

struct TextRun {
    std::u16string text;
    MetafileFont font;
    PointF origin;    // the left end of the baseline, picture pixels
    double angle = 0; // of the baseline, degrees counter-clockwise
    Color color;
    // Where each character starts along the baseline from the origin; empty:
    // the font's own advances.
    std::vector<double> offsets;
};

class MetafileCanvas {
public:
    virtual ~MetafileCanvas() = default;
    // A transparent picture of this size (at most 16384 a side and 16 M
    // pixels); false when it cannot be made.
    virtual bool begin(std::uint32_t width, std::uint32_t height) = 0;
    virtual void drawPath(const Path& path, const ShapeStyle& style) = 0;
    // The source rectangle lies inside the bitmap.
    virtual void drawBitmap(const MetafileBitmap& bitmap, const IntRect& source,
                            const Parallelogram& target, RasterOp op, double opacity) = 0;
    virtual void drawText(const TextRun& run) = 0;
    virtual TextMetrics measureText(const std::u16string& text, const MetafileFont& font) = 0;
    // Later drawing shows only inside these rectangles; none: no clip.
    virtual void setClip(std::span<const IntRect> rectangles) = 0;
    // The picture drawn since begin(), as straight RGBA.
    virtual Picture finish() = 0;
};
