#pragma once

// What the WMF player reports, in libwmf's terms: the player's source
// includes libwmf, whose U8/U16/U32 macros clash with other headers, so the
// drawing side (WmfDrawing, which turns these calls into MetafileCanvas
// ones) sees only these types. Coordinates are the player's device units;
// begin() tells the canvas which rectangle of them the picture covers.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct WmfPoint {
    double x = 0;
    double y = 0;
};

struct WmfColor {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct WmfStyle {
    int penStyle = 0; // PS_* with end cap and join bits
    double penWidth = 0;
    WmfColor penColor;
    int brushStyle = 0; // BS_*
    int brushHatch = 0;
    WmfColor brushColor;
    std::span<const std::uint8_t> brushDib; // packed DIB of a pattern brush
    WmfColor background;
    bool opaque = false;
    bool winding = false;
};

struct WmfText {
    std::string bytes; // 8-bit text in the font's character set
    WmfPoint baseline; // left end of the baseline
    double height = 0;
    double widthRatio = 0; // 0: the font's own proportions
    double angle = 0;      // degrees, counter-clockwise
    std::string face;
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    WmfColor color, background;
    bool opaque = false;
};

struct WmfFrame {
    WmfPoint topLeft, bottomRight;              // the drawing's extent in device units
    double naturalWidth = 0, naturalHeight = 0; // in pixels
};

enum class WmfArc { Open, Chord, Pie };

class WmfCanvas {
public:
    virtual ~WmfCanvas() = default;
    // Returns false when no picture of that size can be made.
    virtual bool begin(const WmfFrame& frame) = 0;
    virtual void polyline(const WmfStyle& style, const std::vector<WmfPoint>& points) = 0;
    virtual void polygons(const WmfStyle& style,
                          const std::vector<std::vector<WmfPoint>>& polygons) = 0;
    virtual void ellipse(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight) = 0;
    virtual void arc(const WmfStyle& style, WmfArc kind, WmfPoint topLeft, WmfPoint bottomRight,
                     WmfPoint start, WmfPoint end) = 0;
    virtual void rectangle(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                           double cornerWidth, double cornerHeight) = 0;
    // PATBLT and friends: rop is the ternary raster operation.
    virtual void fill(const WmfStyle& style, WmfPoint topLeft, WmfPoint bottomRight,
                      std::uint32_t rop) = 0;
    virtual void pixel(WmfPoint at, double width, double height, WmfColor color) = 0;
    virtual void bitmap(std::span<const std::uint8_t> dib, WmfPoint topLeft, double width,
                        double height, int cropX, int cropY, int cropWidth, int cropHeight,
                        std::uint32_t rop) = 0;
    virtual void text(const WmfText& text) = 0;
    // Empty: no clipping.
    virtual void clip(const std::vector<std::pair<WmfPoint, WmfPoint>>& rectangles) = 0;
    // Width of the text at a font height of one unit.
    virtual double textWidth(const std::string& face, int weight, bool italic,
                             const std::string& bytes) = 0;
};
