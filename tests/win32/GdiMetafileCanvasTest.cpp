// The metafile canvas on GDI, without a window: what each kind of drawing
// paints and where it leaves the picture transparent, then every EMF fixture
// played to the size and colours the Linux build gives.

#include "GdiMetafileCanvas.h"
#include "MetafilePlayer.h"
#include "PictureError.h"
#include "TestData.h"
#include "WindowsPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba pixelAt(const Picture& picture, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = picture.row(y) + std::size_t{x} * 4;
    return {p[0], p[1], p[2], p[3]};
}

const Color kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0}, kYellow{255, 255, 0};

// What a pixel should show: a colour at full alpha within `slack`, or nothing.
struct Probe {
    std::uint32_t x, y;
    std::optional<Color> want; // none: transparent
    int slack = 0;
};

::testing::AssertionResult shows(const Picture& picture, const Probe& probe) {
    if (probe.x >= picture.width() || probe.y >= picture.height())
        return ::testing::AssertionFailure()
               << "(" << probe.x << ", " << probe.y << ") lies outside the picture";
    const Rgba got = pixelAt(picture, probe.x, probe.y);
    if (!probe.want) {
        if (got.a == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "at (" << probe.x << ", " << probe.y << ") got " << got << ", want nothing";
    }
    const Color w = *probe.want;
    const bool close = got.a == 255 && std::abs(got.r - w.r) <= probe.slack &&
                       std::abs(got.g - w.g) <= probe.slack && std::abs(got.b - w.b) <= probe.slack;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << probe.x << ", " << probe.y << ") got " << got << ", want rgb(" << int(w.r)
           << ", " << int(w.g) << ", " << int(w.b) << ")";
}

Picture paint(std::uint32_t width, std::uint32_t height,
              const std::function<void(GdiMetafileCanvas&)>& draw) {
    GdiMetafileCanvas canvas;
    EXPECT_TRUE(canvas.begin(width, height));
    draw(canvas);
    return canvas.finish();
}

Path rectangle(double x, double y, double w, double h) {
    Path path;
    path.addRect({x, y, w, h});
    return path;
}

ShapeStyle filled(Brush brush, RasterOp op = RasterOp::Over) {
    ShapeStyle style;
    style.brush = std::move(brush);
    style.op = op;
    return style;
}

ShapeStyle stroked(double width, Pen::Style dash = Pen::Style::Solid) {
    ShapeStyle style;
    style.pen.style = dash;
    style.pen.color = kBlue;
    style.pen.width = width;
    style.pen.cap = Pen::Cap::Flat;
    return style;
}

Path line(PointF from, PointF to) {
    Path path;
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

// 2 x 2: red, green over blue, white; each pixel's alpha as given.
std::shared_ptr<MetafileBitmap> quarters(std::uint8_t alpha = 255) {
    auto bitmap = std::make_shared<MetafileBitmap>(2, 2);
    const Color colours[] = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) {
        std::uint8_t* p = bitmap->rgba.data() + i * 4;
        p[0] = colours[i].r;
        p[1] = colours[i].g;
        p[2] = colours[i].b;
        p[3] = alpha;
    }
    return bitmap;
}

struct CanvasCase {
    const char* name;
    std::uint32_t width, height;
    std::function<void(GdiMetafileCanvas&)> draw;
    std::vector<Probe> probes;
};

void PrintTo(const CanvasCase& c, std::ostream* os) {
    *os << c.name;
}

class GdiCanvasDrawing : public ::testing::TestWithParam<CanvasCase> {};

} // namespace

TEST_P(GdiCanvasDrawing, PaintsWhereItDrawsAndNothingElsewhere) {
    const CanvasCase& c = GetParam();
    const Picture picture = paint(c.width, c.height, c.draw);
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    ASSERT_EQ(picture.format(), PixelFormat::Rgba8);
    for (const Probe& probe : c.probes)
        EXPECT_TRUE(shows(picture, probe));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GdiCanvasDrawing,
    ::testing::Values(
        // Pixels 5 to 14: GDI fills a shape's left and top edges, not its
        // right and bottom ones, as the players' regions count pixels.
        CanvasCase{"filled_rectangle",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(rectangle(5, 5, 10, 10), filled(Brush::solid(kRed)));
                   },
                   {{5, 5, kRed},
                    {14, 14, kRed},
                    {10, 10, kRed},
                    {4, 10, {}},
                    {15, 10, {}},
                    {10, 4, {}},
                    {10, 15, {}},
                    {0, 0, {}},
                    {19, 19, {}}}},
        CanvasCase{"wide_stroke",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(line({2, 10}, {18, 10}), stroked(5));
                   },
                   {{10, 10, kBlue},
                    {10, 8, kBlue},
                    {10, 11, kBlue},
                    {10, 5, {}},
                    {10, 14, {}},
                    {0, 10, {}}}},
        CanvasCase{"one_pixel_stroke",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(line({2, 10}, {18, 10}), stroked(0));
                   },
                   {{10, 10, kBlue}, {10, 9, {}}, {10, 11, {}}}},
        // An open figure is stroked open: no line back to its start.
        CanvasCase{"open_figure_stroked",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       Path vee = line({2, 2}, {10, 18});
                       vee.lineTo({18, 2});
                       c.drawPath(vee, stroked(0));
                   },
                   {{10, 18, kBlue}, {2, 2, kBlue}, {10, 2, {}}, {10, 10, {}}}},
        // Filled, an open figure is closed; the outline goes round it.
        CanvasCase{"filled_and_stroked",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       ShapeStyle style = stroked(0);
                       style.brush = Brush::solid(kRed);
                       c.drawPath(rectangle(2, 2, 16, 16), style);
                   },
                   {{10, 10, kRed},
                    {2, 10, kBlue},
                    {10, 2, kBlue},
                    {18, 10, kBlue},
                    {10, 18, kBlue},
                    {1, 10, {}},
                    {19, 19, {}}}},
        // Plain painting replaces; Xor combines with what is painted and
        // leaves untouched pixels untouched.
        CanvasCase{"xor_over_a_fill",
                   30,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(rectangle(0, 0, 20, 20), filled(Brush::solid(kRed)));
                       c.drawPath(rectangle(10, 0, 20, 20),
                                  filled(Brush::solid(kYellow), RasterOp::Xor));
                   },
                   {{5, 10, kRed}, {15, 10, kGreen}, {25, 10, {}}}},
        CanvasCase{"and_and_or_over_a_fill",
                   30,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(rectangle(0, 0, 30, 20), filled(Brush::solid(kYellow)));
                       c.drawPath(rectangle(0, 0, 10, 20),
                                  filled(Brush::solid(kRed), RasterOp::And));
                       c.drawPath(rectangle(20, 0, 10, 20),
                                  filled(Brush::solid(kBlue), RasterOp::Or));
                   },
                   {{5, 10, kRed}, {15, 10, kYellow}, {25, 10, kWhite}}},
        CanvasCase{"clip_cuts_a_fill",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       const IntRect left[] = {{0, 0, 10, 20}};
                       c.setClip(left);
                       c.drawPath(rectangle(0, 0, 20, 20), filled(Brush::solid(kRed)));
                       c.setClip({});
                       c.drawPath(rectangle(15, 15, 5, 5), filled(Brush::solid(kBlue)));
                   },
                   {{5, 5, kRed}, {9, 19, kRed}, {10, 5, {}}, {15, 10, {}}, {17, 17, kBlue}}},
        CanvasCase{"clip_of_two_rectangles",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       const IntRect corners[] = {{0, 0, 5, 5}, {15, 15, 5, 5}};
                       c.setClip(corners);
                       c.drawPath(rectangle(0, 0, 20, 20), filled(Brush::solid(kRed)));
                   },
                   {{2, 2, kRed}, {17, 17, kRed}, {10, 10, {}}, {17, 2, {}}}},
        // Every rectangle off the picture: a clip that lets nothing
        // through, not the absence of a clip.
        CanvasCase{"clip_off_the_picture",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       const IntRect away[] = {{40, 40, 10, 10}};
                       c.setClip(away);
                       c.drawPath(rectangle(0, 0, 20, 20), filled(Brush::solid(kRed)));
                   },
                   {{10, 10, {}}}},
        // The pattern's top-left pixel sits on the picture's even pixels,
        // wherever the shape starts.
        CanvasCase{"pattern_from_the_picture_corner",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(rectangle(3, 3, 8, 8), filled(Brush::patterned(quarters())));
                   },
                   {{4, 4, kRed},
                    {5, 4, kGreen},
                    {4, 5, kBlue},
                    {3, 3, kWhite},
                    {10, 10, kRed},
                    {2, 2, {}},
                    {11, 11, {}}}},
        CanvasCase{"each_pattern_paints_its_own",
                   30,
                   10,
                   [](GdiMetafileCanvas& c) {
                       auto red = std::make_shared<MetafileBitmap>(1, 1);
                       auto blue = std::make_shared<MetafileBitmap>(1, 1);
                       const std::uint8_t redPixel[] = {255, 0, 0, 255};
                       const std::uint8_t bluePixel[] = {0, 0, 255, 255};
                       std::copy_n(redPixel, 4, red->rgba.data());
                       std::copy_n(bluePixel, 4, blue->rgba.data());
                       c.drawPath(rectangle(0, 0, 10, 10), filled(Brush::patterned(red)));
                       c.drawPath(rectangle(10, 0, 10, 10), filled(Brush::patterned(blue)));
                       c.drawPath(rectangle(20, 0, 10, 10), filled(Brush::patterned(red)));
                   },
                   {{5, 5, kRed}, {15, 5, kBlue}, {25, 5, kRed}}},
        // A quarter turn: the bitmap's rows run right to left, its columns
        // downwards; half opacity keeps the colour and halves the alpha.
        CanvasCase{"bitmap_on_a_turned_parallelogram",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawBitmap(*quarters(), {0, 0, 2, 2}, {{20, 0}, {20, 20}, {0, 0}},
                                    RasterOp::Over, 1);
                   },
                   {{15, 5, kRed}, {15, 15, kGreen}, {5, 5, kBlue}, {5, 15, kWhite}}},
        CanvasCase{"bitmap_over_a_fill_at_half_opacity",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(rectangle(0, 0, 20, 20), filled(Brush::solid(kBlack)));
                       c.drawBitmap(*quarters(), {0, 0, 1, 1}, {{5, 5}, {15, 5}, {5, 15}},
                                    RasterOp::Over, 0.5);
                   },
                   {{10, 10, Color{128, 0, 0}, 1}, {4, 10, kBlack}, {15, 10, kBlack}}},
        CanvasCase{"bitmap_cut_by_the_clip",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       const IntRect top[] = {{0, 0, 20, 10}};
                       c.setClip(top);
                       c.drawBitmap(*quarters(), {0, 0, 2, 2}, {{0, 0}, {20, 0}, {0, 20}},
                                    RasterOp::Over, 1);
                   },
                   {{5, 5, kRed}, {15, 5, kGreen}, {5, 15, {}}, {15, 15, {}}}},
        CanvasCase{"bitmap_xor_over_a_fill",
                   20,
                   20,
                   [](GdiMetafileCanvas& c) {
                       c.drawPath(rectangle(0, 0, 10, 20), filled(Brush::solid(kYellow)));
                       c.drawBitmap(*quarters(), {0, 0, 1, 1}, {{0, 0}, {20, 0}, {0, 20}},
                                    RasterOp::Xor, 1);
                   },
                   {{5, 5, kGreen}, {15, 5, {}}}}),
    [](const ::testing::TestParamInfo<CanvasCase>& param) {
        return std::string(param.param.name);
    });

TEST(GdiCanvas, BitmapAlphaAndOpacityMakeThePictureAlpha) {
    const Picture picture = paint(20, 20, [](GdiMetafileCanvas& c) {
        c.drawBitmap(*quarters(), {0, 0, 2, 2}, {{0, 0}, {20, 0}, {0, 20}}, RasterOp::Over, 0.5);
        c.drawBitmap(*quarters(0), {0, 0, 2, 2}, {{0, 0}, {20, 0}, {0, 20}}, RasterOp::Over, 1);
    });
    const Rgba half = pixelAt(picture, 5, 5);
    EXPECT_NEAR(half.a, 128, 1) << half;
    EXPECT_EQ(half.r, 255) << half; // straight colour, not multiplied by alpha
    EXPECT_EQ(half.g, 0) << half;
    EXPECT_EQ(half.b, 0) << half;
    const Rgba white = pixelAt(picture, 15, 15);
    EXPECT_NEAR(white.a, 128, 1) << white;
    EXPECT_EQ(white.r, 255) << white;
}

TEST(GdiCanvas, HatchPaintsItsLinesAndItsGapsOnlyWhenOpaque) {
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque background" : "transparent background");
        const Picture picture = paint(32, 32, [&](GdiMetafileCanvas& c) {
            ShapeStyle style = filled(Brush::hatched(kRed, Brush::Hatch::Horizontal));
            style.opaqueBackground = opaque;
            style.background = kWhite;
            c.drawPath(rectangle(0, 0, 32, 32), style);
        });
        int lines = 0, gaps = 0;
        for (std::uint32_t y = 0; y < 32; ++y) {
            const Rgba p = pixelAt(picture, 10, y);
            if (p.a == 255 && p.r == 255 && p.g == 0 && p.b == 0)
                ++lines;
            else if (opaque ? (p.a == 255 && p.r == 255 && p.g == 255 && p.b == 255) : p.a == 0)
                ++gaps;
        }
        EXPECT_EQ(lines, 4); // one row in eight
        EXPECT_EQ(gaps, 28);
    }
}

TEST(GdiCanvas, DashedPenLeavesGaps) {
    const Picture picture = paint(64, 8, [](GdiMetafileCanvas& c) {
        c.drawPath(line({0, 4}, {64, 4}), stroked(0, Pen::Style::Dash));
    });
    int painted = 0;
    for (std::uint32_t x = 0; x < 64; ++x)
        painted += pixelAt(picture, x, 4).a == 255 ? 1 : 0;
    EXPECT_GT(painted, 16);
    EXPECT_LT(painted, 60);
}

namespace {

// The bounding box of the pixels with any alpha; empty when there are none.
IntRect painted(const Picture& picture) {
    std::int64_t left = picture.width(), top = picture.height(), right = 0, bottom = 0;
    for (std::uint32_t y = 0; y < picture.height(); ++y)
        for (std::uint32_t x = 0; x < picture.width(); ++x)
            if (pixelAt(picture, x, y).a > 0) {
                left = std::min<std::int64_t>(left, x);
                top = std::min<std::int64_t>(top, y);
                right = std::max<std::int64_t>(right, x + 1);
                bottom = std::max<std::int64_t>(bottom, y + 1);
            }
    if (right <= left)
        return {};
    return {left, top, right - left, bottom - top};
}

} // namespace

TEST(GdiCanvas, TextPaintsInsideItsMeasuredBox) {
    GdiMetafileCanvas canvas;
    MetafileFont font;
    font.pixelSize = 24;
    const std::u16string text = u"Hg";
    const TextMetrics m = canvas.measureText(text, font);
    ASSERT_GT(m.advance, 0);
    ASSERT_GT(m.ascent, 0);
    ASSERT_GT(m.descent, 0);
    EXPECT_LE(m.ascent + m.descent, 2 * font.pixelSize);
    ASSERT_TRUE(canvas.begin(100, 60));
    TextRun run;
    run.text = text;
    run.font = font;
    run.origin = {20, 40};
    run.color = kBlack;
    canvas.drawText(run);
    const IntRect box = painted(canvas.finish());
    ASSERT_FALSE(box.empty()) << "the text painted nothing";
    EXPECT_GE(box.x, 20 - 2);
    EXPECT_LE(box.right(), 20 + std::lround(m.advance) + 2);
    EXPECT_GE(box.y, 40 - std::lround(m.ascent) - 1);
    EXPECT_LE(box.bottom(), 40 + std::lround(m.descent) + 1);
    EXPECT_GT(box.height, m.ascent / 2); // "H" reaches well above the baseline
}

TEST(GdiCanvas, TextTurnsWithItsAngleAndTakesItsOffsets) {
    MetafileFont font;
    font.pixelSize = 20;
    TextRun run;
    run.text = u"HHHH";
    run.font = font;
    run.origin = {30, 90};
    run.color = kBlack;
    // A quarter turn counter-clockwise: the baseline runs up the picture.
    run.angle = 90;
    const IntRect turned = painted(paint(100, 100, [&](GdiMetafileCanvas& c) { c.drawText(run); }));
    ASSERT_FALSE(turned.empty());
    EXPECT_GT(turned.height, turned.width);
    EXPECT_LE(turned.bottom(), 90 + 1);
    EXPECT_LE(turned.right(), 30 + 1);
    // Spread out by offsets: the same characters over a longer stretch.
    run.angle = 0;
    run.origin = {0, 50};
    const IntRect plain = painted(paint(100, 100, [&](GdiMetafileCanvas& c) { c.drawText(run); }));
    run.offsets = {0, 25, 50, 75};
    const IntRect spread = painted(paint(100, 100, [&](GdiMetafileCanvas& c) { c.drawText(run); }));
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(spread.empty());
    EXPECT_GT(spread.width, plain.width);
    EXPECT_GE(spread.right(), 75);
}

// Glyphs far bigger than the picture are filled as outlines: solid colour
// where they cover, nothing else (no smoothed edge), and none of the cost of
// rasterising a glyph thousands of pixels high.
TEST(GdiCanvas, TextFarBiggerThanThePictureStillPaints) {
    TextRun run;
    run.text = u"H";
    run.font.pixelSize = 4000;
    run.origin = {-350, 2000}; // the left stem of the H covers the picture
    run.color = kBlue;
    const Picture picture = paint(64, 64, [&](GdiMetafileCanvas& c) { c.drawText(run); });
    int solid = 0, other = 0;
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const Rgba p = pixelAt(picture, x, y);
            if (p.a == 255 && p.r == 0 && p.g == 0 && p.b == 255)
                ++solid;
            else if (p.a != 0)
                ++other;
        }
    EXPECT_GT(solid, 512);
    EXPECT_EQ(other, 0);
}

TEST(GdiCanvas, SizesPastTheLimitsAreRefused) {
    GdiMetafileCanvas canvas;
    EXPECT_FALSE(canvas.begin(0, 10));
    EXPECT_FALSE(canvas.begin(16385, 1));
    EXPECT_FALSE(canvas.begin(8192, 4097)); // over 16 M pixels
    EXPECT_TRUE(canvas.finish().empty());
    EXPECT_TRUE(canvas.begin(16384, 1));
    EXPECT_EQ(canvas.finish().width(), 16384u);
}

// ------------------------------------------------------------ fixtures ----

namespace {

struct Fixture {
    const char* file;
    std::uint32_t width, height;
    std::vector<Probe> probes;
    // Text fixtures: the picture holds dark ink inside this area and none
    // in the second.
    std::optional<IntRect> ink = std::nullopt, noInk = std::nullopt;
};

void PrintTo(const Fixture& f, std::ostream* os) {
    *os << f.file;
}

// Tolerance of the Linux tests, whose picture is smoothed at the edges.
constexpr int kSlack = 39;

Probe at(std::uint32_t x, std::uint32_t y, Color c) {
    return {x, y, c, kSlack};
}
Probe none(std::uint32_t x, std::uint32_t y) {
    return {x, y, std::nullopt};
}

std::vector<Probe> mappingModeProbes() {
    return {at(24, 24, kBlue), at(10, 10, kBlue), at(60, 24, kRed),
            at(92, 44, kRed),  at(44, 44, kRed),  at(4, 4, kRed)};
}

// The 2 x 2 bitmap at the centres of the picture's quarters.
std::vector<Probe> quarterProbes(std::optional<Color> tl, std::optional<Color> tr,
                                 std::optional<Color> bl, std::optional<Color> br) {
    return {{24, 12, tl, kSlack}, {72, 12, tr, kSlack}, {24, 36, bl, kSlack}, {72, 36, br, kSlack}};
}

const Color kQuarterMirrored[] = {kGreen, kRed, kWhite, kBlue};

std::vector<Probe> mirrored() {
    return quarterProbes(kQuarterMirrored[0], kQuarterMirrored[1], kQuarterMirrored[2],
                         kQuarterMirrored[3]);
}

int darkPixels(const Picture& picture, const IntRect& area) {
    int count = 0;
    for (std::int64_t y = area.y; y < area.bottom(); ++y)
        for (std::int64_t x = area.x; x < area.right(); ++x) {
            const Rgba p = pixelAt(picture, std::uint32_t(x), std::uint32_t(y));
            if (p.a == 255 && (p.r * 11 + p.g * 16 + p.b * 5) / 32 < 100)
                ++count;
        }
    return count;
}

class GdiEmfFixture : public ::testing::TestWithParam<Fixture> {};

} // namespace

TEST_P(GdiEmfFixture, PlaysToTheLinuxSizeAndColours) {
    const Fixture& f = GetParam();
    const std::vector<unsigned char> bytes =
        testdata::readFile(testdata::ownDir() / "metafile" / f.file);
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << f.file;
    const Picture picture = renderMetafileWithGdi({bytes.data(), bytes.size()});
    ASSERT_EQ(picture.width(), f.width);
    ASSERT_EQ(picture.height(), f.height);
    for (const Probe& probe : f.probes)
        EXPECT_TRUE(shows(picture, probe));
    if (f.ink) {
        EXPECT_GT(darkPixels(picture, *f.ink), 50);
    }
    if (f.noInk) {
        EXPECT_EQ(darkPixels(picture, *f.noInk), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, GdiEmfFixture,
    ::testing::Values(
        Fixture{"mode-text.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-lometric.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-himetric.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-loenglish.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-hienglish.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-twips.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-isotropic.emf", 96, 48, mappingModeProbes()},
        Fixture{"mode-anisotropic.emf", 96, 48, mappingModeProbes()},
        Fixture{"world.emf", 96, 48, {at(72, 24, kGreen), at(50, 2, kGreen), none(24, 24)}},
        Fixture{"text.emf", 96, 48, {}, IntRect{10, 10, 50, 35}, IntRect{75, 0, 21, 48}},
        Fixture{"dib.emf",
                96,
                48,
                {at(24, 12, kRed), at(72, 12, kGreen), at(24, 36, kBlue), at(72, 36, kWhite)}},
        Fixture{"clip.emf", 96, 48, {at(24, 24, kBlue), none(60, 10), at(80, 30, kRed)}},
        Fixture{"restore.emf", 96, 48, {at(80, 40, kBlue), at(10, 40, kBlue)}},
        Fixture{
            "shapes.emf",
            96,
            48,
            {at(5, 5, kYellow), none(28, 38), at(47, 17, kBlue), at(80, 25, kGreen), none(95, 45)}},
        Fixture{"budget.emf", 96, 48, {at(48, 24, kRed)}}, Fixture{"bounds.emf", 20, 10, {}},
        Fixture{"fuzz-huge-polygon.emf", 1, 16384, {}},
        Fixture{"fuzz-many-glyphs.emf", 16384, 1, {}},
        Fixture{"fuzz-mirrored-tall-source.emf", 96, 48, quarterProbes({}, {}, {}, {})},
        Fixture{"fuzz-mirrored-17gb-source.emf", 96, 48, quarterProbes({}, {}, {}, {})},
        Fixture{"blt-bitblt.emf", 96, 48, mirrored()},
        Fixture{"blt-alphablend.emf", 96, 48, mirrored()},
        Fixture{"blt-setdibitstodevice.emf", 96, 48, mirrored()},
        Fixture{"blt-stretchdibits.emf", 96, 48, mirrored()},
        // Rows stretched twice: the bitmap's top row fills the picture.
        Fixture{"blt-stretchblt.emf", 96, 48, quarterProbes(kGreen, kRed, kGreen, kRed)}),
    [](const ::testing::TestParamInfo<Fixture>& param) {
        std::string name;
        for (const char* p = param.param.file; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(GdiEmfFixture, EveryEmfFixtureIsInTheTable) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testdata::ownDir() / "metafile"))
        files += entry.path().extension() == ".emf" ? 1 : 0;
    EXPECT_EQ(files, 25);
}

TEST(GdiEmfFixture, WmfStaysRefusedWithoutLibwmf) {
    const std::vector<unsigned char> bytes =
        testdata::readFile(testdata::ownDir() / "metafile" / "placeable.wmf");
    ASSERT_FALSE(bytes.empty());
    ASSERT_FALSE(canPlayWmf());
    try {
        renderMetafileWithGdi({bytes.data(), bytes.size()});
        FAIL() << "a WMF was played";
    } catch (const PictureError& e) {
        EXPECT_EQ(e.kind(), PictureFailure::MetafileNotValid);
    }
}

TEST(GdiEmfFixture, TheWindowsDecodersPlayEmfWithGdi) {
    const std::vector<unsigned char> bytes =
        testdata::readFile(testdata::ownDir() / "metafile" / "dib.emf");
    ASSERT_FALSE(bytes.empty());
    const Picture picture = windowsPictureDecoders().metafile({bytes.data(), bytes.size()});
    ASSERT_EQ(picture.width(), 96u);
    ASSERT_EQ(picture.height(), 48u);
    EXPECT_TRUE(shows(picture, at(24, 12, kRed)));
    EXPECT_TRUE(shows(picture, at(72, 36, kWhite)));
}
