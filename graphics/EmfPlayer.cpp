/*
 * Turns the bytes of an EMF file into a preview image. renderEmf first walks the whole record
 * chain and throws PictureError if it is broken, then takes the frame and scale from the header
 * and plays the records in file order onto one painter. A record changes the device context, the
 * object table or the current path, or it draws, so its result depends on the records before it.
 * Drawing goes through prepare, which sets transform, pen and brush, and shapes, text and bitmaps
 * also draw on a shared paint budget. Shapes and paths stay in logical units until they are drawn
 * or become a clip.
 */
#include "EmfPlayer.h"

#include "MetafileBytes.h"
#include "MetafileDib.h"
#include "MetafileDraw.h"
#include "MetafileSize.h"
#include "PictureError.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

// Records played: header, EOF, the mapping records (SETMAPMODE, SET/SCALE
// WINDOW/VIEWPORT EXT/ORG), SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM, SAVEDC,
// RESTOREDC, the object records (CREATEPEN, EXTCREATEPEN, CREATEBRUSHINDIRECT,
// CREATEDIBPATTERNBRUSHPT, EXTCREATEFONTINDIRECTW, SELECTOBJECT with stock
// objects, DELETEOBJECT), the DC settings (SETBKMODE, SETBKCOLOR,
// SETTEXTCOLOR, SETTEXTALIGN, SETPOLYFILLMODE, SETARCDIRECTION), MOVETOEX,
// LINETO, SETPIXELV, POLYLINE/POLYGON/POLYBEZIER and their -TO, -16 and
// POLYPOLY forms, RECTANGLE, ROUNDRECT, ELLIPSE, ARC, ARCTO, ANGLEARC, CHORD,
// PIE, the path records (BEGINPATH, ENDPATH, CLOSEFIGURE, ABORTPATH,
// FILLPATH, STROKEPATH, STROKEANDFILLPATH, SELECTCLIPPATH), EXTTEXTOUTW,
// EXTTEXTOUTA, BITBLT, STRETCHBLT, STRETCHDIBITS, SETDIBITSTODEVICE,
// ALPHABLEND, FILLRGN, PAINTRGN, INTERSECTCLIPRECT, EXCLUDECLIPRECT,
// EXTSELECTCLIPRGN and OFFSETCLIPRGN.
//
// Skipped (they change nothing a preview shows, or are rare enough that a
// preview without them is still faithful): GDICOMMENT (so EMF+ drawings show
// their EMF fallback), palettes, ICM and colour adjustment, SETROP2,
// SETSTRETCHBLTMODE, SETMAPPERFLAGS, SETBRUSHORGEX, SETMITERLIMIT,
// FLATTENPATH, WIDENPATH, POLYDRAW, EXTFLOODFILL, FRAMERGN, INVERTRGN,
// MASKBLT, PLGBLT, TRANSPARENTBLT, GRADIENTFILL, POLYTEXTOUT, SETLAYOUT and
// every record type we do not know.

namespace {

constexpr char kNotValid[] = "Metafile is not valid";
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t kHeaderMinSize = 88;
constexpr std::size_t kMaxSavedStates = 4096;

// The size counts the record's own type and size fields, so offset + size is where the next record
// starts. readChain has checked that this range lies inside the file.
struct Record {
    std::uint32_t type;
    std::size_t offset;
    std::size_t size;
};

// Checks the chain to its end before anything is drawn, so a file that breaks off late is refused
// instead of giving half a picture. The offset grows by at least 8 on each turn, which is why the
// loop must end.
std::vector<Record> readChain(const MetafileBytes& in) {
    std::vector<Record> records;
    std::size_t offset = 0;
    while (true) {
        if (!in.has(offset, 8))
            throw PictureError(kNotValid); // the chain ran out before EMR_EOF
        const std::uint32_t type = in.u32(offset);
        const std::uint32_t size = in.u32(offset + 4);
        // A size below 8 cannot even cover the two fields just read, and a size of 0 would keep
        // the loop on the same record for ever. Records are whole 32-bit words, so a size of 10 is
        // refused too.
        if (size < 8 || size % 4 != 0 || !in.has(offset, size))
            throw PictureError(kNotValid);
        // The first record must be the header. The 88 bytes asked for reach to the end of the last
        // field geometry reads, the millimetre height at 84.
        if (records.empty() &&
            (type != kEmrHeader || size < kHeaderMinSize || in.u32(offset + 40) != kEmfSignature))
            throw PictureError(kNotValid);
        records.push_back({type, offset, size});
        // The closing record is in the list as well; play has no case for it or for the header and
        // passes over both.
        if (type == kEmrEof)
            return records; // bytes after EMR_EOF are not part of the picture
        offset += size;
    }
}

// The sign of the height matters to textOut: a positive one is the height of the whole cell, a
// negative one that of the characters. Escapement is in tenths of a degree, and a weight of 0 is
// read as 400 by qtFont.
struct LogFont {
    double height = 0; // logical units; 0 means the default size
    double escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
};

struct Pen {
    // In Qt a width of 0 means a line one device pixel wide under any transform.
    QPen pen{Qt::black, 0};
    bool cosmetic = true; // drawn one device pixel wide whatever the transform
};

// One struct serves the three kinds of object. Just the member that matches kind is filled in; the
// others keep their defaults and must not be read.
struct GdiObject {
    enum Kind { PenKind, BrushKind, FontKind } kind;
    Pen pen;
    QBrush brush;
    LogFont font;
};

// What SAVEDC copies and RESTOREDC brings back. The object table and the path being built are
// members of the player instead, so restoring a state leaves them as they are.
struct DcState {
    int mapMode = 1;
    QPointF windowOrg, viewportOrg;
    // Extents of 1 by 1 give a scale of 1 if a file picks an extent-based mapping mode without
    // setting any extents.
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    Pen pen;
    QBrush brush{Qt::white};
    LogFont font;
    QColor textColor{Qt::black};
    QColor backColor{Qt::white};
    bool opaqueBack = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    std::uint32_t textAlign = 0;
    bool clockwise = false;
    bool clipped = false;
    QPainterPath clip; // in image pixels
    // In logical units, so a later change of mapping also moves where the next line starts from.
    QPointF current;
};

// Red is the lowest byte, then green, then blue: 0x000000FF is pure red. The top byte is dropped,
// so it never acts as alpha.
QColor colorRef(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// World transforms are floats straight from the file, and products of large ones can overflow, so
// the combined matrix has to be tested as well as the one read.
bool finite(const QTransform& t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// Plays records one at a time, keeping its state between calls, so one player must get one file's
// records in order. It holds references to the bytes and the painter, and both must outlive it.
class EmfPlayer {
public:
    EmfPlayer(const MetafileBytes& bytes, QPainter& target, const QTransform& deviceToImage,
              QSizeF devicePerMm, QRectF bounds)
        : in(bytes)
        , painter(target)
        , toImage(deviceToImage)
        , perMm(devicePerMm)
        , imageRect(bounds)
        , budget(bounds.size()) {}

    void play(const Record& r);

private:
    const MetafileBytes& in;
    QPainter& painter;
    QTransform toImage;
    QSizeF perMm;
    QRectF imageRect;
    // Sized from the picture and shared by the whole playback, so a file with very many large
    // drawings runs out of it instead of painting without end.
    PaintBudget budget;
    bool clipDirty = true; // the painter's clip no longer matches dc.clip
    DcState dc;
    std::vector<DcState> saved;
    // Goes down as pattern brushes are decoded and is not given back by DELETEOBJECT, because a
    // deleted brush may still be selected or held in a saved state.
    std::uint64_t patternPixelsLeft = kMaxDibPixels;
    std::unordered_map<std::uint32_t, GdiObject> objects;
    bool inPath = false;
    // Built in logical units and mapped by the transform in force when it is painted or made a
    // clip, not by the one in force when its points were added.
    QPainterPath path;

    // Field readers relative to the record.
    const Record* rec = nullptr;
    // Offsets count from the start of the record, whose type and size fill the first 8 bytes, so a
    // record's own fields begin at 8.
    std::int32_t i32(std::size_t at) const { return in.i32(rec->offset + at); }
    std::uint32_t u32(std::size_t at) const { return in.u32(rec->offset + at); }
    QPointF point(std::size_t at) const { return QPointF(i32(at), i32(at + 4)); }
    QPointF point16(std::size_t at) const {
        return QPointF(in.i16(rec->offset + at), in.i16(rec->offset + at + 2));
    }
    // Normalized, so a box whose corners are given in the opposite order still has a positive
    // width and height.
    QRectF rect(std::size_t at) const { return QRectF(point(at), point(at + 8)).normalized(); }
    // Subtracts instead of adding, so a huge offset or count cannot wrap round and pass. In a
    // record of 100 bytes, offset 96 leaves room for 4 bytes, and offset 104 fails on the first
    // test.
    bool fits(std::size_t at, std::size_t count) const {
        return at <= rec->size && count <= rec->size - at;
    }

    QTransform pageTransform() const;
    // Qt applies the left factor first: logical units go through the world transform, then to
    // reference device pixels, then to image pixels.
    QTransform transform() const { return dc.world * pageTransform() * toImage; }
    bool prepare(bool stroke, bool fill);
    QPen effectivePen(const QTransform& t) const;
    void drawPath(const QPainterPath& shape, bool stroke, bool fill);
    void addOrDraw(const QPainterPath& shape, bool stroke, bool fill);

    std::vector<QPointF> points(bool small, std::size_t countAt, std::size_t pointsAt) const;
    void polyRecord(bool small, bool closed, bool bezier, bool fromCurrent);
    void polyPolyRecord(bool small, bool closed);
    void arcRecord(int kind);
    void angleArc();
    void textOut(bool wide);
    void blt(QRectF dest, QRectF source, std::size_t infoAt, std::size_t bitsAt, std::uint32_t rop,
             bool bottomUpSource, double alpha);
    void patternBlt(QRectF dest, std::uint32_t rop);
    void bitBlt(bool stretch, bool alphaBlend);
    void stretchDiBits();
    void setDiBitsToDevice();
    void selectObject(std::uint32_t handle);
    void createPen(bool extended);
    void createBrush(bool pattern);
    void createFont();
    void combineClip(const QPainterPath& area, std::uint32_t mode);
    QPainterPath regionPath(std::size_t at, std::size_t size) const;
    void fillRegion(bool withBrush);
    void modifyWorld();
    void restoreDc(std::int32_t which);
};

// Gives the step from page units to reference device pixels as a scale for each axis and a shift.
// A mapping mode without a case of its own keeps a scale of 1.
QTransform EmfPlayer::pageTransform() const {
    double sx = 1, sy = 1;
    // The y scale is negative because these modes count upwards. At 4 device pixels per
    // millimetre, mode 2 turns 100 units into 40 pixels to the right, or 40 pixels up.
    auto metric = [&](double mmPerUnit) {
        sx = perMm.width() * mmPerUnit;
        sy = -perMm.height() * mmPerUnit;
    };
    switch (dc.mapMode) {
    case 2:
        metric(0.1);
        break; // MM_LOMETRIC
    case 3:
        metric(0.01);
        break; // MM_HIMETRIC
    case 4:
        metric(0.254);
        break; // MM_LOENGLISH
    case 5:
        metric(0.0254);
        break; // MM_HIENGLISH
    case 6:
        // A twip is 1/1440 inch, and an inch is 25.4 mm.
        metric(25.4 / 1440);
        break; // MM_TWIPS
    case 7:    // MM_ISOTROPIC
    case 8: {  // MM_ANISOTROPIC
        // A window extent of 0 would divide by zero, so the scale then stays at 1. A negative
        // extent is allowed and flips its axis.
        if (dc.windowExt.width() != 0 && dc.windowExt.height() != 0) {
            sx = dc.viewportExt.width() / dc.windowExt.width();
            sy = dc.viewportExt.height() / dc.windowExt.height();
        }
        // The isotropic mode needs equal scales, so both axes take the smaller one and keep their
        // signs: 2 and -3 become 2 and -2.
        if (dc.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    }
    default:
        break; // MM_TEXT: one unit, one device pixel
    }
    // Puts windowOrg on viewportOrg. With windowOrg 10, viewportOrg 5 and a scale of 2, the shift
    // is 5 - 20 = -15, so x = 10 goes to 20 - 15 = 5.
    return QTransform(sx, 0, 0, sy, dc.viewportOrg.x() - dc.windowOrg.x() * sx,
                      dc.viewportOrg.y() - dc.windowOrg.y() * sy);
}

// The root of the determinant is the mean scale of both axes. A pen 3 units wide at a scale of
// 0.25 would be 0.75 pixels, so it becomes width 0, which Qt draws one pixel wide.
QPen EmfPlayer::effectivePen(const QTransform& t) const {
    QPen pen = dc.pen.pen;
    const double scale = std::sqrt(std::abs(t.determinant()));
    // GDI never draws a visible pen thinner than one device pixel.
    if (dc.pen.cosmetic || pen.widthF() * scale < 1)
        pen.setWidthF(0);
    return pen;
}

// Sets clip and transform for the next drawing; false when nothing can show.
bool EmfPlayer::prepare(bool stroke, bool fill) {
    const QTransform t = transform();
    // A determinant of 0 means the picture is squeezed to a line or a point, where nothing has any
    // area. Callers must stop on false, since the painter has then not been set up for them.
    if (!finite(t) || t.determinant() == 0 || !std::isfinite(t.determinant()))
        return false;
    if (clipDirty) {
        // Setting a clip path costs a mask of the whole picture; records
        // that draw under an unchanged clip reuse it.
        painter.setTransform(QTransform());
        // The clip path is in image pixels, so it is set while the painter has no transform. Set
        // after the record's own transform, it would be mapped a second time.
        if (dc.clipped)
            painter.setClipPath(dc.clip);
        else
            painter.setClipping(false);
        clipDirty = false;
    }
    painter.setTransform(t);
    // A pen or brush not asked for is switched off explicitly, so nothing is left over from the
    // record before. Callers that pass false for both fill with a brush or colour of their own.
    painter.setPen(stroke ? effectivePen(t) : QPen(Qt::NoPen));
    painter.setBrush(fill ? dc.brush : QBrush(Qt::NoBrush));
    painter.setBackground(dc.backColor);
    painter.setBackgroundMode(dc.opaqueBack ? Qt::OpaqueMode : Qt::TransparentMode);
    return true;
}

// Transform, pen and brush are read back from the painter, which holds them as prepare has just
// set them.
void EmfPlayer::drawPath(const QPainterPath& shape, bool stroke, bool fill) {
    if (prepare(stroke, fill))
        drawMetafileShape(painter, shape, painter.transform(), painter.pen(), painter.brush(),
                          budget);
}

// While a path is open, the stroke and fill flags are dropped: the record that later paints the
// path decides between outline and inside.
void EmfPlayer::addOrDraw(const QPainterPath& shape, bool stroke, bool fill) {
    if (inPath)
        path.addPath(shape);
    else
        drawPath(shape, stroke, fill);
}

// Reads a counted list of points, 4 bytes each for the 16-bit form and 8 for the 32-bit one. The
// result is empty when the count is 0 or claims more than the record holds.
std::vector<QPointF> EmfPlayer::points(bool small, std::size_t countAt,
                                       std::size_t pointsAt) const {
    const std::uint32_t count = u32(countAt);
    const std::size_t each = small ? 4 : 8;
    // Checked before the reserve below, so a false count of billions cannot ask for that much
    // memory.
    if (!fits(pointsAt, std::size_t{count} * each))
        return {};
    std::vector<QPointF> result;
    result.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        result.push_back(small ? point16(pointsAt + i * each) : point(pointsAt + i * each));
    return result;
}

// POLYLINE, POLYGON, POLYBEZIER and their -TO forms; bounds at 8, count at 24.
void EmfPlayer::polyRecord(bool small, bool closed, bool bezier, bool fromCurrent) {
    const std::vector<QPointF> pts = points(small, 24, 28);
    if (pts.empty())
        return;
    QPainterPath shape;
    std::size_t i = 0;
    // The -TO forms start at the current position and use every point as a target. The others
    // spend their first point on the start.
    if (fromCurrent) {
        shape.moveTo(dc.current);
    } else {
        shape.moveTo(pts[0]);
        i = 1;
    }
    if (bezier) {
        // A curve takes three points, and one or two left over are ignored. Of 8 points without
        // fromCurrent, the first is the start, the next six make two curves and the last is
        // dropped.
        for (; i + 2 < pts.size(); i += 3)
            shape.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    } else {
        for (; i < pts.size(); ++i)
            shape.lineTo(pts[i]);
    }
    if (closed)
        shape.closeSubpath();
    shape.setFillRule(dc.fillRule);
    // The current position moves on even while a path is being built, so the next -TO record joins
    // where this one ends.
    if (fromCurrent)
        dc.current = shape.currentPosition();
    // A -TO shape that starts where the open path ends continues the same figure. Its elements are
    // copied one by one without the leading move, which would start a new figure and spoil a later
    // CLOSEFIGURE or fill.
    if (inPath && fromCurrent && !path.isEmpty() && path.currentPosition() == shape.elementAt(0)) {
        for (int e = 1; e < shape.elementCount(); ++e) {
            const QPainterPath::Element el = shape.elementAt(e);
            // Qt stores a curve as three elements, the first control point marked as a curve and
            // two data elements after it. They are used together, so the index skips the other
            // two.
            if (el.type == QPainterPath::CurveToElement && e + 2 < shape.elementCount()) {
                path.cubicTo(el, shape.elementAt(e + 1), shape.elementAt(e + 2));
                e += 2;
            } else {
                path.lineTo(el);
            }
        }
        return;
    }
    // Closed shapes are filled as well as outlined; open ones are outlined only.
    addOrDraw(shape, true, closed);
}

// POLYPOLYLINE and POLYPOLYGON: bounds, nPolys at 24, total at 28, counts at 32.
void EmfPlayer::polyPolyRecord(bool small, bool closed) {
    const std::uint32_t polys = u32(24);
    const std::uint32_t total = u32(28);
    const std::size_t each = small ? 4 : 8;
    if (!fits(32, std::size_t{polys} * 4))
        return;
    // The points follow the table of counts, so with 2 polygons they begin at 32 + 8 = 40.
    const std::size_t pointsAt = 32 + std::size_t{polys} * 4;
    if (!fits(pointsAt, std::size_t{total} * each))
        return;
    QPainterPath shape;
    shape.setFillRule(dc.fillRule);
    std::size_t next = 0;
    for (std::uint32_t p = 0; p < polys; ++p) {
        const std::uint32_t count = u32(32 + p * 4);
        // next never passes total, so the subtraction cannot wrap. One bad count drops the whole
        // record, as nothing has been drawn yet.
        if (count > total - next)
            return; // the counts claim more points than the record holds
        // i restarts with each polygon, while next runs on through the shared list of points.
        // Counts of 3 and 4 use points 0 to 2 and 3 to 6.
        for (std::uint32_t i = 0; i < count; ++i, ++next) {
            const std::size_t at = pointsAt + next * each;
            const QPointF pt = small ? point16(at) : point(at);
            if (i == 0)
                shape.moveTo(pt);
            else
                shape.lineTo(pt);
        }
        if (closed && count > 0)
            shape.closeSubpath();
    }
    addOrDraw(shape, true, closed);
}

// Gives the angle in degrees of a point seen from the centre of an ellipse. Dividing by the radii
// turns the ellipse into a circle: with centre (0, 0) and radii 20 and 10, the point (20, -10)
// becomes (1, -1) and gives 45. A radius of 0 counts as 1 to avoid dividing by zero.
double angleOf(QPointF center, QPointF radii, QPointF p) {
    // Qt measures angles with y pointing up, on the unit circle of the box.
    const double dx = (p.x() - center.x()) / (radii.x() == 0 ? 1 : radii.x());
    const double dy = (p.y() - center.y()) / (radii.y() == 0 ? 1 : radii.y());
    return std::atan2(-dy, dx) * 180 / std::numbers::pi;
}

// ARC (0), CHORD (1), PIE (2), ARCTO (3): box at 8, start at 24, end at 32.
void EmfPlayer::arcRecord(int kind) {
    const QRectF box = rect(8);
    const QPointF c = box.center();
    const QPointF radii(box.width() / 2, box.height() / 2);
    const double start = angleOf(c, radii, point(24));
    double sweep = angleOf(c, radii, point(32)) - start;
    // Brings the sweep to the side the arc direction asks for. With start 90 and end 0 the
    // difference is -90: clockwise keeps it, counterclockwise makes it 270. Equal angles give a
    // full turn, not an empty arc.
    if (dc.clockwise) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    QPainterPath shape;
    // arcTo draws a line from the path's position to the start of the arc. A pie wants that line
    // from the centre and ARCTO from the current position; for the others arcMoveTo goes to the
    // start first, so no line appears.
    if (kind == 2)
        shape.moveTo(c);
    else if (kind == 3)
        shape.moveTo(dc.current);
    else
        shape.arcMoveTo(box, start);
    shape.arcTo(box, start, sweep);
    if (kind == 1 || kind == 2)
        shape.closeSubpath();
    if (kind == 3)
        dc.current = shape.currentPosition();
    addOrDraw(shape, true, kind == 1 || kind == 2);
}

// ANGLEARC: centre at 8, radius at 16, start and sweep angles (floats) at 20.
void EmfPlayer::angleArc() {
    const QPointF c = point(8);
    const double r = u32(16);
    const double start = in.f32(rec->offset + 20);
    const double sweep = in.f32(rec->offset + 24);
    // Must come before the clamp below, which would let a NaN through.
    if (!std::isfinite(start) || !std::isfinite(sweep))
        return;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath shape;
    shape.moveTo(dc.current);
    // Held to ten turns either way, so a sweep of 1e30 becomes 3600. The line from the current
    // position to the start of the arc is part of the record's shape.
    shape.arcTo(box, start, std::clamp(sweep, -3600.0, 3600.0));
    dc.current = shape.currentPosition();
    addOrDraw(shape, true, false);
}

// Builds the Qt font for a size in image pixels. Qt needs a whole pixel size above 0 and a weight
// from 1 to 1000, so both are forced into range.
QFont qtFont(const LogFont& f, double pixelSize) {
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
void EmfPlayer::textOut(bool wide) {
    const std::uint32_t count = u32(44);
    const std::uint32_t offString = u32(48);
    const std::uint32_t options = u32(52);
    const std::uint32_t offDx = u32(72);
    const std::size_t charSize = wide ? 2 : 1;
    // The string's offset counts from the start of the record, and the whole string must lie
    // inside it, or the text is skipped.
    if (count == 0 || !fits(offString, std::size_t{count} * charSize))
        return;
    QString text;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = rec->offset + offString + i * charSize;
        // One QChar is added for each unit read, so an index into the text is also an index into
        // the advances at offDx.
        text.append(wide ? QChar(in.u16(at)) : QChar(in.u8(at)));
    }
    // Without a usable table of advances the text is still drawn, spaced by the font's own widths.
    const bool haveDx = offDx != 0 && fits(offDx, std::size_t{count} * 4);
    // Bit 1 of the alignment means the text starts at the current position and moves it on; the
    // record's own reference point is then ignored.
    const QPointF reference = (dc.textAlign & 1) ? dc.current : point(36);
    const QTransform t = transform();
    if (!finite(t) || t.determinant() == 0)
        return;
    // The lengths of the transformed unit vectors, so a rotation does not change the size of the
    // text: turned by 90 degrees at double size, both are still 2.
    const double scaleY = std::hypot(t.m21(), t.m22());
    const double scaleX = std::hypot(t.m11(), t.m12());
    // Caps font height and advances at what could matter for this picture. An image of 400 by 300
    // gives 816 pixels.
    const double limit = std::max(imageRect.width(), imageRect.height()) * 2 + 16;
    double height = std::abs(dc.font.height) * scaleY;
    if (dc.font.height == 0)
        height = 16;
    height = std::min(height, limit);
    QFont font = qtFont(dc.font, height);
    // Measures the font at the wanted height and scales it so that the cell fits. If 20 pixels are
    // wanted and the font measures 23, the size becomes 20 * 20 / 23 = 17.4, rounded to 17.
    if (dc.font.height > 0) {
        // A positive height is the cell height, ascent plus descent.
        const QFontMetricsF probe(font);
        if (probe.height() > 0)
            font = qtFont(dc.font, std::min(limit, height * height / probe.height()));
    }
    const QFontMetricsF metrics(font);
    std::vector<double> advances;
    double width = 0;
    if (haveDx) {
        // Stores where each character starts, not how wide it is: steps of 5, 7 and 6 give starts
        // of 0, 5 and 12 and a width of 18.
        for (std::uint32_t i = 0; i < count; ++i) {
            const double step = std::min(limit, std::abs(i32(offDx + i * 4) * scaleX));
            advances.push_back(width);
            width += step;
        }
    } else {
        width = metrics.horizontalAdvance(text);
    }
    double x = 0;
    // Centred is 6 and right-aligned is 2, so the bits of 6 overlap those of 2 and centred has to
    // be tested first.
    if ((dc.textAlign & 6) == 6)
        x = -width / 2;
    else if (dc.textAlign & 2)
        x = -width;
    // y is where the baseline lies relative to the reference point. Top alignment puts it one
    // ascent below, baseline alignment (24) on the point, and bottom alignment (8) one descent
    // above. As 24 contains 8, it is tested first.
    double y = metrics.ascent();
    if ((dc.textAlign & 24) == 24)
        y = 0;
    else if (dc.textAlign & 8)
        y = -metrics.descent();

    // This rectangle is in logical units, so it is painted under the record's transform, before
    // the painter is switched to the upright one for the glyphs.
    if ((options & 2) && prepare(false, false) && // ETO_OPAQUE: the rectangle is filled first
        budget.spend(painter.transform().mapRect(rect(56))))
        painter.fillRect(rect(56), dc.backColor);
    if (!prepare(false, false))
        return;
    if (options & 4) { // ETO_CLIPPED
        // Also needs the record's transform, which prepare has just set. The narrower clip belongs
        // to this text alone, so the flag below makes the next prepare put back the context's own
        // clip.
        painter.setClipRect(rect(56), dc.clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        clipDirty = true;
    }
    // From here on the layout is in image pixels around the mapped reference point. The font size
    // already contains the scale, so applying the full transform would scale the glyphs twice.
    const QPointF anchor = t.map(reference);
    QTransform upright;
    upright.translate(anchor.x(), anchor.y());
    // Escapement counts tenths of a degree counterclockwise, while Qt turns clockwise for positive
    // angles: 900 becomes -90.
    upright.rotate(-dc.font.escapement / 10);
    painter.setTransform(upright);
    if (!budget.spend(upright.mapRect(QRectF(x, y - metrics.ascent(), width, metrics.height()))))
        return;
    painter.setFont(font);
    if (dc.opaqueBack)
        painter.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), dc.backColor);
    // Glyph outlines filled as a path: the painter's glyph cache grows with
    // every distinct glyph and size a file asks for, without bound.
    QPainterPath glyphs;
    if (haveDx) {
        for (std::uint32_t i = 0; i < count; ++i)
            glyphs.addText(QPointF(x + advances[i], y), font, QString(text[static_cast<int>(i)]));
    } else {
        glyphs.addText(QPointF(x, y), font, text);
    }
    painter.fillPath(glyphs, dc.textColor);
    // Moves the current position past the text, back in logical units: 120 pixels at a scale of 2
    // are 60 units. The scale can be 0 in theory, hence the test before dividing.
    if (dc.textAlign & 1)
        dc.current = reference + QPointF(scaleX > 0 ? width / scaleX : 0, 0);
}

// Maps a raster operation to a Qt composition mode. The inverted copy has no mode here and counts
// as a plain one, since blt has already inverted the pixels.
QPainter::CompositionMode compositionFor(std::uint32_t rop) {
    switch (rop) {
    case 0x008800C6:
        return QPainter::RasterOp_SourceAndDestination; // SRCAND
    case 0x00EE0086:
        return QPainter::RasterOp_SourceOrDestination; // SRCPAINT
    case 0x00660046:
        return QPainter::RasterOp_SourceXorDestination; // SRCINVERT
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Draws the bitmap stored in the current record. infoAt and bitsAt say where the (offset, size)
// pairs of its header and its rows are. Callers pass a normalized source, while a negative size in
// dest asks for mirroring.
void EmfPlayer::blt(QRectF dest, QRectF source, std::size_t infoAt, std::size_t bitsAt,
                    std::uint32_t rop, bool bottomUpSource, double alpha) {
    const std::uint32_t offInfo = u32(infoAt), sizeInfo = u32(infoAt + 4);
    const std::uint32_t offBits = u32(bitsAt), sizeBits = u32(bitsAt + 4);
    if (!fits(offInfo, sizeInfo) || !fits(offBits, sizeBits))
        return;
    QImage image = decodeDib(in.slice(rec->offset + offInfo, sizeInfo),
                             in.slice(rec->offset + offBits, sizeBits));
    if (image.isNull())
        return;
    if (rop == 0x00330008) // NOTSRCCOPY
        image.invertPixels();
    // The field at 8 in the bitmap header is its height, positive when the rows run bottom-up. The
    // source is then counted from the last row: in 100 rows, a source from 10 to 30 becomes 70 to
    // 90.
    if (bottomUpSource && in.i32(rec->offset + offInfo + 8) > 0)
        source.moveTop(image.height() - source.bottom());
    if (source.isEmpty())
        source = image.rect();
    // The copy below holds at most the bitmap, never the file's source
    // rectangle, which may be hundreds of millions of rows around it.
    const std::optional<BitmapArea> area = cutToBitmap(dest, source, image.size());
    if (!area)
        return;
    QRect from = area->source;
    QRectF to = area->dest;
    const bool mirrorX = to.width() < 0, mirrorY = to.height() < 0;
    // Cuts out the part first and mirrors just that, so the source becomes the whole of the new,
    // smaller image. Mirroring the full bitmap would leave the source rectangle on the wrong part.
    if (mirrorX || mirrorY) {
        image = image.copy(from).mirrored(mirrorX, mirrorY);
        from = image.rect();
        to = to.normalized();
    }
    if (!prepare(false, false) || !budget.spend(painter.transform().mapRect(to)))
        return;
    painter.setCompositionMode(compositionFor(rop));
    painter.setOpacity(alpha);
    painter.drawImage(to, image, from);
    // prepare does not reset opacity or composition mode, so they are put back here; otherwise the
    // next shape would be drawn with this bitmap's settings.
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void EmfPlayer::patternBlt(QRectF dest, std::uint32_t rop) {
    if (!prepare(false, false) || !budget.spend(painter.transform().mapRect(dest)))
        return;
    // These operations use no source. The context's brush is passed directly because prepare was
    // asked for none.
    switch (rop) {
    case 0x00000042:
        painter.fillRect(dest, Qt::black);
        break; // BLACKNESS
    case 0x00FF0062:
        painter.fillRect(dest, Qt::white);
        break; // WHITENESS
    case 0x00F00021:
        painter.fillRect(dest, dc.brush);
        break;       // PATCOPY
    case 0x005A0049: // PATINVERT
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(dest, dc.brush);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    default:
        break; // destination-only raster operations are not shown
    }
}

// BITBLT, STRETCHBLT and ALPHABLEND share one layout: destination at 24,
// raster operation (or blend function) at 40, source origin at 44, source
// transform at 52, colour and usage, the bitmap at 84 and, when stretched, the
// source size at 100.
void EmfPlayer::bitBlt(bool stretch, bool alphaBlend) {
    const QRectF dest(i32(24), i32(28), i32(32), i32(36));
    const std::uint32_t rop = u32(40);
    if (!fits(0, 100))
        return;
    // The field at 88 is the size of the bitmap header; 0 means the record carries no bitmap. An
    // alpha blend then has nothing to draw, while the other two kinds may still paint with the
    // brush.
    if (u32(88) == 0) {
        if (!alphaBlend)
            patternBlt(dest.normalized(), rop);
        return;
    }
    // BITBLT has no source size of its own, so the destination's is used; the stretched forms
    // replace it with the size at 100.
    QRectF source(i32(44), i32(48), dest.width(), dest.height());
    if (stretch) {
        if (!fits(0, 108))
            return;
        source.setSize(QSizeF(i32(100), i32(104)));
    }
    double alpha = 1;
    // The third byte of the blend function is the opacity of the whole bitmap: 0x00800000 gives
    // 128 / 255, about 0.5. The field is then no raster operation, so blt gets the code for a
    // plain copy instead.
    if (alphaBlend)
        alpha = ((rop >> 16) & 0xFF) / 255.0;
    blt(dest, source.normalized(), 84, 92, alphaBlend ? 0x00CC0020 : rop, false, alpha);
}

// STRETCHDIBITS: destination at 24, source at 32, bitmap at 48, usage at 64,
// raster operation at 68, destination size at 72.
void EmfPlayer::stretchDiBits() {
    if (!fits(0, 80))
        return;
    const QRectF dest(i32(24), i32(28), i32(72), i32(76));
    const QRectF source(i32(32), i32(36), i32(40), i32(44));
    blt(dest, source.normalized(), 48, 56, u32(68), true, 1);
}

// SETDIBITSTODEVICE: destination at 24, source at 32, bitmap at 48.
void EmfPlayer::setDiBitsToDevice() {
    if (!fits(0, 76))
        return;
    const QRectF source(i32(32), i32(36), i32(40), i32(44));
    // This record has no destination size, so the source's is used and the bitmap is not stretched
    // against logical units.
    const QRectF dest(i32(24), i32(28), source.width(), source.height());
    blt(dest, source.normalized(), 48, 56, 0x00CC0020, true, 1);
}

void EmfPlayer::selectObject(std::uint32_t handle) {
    // The top bit marks a stock object, which is not in the table: 0x80000005 is stock object 5,
    // the empty brush. An unknown stock number leaves the selection alone.
    if (handle & 0x80000000) {
        switch (handle & 0x7FFFFFFF) {
        case 0:
            dc.brush = QBrush(Qt::white);
            break;
        case 1:
            dc.brush = QBrush(QColor(0xC0, 0xC0, 0xC0));
            break;
        case 2:
            dc.brush = QBrush(QColor(0x80, 0x80, 0x80));
            break;
        case 3:
            dc.brush = QBrush(QColor(0x40, 0x40, 0x40));
            break;
        case 4:
            dc.brush = QBrush(Qt::black);
            break;
        case 5:
            dc.brush = QBrush(Qt::NoBrush);
            break;
        case 6:
            dc.pen = Pen{QPen(Qt::white, 0), true};
            break;
        case 7:
            dc.pen = Pen{QPen(Qt::black, 0), true};
            break;
        case 8:
            dc.pen = Pen{QPen(Qt::NoPen), true};
            break;
        case 18:
            dc.brush = QBrush(Qt::white);
            break; // DC_BRUSH
        case 19:
            dc.pen = Pen{QPen(Qt::black, 0), true};
            break; // DC_PEN
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            // The stock fonts share the default settings: height 0, which textOut draws at 16
            // pixels, and no face name, which qtFont turns into Arial.
            dc.font = LogFont{};
            break;
        default:
            break;
        }
        return;
    }
    // An unknown handle, such as that of a record that was too short to create its object, keeps
    // what was selected before.
    const auto found = objects.find(handle);
    if (found == objects.end())
        return;
    const GdiObject& object = found->second;
    switch (object.kind) {
    case GdiObject::PenKind:
        dc.pen = object.pen;
        break;
    case GdiObject::BrushKind:
        dc.brush = object.brush;
        break;
    case GdiObject::FontKind:
        dc.font = object.font;
        break;
    }
}

// The style packs several fields: dashes in the lowest 4 bits, cap in 0xF00, join in 0xF000. So
// 0x12201 is a geometric dashed pen with a flat cap and a mitred join. Caps and joins are read for
// geometric pens only.
Pen makePen(std::uint32_t style, double width, QColor color, bool geometric) {
    Pen result;
    if ((style & 0xF) == 5) { // PS_NULL
        result.pen = QPen(Qt::NoPen);
        return result;
    }
    result.pen = QPen(color, width);
    // The first test also covers negative widths. Such a pen is drawn one pixel wide.
    result.cosmetic = width <= 0 || !std::isfinite(width);
    switch (style & 0xF) {
    case 1:
        result.pen.setStyle(Qt::DashLine);
        break;
    case 2:
        result.pen.setStyle(Qt::DotLine);
        break;
    case 3:
        result.pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        result.pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        break;
    }
    if (geometric) {
        const std::uint32_t cap = style & 0xF00, join = style & 0xF000;
        result.pen.setCapStyle(cap == 0x100   ? Qt::SquareCap
                               : cap == 0x200 ? Qt::FlatCap
                                              : Qt::RoundCap);
        result.pen.setJoinStyle(join == 0x1000   ? Qt::BevelJoin
                                : join == 0x2000 ? Qt::MiterJoin
                                                 : Qt::RoundJoin);
    } else {
        result.pen.setCapStyle(Qt::RoundCap);
        result.pen.setJoinStyle(Qt::RoundJoin);
    }
    return result;
}

void EmfPlayer::createPen(bool extended) {
    GdiObject object{GdiObject::PenKind, {}, {}, {}};
    if (extended) {
        if (!fits(0, 48))
            return;
        const std::uint32_t style = u32(28);
        const bool geometric = (style & 0x10000) != 0;
        // Pens that are not geometric get width 0 whatever the record says, which makes makePen
        // mark them as cosmetic.
        object.pen = makePen(style, geometric ? u32(32) : 0, colorRef(u32(40)), geometric);
        if (u32(36) == 1) // BS_NULL brush: nothing is drawn
            object.pen.pen = QPen(Qt::NoPen);
    } else {
        if (!fits(0, 28))
            return;
        object.pen = makePen(u32(12), i32(16), colorRef(u32(24)), false);
    }
    // A handle already in use is overwritten. Records that are too short have returned before this
    // and leave the table as it was.
    objects[u32(8)] = object;
}

// The table's order follows the hatch numbers 0 to 5 in the file, so it must not be rearranged.
// Any other number gives a solid brush.
QBrush hatchBrush(std::uint32_t hatch, QColor color) {
    static constexpr Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,
                                                Qt::FDiagPattern, Qt::BDiagPattern,
                                                Qt::CrossPattern, Qt::DiagCrossPattern};
    return QBrush(color, hatch < 6 ? styles[hatch] : Qt::SolidPattern);
}

void EmfPlayer::createBrush(bool pattern) {
    GdiObject object{GdiObject::BrushKind, {}, {}, {}};
    if (pattern) {
        if (!fits(0, 32))
            return;
        const std::uint32_t offInfo = u32(16), sizeInfo = u32(20);
        const std::uint32_t offBits = u32(24), sizeBits = u32(28);
        if (!fits(offInfo, sizeInfo) || !fits(offBits, sizeBits))
            return;
        // A brush keeps its pattern for as long as the file may select it, so
        // all the patterns of one file share one allowance of pixels; a
        // pattern beyond it is shown as a grey brush, like one we cannot read.
        const std::span<const std::uint8_t> info = in.slice(rec->offset + offInfo, sizeInfo);
        const std::uint64_t pixels = dibPixels(info);
        QImage image;
        // The size is taken from the header before decoding, so a pattern over the allowance costs
        // no memory. One that fails to decode is not charged.
        if (pixels <= patternPixelsLeft) {
            image = decodeDib(info, in.slice(rec->offset + offBits, sizeBits));
            if (!image.isNull())
                patternPixelsLeft -= pixels;
        }
        object.brush = image.isNull() ? QBrush(Qt::gray) : QBrush(image);
    } else {
        if (!fits(0, 24))
            return;
        const std::uint32_t style = u32(12);
        const QColor color = colorRef(u32(16));
        // Style 1 is the empty brush and 2 a hatched one; any other is drawn as solid colour.
        if (style == 1)
            object.brush = QBrush(Qt::NoBrush);
        else if (style == 2)
            object.brush = hatchBrush(u32(20), color);
        else
            object.brush = QBrush(color);
    }
    objects[u32(8)] = object;
}

// EXTCREATEFONTINDIRECTW: handle at 8, LOGFONTW at 12 (face name at 40).
void EmfPlayer::createFont() {
    // The face name is 32 units of 2 bytes from offset 40, and 40 + 64 = 104. A name that fills
    // its field has no closing zero, which is why the loop below also stops at 32.
    if (!fits(0, 104))
        return;
    GdiObject object{GdiObject::FontKind, {}, {}, {}};
    LogFont& f = object.font;
    f.height = i32(12);
    f.escapement = i32(20);
    f.weight = i32(28);
    f.italic = in.u8(rec->offset + 32) != 0;
    f.underline = in.u8(rec->offset + 33) != 0;
    f.strikeOut = in.u8(rec->offset + 34) != 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint16_t c = in.u16(rec->offset + 40 + i * 2);
        if (c == 0)
            break;
        f.face.append(QChar(c));
    }
    objects[u32(8)] = object;
}

// Works out the new clip from the present one and an area that must already be in image pixels. An
// unknown mode returns early and changes nothing.
void EmfPlayer::combineClip(const QPainterPath& area, std::uint32_t mode) {
    QPainterPath current = dc.clip;
    // With no clip set, the whole image stands in for it, so that excluding a rectangle leaves the
    // rest of the picture and not an empty area.
    if (!dc.clipped) {
        current = QPainterPath();
        current.addRect(imageRect);
    }
    switch (mode) {
    case 1:
        dc.clip = current.intersected(area);
        break; // RGN_AND
    case 2:
        dc.clip = current.united(area);
        break; // RGN_OR
    case 3:
        // Mode 3 is exclusive or: what lies in one of the two areas but not in both.
        dc.clip = current.subtracted(area).united(area.subtracted(current));
        break;
    case 4:
        dc.clip = current.subtracted(area);
        break; // RGN_DIFF
    case 5:
        dc.clip = area;
        break; // RGN_COPY
    default:
        return;
    }
    dc.clipped = true;
}

// RGNDATA: a 32-byte header (count at 8), then the rectangles.
QPainterPath EmfPlayer::regionPath(std::size_t at, std::size_t size) const {
    QPainterPath area;
    if (size < 32 || !fits(at, size))
        return area;
    const std::uint32_t count = u32(at + 8);
    // Each rectangle takes 16 bytes after the 32-byte header. The product is taken in 64 bits, as
    // a count of 0x10000000 would wrap to 0 in 32 bits and pass.
    if (std::uint64_t{count} * 16 > size - 32)
        return area;
    for (std::uint32_t i = 0; i < count; ++i)
        area.addRect(rect(at + 32 + i * 16));
    return area;
}

// FILLRGN (brush at 28, region at 32) and PAINTRGN (region at 28), logical units.
void EmfPlayer::fillRegion(bool withBrush) {
    const std::uint32_t size = u32(24);
    QBrush brush = dc.brush;
    if (withBrush) {
        // If the handle is unknown or names something other than a brush, the region is filled
        // with the selected brush.
        const auto found = objects.find(u32(28));
        if (found != objects.end() && found->second.kind == GdiObject::BrushKind)
            brush = found->second.brush;
    }
    const QPainterPath area = regionPath(withBrush ? 32 : 28, size);
    if (prepare(false, false) && budget.spend(painter.transform().mapRect(area.boundingRect())))
        painter.fillPath(area, brush);
}

void EmfPlayer::modifyWorld() {
    const std::size_t at = rec->offset + 8;
    const QTransform x(in.f32(at), in.f32(at + 4), in.f32(at + 8), in.f32(at + 12), in.f32(at + 16),
                       in.f32(at + 20));
    if (!finite(x))
        return;
    // Type 35 carries a matrix and no mode, so it is treated as mode 4, which replaces the world
    // transform. Mode 2 applies the new matrix before the present one, mode 3 after it.
    switch (rec->type == 35 ? 4 : u32(32)) {
    case 1:
        dc.world = QTransform();
        break;
    case 2:
        dc.world = x * dc.world;
        break;
    case 3:
        dc.world = dc.world * x;
        break;
    case 4:
        dc.world = x;
        break;
    default:
        break;
    }
}

// A negative number counts back from the latest SAVEDC, a positive one names
// a saved state from the first (1); the states above it are dropped.
void EmfPlayer::restoreDc(std::int32_t which) {
    // With 3 saved states, -1 gives index 2 and 1 gives index 0. The sum is made in 64 bits so
    // that an extreme number from the file cannot overflow.
    const std::int64_t count = static_cast<std::int64_t>(saved.size());
    const std::int64_t index = which < 0 ? count + which : std::int64_t{which} - 1;
    if (which == 0 || index < 0 || index >= count)
        return;
    dc = saved[static_cast<std::size_t>(index)];
    // The restored state is dropped too, since index counts just the states below it; the same
    // SAVEDC cannot be restored twice.
    saved.resize(static_cast<std::size_t>(index));
    clipDirty = true;
}

// Plays one record. Records that set state write to dc at once, and later drawing picks the change
// up from there.
void EmfPlayer::play(const Record& r) {
    // Must come first, because the field readers and the methods called below work on the record
    // rec points to.
    rec = &r;
    switch (r.type) {
    case 2:
        polyRecord(false, false, true, false);
        break; // POLYBEZIER
    case 3:
        polyRecord(false, true, false, false);
        break; // POLYGON
    case 4:
        polyRecord(false, false, false, false);
        break; // POLYLINE
    case 5:
        polyRecord(false, false, true, true);
        break; // POLYBEZIERTO
    case 6:
        polyRecord(false, false, false, true);
        break; // POLYLINETO
    case 7:
        polyPolyRecord(false, false);
        break; // POLYPOLYLINE
    case 8:
        polyPolyRecord(false, true);
        break; // POLYPOLYGON
    case 9:
        dc.windowExt = QSizeF(i32(8), i32(12));
        break; // SETWINDOWEXTEX
    case 10:
        dc.windowOrg = point(8);
        break; // SETWINDOWORGEX
    case 11:
        dc.viewportExt = QSizeF(i32(8), i32(12));
        break; // SETVIEWPORTEXTEX
    case 12:
        dc.viewportOrg = point(8);
        break; // SETVIEWPORTORGEX
    case 15:   // SETPIXELV
        if (prepare(false, false)) {
            // A pixel stays one image pixel at any scale: a point that maps to (10.7, 3.2) fills
            // the pixel at (10, 3). The transform is dropped for that, and the next prepare sets
            // it again.
            const QPointF p = transform().map(point(8));
            painter.setTransform(QTransform());
            painter.fillRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1, 1), colorRef(u32(16)));
        }
        break;
    case 17:
        dc.mapMode = i32(8);
        break; // SETMAPMODE
    case 18:
        dc.opaqueBack = u32(8) == 2;
        break; // SETBKMODE
    case 19:
        dc.fillRule = u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case 22:
        dc.textAlign = u32(8);
        break; // SETTEXTALIGN
    case 24:
        dc.textColor = colorRef(u32(8));
        break; // SETTEXTCOLOR
    case 25:
        dc.backColor = colorRef(u32(8));
        break; // SETBKCOLOR
    case 26:   // OFFSETCLIPRGN
        if (dc.clipped) {
            // The record gives a distance, not a point, so the mapped origin is subtracted to take
            // the shifts out and leave the scale.
            const QPointF d = pageTransform().map(point(8)) - pageTransform().map(QPointF());
            dc.clip.translate(toImage.map(d) - toImage.map(QPointF()));
            clipDirty = true;
        }
        break;
    case 27:
        // Inside a path this also starts a new figure there, so the lines that follow do not join
        // the one before.
        dc.current = point(8);
        if (inPath)
            path.moveTo(dc.current);
        break; // MOVETOEX
    case 29:   // EXCLUDECLIPRECT
    case 30: { // INTERSECTCLIPRECT
        QPainterPath area;
        area.addRect(rect(8));
        // Mapped as a path and not as a rectangle, so it keeps its true shape under a rotated
        // world transform.
        combineClip(transform().map(area), r.type == 29 ? 4 : 1);
        break;
    }
    case 31:   // SCALEVIEWPORTEXTEX
    case 32: { // SCALEWINDOWEXTEX
        // A divisor of 0 skips the record. Otherwise an extent of 200 scaled by 1 / 2 becomes 100.
        if (i32(12) == 0 || i32(20) == 0)
            break;
        QSizeF& ext = r.type == 31 ? dc.viewportExt : dc.windowExt;
        ext = QSizeF(ext.width() * i32(8) / i32(12), ext.height() * i32(16) / i32(20));
        break;
    }
    case 33:
        // Eight bytes of file save a few hundred of state; past this depth,
        // which no drawing program reaches, a save is ignored.
        if (saved.size() < kMaxSavedStates)
            saved.push_back(dc);
        break; // SAVEDC
    case 34:   // RESTOREDC
        restoreDc(i32(8));
        break;
    case 35:
    case 36:
        modifyWorld();
        break; // SET/MODIFYWORLDTRANSFORM
    case 37:
        selectObject(u32(8));
        break; // SELECTOBJECT
    case 38:
        createPen(false);
        break; // CREATEPEN
    case 39:
        createBrush(false);
        break; // CREATEBRUSHINDIRECT
    case 40:
        // Selecting copies the object into dc, so a pen or brush deleted while selected goes on
        // drawing.
        objects.erase(u32(8));
        break; // DELETEOBJECT
    case 41:
        angleArc();
        break; // ANGLEARC
    case 42: { // ELLIPSE
        QPainterPath shape;
        shape.addEllipse(rect(8));
        addOrDraw(shape, true, true);
        break;
    }
    case 43: { // RECTANGLE
        QPainterPath shape;
        shape.addRect(rect(8));
        addOrDraw(shape, true, true);
        break;
    }
    case 44: { // ROUNDRECT
        QPainterPath shape;
        // The file gives the full width and height of the corner ellipse and Qt takes radii, so 20
        // becomes 10.
        shape.addRoundedRect(rect(8), std::abs(i32(24)) / 2.0, std::abs(i32(28)) / 2.0);
        addOrDraw(shape, true, true);
        break;
    }
    case 45:
        arcRecord(0);
        break; // ARC
    case 46:
        arcRecord(1);
        break; // CHORD
    case 47:
        arcRecord(2);
        break; // PIE
    case 54: { // LINETO
        QPainterPath shape;
        // The old position has to be taken as the start before the next line overwrites it with
        // the end.
        shape.moveTo(dc.current);
        dc.current = point(8);
        if (inPath) {
            path.lineTo(dc.current);
        } else {
            shape.lineTo(dc.current);
            drawPath(shape, true, false);
        }
        break;
    }
    case 55:
        arcRecord(3);
        break; // ARCTO
    case 57:
        dc.clockwise = u32(8) == 2;
        break; // SETARCDIRECTION
    case 59:
        inPath = true;
        path = QPainterPath();
        break; // BEGINPATH
    case 60:
        // The finished path is kept; the fill, stroke and clip records that follow use it up.
        inPath = false;
        break; // ENDPATH
    case 61:
        path.closeSubpath();
        break; // CLOSEFIGURE
    case 62:
    case 63:
    case 64: { // FILL/STROKEANDFILL/STROKEPATH
        // The fill rule is the one in force now, not the one at BEGINPATH. Painting empties the
        // path, so a second fill record draws nothing new.
        path.setFillRule(dc.fillRule);
        drawPath(path, r.type != 62, r.type != 64);
        path = QPainterPath();
        break;
    }
    case 67: // SELECTCLIPPATH
        path.setFillRule(dc.fillRule);
        combineClip(transform().map(path), u32(8));
        path = QPainterPath();
        break;
    case 68:
        inPath = false;
        path = QPainterPath();
        break; // ABORTPATH
    case 71:
        fillRegion(true);
        break; // FILLRGN
    case 74:
        fillRegion(false);
        break; // PAINTRGN
    case 75: { // EXTSELECTCLIPRGN
        const std::uint32_t size = u32(8), mode = u32(12);
        // Copying an empty region is how a file removes its clip. With any other mode, an empty
        // region is combined like the rest.
        if (size == 0 && mode == 5) {
            dc.clipped = false;
            dc.clip = QPainterPath();
            clipDirty = true;
        } else {
            // This region is in device pixels, so just toImage is applied, unlike the logical
            // units of FILLRGN, which need the full transform.
            combineClip(toImage.map(regionPath(16, size)), mode);
        }
        break;
    }
    case 76:
        bitBlt(false, false);
        break; // BITBLT
    case 77:
        bitBlt(true, false);
        break; // STRETCHBLT
    case 80:
        setDiBitsToDevice();
        break; // SETDIBITSTODEVICE
    case 81:
        stretchDiBits();
        break; // STRETCHDIBITS
    case 82:
        createFont();
        break; // EXTCREATEFONTINDIRECTW
    case 83:
        textOut(false);
        break; // EXTTEXTOUTA
    case 84:
        textOut(true);
        break; // EXTTEXTOUTW
    case 85:
        polyRecord(true, false, true, false);
        break; // POLYBEZIER16
    case 86:
        polyRecord(true, true, false, false);
        break; // POLYGON16
    case 87:
        polyRecord(true, false, false, false);
        break; // POLYLINE16
    case 88:
        polyRecord(true, false, true, true);
        break; // POLYBEZIERTO16
    case 89:
        polyRecord(true, false, false, true);
        break; // POLYLINETO16
    case 90:
        polyPolyRecord(true, false);
        break; // POLYPOLYLINE16
    case 91:
        polyPolyRecord(true, true);
        break; // POLYPOLYGON16
    case 94:
        createBrush(true);
        break; // CREATEDIBPATTERNBRUSHPT
    case 95:
        createPen(true);
        break; // EXTCREATEPEN
    case 114:
        bitBlt(true, true);
        break; // ALPHABLEND
    default:
        break; // skipped, see the list above
    }
}

// The picture's frame in device pixels of the reference device, the natural
// size in 96-dpi pixels, and how many device pixels make a millimetre.
struct Geometry {
    QRectF frameDevice;
    double width = 0, height = 0;
    QSizeF perMm;
};

// Reads the header at fixed offsets, so readChain must have accepted it first. The frame is used
// if it has an area, else the bounds; if neither is usable, the width and height stay 0.
Geometry geometry(const MetafileBytes& in) {
    Geometry g;
    const double devW = in.i32(72), devH = in.i32(76);
    const double mmW = in.i32(80), mmH = in.i32(84);
    // A device of 1920 pixels and 480 mm gives 4 pixels per millimetre. If a size is missing or
    // negative, 96 dpi is assumed.
    g.perMm = (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) ? QSizeF(devW / mmW, devH / mmH)
                                                           : QSizeF(96 / 25.4, 96 / 25.4);
    const double left = in.i32(24), top = in.i32(28), right = in.i32(32), bottom = in.i32(36);
    if (right > left && bottom > top) {
        // The frame is in hundredths of a millimetre.
        g.width = (right - left) / 2540.0 * 96;
        g.height = (bottom - top) / 2540.0 * 96;
        g.frameDevice =
            QRectF(left / 100 * g.perMm.width(), top / 100 * g.perMm.height(),
                   (right - left) / 100 * g.perMm.width(), (bottom - top) / 100 * g.perMm.height());
        return g;
    }
    const double bl = in.i32(8), bt = in.i32(12), br = in.i32(16), bb = in.i32(20);
    if (br >= bl && bb >= bt) {
        // Bounds are inclusive device pixels.
        g.width = br - bl + 1;
        g.height = bb - bt + 1;
        g.frameDevice = QRectF(bl, bt, g.width, g.height);
    }
    return g;
}

} // namespace

// A quick look at the first record's type and the signature, to tell the format. It does not
// promise that renderEmf will accept the file.
bool looksLikeEmf(std::span<const std::uint8_t> bytes) {
    const MetafileBytes in(bytes);
    return in.u32(0) == kEmrHeader && in.u32(40) == kEmfSignature;
}

QImage renderEmf(std::span<const std::uint8_t> bytes) {
    const MetafileBytes in(bytes);
    const std::vector<Record> records = readChain(in);
    const Geometry g = geometry(in);
    const PreviewSize size = previewSize(g.width, g.height);
    if (size.pixels.isEmpty())
        throw PictureError(kNotValid);
    QImage image(size.pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw PictureError(kNotValid);
    // New image memory holds arbitrary values, and places no record paints must stay transparent.
    image.fill(Qt::transparent);

    QTransform toImage;
    // Qt applies the later call first, so points are shifted by the frame's corner and then
    // scaled. For a frame from 100 to 300 and an image 50 wide, 100 goes to 0 and 300 to 50.
    toImage.scale(size.pixels.width() / g.frameDevice.width(),
                  size.pixels.height() / g.frameDevice.height());
    toImage.translate(-g.frameDevice.left(), -g.frameDevice.top());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    EmfPlayer player(in, painter, toImage, g.perMm, QRectF(image.rect()));
    for (const Record& r : records)
        player.play(r);
    return image;
}
