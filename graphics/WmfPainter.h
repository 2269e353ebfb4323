#pragma once

#include "MetafileDraw.h"
#include "WmfCanvas.h"

#include <QImage>
#include <QPainter>

#include <optional>

// Paints what the WMF player reports onto a QImage of the picture's natural
// size (capped, see MetafileSize.h). The player's extent (its scan of the
// drawing) is mapped onto the whole image, as libwmf's own devices do.
class WmfPainter : public WmfCanvas {
public:
    WmfPainter() = default;
    ~WmfPainter() override;
    QImage takeImage();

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
    QImage image;
    std::optional<QPainter> painter;
    QTransform toImage;
    std::optional<PaintBudget> budget;
    std::span<const std::uint8_t> patternDib; // what pattern was decoded from
    QImage pattern;

    QBrush brush(const WmfStyle& style);
    void drawPath(const WmfStyle& style, const QPainterPath& path, bool fill);
};
