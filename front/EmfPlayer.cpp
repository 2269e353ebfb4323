#include "EmfPlayer.h"

#include "EmfPlayback.h"
#include "EmfRecordTable.h"
#include "MetafileBytes.h"
#include "MetafileSize.h"
#include "PictureError.h"

// The records played and skipped are those of EmfRecordTable.cpp; the
// README lists them, and a test keeps that list in step with the table.

namespace {

constexpr PictureFailure kNotValid = PictureFailure::MetafileNotValid;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t kHeaderMinSize = 88;

// Calls f for each record from the header to EOF; throws when the chain
// breaks first. Bytes after EOF are not part of the picture.
template <typename F> void forEachRecord(const MetafileBytes& in, F&& f) {
    std::size_t offset = 0;
    while (true) {
        if (!in.has(offset, 8))
            throw PictureError(kNotValid); // the chain ran out before EOF
        const std::uint32_t type = in.u32(offset);
        const std::uint32_t size = in.u32(offset + 4);
        if (size < 8 || size % 4 != 0 || !in.has(offset, size))
            throw PictureError(kNotValid);
        if (offset == 0 && (type != static_cast<std::uint32_t>(EmfRecordType::Header) ||
                            size < kHeaderMinSize || in.u32(offset + 40) != kEmfSignature))
            throw PictureError(kNotValid);
        f(EmfRecord{type, offset, size});
        if (type == static_cast<std::uint32_t>(EmfRecordType::Eof))
            return;
        offset += size;
    }
}

// The picture's frame in device pixels of the reference device, the natural
// size in 96-dpi pixels, and how many device pixels make a millimetre.
struct Geometry {
    RectF frameDevice;
    double width = 0, height = 0;
    Extent perMm;
};

Geometry geometry(const MetafileBytes& in) {
    Geometry g;
    const double devW = in.i32(72), devH = in.i32(76);
    const double mmW = in.i32(80), mmH = in.i32(84);
    g.perMm = (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) ? Extent{devW / mmW, devH / mmH}
                                                           : Extent{96 / 25.4, 96 / 25.4};
    const double left = in.i32(24), top = in.i32(28), right = in.i32(32), bottom = in.i32(36);
    if (right > left && bottom > top) {
        // The frame is in hundredths of a millimetre.
        g.width = (right - left) / 2540.0 * 96;
        g.height = (bottom - top) / 2540.0 * 96;
        g.frameDevice = {left / 100 * g.perMm.width, top / 100 * g.perMm.height,
                         (right - left) / 100 * g.perMm.width,
                         (bottom - top) / 100 * g.perMm.height};
        return g;
    }
    const double bl = in.i32(8), bt = in.i32(12), br = in.i32(16), bb = in.i32(20);
    if (br >= bl && bb >= bt) {
        // Bounds are inclusive device pixels.
        g.width = br - bl + 1;
        g.height = bb - bt + 1;
        g.frameDevice = {bl, bt, g.width, g.height};
    }
    return g;
}

} // namespace

bool looksLikeEmf(std::span<const std::uint8_t> bytes) {
    const MetafileBytes in(bytes);
    return in.u32(0) == static_cast<std::uint32_t>(EmfRecordType::Header) &&
           in.u32(40) == kEmfSignature;
}

void playEmf(std::span<const std::uint8_t> bytes, MetafileCanvas& canvas) {
    const MetafileBytes in(bytes);
    // The whole chain is checked before anything is drawn: a broken file is
    // refused rather than shown in part.
    forEachRecord(in, [](const EmfRecord&) {});
    const Geometry g = geometry(in);
    const PreviewSize size = previewSize(g.width, g.height);
    if (size.empty() || !canvas.begin(size.width, size.height))
        throw PictureError(kNotValid);
    const Affine toImage =
        Affine::translation(-g.frameDevice.left(), -g.frameDevice.top()) *
        Affine::scaling(size.width / g.frameDevice.width, size.height / g.frameDevice.height);
    EmfPlayback playback(in, canvas, toImage, g.perMm, size.width, size.height);
    forEachRecord(in, [&](const EmfRecord& r) {
        const EmfRecordEntry* entry = findEmfRecord(r.type);
        if (entry == nullptr || entry->play == nullptr)
            return; // skipped
        playback.rec = &r;
        entry->play(playback);
    });
}
