#pragma once

#include "MetafileCanvas.h"
#include "MetafileDraw.h"
#include "MetafileGeometry.h"
#include "WmfCanvas.h"

#include <memory>
#include <optional>

// Turns what the WMF player reports (in its device units) into calls on a
// metafile canvas of the picture's natural size (capped, see
// MetafileSize.h), under the same limits as the EMF player. The player's
// extent (its scan of the drawing) is mapped onto the whole picture, as
// libwmf's own devices do.
class WmfDrawing : public WmfCanvas {
public:
    explicit WmfDrawing(MetafileCanvas& canvas)
        : canvas_(canvas) {}

    bool begin(const WmfFrame& frame) override;
    void polyline(const WmfStyle& style, const std::vector<WmfPoint>& points) override;
    void polygons(const WmfStyle& style,
                  const std::vector<std::vector<WmfPoint>>& polygons) override;
    void ellipse(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight) override;
    void arc(const WmfStyle& style, WmfArc kind, WmfPoint topLeft, WmfPoint bottomRight,
             WmfPoint start, WmfPoint end) override;
    void rectangle(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                   double cornerWidth, double cornerHeight) override;
    void fill(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
              std::uint32_t rop) override;
    void pixel(WmfPoint at, double width, double height, WmfColor color) override;
    void bitmap(std::span<const std::uint8_t> dib, WmfPoint topLeft, double width, double height,
                int cropX, int cropY, int cropWidth, int cropHeight, std::uint32_t rop) override;
    void text(const WmfText& text) override;
    void clip(const std::vector<std::pair<WmfPoint, WmfPoint>>& rectangles) override;
    double textWidth(const std::string& face, int weight, bool italic,
                     const std::string& bytes) override;

private:
    MetafileCanvas& canvas_;
    bool begun_ = false;
    double width_ = 0, height_ = 0; // the picture's
    Affine toImage_;
    std::optional<PaintBudget> budget_;
    bool clippedAway_ = false;                 // the clip holds no pixel
    std::span<const std::uint8_t> patternDib_; // what pattern_ was decoded from
    std::shared_ptr<const MetafileBitmap> pattern_;

    Brush brush(const WmfStyle& style);
    ShapeStyle shapeStyle(const WmfStyle& style, bool fill);
    void drawPath(const WmfStyle& style, const Path& path, bool fill);
    void fillPixels(const Path& pixels, const Brush& brush, RasterOp op);
};
