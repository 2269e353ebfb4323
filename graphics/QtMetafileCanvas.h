#pragma once

#include "MetafileCanvas.h"

#include <QImage>
#include <QPainter>

#include <memory>
#include <optional>

// The metafile canvas on QPainter: an antialiased ARGB32 image. Text is
// filled as glyph outlines: the painter's glyph cache grows with every
// distinct glyph and size a file asks for, without bound.
class QtMetafileCanvas : public MetafileCanvas {
public:
    QtMetafileCanvas() = default;
    ~QtMetafileCanvas() override;
    QtMetafileCanvas(const QtMetafileCanvas&) = delete;
    QtMetafileCanvas& operator=(const QtMetafileCanvas&) = delete;

    // The picture drawn so far (premultiplied ARGB32); ends the drawing.
    QImage takeImage();

    bool begin(std::uint32_t width, std::uint32_t height) override;
    void drawPath(const Path& path, const ShapeStyle& style) override;
    void drawBitmap(const MetafileBitmap& bitmap, const IntRect& source,
                    const Parallelogram& target, RasterOp op, double opacity) override;
    void drawText(const TextRun& run) override;
    TextMetrics measureText(const std::u16string& text, const MetafileFont& font) override;
    void setClip(std::span<const IntRect> rectangles) override;
    Picture finish() override;

private:
    QImage image_;
    std::optional<QPainter> painter_;
    // The last pattern made into a brush, and that brush's image.
    std::shared_ptr<const MetafileBitmap> pattern_;
    QImage patternImage_;

    QBrush brushOf(const Brush& brush);
};
