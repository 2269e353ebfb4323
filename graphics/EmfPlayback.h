#pragma once

// The state of one EMF's playback: the device context the records change,
// the objects they create and the painter they draw with. Every family of
// record handlers (EmfState, EmfObjects, EmfShapes, EmfText, EmfBitmaps)
// works on it; EmfRecordTable says which handler plays which record.

#include "EmfRecordType.h"
#include "MetafileBytes.h"
#include "MetafileDib.h"
#include "MetafileDraw.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <span>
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
    QString face;
};

struct EmfPen {
    QPen pen{Qt::black, 0};
    bool cosmetic = true; // drawn one device pixel wide whatever the transform
};

struct EmfObject {
    enum Kind { PenKind, BrushKind, FontKind } kind;
    EmfPen pen;
    QBrush brush;
    EmfLogFont font;
};

struct EmfDcState {
    EmfMapMode mapMode = EmfMapMode::Text;
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    EmfPen pen;
    QBrush brush{Qt::white};
    EmfLogFont font;
    QColor textColor{Qt::black};
    QColor backColor{Qt::white};
    bool opaqueBack = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    std::uint32_t textAlign = 0;
    bool clockwise = false;
    bool clipped = false;
    QPainterPath clip; // in image pixels
    QPointF current;
};

QColor emfColor(std::uint32_t colorRef);
bool isFinite(const QTransform& t);

class EmfPlayback {
public:
    EmfPlayback(const MetafileBytes& bytes, QPainter& target, const QTransform& deviceToImage,
                QSizeF devicePerMm, QRectF bounds)
        : in(bytes)
        , painter(target)
        , toImage(deviceToImage)
        , perMm(devicePerMm)
        , imageRect(bounds)
        , budget(bounds.size()) {}

    const MetafileBytes& in;
    QPainter& painter;
    QTransform toImage; // reference device pixels to picture pixels
    QSizeF perMm;       // reference device pixels per millimetre
    QRectF imageRect;
    PaintBudget budget;
    bool clipDirty = true; // the painter's clip no longer matches dc.clip
    EmfDcState dc;
    std::vector<EmfDcState> saved;
    std::unordered_map<std::uint32_t, EmfObject> objects;
    // Patterns stay decoded for as long as their brush may be selected; all
    // the patterns of one file share the bitmap limit.
    std::uint64_t patternPixelsLeft = kMaxDibPixels;
    bool inPath = false;
    QPainterPath path;

    // The record being played and its fields, by offset from its start.
    const EmfRecord* rec = nullptr;
    std::uint8_t u8(std::size_t at) const { return in.u8(rec->offset + at); }
    std::uint16_t u16(std::size_t at) const { return in.u16(rec->offset + at); }
    std::int32_t i32(std::size_t at) const { return in.i32(rec->offset + at); }
    std::uint32_t u32(std::size_t at) const { return in.u32(rec->offset + at); }
    float f32(std::size_t at) const { return in.f32(rec->offset + at); }
    QPointF point(std::size_t at) const { return QPointF(i32(at), i32(at + 4)); }
    QPointF point16(std::size_t at) const {
        return QPointF(in.i16(rec->offset + at), in.i16(rec->offset + at + 2));
    }
    QRectF rect(std::size_t at) const { return QRectF(point(at), point(at + 8)).normalized(); }
    bool fits(std::size_t at, std::size_t count) const {
        return at <= rec->size && count <= rec->size - at;
    }
    std::span<const std::uint8_t> slice(std::size_t at, std::size_t count) const {
        return in.slice(rec->offset + at, count);
    }

    QTransform pageTransform() const;
    QTransform transform() const { return dc.world * pageTransform() * toImage; }
    // Sets clip and transform for the next drawing; false when nothing can show.
    bool prepare(bool stroke, bool fill);
    QPen effectivePen(const QTransform& t) const;
    void drawPath(const QPainterPath& shape, bool stroke, bool fill);
    // Inside BEGINPATH..ENDPATH a shape joins the path instead of being drawn.
    void addOrDraw(const QPainterPath& shape, bool stroke, bool fill);
    // The rectangles of an RGNDATA of the given size at the given offset;
    // empty when they do not fit the record.
    QPainterPath regionPath(std::size_t at, std::size_t size) const;
};
