#pragma once

// The metafile canvas on GDI: shapes and text drawn by the system into a
// 32-bit top-down DIB section, whole pixels as GDI draws them.
//
// GDI keeps no alpha: the byte beside blue, green and red in a 32-bit DIB is
// documented as unused, so nothing may be read from it. The canvas therefore
// paints everything twice: once in its own colours into the picture, and
// once in white into a coverage DIB that starts black. The same call with
// the same geometry, clip, pen width, dashes, hatch and background mode
// touches the same pixels whatever its colour, so the coverage DIB is white
// where something was painted, black where nothing was, and grey where text
// is smoothed. The picture DIB starts black as well, so it holds each colour
// already multiplied by its coverage; finish() divides it out.
//
// A raster operation other than plain painting (And, Or, Xor) combines with
// the colours already there and leaves the coverage as it is: over pixels
// nothing painted it shows nothing.

#include "Handles.h"
#include "MetafileCanvas.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class GdiMetafileCanvas : public MetafileCanvas {
public:
    GdiMetafileCanvas();
    ~GdiMetafileCanvas() override;
    GdiMetafileCanvas(const GdiMetafileCanvas&) = delete;
    GdiMetafileCanvas& operator=(const GdiMetafileCanvas&) = delete;

    bool begin(std::uint32_t width, std::uint32_t height) override;
    void drawPath(const Path& path, const ShapeStyle& style) override;
    void drawBitmap(const MetafileBitmap& bitmap, const IntRect& source,
                    const Parallelogram& target, RasterOp op, double opacity) override;
    void drawText(const TextRun& run) override;
    TextMetrics measureText(const std::u16string& text, const MetafileFont& font) override;
    void setClip(std::span<const IntRect> rectangles) override;
    Picture finish() override;

private:
    // One of the two DIBs: its memory DC, the DIB section selected into it
    // (deselected before it is deleted) and its pixels, 4 bytes each.
    struct Surface {
        MemoryDcHandle dc;
        BitmapHandle bitmap;
        std::optional<SelectScope> selected;
        std::uint8_t* bits = nullptr;
    };

    Surface colour_;
    Surface coverage_;
    std::uint32_t width_ = 0, height_ = 0;
    struct PatternBrushes;
    std::unique_ptr<PatternBrushes> patterns_;
    std::vector<IntRect> clip_;
    bool clipped_ = false; // false: no clip

    // The brush that paints the pattern into the picture (coverage false)
    // or into the coverage DIB; made once for each pattern in a row.
    HBRUSH patternBrush(const std::shared_ptr<const MetafileBitmap>& pattern, bool coverage);
    bool ready() const { return colour_.bits != nullptr; }
    void reset();
    // Both DIBs' pixels, after GDI has finished its queued drawing.
    void flush() const;
    // Which pixels of the area the clip lets through: one byte each, row by
    // row, 1 where it does.
    std::vector<std::uint8_t> clipMask(const IntRect& area) const;
};

// Plays a metafile onto a GdiMetafileCanvas and returns its picture (see
// renderMetafile in MetafilePlayer.h for what is refused).
Picture renderMetafileWithGdi(std::span<const std::uint8_t> bytes);
