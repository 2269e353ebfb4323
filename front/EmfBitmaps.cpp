// EMF bit-block records: a device-independent bitmap in the record, drawn
// from a source rectangle onto a destination one, stretched and mirrored as
// their sizes say.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <optional>

namespace {

// Ternary raster operations we show; any other is drawn as a plain copy.
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kNotSrcCopy = 0x00330008;
constexpr std::uint32_t kSrcAnd = 0x008800C6;
constexpr std::uint32_t kSrcPaint = 0x00EE0086;
constexpr std::uint32_t kSrcInvert = 0x00660046;
// Without a bitmap, only the operations on brush and destination draw.
constexpr std::uint32_t kBlackness = 0x00000042;
constexpr std::uint32_t kWhiteness = 0x00FF0062;
constexpr std::uint32_t kPatCopy = 0x00F00021;
constexpr std::uint32_t kPatInvert = 0x005A0049;

RasterOp opFor(std::uint32_t rop) {
    switch (rop) {
    case kSrcAnd:
        return RasterOp::And;
    case kSrcPaint:
        return RasterOp::Or;
    case kSrcInvert:
        return RasterOp::Xor;
    default:
        return RasterOp::Over;
    }
}

// Where a record keeps its bitmap: the offsets of the header's and the rows'
// (offset, size) pairs.
struct BitmapFields {
    std::size_t infoAt;
    std::size_t bitsAt;
};

// A bottom-up bitmap counts the source's y from its last row.
enum class SourceRows { TopDown, BottomUp };

void blt(EmfPlayback& p, RectF dest, RectF source, BitmapFields fields, std::uint32_t rop,
         SourceRows rows, double alpha) {
    const std::uint32_t offInfo = p.u32(fields.infoAt), sizeInfo = p.u32(fields.infoAt + 4);
    const std::uint32_t offBits = p.u32(fields.bitsAt), sizeBits = p.u32(fields.bitsAt + 4);
    if (!p.fits(offInfo, sizeInfo) || !p.fits(offBits, sizeBits))
        return;
    const Affine t = p.transform();
    // Nothing is decoded for a transfer that cannot show.
    if (!p.prepare() || !p.budget.spend(t.mapRect(dest.normalized())))
        return;
    MetafileBitmap image = decodeDib(p.slice(offInfo, sizeInfo), p.slice(offBits, sizeBits));
    if (image.empty())
        return;
    if (rop == kNotSrcCopy)
        invertColors(image);
    if (rows == SourceRows::BottomUp && p.i32(offInfo + 8) > 0)
        source.y = image.height - source.bottom();
    if (source.empty())
        source = {0, 0, double(image.width), double(image.height)};
    // The copy below holds at most the bitmap, never the file's source
    // rectangle, which may be hundreds of millions of rows around it.
    const std::optional<BitmapArea> area = cutToBitmap(dest, source, image.width, image.height);
    if (!area)
        return;
    IntRect from = area->source;
    RectF to = area->dest;
    const bool mirrorX = to.width < 0, mirrorY = to.height < 0;
    if (mirrorX || mirrorY) {
        image = mirroredCopy(image, from, mirrorX, mirrorY);
        from = {0, 0, image.width, image.height};
        to = to.normalized();
    }
    const Parallelogram target{t.map({to.left(), to.top()}), t.map({to.right(), to.top()}),
                               t.map({to.left(), to.bottom()})};
    p.canvas.drawBitmap(image, from, target, opFor(rop), alpha);
}

void patternBlt(EmfPlayback& p, RectF dest, std::uint32_t rop) {
    const Affine t = p.transform();
    if (!t.finite())
        return;
    Path area;
    area.addRect(dest);
    const Path pixels = area.transformed(t);
    switch (rop) {
    case kBlackness:
        p.fillPixels(pixels, Brush::solid({0, 0, 0}));
        break;
    case kWhiteness:
        p.fillPixels(pixels, Brush::solid({255, 255, 255}));
        break;
    case kPatCopy:
        p.fillPixels(pixels, p.dc.brush);
        break;
    case kPatInvert:
        p.fillPixels(pixels, p.dc.brush, RasterOp::Xor);
        break;
    default:
        break; // destination-only raster operations are not shown
    }
}

enum class Blt { Copy, Stretch, AlphaBlend };

// BITBLT, STRETCHBLT and ALPHABLEND share one layout: destination at 24,
// raster operation (or blend function) at 40, source origin at 44, source
// transform at 52, colour and usage, the bitmap at 84 and, when stretched, the
// source size at 100.
void bitBlt(EmfPlayback& p, Blt kind) {
    const RectF dest{double(p.i32(24)), double(p.i32(28)), double(p.i32(32)), double(p.i32(36))};
    const std::uint32_t rop = p.u32(40);
    if (!p.fits(0, 100))
        return;
    if (p.u32(88) == 0) { // no bitmap
        if (kind != Blt::AlphaBlend)
            patternBlt(p, dest.normalized(), rop);
        return;
    }
    RectF source{double(p.i32(44)), double(p.i32(48)), dest.width, dest.height};
    if (kind != Blt::Copy) {
        if (!p.fits(0, 108))
            return;
        source.width = p.i32(100);
        source.height = p.i32(104);
    }
    double alpha = 1;
    if (kind == Blt::AlphaBlend)
        alpha = ((rop >> 16) & 0xFF) / 255.0; // the blend function's constant alpha
    blt(p, dest, source.normalized(), {84, 92}, kind == Blt::AlphaBlend ? kSrcCopy : rop,
        SourceRows::TopDown, alpha);
}

} // namespace

void playBitBlt(EmfPlayback& p) {
    bitBlt(p, Blt::Copy);
}

void playStretchBlt(EmfPlayback& p) {
    bitBlt(p, Blt::Stretch);
}

void playAlphaBlend(EmfPlayback& p) {
    bitBlt(p, Blt::AlphaBlend);
}

// SETDIBITSTODEVICE: destination at 24, source at 32, bitmap at 48.
void playSetDiBitsToDevice(EmfPlayback& p) {
    if (!p.fits(0, 76))
        return;
    const RectF source{double(p.i32(32)), double(p.i32(36)), double(p.i32(40)), double(p.i32(44))};
    const RectF dest{double(p.i32(24)), double(p.i32(28)), source.width, source.height};
    blt(p, dest, source.normalized(), {48, 56}, kSrcCopy, SourceRows::BottomUp, 1);
}

// STRETCHDIBITS: destination at 24, source at 32, bitmap at 48, usage at 64,
// raster operation at 68, destination size at 72.
void playStretchDiBits(EmfPlayback& p) {
    if (!p.fits(0, 80))
        return;
    const RectF dest{double(p.i32(24)), double(p.i32(28)), double(p.i32(72)), double(p.i32(76))};
    const RectF source{double(p.i32(32)), double(p.i32(36)), double(p.i32(40)), double(p.i32(44))};
    blt(p, dest, source.normalized(), {48, 56}, p.u32(68), SourceRows::BottomUp, 1);
}
