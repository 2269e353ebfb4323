/*
 * Ties the record type numbers of an enhanced metafile to a printable name and to the function
 * that plays the record, with a null function for records that are passed over. The rows are a
 * compile-time constant, so lookups share no changing state and need no set-up call. While walking
 * the record chain, playEmf asks findEmfRecord for the row of a record and calls its play member,
 * and emfRecordTable hands out the same rows as a whole. Rows must stand in strictly ascending
 * type order, because the lookup is a binary search; the build fails when they do not. To start
 * playing a skipped record, replace its nullptr with a handler.
 */
#include "EmfRecordTable.h"

#include "EmfHandlers.h"

#include <algorithm>
#include <array>

namespace {

using T = EmfRecordType;

// Skipped records change nothing a preview shows, or are rare enough that a
// preview without them is still faithful; GDICOMMENT is skipped so that EMF+
// drawings show their EMF fallback.
constexpr std::array kRecords = std::to_array<EmfRecordEntry>({
    {T::Header, "HEADER", playFrame},
    {T::PolyBezier, "POLYBEZIER", playPolyBezier},
    {T::Polygon, "POLYGON", playPolygon},
    {T::Polyline, "POLYLINE", playPolyline},
    {T::PolyBezierTo, "POLYBEZIERTO", playPolyBezierTo},
    {T::PolylineTo, "POLYLINETO", playPolylineTo},
    {T::PolyPolyline, "POLYPOLYLINE", playPolyPolyline},
    {T::PolyPolygon, "POLYPOLYGON", playPolyPolygon},
    {T::SetWindowExtEx, "SETWINDOWEXTEX", playSetWindowExtEx},
    {T::SetWindowOrgEx, "SETWINDOWORGEX", playSetWindowOrgEx},
    {T::SetViewportExtEx, "SETVIEWPORTEXTEX", playSetViewportExtEx},
    {T::SetViewportOrgEx, "SETVIEWPORTORGEX", playSetViewportOrgEx},
    {T::SetBrushOrgEx, "SETBRUSHORGEX", nullptr},
    {T::Eof, "EOF", playFrame},
    {T::SetPixelV, "SETPIXELV", playSetPixelV},
    {T::SetMapperFlags, "SETMAPPERFLAGS", nullptr},
    {T::SetMapMode, "SETMAPMODE", playSetMapMode},
    {T::SetBkMode, "SETBKMODE", playSetBkMode},
    {T::SetPolyFillMode, "SETPOLYFILLMODE", playSetPolyFillMode},
    {T::SetRop2, "SETROP2", nullptr},
    {T::SetStretchBltMode, "SETSTRETCHBLTMODE", nullptr},
    {T::SetTextAlign, "SETTEXTALIGN", playSetTextAlign},
    {T::SetColorAdjustment, "SETCOLORADJUSTMENT", nullptr},
    {T::SetTextColor, "SETTEXTCOLOR", playSetTextColor},
    {T::SetBkColor, "SETBKCOLOR", playSetBkColor},
    {T::OffsetClipRgn, "OFFSETCLIPRGN", playOffsetClipRgn},
    {T::MoveToEx, "MOVETOEX", playMoveToEx},
    {T::SetMetaRgn, "SETMETARGN", nullptr},
    {T::ExcludeClipRect, "EXCLUDECLIPRECT", playExcludeClipRect},
    {T::IntersectClipRect, "INTERSECTCLIPRECT", playIntersectClipRect},
    {T::ScaleViewportExtEx, "SCALEVIEWPORTEXTEX", playScaleViewportExtEx},
    {T::ScaleWindowExtEx, "SCALEWINDOWEXTEX", playScaleWindowExtEx},
    {T::SaveDc, "SAVEDC", playSaveDc},
    {T::RestoreDc, "RESTOREDC", playRestoreDc},
    {T::SetWorldTransform, "SETWORLDTRANSFORM", playSetWorldTransform},
    {T::ModifyWorldTransform, "MODIFYWORLDTRANSFORM", playModifyWorldTransform},
    {T::SelectObject, "SELECTOBJECT", playSelectObject},
    {T::CreatePen, "CREATEPEN", playCreatePen},
    {T::CreateBrushIndirect, "CREATEBRUSHINDIRECT", playCreateBrushIndirect},
    {T::DeleteObject, "DELETEOBJECT", playDeleteObject},
    {T::AngleArc, "ANGLEARC", playAngleArc},
    {T::Ellipse, "ELLIPSE", playEllipse},
    {T::Rectangle, "RECTANGLE", playRectangle},
    {T::RoundRect, "ROUNDRECT", playRoundRect},
    {T::Arc, "ARC", playArc},
    {T::Chord, "CHORD", playChord},
    {T::Pie, "PIE", playPie},
    {T::SelectPalette, "SELECTPALETTE", nullptr},
    {T::CreatePalette, "CREATEPALETTE", nullptr},
    {T::SetPaletteEntries, "SETPALETTEENTRIES", nullptr},
    {T::ResizePalette, "RESIZEPALETTE", nullptr},
    {T::RealizePalette, "REALIZEPALETTE", nullptr},
    {T::ExtFloodFill, "EXTFLOODFILL", nullptr},
    {T::LineTo, "LINETO", playLineTo},
    {T::ArcTo, "ARCTO", playArcTo},
    {T::PolyDraw, "POLYDRAW", nullptr},
    {T::SetArcDirection, "SETARCDIRECTION", playSetArcDirection},
    {T::SetMiterLimit, "SETMITERLIMIT", nullptr},
    {T::BeginPath, "BEGINPATH", playBeginPath},
    {T::EndPath, "ENDPATH", playEndPath},
    {T::CloseFigure, "CLOSEFIGURE", playCloseFigure},
    {T::FillPath, "FILLPATH", playFillPath},
    {T::StrokeAndFillPath, "STROKEANDFILLPATH", playStrokeAndFillPath},
    {T::StrokePath, "STROKEPATH", playStrokePath},
    {T::FlattenPath, "FLATTENPATH", nullptr},
    {T::WidenPath, "WIDENPATH", nullptr},
    {T::SelectClipPath, "SELECTCLIPPATH", playSelectClipPath},
    {T::AbortPath, "ABORTPATH", playAbortPath},
    {T::GdiComment, "GDICOMMENT", nullptr},
    {T::FillRgn, "FILLRGN", playFillRgn},
    {T::FrameRgn, "FRAMERGN", nullptr},
    {T::InvertRgn, "INVERTRGN", nullptr},
    {T::PaintRgn, "PAINTRGN", playPaintRgn},
    {T::ExtSelectClipRgn, "EXTSELECTCLIPRGN", playExtSelectClipRgn},
    {T::BitBlt, "BITBLT", playBitBlt},
    {T::StretchBlt, "STRETCHBLT", playStretchBlt},
    {T::MaskBlt, "MASKBLT", nullptr},
    {T::PlgBlt, "PLGBLT", nullptr},
    {T::SetDiBitsToDevice, "SETDIBITSTODEVICE", playSetDiBitsToDevice},
    {T::StretchDiBits, "STRETCHDIBITS", playStretchDiBits},
    {T::ExtCreateFontIndirectW, "EXTCREATEFONTINDIRECTW", playExtCreateFontIndirectW},
    {T::ExtTextOutA, "EXTTEXTOUTA", playExtTextOutA},
    {T::ExtTextOutW, "EXTTEXTOUTW", playExtTextOutW},
    {T::PolyBezier16, "POLYBEZIER16", playPolyBezier16},
    {T::Polygon16, "POLYGON16", playPolygon16},
    {T::Polyline16, "POLYLINE16", playPolyline16},
    {T::PolyBezierTo16, "POLYBEZIERTO16", playPolyBezierTo16},
    {T::PolylineTo16, "POLYLINETO16", playPolylineTo16},
    {T::PolyPolyline16, "POLYPOLYLINE16", playPolyPolyline16},
    {T::PolyPolygon16, "POLYPOLYGON16", playPolyPolygon16},
    {T::PolyDraw16, "POLYDRAW16", nullptr},
    {T::CreateMonoBrush, "CREATEMONOBRUSH", nullptr},
    {T::CreateDibPatternBrushPt, "CREATEDIBPATTERNBRUSHPT", playCreateDibPatternBrushPt},
    {T::ExtCreatePen, "EXTCREATEPEN", playExtCreatePen},
    {T::PolyTextOutA, "POLYTEXTOUTA", nullptr},
    {T::PolyTextOutW, "POLYTEXTOUTW", nullptr},
    {T::SetIcmMode, "SETICMMODE", nullptr},
    {T::CreateColorSpace, "CREATECOLORSPACE", nullptr},
    {T::SetColorSpace, "SETCOLORSPACE", nullptr},
    {T::DeleteColorSpace, "DELETECOLORSPACE", nullptr},
    {T::GlsRecord, "GLSRECORD", nullptr},
    {T::GlsBoundedRecord, "GLSBOUNDEDRECORD", nullptr},
    {T::PixelFormat, "PIXELFORMAT", nullptr},
    {T::DrawEscape, "DRAWESCAPE", nullptr},
    {T::ExtEscape, "EXTESCAPE", nullptr},
    {T::SmallTextOut, "SMALLTEXTOUT", nullptr},
    {T::ForceUfiMapping, "FORCEUFIMAPPING", nullptr},
    {T::NamedEscape, "NAMEDESCAPE", nullptr},
    {T::ColorCorrectPalette, "COLORCORRECTPALETTE", nullptr},
    {T::SetIcmProfileA, "SETICMPROFILEA", nullptr},
    {T::SetIcmProfileW, "SETICMPROFILEW", nullptr},
    {T::AlphaBlend, "ALPHABLEND", playAlphaBlend},
    {T::SetLayout, "SETLAYOUT", nullptr},
    {T::TransparentBlt, "TRANSPARENTBLT", nullptr},
    {T::GradientFill, "GRADIENTFILL", nullptr},
    {T::SetLinkedUfis, "SETLINKEDUFIS", nullptr},
    {T::SetTextJustification, "SETTEXTJUSTIFICATION", nullptr},
    {T::ColorMatchToTargetW, "COLORMATCHTOTARGETW", nullptr},
    {T::CreateColorSpaceW, "CREATECOLORSPACEW", nullptr},
});

// Compares each row with the one before it, which is enough to prove the order of the whole table.
// The test is >= rather than >, so a type entered twice fails as well: types 1, 2, 2 stop at the
// second 2.
constexpr bool inTypeOrder() {
    // Starts at 1 because every step looks back at row i - 1.
    for (std::size_t i = 1; i < kRecords.size(); ++i)
        if (kRecords[i - 1].type >= kRecords[i].type)
            return false;
    return true;
}
// Evaluated while compiling, so it costs nothing at run time. Without it, a misplaced row could
// make the binary search miss types that are in the table, and playEmf would silently skip those
// records.
static_assert(inTypeOrder(), "findEmfRecord searches the table by type");

} // namespace

// The span views the constant array itself. Nothing is copied, the rows cannot be changed through
// it, and it stays valid for as long as the program runs.
std::span<const EmfRecordEntry> emfRecordTable() {
    return kRecords;
}

// Takes the raw number from the file, which may be any 32-bit value, not just one that has an
// enumerator. The result points into the static table, so it must not be freed and does not
// expire. A caller has two cases to check before calling play: no row at all, and a row whose play
// is null.
const EmfRecordEntry* findEmfRecord(std::uint32_t type) {
    // Halves the range at each step and ends on the first row whose type is not less than the one
    // sought, which is the only place where that type could stand.
    const auto found = std::lower_bound(kRecords.begin(), kRecords.end(), type,
                                        [](const EmfRecordEntry& e, std::uint32_t t) {
                                            // Compared as plain unsigned numbers, so an unknown
                                            // type from the file never has to be turned into an
                                            // enumerator. The order must be the one inTypeOrder
                                            // checks.
                                            return static_cast<std::uint32_t>(e.type) < t;
                                        });
    // A lower bound is only a place in the order, not yet a match. Type 0 lands on the HEADER row,
    // whose number differs, and a type above the last row lands on end(). The end test has to come
    // first, because end() must not be dereferenced.
    if (found == kRecords.end() || static_cast<std::uint32_t>(found->type) != type)
        return nullptr;
    // Turns the iterator into a pointer to the row; this works whether or not the library's array
    // iterators are plain pointers.
    return &*found;
}
