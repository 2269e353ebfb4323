// EMF bit-block records: a device-independent bitmap in the record, drawn
// from a source rectangle onto a destination one, stretched and mirrored as
// their sizes say.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <QImage>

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

QPainter::CompositionMode compositionFor(std::uint32_t rop) {
    switch (rop) {
    case kSrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case kSrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case kSrcInvert:
        return QPainter::RasterOp_SourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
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

void blt(EmfPlayback& p, QRectF dest, QRectF source, BitmapFields fields, std::uint32_t rop,
         SourceRows rows, double alpha) {
    const std::uint32_t offInfo = p.u32(fields.infoAt), sizeInfo = p.u32(fields.infoAt + 4);
    const std::uint32_t offBits = p.u32(fields.bitsAt), sizeBits = p.u32(fields.bitsAt + 4);
    if (!p.fits(offInfo, sizeInfo) || !p.fits(offBits, sizeBits))
        return;
    QImage image = decodeDib(p.slice(offInfo, sizeInfo), p.slice(offBits, sizeBits));
    if (image.isNull())
        return;
    if (rop == kNotSrcCopy)
        image.invertPixels();
    if (rows == SourceRows::BottomUp && p.i32(offInfo + 8) > 0)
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
    if (mirrorX || mirrorY) {
        image = image.copy(from).mirrored(mirrorX, mirrorY);
        from = image.rect();
        to = to.normalized();
    }
    if (!p.prepare(false, false) || !p.budget.spend(p.painter.transform().mapRect(to)))
        return;
    p.painter.setCompositionMode(compositionFor(rop));
    p.painter.setOpacity(alpha);
    p.painter.drawImage(to, image, from);
    p.painter.setOpacity(1);
    p.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void patternBlt(EmfPlayback& p, QRectF dest, std::uint32_t rop) {
    if (!p.prepare(false, false) || !p.budget.spend(p.painter.transform().mapRect(dest)))
        return;
    switch (rop) {
    case kBlackness:
        p.painter.fillRect(dest, Qt::black);
        break;
    case kWhiteness:
        p.painter.fillRect(dest, Qt::white);
        break;
    case kPatCopy:
        p.painter.fillRect(dest, p.dc.brush);
        break;
    case kPatInvert:
        p.painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.painter.fillRect(dest, p.dc.brush);
        p.painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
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
    const QRectF dest(p.i32(24), p.i32(28), p.i32(32), p.i32(36));
    const std::uint32_t rop = p.u32(40);
    if (!p.fits(0, 100))
        return;
    if (p.u32(88) == 0) { // no bitmap
        if (kind != Blt::AlphaBlend)
            patternBlt(p, dest.normalized(), rop);
        return;
    }
    QRectF source(p.i32(44), p.i32(48), dest.width(), dest.height());
    if (kind != Blt::Copy) {
        if (!p.fits(0, 108))
            return;
        source.setSize(QSizeF(p.i32(100), p.i32(104)));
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
    const QRectF source(p.i32(32), p.i32(36), p.i32(40), p.i32(44));
    const QRectF dest(p.i32(24), p.i32(28), source.width(), source.height());
    blt(p, dest, source.normalized(), {48, 56}, kSrcCopy, SourceRows::BottomUp, 1);
}

// STRETCHDIBITS: destination at 24, source at 32, bitmap at 48, usage at 64,
// raster operation at 68, destination size at 72.
void playStretchDiBits(EmfPlayback& p) {
    if (!p.fits(0, 80))
        return;
    const QRectF dest(p.i32(24), p.i32(28), p.i32(72), p.i32(76));
    const QRectF source(p.i32(32), p.i32(36), p.i32(40), p.i32(44));
    blt(p, dest, source.normalized(), {48, 56}, p.u32(68), SourceRows::BottomUp, 1);
}
