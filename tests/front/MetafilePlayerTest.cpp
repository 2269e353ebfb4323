// The metafile players without a toolkit: what reaches a canvas, and that
// every limit holds before it does. A recording canvas stands in for the
// platform's renderer.

#include "MetafilePlayer.h"
#include "MetafileCanvas.h"
#include "MetafileDraw.h"
#include "MetafileRegion.h"
#include "PictureError.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Keeps only the box around the path's control points, which is enough to check place and size.
// For curves that box can be larger than the curve itself.
struct DrawnPath {
    RectF bounds;
    ShapeStyle style;
};

struct DrawnBitmap {
    std::uint32_t width, height;
    IntRect source;
    Parallelogram target;
};

// Keeps what the player asks for; measures text as a fixed-pitch font.
class RecordingCanvas : public MetafileCanvas {
public:
    // Zero after a rejected file proves that the player refused it before touching the canvas.
    int begun = 0;
    std::uint32_t width = 0, height = 0;
    std::vector<DrawnPath> paths;
    std::vector<DrawnBitmap> bitmaps;
    std::vector<TextRun> texts;
    // One entry for each `setClip` call, in order. An empty entry stands for a clip that was
    // removed.
    std::vector<std::vector<IntRect>> clips;

    // Accepts any size and remembers it, because `finish` needs it for the picture.
    bool begin(std::uint32_t w, std::uint32_t h) override {
        ++begun;
        width = w;
        height = h;
        return true;
    }
    void drawPath(const Path& path, const ShapeStyle& style) override {
        paths.push_back({path.controlBounds(), style});
    }
    void drawBitmap(const MetafileBitmap& bitmap, const IntRect& source,
                    const Parallelogram& target, RasterOp, double) override {
        bitmaps.push_back({bitmap.width, bitmap.height, source, target});
    }
    void drawText(const TextRun& run) override { texts.push_back(run); }
    // Each UTF-16 unit is 0.6 of the font size wide, with 0.8 above the baseline and 0.2 below.
    // "HI" at 30 pixels measures 36 wide, 24 up and 6 down, so expected positions don't depend on
    // installed fonts.
    TextMetrics measureText(const std::u16string& text, const MetafileFont& font) override {
        return {0.6 * font.pixelSize * static_cast<double>(text.size()), 0.8 * font.pixelSize,
                0.2 * font.pixelSize};
    }
    void setClip(std::span<const IntRect> rectangles) override {
        // The span is only borrowed for the call, so the rectangles are copied.
        clips.emplace_back(rectangles.begin(), rectangles.end());
    }
    Picture finish() override {
        // Widening the first factor makes the whole product `size_t`, so large pictures don't
        // overflow 32 bits. The zeros written next are transparent black in RGBA.
        LargeBuffer pixels(std::size_t{width} * height * 4);
        std::memset(pixels.data(), 0, pixels.size());
        return Picture::fromRgba(width, height, std::move(pixels));
    }
};

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. After a
// missing file the test therefore goes on with empty bytes.
Bytes fixture(const std::string& name) {
    Bytes bytes = testdata::readFile(testdata::ownDir() / "metafile" / name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

// An exception from the player isn't caught here and fails the calling test, so this suits files
// that are expected to play.
RecordingCanvas play(const Bytes& bytes) {
    RecordingCanvas canvas;
    playMetafile({bytes.data(), bytes.size()}, canvas);
    return canvas;
}

// Copies the bytes, so `at` needn't be aligned, but four bytes must exist there. The value has the
// machine's byte order, which matches the little-endian file on a little-endian machine.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

const Color kRed{255, 0, 0}, kBlue{0, 0, 255};

} // namespace

// ------------------------------------------------ what reaches the canvas ----

TEST(MetafilePlayer, FillsArriveInPicturePixels) {
    // The red fill covers the whole 96 by 48 picture, and the blue one starts at 8, 8 and is 32
    // wide. Half a pixel of tolerance allows for rounding in the mapping.
    const RecordingCanvas c = play(fixture("mode-anisotropic.emf"));
    EXPECT_EQ(c.begun, 1);
    EXPECT_EQ(c.width, 96u);
    EXPECT_EQ(c.height, 48u);
    ASSERT_EQ(c.paths.size(), 2u);
    EXPECT_EQ(c.paths[0].style.brush.color, kRed);
    EXPECT_EQ(c.paths[0].style.pen.style, Pen::Style::None);
    EXPECT_NEAR(c.paths[0].bounds.width, 96, 0.5);
    EXPECT_NEAR(c.paths[0].bounds.height, 48, 0.5);
    EXPECT_EQ(c.paths[1].style.brush.color, kBlue);
    EXPECT_NEAR(c.paths[1].bounds.x, 8, 0.5);
    EXPECT_NEAR(c.paths[1].bounds.y, 8, 0.5);
    EXPECT_NEAR(c.paths[1].bounds.width, 32, 0.5);
}

TEST(MetafilePlayer, StretchedBitmapCoversTheFrame) {
    const RecordingCanvas c = play(fixture("dib.emf"));
    ASSERT_EQ(c.bitmaps.size(), 1u);
    const DrawnBitmap& b = c.bitmaps[0];
    EXPECT_EQ(b.width, 2u);
    EXPECT_EQ(b.height, 2u);
    EXPECT_EQ(b.source, (IntRect{0, 0, 2, 2}));
    // Three corners fix the target: left edge 0, right edge 96 and bottom edge 48, so the 2 by 2
    // bitmap is stretched over the whole frame.
    EXPECT_NEAR(b.target.topLeft.x, 0, 0.01);
    EXPECT_NEAR(b.target.topRight.x, 96, 0.01);
    EXPECT_NEAR(b.target.bottomLeft.y, 48, 0.01);
}

TEST(MetafilePlayer, ClipIsSetThenRemovedByRestoreDc) {
    const RecordingCanvas c = play(fixture("clip.emf"));
    ASSERT_EQ(c.clips.size(), 2u);
    EXPECT_EQ(c.clips[0], (std::vector<IntRect>{{0, 0, 48, 48}}));
    EXPECT_TRUE(c.clips[1].empty());
}

TEST(MetafilePlayer, TextKeepsItsFontAndPlace) {
    const RecordingCanvas c = play(fixture("text.emf"));
    ASSERT_EQ(c.texts.size(), 1u);
    const TextRun& t = c.texts[0];
    EXPECT_EQ(t.text, u"HI");
    EXPECT_EQ(t.font.face, "DejaVu Sans");
    EXPECT_EQ(t.font.weight, 700);
    EXPECT_EQ(t.font.pixelSize, 30); // a negative height is the em height
    EXPECT_NEAR(t.origin.x, 10, 0.01);
    EXPECT_NEAR(t.origin.y, 10 + 0.8 * 30, 0.01); // top-aligned: down by the ascent
}

TEST(MetafilePlayer, WmfPlaysWhereTheBuildHasLibwmf) {
    const Bytes wmf = fixture("placeable.wmf");
    // Without WMF support the player must throw its own error type and leave the canvas alone, so
    // both kinds of build have something to check.
    if (!canPlayWmf()) {
        RecordingCanvas canvas;
        EXPECT_THROW(playMetafile({wmf.data(), wmf.size()}, canvas), PictureError);
        EXPECT_EQ(canvas.begun, 0);
        return;
    }
    const RecordingCanvas c = play(wmf);
    EXPECT_EQ(c.width, 96u);
    EXPECT_EQ(c.height, 48u);
    EXPECT_GE(c.paths.size(), 3u);
    ASSERT_EQ(c.bitmaps.size(), 1u);
}

TEST(MetafilePlayer, RenderGivesTheCanvasPicture) {
    const Bytes emf = fixture("mode-text.emf");
    RecordingCanvas canvas;
    const Picture picture = renderMetafile({emf.data(), emf.size()}, canvas);
    EXPECT_EQ(picture.width(), 96u);
    EXPECT_EQ(picture.height(), 48u);
}

// ------------------------------------------------------------ the limits ----

TEST(MetafileLimits, HugePolygonIsCutToThePicture) {
    const RecordingCanvas c = play(fixture("fuzz-huge-polygon.emf"));
    EXPECT_EQ(c.width, 1u);
    EXPECT_EQ(c.height, 16384u);
    ASSERT_FALSE(c.paths.empty());
    // The triangle covers the whole picture: its fill arrives, cut.
    const DrawnPath& fill = c.paths.front();
    EXPECT_EQ(fill.style.brush.color, (Color{255, 255, 0}));
    // The picture is 1 by 16384 pixels, and the cut shape must still reach past or up to all four
    // of its edges, or part of the fill would be lost.
    EXPECT_LE(fill.bounds.left(), 0);
    EXPECT_GE(fill.bounds.right(), 1);
    EXPECT_LE(fill.bounds.top(), 0);
    EXPECT_GE(fill.bounds.bottom(), 16384);
    // The cut keeps a margin of the picture's longer side and 64 pixels.
    const double reach = 64 + 16384 + 1;
    // `reach` is 16449, so x has to stay between -16449 and 16450, and y between -16449 and 32833.
    for (const DrawnPath& p : c.paths) {
        EXPECT_GE(p.bounds.left(), -reach);
        EXPECT_LE(p.bounds.right(), 1 + reach);
        EXPECT_GE(p.bounds.top(), -reach);
        EXPECT_LE(p.bounds.bottom(), 16384 + reach);
    }
}

TEST(MetafileLimits, DrawingStopsWhenTheBudgetIsSpent) {
    const RecordingCanvas c = play(fixture("budget.emf"));
    // 64 fills of the whole picture spend it; the blue fill after them is not drawn.
    EXPECT_EQ(c.paths.size(), 64u);
    for (const DrawnPath& p : c.paths)
        EXPECT_EQ(p.style.brush.color, kRed);
}

TEST(MetafileLimits, MirroredSourceOfSeventeenGigabytesDrawsAtMostTheBitmap) {
    for (const char* name : {"fuzz-mirrored-17gb-source.emf", "fuzz-mirrored-tall-source.emf",
                             "blt-stretchblt.emf", "blt-bitblt.emf"}) {
        SCOPED_TRACE(name);
        const RecordingCanvas c = play(fixture(name));
        for (const DrawnBitmap& b : c.bitmaps) {
            // Multiplies in 64 bits, so that a huge width and height can't wrap round to a small
            // product and pass.
            EXPECT_LE(std::uint64_t{b.width} * b.height, 4u);
            EXPECT_GE(b.source.x, 0);
            EXPECT_GE(b.source.y, 0);
            EXPECT_LE(b.source.right(), std::int64_t{b.width});
            EXPECT_LE(b.source.bottom(), std::int64_t{b.height});
        }
    }
}

TEST(MetafileLimits, ManyGlyphsComeInFontsNoBiggerThanThePicture) {
    const RecordingCanvas c = play(fixture("fuzz-many-glyphs.emf"));
    ASSERT_FALSE(c.texts.empty());
    // The limit grows with the picture's longer side: for 100 by 50 it would be 216 pixels.
    const double limit = 2.0 * std::max(c.width, c.height) + 16;
    for (const TextRun& t : c.texts) {
        EXPECT_LE(t.font.pixelSize, limit + 1);
        EXPECT_GE(t.font.pixelSize, 1);
    }
}

TEST(MetafileLimits, BudgetChargesOnlyWhatLiesOnThePicture) {
    PaintBudget budget(10, 10);
    // The rectangle runs from -1e9 to 1e9 both ways, but only its 100 pixels on the 10 by 10
    // picture count. After 64 of them 6400 pixels are spent, and not even one more is granted.
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(budget.spend({-1e9, -1e9, 2e9, 2e9})) << i; // each counts 100 pixels
    EXPECT_FALSE(budget.spend({0, 0, 1, 1}));
    PaintBudget work(10, 10);
    EXPECT_TRUE(work.work(1000));
    // The cast comes before the shift, since shifting a plain int by 40 is undefined. This request
    // exceeds the allowance, and afterwards `spend` refuses too, although no pixel was painted on
    // this budget.
    EXPECT_FALSE(work.work(std::uint64_t{1} << 40));
    EXPECT_FALSE(work.spend({0, 0, 1, 1})) << "spent work stops drawing too";
}

// ------------------------------------------------------------ the chain ----

namespace {

// `change` damages a copy of a good file in one way, so each row tests one rule.
struct Broken {
    std::string name;
    std::function<void(Bytes&)> change;
};

} // namespace

TEST(MetafileChain, BrokenFilesNeverReachTheCanvas) {
    const Bytes emf = fixture("mode-text.emf");
    // Bytes 4 to 7 hold the size of the first record, which is also the offset where the second
    // one starts.
    const std::size_t second = u32(emf, 4);
    // The end record takes the last 20 bytes; the check of its type below confirms this before any
    // case relies on it.
    const std::size_t eof = emf.size() - 20;
    const std::vector<Broken> cases = {
        {"empty",
         [](Bytes& b) {
             b.clear();
         }},
        {"record size not a multiple of 4",
         [&](Bytes& b) {
             put32(b, second + 4, u32(b, second + 4) + 2);
         }},
        {"record size below 8",
         [&](Bytes& b) {
             put32(b, second + 4, 4);
         }},
        {"record past the end",
         [&](Bytes& b) {
             // This size is a multiple of 4 and above 8, so only the check against the end of the
             // file can refuse it.
             put32(b, second + 4, 0x7FFFFFF0);
         }},
        {"no EOF",
         [&](Bytes& b) {
             // Changes only the record's type and keeps its size, so the chain still ends exactly
             // at the end of the file but without an EOF record.
             put32(b, eof, 70);
         }},
        {"cut before EOF",
         [&](Bytes& b) {
             b.resize(eof);
         }},
        {"first record not the header",
         [](Bytes& b) {
             put32(b, 0, 2);
         }},
        {"wrong signature",
         [](Bytes& b) {
             b[40] = 'X';
         }},
        {"header too short",
         [](Bytes& b) {
             put32(b, 4, 80);
         }},
        {"no frame and no bounds",
         [](Bytes& b) {
             // Clears the two rectangles of 16 bytes each, bounds and frame. Bounds include their
             // last pixel, so all zeros would still mean one pixel; setting the right edge at
             // offset 16 to -1 makes them empty.
             for (std::size_t at = 8; at < 40; at += 4)
                 put32(b, at, 0);
             put32(b, 16, 0xFFFFFFFF);
         }},
    };
    ASSERT_EQ(u32(emf, eof), 14u) << "the fixture ends with EOF";
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so damage doesn't add up.
        Bytes b = emf;
        c.change(b);
        RecordingCanvas canvas;
        try {
            playMetafile({b.data(), b.size()}, canvas);
            ADD_FAILURE() << "accepted";
        } catch (const PictureError& e) {
            EXPECT_STREQ(e.what(), "Metafile is not valid");
        }
        // Holds for damage at the end of the file too, so the whole chain must be checked before
        // `begin` is called.
        EXPECT_EQ(canvas.begun, 0);
    }
}

// ----------------------------------------------------------- clip regions ----

namespace {

struct RegionCase {
    const char* name;
    RegionOp op;
    std::vector<IntRect> want;
};

} // namespace

// The squares cover 0 to 20 and 10 to 30 both ways. Results are compared in order: bands from top
// to bottom, and from left to right within a band. For "or" the rows 0 to 10 span 0 to 20, the
// rows 10 to 20 span 0 to 30, and the rows 20 to 30 span 10 to 30.
TEST(MetafileRegion, CombinesAsGdiDoes) {
    PaintBudget budget(100, 100);
    const MetafileRegion a = MetafileRegion::fromRect({0, 0, 20, 20}, 100, 100);
    const MetafileRegion b = MetafileRegion::fromRect({10, 10, 20, 20}, 100, 100);
    const std::vector<RegionCase> cases = {
        {"and", RegionOp::And, {{10, 10, 10, 10}}},
        {"or", RegionOp::Or, {{0, 0, 20, 10}, {0, 10, 30, 10}, {10, 20, 20, 10}}},
        {"xor",
         RegionOp::Xor,
         {{0, 0, 20, 10}, {0, 10, 10, 10}, {20, 10, 10, 10}, {10, 20, 20, 10}}},
        {"diff", RegionOp::Diff, {{0, 0, 20, 10}, {0, 10, 10, 10}}},
        {"copy", RegionOp::Copy, {{10, 10, 20, 20}}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.combined(b, c.op, budget).rectangles(), c.want);
    }
}

// Every other row against every other column: four million spans, past
// the cap, so the work allowance is spent and drawing stops.
TEST(MetafileRegion, RegionOfTooManySpansSpendsTheBudget) {
    PaintBudget budget(4000, 4000);
    Path rows, columns;
    rows.setFillRule(FillRule::Winding);
    columns.setFillRule(FillRule::Winding);
    for (int i = 0; i < 2000; ++i) {
        rows.addRect({0, 2.0 * i, 4000, 1});
        columns.addRect({2.0 * i, 0, 1, 4000});
    }
    const MetafileRegion a = MetafileRegion::fromPath(rows, 4000, 4000, budget);
    const MetafileRegion b = MetafileRegion::fromPath(columns, 4000, 4000, budget);
    EXPECT_EQ(a.rectangles().size(), 2000u);
    EXPECT_EQ(b.rectangles().size(), 2000u);
    // Building the two regions must leave some budget, which shows that it is the combination
    // below that uses it up.
    EXPECT_TRUE(budget.spend({0, 0, 1, 1}));
    const MetafileRegion both = a.combined(b, RegionOp::And, budget);
    EXPECT_LE(both.rectangles().size(), kMaxRegionSpans);
    EXPECT_FALSE(budget.spend({0, 0, 1, 1}));
}

// Pixel centres lie at halves. In row 0 the centres 0.5, 1.5 and 2.5 are inside, while 3.5 falls
// on the slanted edge and is left out, so the row has 3 pixels. The next rows have 2 and 1, and
// row 3 has none.
TEST(MetafileRegion, PathCoversThePixelsWhoseCentresItHolds) {
    PaintBudget budget(100, 100);
    Path triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({4, 0});
    triangle.lineTo({0, 4});
    triangle.close();
    EXPECT_EQ(MetafileRegion::fromPath(triangle, 100, 100, budget).rectangles(),
              (std::vector<IntRect>{{0, 0, 3, 1}, {0, 1, 2, 1}, {0, 2, 1, 1}}));
    // Far outside the picture: cut to it.
    EXPECT_EQ(MetafileRegion::fromRect({-1e12, -5, 2e12, 10}, 100, 100).rectangles(),
              (std::vector<IntRect>{{0, 0, 100, 5}}));
}
