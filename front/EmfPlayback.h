#pragma once

// The state of one EMF's playback: the device context the records change,
// the objects they create and the canvas they draw on. Every family of
// record handlers (EmfState, EmfObjects, EmfShapes, EmfText, EmfBitmaps)
// works on it; EmfRecordTable says which handler plays which record.

#include "EmfRecordType.h"
#include "MetafileBytes.h"
#include "MetafileCanvas.h"
#include "MetafileDib.h"
#include "MetafileDraw.h"
#include "MetafileGeometry.h"
#include "MetafileRegion.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// Where one record lies in the file; its type may be one we do not know.
struct EmfRecord {
    std::uint32_t type;
    std::size_t offset;
    std::size_t size;
};

struct EmfLogFont {
    double height = 0; // logical units; 0 means the default size
    double escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    std::u16string face;
};

struct EmfPen {
    Pen pen;              // its width in logical units
    bool cosmetic = true; // drawn one device pixel wide whatever the transform
};

struct EmfObject {
    enum Kind { PenKind, BrushKind, FontKind } kind;
    EmfPen pen;
    Brush brush;
    EmfLogFont font;
};

struct Extent {
    double width = 1, height = 1;
};

struct EmfDcState {
    EmfMapMode mapMode = EmfMapMode::Text;
    PointF windowOrg, viewportOrg;
    Extent windowExt, viewportExt;
    Affine world;
    EmfPen pen;
    Brush brush = Brush::solid({255, 255, 255});
    EmfLogFont font;
    Color textColor{0, 0, 0};
    Color backColor{255, 255, 255};
    bool opaqueBack = true;
    FillRule fillRule = FillRule::EvenOdd;
    std::uint32_t textAlign = 0;
    bool clockwise = false;
    bool clipped = false;
    // In picture pixels; shared, as saved states copy it and a region may
    // be large. Never null.
    std::shared_ptr<const MetafileRegion> clip = std::make_shared<const MetafileRegion>();
    PointF current;
};

Color emfColor(std::uint32_t colorRef);

class EmfPlayback {
public:
    EmfPlayback(const MetafileBytes& bytes, MetafileCanvas& target, const Affine& deviceToImage,
                Extent devicePerMm, std::uint32_t pictureWidth, std::uint32_t pictureHeight)
        : in(bytes)
        , canvas(target)
        , toImage(deviceToImage)
        , perMm(devicePerMm)
        , width(pictureWidth)
        , height(pictureHeight)
        , budget(pictureWidth, pictureHeight) {}

    const MetafileBytes& in;
    MetafileCanvas& canvas;
    Affine toImage;              // reference device pixels to picture pixels
    Extent perMm;                // reference device pixels per millimetre
    std::uint32_t width, height; // the picture's
    PaintBudget budget;
    bool clipDirty = false; // the canvas's clip no longer matches dc.clip
    EmfDcState dc;
    std::vector<EmfDcState> saved;
    std::unordered_map<std::uint32_t, EmfObject> objects;
    // Patterns stay decoded for as long as their brush may be selected; all
    // the patterns of one file share the bitmap limit.
    std::uint64_t patternPixelsLeft = kMaxDibPixels;
    bool inPath = false;
    Path path;

    // The record being played and its fields, by offset from its start.
    const EmfRecord* rec = nullptr;
    std::uint8_t u8(std::size_t at) const { return in.u8(rec->offset + at); }
    std::uint16_t u16(std::size_t at) const { return in.u16(rec->offset + at); }
    std::int32_t i32(std::size_t at) const { return in.i32(rec->offset + at); }
    std::uint32_t u32(std::size_t at) const { return in.u32(rec->offset + at); }
    float f32(std::size_t at) const { return in.f32(rec->offset + at); }
    PointF point(std::size_t at) const { return {double(i32(at)), double(i32(at + 4))}; }
    PointF point16(std::size_t at) const {
        return {double(in.i16(rec->offset + at)), double(in.i16(rec->offset + at + 2))};
    }
    RectF rect(std::size_t at) const {
        return RectF::fromCorners(point(at), point(at + 8)).normalized();
    }
    bool fits(std::size_t at, std::size_t count) const {
        return at <= rec->size && count <= rec->size - at;
    }
    std::span<const std::uint8_t> slice(std::size_t at, std::size_t count) const {
        return in.slice(rec->offset + at, count);
    }

    Affine pageTransform() const;
    Affine transform() const { return dc.world * pageTransform() * toImage; }
    // Brings the canvas's clip up to date; false when nothing drawn now
    // can show (a transform that collapses the plane, an empty clip).
    bool prepare();
    // The pen as drawn under t, in picture pixels.
    Pen effectivePen(const Affine& t) const;
    // The style of a shape drawn now, stroked with the pen and filled with
    // the brush as asked.
    ShapeStyle style(const Affine& t, bool stroke, bool fill) const;
    void drawPath(const Path& shape, bool stroke, bool fill);
    // Fills a shape in picture pixels with the brush given.
    void fillPixels(const Path& pixels, const Brush& brush, RasterOp op = RasterOp::Over);
    // Inside BEGINPATH..ENDPATH a shape joins the path instead of being drawn.
    void addOrDraw(const Path& shape, bool stroke, bool fill);
    // The rectangles of an RGNDATA of the given size at the given offset;
    // empty when they do not fit the record.
    Path regionPath(std::size_t at, std::size_t size) const;
    // The pixels a shape (picture pixels) covers, as a clip region.
    MetafileRegion regionOf(const Path& pixels);
    void setClip(MetafileRegion region);
};
