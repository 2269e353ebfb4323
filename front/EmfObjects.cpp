// EMF records that create, select and delete pens, brushes and fonts.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <cmath>
#include <memory>

namespace {

EmfPen makePen(std::uint32_t style, double width, Color color, bool geometric) {
    EmfPen result;
    if ((style & 0xF) == 5) { // PS_NULL
        result.pen.style = Pen::Style::None;
        return result;
    }
    result.pen.color = color;
    result.pen.width = width;
    result.cosmetic = width <= 0 || !std::isfinite(width);
    switch (style & 0xF) {
    case 1:
        result.pen.style = Pen::Style::Dash;
        break;
    case 2:
        result.pen.style = Pen::Style::Dot;
        break;
    case 3:
        result.pen.style = Pen::Style::DashDot;
        break;
    case 4:
        result.pen.style = Pen::Style::DashDotDot;
        break;
    default:
        break;
    }
    if (geometric) {
        const std::uint32_t cap = style & 0xF00, join = style & 0xF000;
        result.pen.cap = cap == 0x100   ? Pen::Cap::Square
                         : cap == 0x200 ? Pen::Cap::Flat
                                        : Pen::Cap::Round;
        result.pen.join = join == 0x1000   ? Pen::Join::Bevel
                          : join == 0x2000 ? Pen::Join::Miter
                                           : Pen::Join::Round;
    } else {
        result.pen.cap = Pen::Cap::Round;
        result.pen.join = Pen::Join::Round;
    }
    return result;
}

Brush solid(Color color) {
    return Brush::solid(color);
}

Brush hatchBrush(std::uint32_t hatch, Color color) {
    if (hatch >= 6)
        return solid(color);
    return Brush::hatched(color, static_cast<Brush::Hatch>(hatch));
}

EmfPen stockPen(Color color) {
    EmfPen pen;
    pen.pen.color = color;
    return pen;
}

void selectStock(EmfPlayback& p, EmfStockObject stock) {
    switch (stock) {
    case EmfStockObject::WhiteBrush:
    case EmfStockObject::DcBrush:
        p.dc.brush = solid({255, 255, 255});
        break;
    case EmfStockObject::LightGrayBrush:
        p.dc.brush = solid({0xC0, 0xC0, 0xC0});
        break;
    case EmfStockObject::GrayBrush:
        p.dc.brush = solid({0x80, 0x80, 0x80});
        break;
    case EmfStockObject::DarkGrayBrush:
        p.dc.brush = solid({0x40, 0x40, 0x40});
        break;
    case EmfStockObject::BlackBrush:
        p.dc.brush = solid({0, 0, 0});
        break;
    case EmfStockObject::NullBrush:
        p.dc.brush = Brush::none();
        break;
    case EmfStockObject::WhitePen:
        p.dc.pen = stockPen({255, 255, 255});
        break;
    case EmfStockObject::BlackPen:
    case EmfStockObject::DcPen:
        p.dc.pen = stockPen({0, 0, 0});
        break;
    case EmfStockObject::NullPen:
        p.dc.pen = EmfPen{Pen::none(), true};
        break;
    case EmfStockObject::OemFixedFont:
    case EmfStockObject::AnsiFixedFont:
    case EmfStockObject::AnsiVarFont:
    case EmfStockObject::SystemFont:
    case EmfStockObject::DeviceDefaultFont:
    case EmfStockObject::SystemFixedFont:
    case EmfStockObject::DefaultGuiFont:
        p.dc.font = EmfLogFont{};
        break;
    case EmfStockObject::DefaultPalette:
    default:
        break;
    }
}

// The header counts a file's handles in 16 bits, so no valid object has a
// larger index; without this bound, every create record (from 24 bytes of
// file) would hold a hundred and more bytes of objects under a new index.
void keep(EmfPlayback& p, const EmfObject& object) {
    const std::uint32_t handle = p.u32(8);
    if (handle <= 0xFFFF)
        p.objects[handle] = object;
}

} // namespace

// CREATEPEN: handle at 8, LOGPEN (style, width as a point, colour) at 12.
void playCreatePen(EmfPlayback& p) {
    if (!p.fits(0, 28))
        return;
    EmfObject object{EmfObject::PenKind, {}, {}, {}};
    object.pen = makePen(p.u32(12), p.i32(16), emfColor(p.u32(24)), false);
    keep(p, object);
}

// EXTCREATEPEN: handle at 8, the bitmap's place at 12, LOGPEN32 (style,
// width, brush style, colour) at 28.
void playExtCreatePen(EmfPlayback& p) {
    if (!p.fits(0, 48))
        return;
    EmfObject object{EmfObject::PenKind, {}, {}, {}};
    const std::uint32_t style = p.u32(28);
    const bool geometric = (style & 0x10000) != 0;
    object.pen = makePen(style, geometric ? p.u32(32) : 0, emfColor(p.u32(40)), geometric);
    if (p.u32(36) == 1) // BS_NULL brush: nothing is drawn
        object.pen.pen.style = Pen::Style::None;
    keep(p, object);
}

// CREATEBRUSHINDIRECT: handle at 8, LOGBRUSH (style, colour, hatch) at 12.
void playCreateBrushIndirect(EmfPlayback& p) {
    if (!p.fits(0, 24))
        return;
    EmfObject object{EmfObject::BrushKind, {}, {}, {}};
    const std::uint32_t style = p.u32(12);
    const Color color = emfColor(p.u32(16));
    if (style == 1) // BS_NULL
        object.brush = Brush::none();
    else if (style == 2) // BS_HATCHED
        object.brush = hatchBrush(p.u32(20), color);
    else
        object.brush = solid(color);
    keep(p, object);
}

// CREATEDIBPATTERNBRUSHPT: handle at 8, usage at 12, then offset and size of
// the bitmap's header and of its rows.
void playCreateDibPatternBrushPt(EmfPlayback& p) {
    if (!p.fits(0, 32))
        return;
    const std::uint32_t offInfo = p.u32(16), sizeInfo = p.u32(20);
    const std::uint32_t offBits = p.u32(24), sizeBits = p.u32(28);
    if (!p.fits(offInfo, sizeInfo) || !p.fits(offBits, sizeBits))
        return;
    // A pattern past the file's allowance shows as a grey brush, like one we
    // cannot read; its size is known from the header before decoding.
    const std::span<const std::uint8_t> info = p.slice(offInfo, sizeInfo);
    const std::uint64_t pixels = dibPixels(info);
    EmfObject object{EmfObject::BrushKind, {}, solid({0xA0, 0xA0, 0xA4}), {}};
    if (pixels <= p.patternPixelsLeft) {
        MetafileBitmap image = decodeDib(info, p.slice(offBits, sizeBits));
        if (!image.empty()) {
            p.patternPixelsLeft -= pixels;
            object.brush =
                Brush::patterned(std::make_shared<const MetafileBitmap>(std::move(image)));
        }
    }
    keep(p, object);
}

// EXTCREATEFONTINDIRECTW: handle at 8, LOGFONTW at 12 (face name at 40).
void playExtCreateFontIndirectW(EmfPlayback& p) {
    if (!p.fits(0, 104))
        return;
    EmfObject object{EmfObject::FontKind, {}, {}, {}};
    EmfLogFont& f = object.font;
    f.height = p.i32(12);
    f.escapement = p.i32(20);
    f.weight = p.i32(28);
    f.italic = p.u8(32) != 0;
    f.underline = p.u8(33) != 0;
    f.strikeOut = p.u8(34) != 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint16_t c = p.u16(40 + i * 2);
        if (c == 0)
            break;
        f.face.push_back(static_cast<char16_t>(c));
    }
    keep(p, object);
}

void playSelectObject(EmfPlayback& p) {
    const std::uint32_t handle = p.u32(8);
    if (handle & 0x80000000) {
        selectStock(p, static_cast<EmfStockObject>(handle & 0x7FFFFFFF));
        return;
    }
    const auto found = p.objects.find(handle);
    if (found == p.objects.end())
        return;
    const EmfObject& object = found->second;
    switch (object.kind) {
    case EmfObject::PenKind:
        p.dc.pen = object.pen;
        break;
    case EmfObject::BrushKind:
        p.dc.brush = object.brush;
        break;
    case EmfObject::FontKind:
        p.dc.font = object.font;
        break;
    }
}

void playDeleteObject(EmfPlayback& p) {
    p.objects.erase(p.u32(8));
}
