// libwmf's headers define U8/U16/U32 as macros: this file includes none of
// our drawing headers and talks to the drawing side only through WmfCanvas.

#include "WmfPlayer.h"

#include "PictureError.h"

#include "MetafileBytes.h"

#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Plays a WMF held in memory through libwmf's lite library and turns what the player reports into
// WmfCanvas calls. playWmf has checkChain walk the records and gather the mapping in a Layout,
// then hands libwmf a corrected copy of the bytes. deviceInit installs the callbacks while the api
// is created; they reach the canvas and the kept bitmaps through the Session in user_data, so that
// must be set before the scan. wmf_scan gives the drawing's extent, frameOf and drawingFits decide
// whether the declared frame replaces it, and canvas.begin must accept the result before wmf_play
// runs.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;
constexpr std::uint16_t kSetWindowExt = 0x020C;

// An origin or extent from a mapping record; seen tells a recorded 0, 0 from a record that never
// came.
struct Pair {
    bool seen = false;
    double x = 0, y = 0;
};

// What checkChain learns in its single pass over the records, kept for the size and frame
// decisions in play.
struct Layout {
    std::size_t header = 0;          // where the standard header starts
    std::uint32_t largestRecord = 0; // in 16-bit words
    double naturalWidth = 0;         // 0: take the drawing's bounding box
    double naturalHeight = 0;
    double inch = 0;                                 // placeable units per inch
    double left = 0, top = 0, right = 0, bottom = 0; // placeable box
    int mapMode = 0;                                 // the first of each mapping record
    Pair windowOrg, windowExt, viewportOrg, viewportExt;
};

// Later records of the same kind are ignored, so the pair describes the mapping the file starts
// with. WMF stores parameters in reverse order: y lies at params and x two bytes after it.
void firstPair(Pair& pair, const MetafileBytes& in, std::size_t params) {
    if (pair.seen)
        return;
    pair = {true, static_cast<double>(in.i16(params + 2)), static_cast<double>(in.i16(params))};
}

// Walks the header and every record. A record is at least three words (size
// and function), lies inside the bytes, and the chain ends with the EOF
// record; whatever follows it is ignored, as the player stops there too.
bool checkChain(const MetafileBytes& in, Layout& layout) {
    if (in.u32(0) == kPlaceableKey) {
        // The key alone proves four bytes; the box, the inch field and the rest of the 22-byte
        // header need this check.
        if (!in.has(0, kPlaceableSize))
            return false;
        const double inch = in.u16(14);
        const double width = std::abs(in.i16(10) - in.i16(6));
        const double height = std::abs(in.i16(12) - in.i16(8));
        // A zero inch would be a divisor below and in frameOf, and an empty box gives no picture
        // size.
        if (inch == 0 || width == 0 || height == 0)
            return false;
        layout.header = kPlaceableSize;
        layout.inch = inch;
        layout.left = in.i16(6);
        layout.top = in.i16(8);
        layout.right = in.i16(10);
        layout.bottom = in.i16(12);
        // Natural sizes are in pixels at 96 per inch: a box 2880 units wide at 1440 units per inch
        // becomes 2880 * 96 / 1440 = 192.
        layout.naturalWidth = width * 96 / inch;
        layout.naturalHeight = height * 96 / inch;
    }
    const std::size_t h = layout.header;
    if (!in.has(h, kHeaderSize))
        return false;
    const std::uint16_t type = in.u16(h);
    // The header's own size is stored in 16-bit words, so 9 matches the 18 bytes of kHeaderSize.
    if ((type != 1 && type != 2) || in.u16(h + 2) != 9)
        return false;
    std::size_t offset = h + kHeaderSize;
    bool windowExtSeen = false;
    while (true) {
        if (!in.has(offset, 6))
            return false;
        const std::uint32_t words = in.u32(offset);
        const std::uint16_t function = in.u16(offset + 4);
        // At least three words means the offset moves forward on every turn, so the loop ends. The
        // limit of half the input is tested before words is doubled, which keeps the product from
        // wrapping where size_t has 32 bits.
        if (words < 3 || words > in.size() / 2 || !in.has(offset, std::size_t{words} * 2))
            return false;
        // An EOF record of any other length is refused. Its size does not count towards
        // largestRecord, as the function returns first.
        if (function == 0)
            return words == 3;
        layout.largestRecord = std::max(layout.largestRecord, words);
        // Three words of size and function plus two parameters make five; a shorter mapping record
        // has no full pair to read and is passed over.
        if (words >= 5) {
            switch (function) {
            case 0x020B:
                firstPair(layout.windowOrg, in, offset + 6);
                break;
            case 0x020C:
                firstPair(layout.windowExt, in, offset + 6);
                break;
            case 0x020D:
                firstPair(layout.viewportOrg, in, offset + 6);
                break;
            case 0x020E:
                firstPair(layout.viewportExt, in, offset + 6);
                break;
            default:
                break;
            }
        }
        // Zero stands for "no mapping mode seen yet", so the first nonzero mode is kept and later
        // ones are ignored.
        if (function == 0x0103 && words >= 4 && layout.mapMode == 0)
            layout.mapMode = in.u16(offset + 6);
        // Unlike firstPair, this passes over an extent with a zero side, so a later record can
        // still give the natural size. A placeable box takes precedence over any window extent.
        if (function == kSetWindowExt && words >= 5 && !windowExtSeen && layout.header == 0) {
            // Without a placeable header the window extent gives the size, in twips.
            const double y = std::abs(in.i16(offset + 6));
            const double x = std::abs(in.i16(offset + 8));
            if (x > 0 && y > 0) {
                layout.naturalWidth = x * 96 / 1440;
                layout.naturalHeight = y * 96 / 1440;
                windowExtSeen = true;
            }
        }
        offset += std::size_t{words} * 2;
    }
}

// Where the picture's frame (the placeable box, or the window) lands in the
// player's device units, worked out as libwmf maps coordinates: a logical
// point less the window origin, times the size of a logical unit (72 / inch
// points in a placeable file, one unit in MM_TEXT, viewport over window
// extent in the scaled modes). Returns false where that is not known.
bool frameOf(const Layout& layout, wmfD_Rect& frame) {
    // A viewport origin would shift the device coordinates, and the sums below do not include such
    // a shift.
    if (layout.viewportOrg.seen)
        return false;
    double unitX = 1, unitY = 1;
    // Modes 7 and 8 are MM_ISOTROPIC and MM_ANISOTROPIC, where the file itself sets the scale
    // through its two extents.
    const bool scaled = layout.mapMode == 7 || layout.mapMode == 8;
    if (scaled) {
        if (!layout.viewportExt.seen || !layout.windowExt.seen || layout.windowExt.x == 0 ||
            layout.windowExt.y == 0)
            return false;
        // The quotient is negative when one extent is negative, which mirrors the axis; the min
        // and max at the end put the corners back in order.
        unitX = layout.viewportExt.x / layout.windowExt.x;
        unitY = layout.viewportExt.y / layout.windowExt.y;
    } else if (layout.mapMode > 1) {
        return false; // the metric modes: libwmf's own unit sizes
    } else if (layout.header != 0 && layout.mapMode == 0) {
        // With 1440 units per inch a unit is 72 / 1440 = 0.05 points, so a box 2880 units wide
        // covers 144. A file that sets MM_TEXT itself keeps a unit of 1, even with a placeable
        // header.
        unitX = unitY = 72 / layout.inch;
    }
    double left = layout.left, top = layout.top, right = layout.right, bottom = layout.bottom;
    // A standard header has no box, so the window stands in for it: the origin is one corner and
    // origin plus extent the other. An origin that was never set counts as 0, 0.
    if (layout.header == 0) {
        if (!layout.windowExt.seen)
            return false;
        left = layout.windowOrg.x;
        top = layout.windowOrg.y;
        right = left + layout.windowExt.x;
        bottom = top + layout.windowExt.y;
    }
    // The window origin maps to device 0. With origin 100, a box from 100 to 300 and a unit of
    // 0.05, x runs from 0 to 10.
    const double x0 = (left - layout.windowOrg.x) * unitX,
                 x1 = (right - layout.windowOrg.x) * unitX;
    const double y0 = (top - layout.windowOrg.y) * unitY,
                 y1 = (bottom - layout.windowOrg.y) * unitY;
    frame.TL = {static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1))};
    frame.BR = {static_cast<float>(std::max(x0, x1)), static_cast<float>(std::max(y0, y1))};
    // A frame without width or height is refused, and play then falls back to the scanned box.
    return frame.BR.x > frame.TL.x && frame.BR.y > frame.TL.y;
}

// The drawing should lie within the frame; where it strays well outside, our
// reading of the mapping is wrong for this file and the drawing's own extent
// is the safer frame.
bool drawingFits(const wmfD_Rect& frame, const wmfD_Rect& box) {
    // Each side may overshoot by 5% of the frame: a frame from 0 to 200 accepts a drawing from -10
    // to 210. A drawing much smaller than the frame still fits, so its margins are kept.
    const double slackX = (frame.BR.x - frame.TL.x) * 0.05;
    const double slackY = (frame.BR.y - frame.TL.y) * 0.05;
    return box.TL.x >= frame.TL.x - slackX && box.BR.x <= frame.BR.x + slackX &&
           box.TL.y >= frame.TL.y - slackY && box.BR.y <= frame.BR.y + slackY;
}

// State the callbacks share during one play call. Each DIB copy has its own heap object, because
// wmfBMP::data holds its address and that must not change when the outer vector grows.
struct Session {
    WmfCanvas& canvas;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> dibs;
};

// Valid only once play has set user_data; stringWidth tests for null before it calls this.
Session& session(wmfAPI* api) {
    return *static_cast<Session*>(api->user_data);
}

WmfPoint point(wmfD_Coord c) {
    return {c.x, c.y};
}
WmfColor color(const wmfRGB& c) {
    return {c.r, c.g, c.b};
}

// data is the address of the vector that bmpRead stored, not of the pixel bytes. A bitmap that
// bmpRead refused has a null data and comes out as an empty span.
std::span<const std::uint8_t> dibOf(const wmfBMP& bmp) {
    if (bmp.data == nullptr)
        return {};
    const auto* bytes = static_cast<const std::vector<std::uint8_t>*>(bmp.data);
    return {bytes->data(), bytes->size()};
}

// Translates the device context at the time of the call. A missing pen or brush becomes the null
// style, so it draws nothing rather than taking WmfStyle's defaults; a missing context gives those
// defaults unchanged.
WmfStyle style(wmfDC* dc) {
    WmfStyle s;
    if (dc == nullptr)
        return s;
    if (dc->pen != nullptr) {
        s.penStyle = dc->pen->lopnStyle;
        s.penWidth = dc->pen->width;
        s.penColor = color(dc->pen->lopnColor);
    } else {
        s.penStyle = PS_NULL;
    }
    if (dc->brush != nullptr) {
        s.brushStyle = dc->brush->lbStyle;
        s.brushHatch = dc->brush->lbHatch;
        s.brushColor = color(dc->brush->lbColor);
        s.brushDib = dibOf(dc->brush->bmp);
    } else {
        s.brushStyle = BS_NULL;
    }
    s.background = color(dc->bgcolor);
    s.opaque = dc->bgmode == OPAQUE;
    s.winding = dc->polyfillmode == WINDING;
    return s;
}

// A null array gives an empty list whatever the count says.
std::vector<WmfPoint> points(const wmfD_Coord* pts, unsigned count) {
    std::vector<WmfPoint> result;
    if (pts == nullptr)
        return result;
    result.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        result.push_back(point(pts[i]));
    return result;
}

void drawLine(wmfAPI* api, wmfDrawLine_t* line) {
    session(api).canvas.polyline(style(line->dc), {point(line->from), point(line->to)});
}

void polyLine(wmfAPI* api, wmfPolyLine_t* poly) {
    session(api).canvas.polyline(style(poly->dc), points(poly->pt, poly->count));
}

// A single polygon goes over as a list of one ring, so the canvas needs no separate entry for it.
void drawPolygon(wmfAPI* api, wmfPolyLine_t* poly) {
    session(api).canvas.polygons(style(poly->dc), {points(poly->pt, poly->count)});
}

void drawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* poly) {
    std::vector<std::vector<WmfPoint>> all;
    if (poly->pt == nullptr || poly->count == nullptr)
        return;
    for (unsigned i = 0; i < poly->npoly; ++i)
        all.push_back(points(poly->pt[i], poly->count[i]));
    // The rings travel in one call with one style, which lets the polygon fill mode apply across
    // them, as holes require.
    session(api).canvas.polygons(style(poly->dc), all);
}

void drawRectangle(wmfAPI* api, wmfDrawRectangle_t* r) {
    session(api).canvas.rectangle(style(r->dc), point(r->TL), point(r->BR), r->width, r->height);
}

void drawEllipse(wmfAPI* api, wmfDrawArc_t* a) {
    session(api).canvas.ellipse(style(a->dc), point(a->TL), point(a->BR));
}

// The player gives the arc's end points relative to the ellipse's centre.
void arcOf(wmfAPI* api, wmfDrawArc_t* a, WmfArc kind) {
    // For a box from 0, 0 to 100, 60 the centre is 50, 30, so a start reported as 50, 0 reaches
    // the canvas as 100, 30.
    const double cx = (a->TL.x + a->BR.x) / 2.0, cy = (a->TL.y + a->BR.y) / 2.0;
    session(api).canvas.arc(style(a->dc), kind, point(a->TL), point(a->BR),
                            {cx + a->start.x, cy + a->start.y}, {cx + a->end.x, cy + a->end.y});
}

void drawArc(wmfAPI* api, wmfDrawArc_t* a) {
    arcOf(api, a, WmfArc::Open);
}
void drawChord(wmfAPI* api, wmfDrawArc_t* a) {
    arcOf(api, a, WmfArc::Chord);
}
void drawPie(wmfAPI* api, wmfDrawArc_t* a) {
    arcOf(api, a, WmfArc::Pie);
}

void drawPixel(wmfAPI* api, wmfDrawPixel_t* p) {
    session(api).canvas.pixel(point(p->pt), p->pixel_width, p->pixel_height, color(p->color));
}

void ropDraw(wmfAPI* api, wmfROP_Draw_t* r) {
    session(api).canvas.fill(style(r->dc), point(r->TL), point(r->BR), r->ROP);
}

void regionPaint(wmfAPI* api, wmfPolyRectangle_t* r) {
    if (r->TL == nullptr || r->BR == nullptr)
        return;
    // The raster operation is a fixed code here, whereas ropDraw passes on the one the player
    // reports.
    for (unsigned i = 0; i < r->count; ++i)
        session(api).canvas.fill(style(r->dc), point(r->TL[i]), point(r->BR[i]), 0x00F00021);
}

void regionClip(wmfAPI* api, wmfPolyRectangle_t* r) {
    std::vector<std::pair<WmfPoint, WmfPoint>> rects;
    if (r->TL != nullptr && r->BR != nullptr) {
        for (unsigned i = 0; i < r->count; ++i)
            rects.emplace_back(point(r->TL[i]), point(r->BR[i]));
    }
    // The call is made even when the list is empty, so the canvas hears of every clip change the
    // player reports.
    session(api).canvas.clip(rects);
}

// Keeps a copy of the DIB for the drawing calls; the session owns every copy,
// so nothing depends on libwmf calling bmp_free on each path.
void bmpRead(wmfAPI* api, wmfBMP_Read_t* r) {
    // Cleared first, so every early return below leaves a bitmap that dibOf reports as empty.
    r->bmp.data = nullptr;
    if (r->buffer == nullptr || r->length < 16)
        return;
    const MetafileBytes in({r->buffer, static_cast<std::size_t>(r->length)});
    std::int64_t width = 0, height = 0;
    // A 12-byte DIB header holds its sizes as unsigned 16-bit values; headers of 40 bytes or more
    // hold signed 32-bit ones. Any other header size leaves both at 0 and is refused below.
    if (in.u32(0) == 12) {
        width = in.u16(4);
        height = in.u16(6);
    } else if (in.u32(0) >= 40) {
        width = in.i32(4);
        // A negative height marks rows stored from the top down. Widening to 64 bits before abs
        // matters because the magnitude of the smallest 32-bit value does not fit in 32 bits.
        height = std::abs(static_cast<std::int64_t>(in.i32(8)));
    }
    // wmfBMP keeps its sizes as unsigned short, so a larger value would wrap in the casts below.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return;
    auto copy = std::make_unique<std::vector<std::uint8_t>>(r->buffer, r->buffer + r->length);
    r->bmp.width = static_cast<unsigned short>(width);
    r->bmp.height = static_cast<unsigned short>(height);
    // Moving the unique_ptr into the session afterwards leaves the vector where it is, so this
    // address stays good until the Session ends.
    r->bmp.data = copy.get();
    session(api).dibs.push_back(std::move(copy));
}

// Drops the link alone and does not touch the session, which keeps the copy.
void bmpFree(wmfAPI*, wmfBMP* bmp) {
    bmp->data = nullptr;
}

void bmpDraw(wmfAPI* api, wmfBMP_Draw_t* b) {
    // The drawn size is the crop in source pixels times the size of one pixel: 10 pixels at 2.5
    // units each cover 25. b->type carries the raster operation.
    session(api).canvas.bitmap(dibOf(b->bmp), point(b->pt), b->crop.w * b->pixel_width,
                               b->crop.h * b->pixel_height, b->crop.x, b->crop.y, b->crop.w,
                               b->crop.h, b->type);
}

void drawText(wmfAPI* api, wmfDrawText_t* t) {
    if (t->str == nullptr || t->dc == nullptr)
        return;
    WmfText text;
    text.bytes = t->str;
    text.baseline = point(t->pt);
    text.height = t->font_height;
    // A ratio that is infinite or not a number is passed on as 0, so the canvas never receives a
    // non-finite one.
    text.widthRatio = std::isfinite(t->font_ratio) ? t->font_ratio : 0;
    const wmfFont* font = t->dc->font;
    if (font != nullptr) {
        // Escapement counts tenths of a degree, so 900 becomes 90.
        text.angle = font->lfEscapement / 10.0;
        if (font->lfFaceName != nullptr)
            text.face = font->lfFaceName;
        text.weight = font->lfWeight;
        text.italic = font->lfItalic != 0;
        text.underline = font->lfUnderline != 0;
        text.strikeOut = font->lfStrikeOut != 0;
    }
    text.color = color(t->dc->textcolor);
    text.background = color(t->dc->bgcolor);
    text.opaque = t->dc->bgmode == OPAQUE;
    session(api).canvas.text(text);
}

// Does no font matching: drawText and stringWidth pass the face name, weight and italic flag to
// the canvas as the file gives them.
void fontMap(wmfAPI*, wmfFont*) {}

float stringWidth(wmfAPI* api, wmfFont* font, char* str) {
    if (str == nullptr)
        return 0;
    // Without a session or a font there is no canvas measurement to ask for, so half a unit per
    // byte stands in: 8 bytes give 4.
    if (api->user_data == nullptr || font == nullptr)
        return 0.5f * static_cast<float>(std::char_traits<char>::length(str));
    const std::string face = font->lfFaceName != nullptr ? font->lfFaceName : "";
    return static_cast<float>(
        session(api).canvas.textWidth(face, font->lfWeight, font->lfItalic != 0, str));
}

// Runs inside wmf_lite_create, before play has set user_data, so it may install pointers but must
// not call session().
void deviceInit(wmfAPI* api) {
    auto* fr = static_cast<wmfFunctionReference*>(api->function_reference);
    fr->draw_line = drawLine;
    fr->poly_line = polyLine;
    fr->draw_polygon = drawPolygon;
    fr->draw_polypolygon = drawPolyPolygon;
    fr->draw_rectangle = drawRectangle;
    fr->draw_ellipse = drawEllipse;
    fr->draw_arc = drawArc;
    fr->draw_chord = drawChord;
    fr->draw_pie = drawPie;
    fr->draw_pixel = drawPixel;
    fr->rop_draw = ropDraw;
    fr->region_paint = regionPaint;
    fr->region_clip = regionClip;
    fr->bmp_read = bmpRead;
    fr->bmp_free = bmpFree;
    fr->bmp_draw = bmpDraw;
    fr->draw_text = drawText;
    // The lite library leaves the font interface to its caller.
    auto* fonts = static_cast<wmfFontData*>(wmf_malloc(api, sizeof(wmfFontData)));
    // There is no return value to report this with; play notices the failed allocation by finding
    // font_data null.
    if (fonts == nullptr)
        return;
    fonts->map = fontMap;
    fonts->stringwidth = stringWidth;
    fonts->user_data = nullptr;
    api->font_data = fonts;
}

// Lets a unique_ptr destroy the api on every way out of play, including an exception thrown from
// the canvas.
struct ApiDeleter {
    void operator()(wmfAPI* api) const { wmf_lite_destroy(api); }
};

} // namespace

// A quick test of the leading bytes, without walking the records; playWmf can still refuse what
// passes here.
bool looksLikeWmf(std::span<const std::uint8_t> bytes) {
    const MetafileBytes in(bytes);
    if (in.u32(0) == kPlaceableKey)
        return true;
    return (in.u16(0) == 1 || in.u16(0) == 2) && in.u16(2) == 9;
}

namespace {

bool play(std::span<const std::uint8_t> bytes, WmfCanvas& canvas) {
    Layout layout;
    if (!checkChain(MetafileBytes(bytes), layout))
        return false;
    // The player sizes its record buffer from the header's largest-record
    // field and gives up on any larger record; writers often get that field
    // wrong, so the copy handed over carries the true value.
    std::vector<unsigned char> copy(bytes.begin(), bytes.end());
    // The field is four bytes long, 12 bytes into the standard header. checkChain has already
    // found all 18 header bytes present, so the writes below stay inside the copy.
    const std::size_t maxField = layout.header + 12;
    // Stores the value low byte first, as WMF does: 0x00012345 is written as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        copy[maxField + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(layout.largestRecord >> (8 * i));

    wmfAPI_Options options{};
    options.function = deviceInit;
    // WMF_OPT_FUNCTION is what makes libwmf call options.function; without it deviceInit would not
    // run.
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* raw = nullptr;
    if (wmf_lite_create(&raw, flags, &options) != wmf_E_None || raw == nullptr)
        return false;
    const std::unique_ptr<wmfAPI, ApiDeleter> api(raw);
    // Declared after api, so it is destroyed before wmf_lite_destroy runs: a callback reached from
    // there must not use the session.
    Session state{canvas, {}};
    api->user_data = &state;
    if (api->font_data == nullptr)
        return false;
    // libwmf reads from this buffer rather than taking it over, so copy is declared before api and
    // outlives it.
    if (wmf_mem_open(api.get(), copy.data(), static_cast<long>(copy.size())) != wmf_E_None)
        return false;
    wmfD_Rect box{};
    if (wmf_scan(api.get(), 0, &box) != wmf_E_None)
        return false;
    WmfFrame frame;
    wmfD_Rect mapped{};
    // The declared frame keeps the picture's margins; it is used only when it can be worked out
    // and the scanned drawing lies within it.
    const bool useFrame = frameOf(layout, mapped) && drawingFits(mapped, box);
    frame.topLeft = point(useFrame ? mapped.TL : box.TL);
    frame.bottomRight = point(useFrame ? mapped.BR : box.BR);
    frame.naturalWidth = layout.naturalWidth;
    frame.naturalHeight = layout.naturalHeight;
    // Still 0 when there is neither a placeable header nor a window extent with two nonzero sides;
    // the scanned box then gives the size, one pixel per device unit.
    if (frame.naturalWidth == 0) {
        frame.naturalWidth = box.BR.x - box.TL.x;
        frame.naturalHeight = box.BR.y - box.TL.y;
    }
    // The canvas needs the frame before the first drawing call, and its refusal ends the run with
    // nothing played.
    if (!canvas.begin(frame))
        return false;
    return wmf_play(api.get(), 0, &box) == wmf_E_None;
}

} // namespace

// Every refusal in play, from a broken record chain to a failed wmf_play, ends as the same
// PictureError. When the last step fails, the canvas has already been begun and may hold part of
// the drawing.
void playWmf(std::span<const std::uint8_t> bytes, WmfCanvas& canvas) {
    if (!play(bytes, canvas))
        throw PictureError(PictureFailure::MetafileNotValid);
}
