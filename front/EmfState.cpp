// EMF records that change the device context: mapping, world transform,
// saved states, colours and modes, and the clip.

#include "EmfHandlers.h"
#include "EmfPlayback.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Eight bytes of file save a few hundred of state; past this depth, which no
// drawing program reaches, a save is ignored.
constexpr std::size_t kMaxSavedStates = 4096;

std::optional<RegionOp> regionOp(std::uint32_t mode) {
    switch (static_cast<EmfRegionMode>(mode)) {
    case EmfRegionMode::And:
        return RegionOp::And;
    case EmfRegionMode::Or:
        return RegionOp::Or;
    case EmfRegionMode::Xor:
        return RegionOp::Xor;
    case EmfRegionMode::Diff:
        return RegionOp::Diff;
    case EmfRegionMode::Copy:
        return RegionOp::Copy;
    }
    return std::nullopt; // a mode the format does not define: the clip stays
}

void combineClip(EmfPlayback& p, const MetafileRegion& area, std::uint32_t mode) {
    const std::optional<RegionOp> found = regionOp(mode);
    if (!found)
        return;
    const RegionOp op = *found;
    if (!p.dc.clipped) {
        // No clip is the whole picture.
        p.setClip(
            MetafileRegion::fromRect({0, 0, double(p.width), double(p.height)}, p.width, p.height)
                .combined(area, op, p.budget));
        return;
    }
    p.setClip(p.dc.clip->combined(area, op, p.budget));
}

void clipToRect(EmfPlayback& p, EmfRegionMode mode) {
    Path area;
    area.addRect(p.rect(8));
    const Affine t = p.transform();
    if (!t.finite())
        return;
    combineClip(p, p.regionOf(area.transformed(t)), static_cast<std::uint32_t>(mode));
}

// SETWORLDTRANSFORM and MODIFYWORLDTRANSFORM: an XFORM at 8, the mode at 32.
void changeWorld(EmfPlayback& p, EmfWorldMode mode) {
    const Affine x{p.f32(8), p.f32(12), p.f32(16), p.f32(20), p.f32(24), p.f32(28)};
    if (!x.finite())
        return;
    switch (mode) {
    case EmfWorldMode::Identity:
        p.dc.world = Affine();
        break;
    case EmfWorldMode::LeftMultiply:
        p.dc.world = x * p.dc.world;
        break;
    case EmfWorldMode::RightMultiply:
        p.dc.world = p.dc.world * x;
        break;
    case EmfWorldMode::Set:
        p.dc.world = x;
        break;
    default:
        break;
    }
}

// SCALEVIEWPORTEXTEX and SCALEWINDOWEXTEX: x numerator, denominator, then y's.
void scaleExtent(EmfPlayback& p, Extent& extent) {
    if (p.i32(12) == 0 || p.i32(20) == 0)
        return;
    extent = {extent.width * p.i32(8) / p.i32(12), extent.height * p.i32(16) / p.i32(20)};
}

} // namespace

// HEADER and EOF: the chain walk and the picture's geometry read them.
void playFrame(EmfPlayback&) {}

void playSetMapMode(EmfPlayback& p) {
    p.dc.mapMode = static_cast<EmfMapMode>(p.i32(8));
}

void playSetWindowExtEx(EmfPlayback& p) {
    p.dc.windowExt = {double(p.i32(8)), double(p.i32(12))};
}

void playSetWindowOrgEx(EmfPlayback& p) {
    p.dc.windowOrg = p.point(8);
}

void playSetViewportExtEx(EmfPlayback& p) {
    p.dc.viewportExt = {double(p.i32(8)), double(p.i32(12))};
}

void playSetViewportOrgEx(EmfPlayback& p) {
    p.dc.viewportOrg = p.point(8);
}

void playScaleViewportExtEx(EmfPlayback& p) {
    scaleExtent(p, p.dc.viewportExt);
}

void playScaleWindowExtEx(EmfPlayback& p) {
    scaleExtent(p, p.dc.windowExt);
}

void playSetWorldTransform(EmfPlayback& p) {
    changeWorld(p, EmfWorldMode::Set);
}

void playModifyWorldTransform(EmfPlayback& p) {
    changeWorld(p, static_cast<EmfWorldMode>(p.u32(32)));
}

void playSaveDc(EmfPlayback& p) {
    if (p.saved.size() < kMaxSavedStates)
        p.saved.push_back(p.dc);
}

// A negative number counts back from the latest SAVEDC, a positive one names
// a saved state from the first (1); the states above it are dropped.
void playRestoreDc(EmfPlayback& p) {
    const std::int32_t which = p.i32(8);
    const std::int64_t count = static_cast<std::int64_t>(p.saved.size());
    const std::int64_t index = which < 0 ? count + which : std::int64_t{which} - 1;
    if (which == 0 || index < 0 || index >= count)
        return;
    p.dc = p.saved[static_cast<std::size_t>(index)];
    p.saved.resize(static_cast<std::size_t>(index));
    p.clipDirty = true;
}

void playSetBkMode(EmfPlayback& p) {
    p.dc.opaqueBack = p.u32(8) == 2; // OPAQUE; TRANSPARENT is 1
}

void playSetBkColor(EmfPlayback& p) {
    p.dc.backColor = emfColor(p.u32(8));
}

void playSetTextColor(EmfPlayback& p) {
    p.dc.textColor = emfColor(p.u32(8));
}

void playSetTextAlign(EmfPlayback& p) {
    p.dc.textAlign = p.u32(8);
}

void playSetPolyFillMode(EmfPlayback& p) {
    p.dc.fillRule = p.u32(8) == 2 ? FillRule::Winding : FillRule::EvenOdd; // WINDING, ALTERNATE
}

void playSetArcDirection(EmfPlayback& p) {
    p.dc.clockwise = p.u32(8) == 2; // AD_CLOCKWISE
}

void playIntersectClipRect(EmfPlayback& p) {
    clipToRect(p, EmfRegionMode::And);
}

void playExcludeClipRect(EmfPlayback& p) {
    clipToRect(p, EmfRegionMode::Diff);
}

// EXTSELECTCLIPRGN: region size at 8, mode at 12, RGNDATA in device units at
// 16. An empty region copied removes the clip.
void playExtSelectClipRgn(EmfPlayback& p) {
    const std::uint32_t size = p.u32(8), mode = p.u32(12);
    if (size == 0 && static_cast<EmfRegionMode>(mode) == EmfRegionMode::Copy) {
        p.dc.clipped = false;
        p.dc.clip = std::make_shared<const MetafileRegion>();
        p.clipDirty = true;
        return;
    }
    combineClip(p, p.regionOf(p.regionPath(16, size).transformed(p.toImage)), mode);
}

// OFFSETCLIPRGN: the offset is in logical units, the clip in picture pixels.
void playOffsetClipRgn(EmfPlayback& p) {
    if (!p.dc.clipped)
        return;
    const Affine page = p.pageTransform();
    const PointF d = page.map(p.point(8)) - page.map({});
    const PointF on = p.toImage.map(d) - p.toImage.map({});
    // Beyond the picture's size a shift moves the whole clip off it.
    const double reach = 2.0 * std::max(p.width, p.height) + 1;
    const auto shift = [&](double v) {
        return static_cast<std::int64_t>(
            std::lround(std::clamp(std::isfinite(v) ? v : 0.0, -reach, reach)));
    };
    p.setClip(p.dc.clip->translated(shift(on.x), shift(on.y), p.width, p.height));
}

void playSelectClipPath(EmfPlayback& p) {
    p.path.setFillRule(p.dc.fillRule);
    const Affine t = p.transform();
    if (t.finite())
        combineClip(p, p.regionOf(p.path.transformed(t)), p.u32(8));
    p.path = Path();
}
