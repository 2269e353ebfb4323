// WMF and EMF previews: natural sizes, pixels where the fixtures' records draw,
// a table of broken files that must all be refused with the one message,
// bit-block records rendered under a memory ceiling, and the README's list of
// EMF records against the player's table.

#include "Metafile.h"
#include "EmfRecordTable.h"
#include "MetafileDib.h"
#include "MetafileSize.h"
#include "PictureError.h"
#include "Sanitizers.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Text needs the font database, which needs an application object.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app = std::make_unique<QGuiApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[16] = "metafile_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
};

const auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

using Bytes = std::vector<unsigned char>;

Bytes fixture(const std::string& name) {
    Bytes bytes = testdata::readFile(testdata::ownDir() / "metafile" / name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

QImage render(const Bytes& bytes) {
    return renderMetafile({bytes.data(), bytes.size()});
}

QImage render(const std::string& name) {
    return render(fixture(name));
}

::testing::AssertionResult colorAt(const QImage& image, int x, int y, QColor want) {
    const QColor got = image.pixelColor(x, y);
    const bool near = got.alpha() == 255 && std::abs(got.red() - want.red()) < 40 &&
                      std::abs(got.green() - want.green()) < 40 &&
                      std::abs(got.blue() - want.blue()) < 40;
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << ", " << y << ") got " << got.name(QColor::HexArgb).toStdString()
           << ", want " << want.name().toStdString();
}

bool transparentAt(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).alpha() == 0;
}

int darkPixels(const QImage& image, QRect area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100 && qAlpha(image.pixel(x, y)) == 255)
                ++count;
    return count;
}

std::uint32_t u32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

// Record start offsets of an EMF, EMR_EOF included.
std::vector<std::size_t> emfRecords(const Bytes& b) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 8 <= b.size(); at += u32(b, at + 4)) {
        starts.push_back(at);
        if (u32(b, at) == 14 || u32(b, at + 4) == 0)
            break;
    }
    return starts;
}

// Record start offsets of a WMF, the EOF record included.
std::vector<std::size_t> wmfRecords(const Bytes& b) {
    std::vector<std::size_t> starts;
    std::size_t at = (u32(b, 0) == 0x9AC6CDD7 ? 22 : 0) + 18;
    while (at + 6 <= b.size()) {
        starts.push_back(at);
        const std::uint32_t words = u32(b, at);
        if (words == 3 && b[at + 4] == 0 && b[at + 5] == 0)
            break;
        at += std::size_t{words} * 2;
    }
    return starts;
}

} // namespace

// ---------------------------------------------------------------- sizes ----

TEST(MetafileSize, PlaceableWmfUsesItsBoxAndUnitsPerInch) {
    EXPECT_EQ(render("placeable.wmf").size(), QSize(96, 48)); // 1000 x 500 at 1000 per inch
    EXPECT_EQ(render("text.wmf").size(), QSize(200, 60));     // 200 x 60 at 96 per inch
}

TEST(MetafileSize, StandardWmfUsesItsWindowExtentInTwips) {
    EXPECT_EQ(render("standard.wmf").size(), QSize(96, 48)); // 1440 x 720 twips
}

TEST(MetafileSize, StandardWmfWithoutWindowExtentUsesItsDrawing) {
    const QImage image = render("bbox.wmf"); // a 40 x 30 rectangle, pen half-width around it
    EXPECT_NEAR(image.width(), 40, 1);
    EXPECT_NEAR(image.height(), 30, 1);
}

TEST(MetafileSize, EmfUsesItsFrameAt96Dpi) {
    EXPECT_EQ(render("mode-text.emf").size(), QSize(96, 48)); // 25.4 x 12.7 mm
}

TEST(MetafileSize, EmfWithEmptyFrameUsesItsBounds) {
    EXPECT_EQ(render("bounds.emf").size(), QSize(20, 10));
}

TEST(MetafileSize, LimitScalesDownKeepingTheAspect) {
    const PreviewSize small = previewSize(96, 48);
    EXPECT_EQ(QSize(int(small.width), int(small.height)), QSize(96, 48));
    EXPECT_EQ(small.scale, 1);
    const PreviewSize big = previewSize(40000, 20000);
    EXPECT_LE(double(big.width) * big.height, kMaxPreviewPixels);
    EXPECT_NEAR(double(big.width) / big.height, 2.0, 0.01);
    const PreviewSize strip = previewSize(1e9, 1);
    EXPECT_EQ(QSize(int(strip.width), int(strip.height)), QSize(int(kMaxPreviewSide), 1));
    EXPECT_TRUE(previewSize(0, 10).empty());
}

TEST(MetafileSize, HugeEmfFrameIsDrawnAtTheLimit) {
    Bytes b = fixture("mode-text.emf");
    put32(b, 32, 2540 * 1000); // 96,000 pixels wide frame
    put32(b, 36, 1270 * 1000);
    const QImage image = render(b);
    EXPECT_LE(double(image.width()) * image.height(), kMaxPreviewPixels);
    EXPECT_NEAR(double(image.width()) / image.height(), 2.0, 0.01);
}

TEST(MetafileSize, HugePlaceableWmfIsDrawnAtTheLimit) {
    Bytes b = fixture("placeable.wmf");
    put16(b, 10, 32000); // right
    put16(b, 12, 16000); // bottom
    put16(b, 14, 1);     // one unit per inch: 3,072,000 x 1,536,000 pixels
    const QImage image = render(b);
    EXPECT_LE(double(image.width()) * image.height(), kMaxPreviewPixels);
    EXPECT_NEAR(double(image.width()) / image.height(), 2.0, 0.01);
}

// --------------------------------------------------------------- pixels ----

TEST(WmfPicture, PlaceableDrawsShapesAndBitmap) {
    const QImage image = render("placeable.wmf");
    EXPECT_TRUE(colorAt(image, 45, 40, Qt::red));   // background rectangle
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::blue));  // ellipse centre
    EXPECT_TRUE(colorAt(image, 72, 38, Qt::green)); // triangle
    EXPECT_TRUE(colorAt(image, 60, 8, Qt::red));    // DIB, top left
    EXPECT_TRUE(colorAt(image, 84, 8, Qt::green));  // DIB, top right
    EXPECT_TRUE(colorAt(image, 60, 17, Qt::blue));  // DIB, bottom left
    EXPECT_TRUE(colorAt(image, 84, 17, Qt::white)); // DIB, bottom right
}

TEST(WmfPicture, DrawingKeepsItsPlaceInTheFrame) {
    const QImage image = render("partial.wmf"); // blue over the top-left quarter only
    ASSERT_EQ(image.size(), QSize(96, 48));
    EXPECT_TRUE(colorAt(image, 2, 2, Qt::blue));
    EXPECT_TRUE(colorAt(image, 44, 21, Qt::blue));
    EXPECT_TRUE(transparentAt(image, 52, 10));
    EXPECT_TRUE(transparentAt(image, 20, 28));
}

TEST(WmfPicture, StandardHonoursClipRectangle) {
    const QImage image = render("standard.wmf");
    EXPECT_TRUE(colorAt(image, 0, 10, Qt::black));   // the frame starts at the picture's edge
    EXPECT_TRUE(colorAt(image, 24, 10, Qt::black));  // inside the clip
    EXPECT_TRUE(colorAt(image, 72, 10, Qt::yellow)); // outside: the black fill is cut
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::blue));   // the line inside the clip
    EXPECT_TRUE(colorAt(image, 72, 24, Qt::yellow)); // and not outside it
}

TEST(WmfPicture, TextIsDrawnWhereItIsPlaced) {
    const QImage image = render("text.wmf");
    EXPECT_GT(darkPixels(image, QRect(10, 10, 70, 45)), 50);
    EXPECT_EQ(darkPixels(image, QRect(120, 0, 80, 60)), 0);
    EXPECT_EQ(darkPixels(image, QRect(0, 0, 200, 8)), 0);
}

TEST(WmfPicture, EachPatternBrushPaintsItsOwnPattern) {
    const QImage image = render("patterns.wmf");
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::red));
    EXPECT_TRUE(colorAt(image, 72, 24, Qt::blue));
}

class EmfMappingMode : public ::testing::TestWithParam<const char*> {};

TEST_P(EmfMappingMode, DrawsTheSamePicture) {
    const QImage image = render(std::string("mode-") + GetParam() + ".emf");
    ASSERT_EQ(image.size(), QSize(96, 48));
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::blue)); // the square at 8..40
    EXPECT_TRUE(colorAt(image, 10, 10, Qt::blue));
    EXPECT_TRUE(colorAt(image, 60, 24, Qt::red)); // the background
    EXPECT_TRUE(colorAt(image, 92, 44, Qt::red));
    EXPECT_TRUE(colorAt(image, 44, 44, Qt::red));
    EXPECT_TRUE(colorAt(image, 4, 4, Qt::red));
}

INSTANTIATE_TEST_SUITE_P(AllModes, EmfMappingMode,
                         ::testing::Values("text", "lometric", "himetric", "loenglish", "hienglish",
                                           "twips", "isotropic", "anisotropic"));

TEST(EmfPicture, WorldTransformScalesAndMoves) {
    const QImage image = render("world.emf");
    EXPECT_TRUE(colorAt(image, 72, 24, Qt::green));
    EXPECT_TRUE(colorAt(image, 50, 2, Qt::green));
    EXPECT_TRUE(transparentAt(image, 24, 24));
}

TEST(EmfPicture, TextIsDrawnWhereItIsPlaced) {
    const QImage image = render("text.emf");
    EXPECT_GT(darkPixels(image, QRect(10, 10, 50, 35)), 50);
    EXPECT_EQ(darkPixels(image, QRect(75, 0, 21, 48)), 0);
    EXPECT_EQ(darkPixels(image, QRect(0, 0, 96, 8)), 0);
}

TEST(EmfPicture, StretchDibitsFillsTheFrame) {
    const QImage image = render("dib.emf");
    EXPECT_TRUE(colorAt(image, 24, 12, Qt::red));
    EXPECT_TRUE(colorAt(image, 72, 12, Qt::green));
    EXPECT_TRUE(colorAt(image, 24, 36, Qt::blue));
    EXPECT_TRUE(colorAt(image, 72, 36, Qt::white));
}

TEST(EmfPicture, ClipLastsUntilRestoreDc) {
    const QImage image = render("clip.emf");
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::blue));
    EXPECT_TRUE(transparentAt(image, 60, 10));
    EXPECT_TRUE(colorAt(image, 80, 30, Qt::red));
}

TEST(EmfPicture, RestoreDcByNumberDropsTheLaterStates) {
    const QImage image = render("restore.emf");
    EXPECT_TRUE(colorAt(image, 80, 40, Qt::blue));
    EXPECT_TRUE(colorAt(image, 10, 40, Qt::blue));
}

TEST(EmfPicture, ShapesAndPaths) {
    const QImage image = render("shapes.emf");
    EXPECT_TRUE(colorAt(image, 5, 5, Qt::yellow));  // polygon16
    EXPECT_TRUE(transparentAt(image, 28, 38));      // outside its diagonal
    EXPECT_TRUE(colorAt(image, 47, 17, Qt::blue));  // ellipse
    EXPECT_TRUE(colorAt(image, 80, 25, Qt::green)); // filled path
    EXPECT_TRUE(transparentAt(image, 95, 45));
}

TEST(EmfPicture, DrawingStopsWhenThePaintBudgetIsSpent) {
    const QImage image = render("budget.emf");
    EXPECT_TRUE(colorAt(image, 48, 24, Qt::red)); // the blue fill came after the budget
}

// ------------------------------------------------------------- rejected ----

namespace {

struct Broken {
    std::string name;
    Bytes bytes;
};

void addTruncations(std::vector<Broken>& cases, const std::string& name, const Bytes& whole,
                    const std::vector<std::size_t>& starts) {
    for (std::size_t at : starts) {
        cases.push_back({name + " cut at record " + std::to_string(at),
                         Bytes(whole.begin(), whole.begin() + at)});
        cases.push_back({name + " cut inside record " + std::to_string(at),
                         Bytes(whole.begin(), whole.begin() + at + 5)});
    }
}

std::vector<Broken> brokenFiles() {
    std::vector<Broken> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o'}});

    const Bytes emf = fixture("mode-text.emf");
    const std::vector<std::size_t> er = emfRecords(emf);
    addTruncations(cases, "emf", emf, er);
    auto emfWith = [&](const std::string& name, const std::function<void(Bytes&)>& change) {
        Bytes b = emf;
        change(b);
        cases.push_back({name, b});
    };
    const std::size_t second = er.at(1);
    const std::size_t eof = er.back();
    emfWith("emf record size not a multiple of 4",
            [&](Bytes& b) { put32(b, second + 4, u32(b, second + 4) + 2); });
    emfWith("emf record size below 8", [&](Bytes& b) { put32(b, second + 4, 4); });
    emfWith("emf record size zero", [&](Bytes& b) { put32(b, second + 4, 0); });
    emfWith("emf record past the end", [&](Bytes& b) { put32(b, second + 4, 0x7FFFFFF0); });
    emfWith("emf without EOF", [&](Bytes& b) { put32(b, eof, 70); });
    emfWith("emf first record not the header", [&](Bytes& b) { put32(b, 0, 2); });
    emfWith("emf wrong signature", [&](Bytes& b) { b[40] = 'X'; });
    emfWith("emf header too short", [&](Bytes& b) { put32(b, 4, 80); });
    emfWith("emf empty frame and bounds", [&](Bytes& b) {
        for (std::size_t at = 8; at < 40; at += 4)
            put32(b, at, 0);
        put32(b, 16, 0xFFFFFFFF); // right -1: no pixel inside
    });

    const Bytes wmf = fixture("placeable.wmf");
    const std::vector<std::size_t> wr = wmfRecords(wmf);
    addTruncations(cases, "wmf", wmf, wr);
    auto wmfWith = [&](const std::string& name, const std::function<void(Bytes&)>& change) {
        Bytes b = wmf;
        change(b);
        cases.push_back({name, b});
    };
    const std::size_t first = wr.at(0);
    const std::size_t end = wr.back();
    wmfWith("wmf zero units per inch", [&](Bytes& b) { put16(b, 14, 0); });
    wmfWith("wmf placeable box without width", [&](Bytes& b) { put16(b, 10, 0); });
    wmfWith("wmf record size below 3", [&](Bytes& b) { put32(b, first, 2); });
    wmfWith("wmf record size zero", [&](Bytes& b) { put32(b, first, 0); });
    wmfWith("wmf record past the end", [&](Bytes& b) { put32(b, first, 0x40000000); });
    wmfWith("wmf without EOF", [&](Bytes& b) { put16(b, end + 4, 0x0001); });
    wmfWith("wmf EOF with a body", [&](Bytes& b) { put32(b, end, 4); });
    wmfWith("wmf header type 3", [&](Bytes& b) { put16(b, 22, 3); });
    wmfWith("wmf header size 8", [&](Bytes& b) { put16(b, 24, 8); });

    const Bytes standard = fixture("standard.wmf");
    addTruncations(cases, "standard wmf", standard, wmfRecords(standard));
    // A standard WMF with nothing drawn and no window extent has no size.
    Bytes nothing(standard.begin(), standard.begin() + 18);
    const unsigned char eofRecord[] = {3, 0, 0, 0, 0, 0};
    nothing.insert(nothing.end(), std::begin(eofRecord), std::end(eofRecord));
    cases.push_back({"standard wmf without drawing", nothing});
    return cases;
}

} // namespace

TEST(MetafileRejected, EveryBrokenFileGivesTheMessage) {
    for (const Broken& c : brokenFiles()) {
        SCOPED_TRACE(c.name);
        try {
            render(c.bytes);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const PictureError& e) {
            EXPECT_STREQ(e.what(), "Metafile is not valid");
        }
    }
}

TEST(MetafileRejected, BytesAfterEofAreIgnored) {
    Bytes emf = fixture("mode-text.emf");
    emf.insert(emf.end(), {1, 2, 3});
    EXPECT_EQ(render(emf).size(), QSize(96, 48));
    Bytes wmf = fixture("placeable.wmf");
    wmf.insert(wmf.end(), {1, 2, 3});
    EXPECT_EQ(render(wmf).size(), QSize(96, 48));
}

TEST(MetafileRejected, WrongLargestRecordFieldIsRepaired) {
    Bytes wmf = fixture("placeable.wmf");
    put32(wmf, 22 + 12, 3); // far below the DIB record's size
    EXPECT_TRUE(colorAt(render(wmf), 84, 17, Qt::white));
}

// Inputs the fuzzers found; each once took seconds or worse.
TEST(MetafileFuzzFinding, TextOfManyDistinctGlyphsNeedsNoGlyphCache) {
    // Per-character text in many scripts once grew the painter's glyph cache
    // to a 4 GiB texture; text is now filled as outlines.
    QImage image;
    EXPECT_NO_THROW(image = render("fuzz-many-glyphs.emf"));
    EXPECT_FALSE(image.isNull());
}

TEST(MetafileFuzzFinding, PolygonMillionsOfPixelsWideIsCutToThePicture) {
    // A 1 x 16384 preview (frame 96 x 31 million pixels, capped) whose
    // reference device makes a 30-unit triangle span 1.4 million pixels.
    const QImage image = render("fuzz-huge-polygon.emf");
    EXPECT_EQ(image.size(), QSize(1, 16384));
}

// ------------------------------------------------- bit blocks and memory ----

namespace {

std::vector<std::string> qtWarnings;

void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings.push_back(text.toStdString());
}

// Renders with the address space capped at what the process maps now plus
// 1 GiB, far below the gigabytes a record once made the preview copy. An
// allocation past the cap fails at once (Qt then gives a null image, which
// may well draw the same empty picture) instead of taking the machine's
// memory; the refusal leaves ENOMEM in errno, and that or a warning fails the
// test. Sanitizers reserve terabytes of address space, so there only the
// picture is checked.
QImage renderWithinCeiling(const Bytes& bytes) {
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    const bool capped = !addressSanitized;
    if (capped) {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        rlimit cap = old;
        cap.rlim_cur = std::min<rlim_t>(
            old.rlim_max,
            pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30));
        setrlimit(RLIMIT_AS, &cap);
    }
    qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    QImage image;
    int error = 0;
    try {
        errno = 0;
        image = render(bytes);
        error = errno;
    } catch (...) {
        error = errno;
    }
    qInstallMessageHandler(previous);
    if (capped)
        setrlimit(RLIMIT_AS, &old);
    EXPECT_NE(error, ENOMEM) << "an allocation was refused under the memory cap";
    for (const std::string& w : qtWarnings)
        ADD_FAILURE() << "Qt warned while rendering: " << w;
    return image;
}

// What the picture shows at the centres of its four quarters: the 2 x 2
// bitmap is red, green over blue, white; Qt::transparent where nothing is drawn.
struct Quarters {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

const Quarters kMirrored{Qt::green, Qt::red, Qt::white, Qt::blue};
const Quarters kUpright{Qt::red, Qt::green, Qt::blue, Qt::white};
const Quarters kEmpty{Qt::transparent, Qt::transparent, Qt::transparent, Qt::transparent};

::testing::AssertionResult showsAt(const QImage& image, int x, int y, QColor want) {
    if (want == Qt::transparent) {
        if (transparentAt(image, x, y))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "at (" << x << ", " << y << ") got "
               << image.pixelColor(x, y).name(QColor::HexArgb).toStdString()
               << ", want nothing drawn";
    }
    return colorAt(image, x, y, want);
}

struct BitBlock {
    const char* fixture;
    Quarters shows;
};

void PrintTo(const BitBlock& b, std::ostream* os) {
    *os << b.fixture;
}

class BitBlockRecord : public ::testing::TestWithParam<BitBlock> {};

} // namespace

// Each record names a source far bigger than its 2 x 2 bitmap: hundreds of
// millions of rows (EMF) or 65535 x 65535 (WMF). The picture is what the part
// of the source on the bitmap gives, drawn where it lands, and nothing is
// copied beyond the bitmap (once 5.8 GB for each EMF here).
TEST_P(BitBlockRecord, DrawsOnlyTheBitmapWithinBoundedMemory) {
    const BitBlock& c = GetParam();
    const QImage image = renderWithinCeiling(fixture(c.fixture));
    ASSERT_EQ(image.size(), QSize(96, 48));
    EXPECT_TRUE(showsAt(image, 24, 12, c.shows.topLeft));
    EXPECT_TRUE(showsAt(image, 72, 12, c.shows.topRight));
    EXPECT_TRUE(showsAt(image, 24, 36, c.shows.bottomLeft));
    EXPECT_TRUE(showsAt(image, 72, 36, c.shows.bottomRight));
}

INSTANTIATE_TEST_SUITE_P(
    Records, BitBlockRecord,
    ::testing::Values(
        // The fuzzer's file: the bitmap's two rows fall on a sliver far below
        // a pixel; the rest of the source is off the bitmap and draws nothing.
        BitBlock{"fuzz-mirrored-tall-source.emf", kEmpty},
        // Found again by emf_fuzz: a source height of -2^31 and a destination
        // mirrored upwards, 17 GB to copy.
        BitBlock{"fuzz-mirrored-17gb-source.emf", kEmpty}, BitBlock{"blt-bitblt.emf", kMirrored},
        BitBlock{"blt-alphablend.emf", kMirrored}, BitBlock{"blt-setdibitstodevice.emf", kMirrored},
        BitBlock{"blt-stretchdibits.emf", kMirrored},
        // Rows stretched twice: the bitmap's top row fills the picture.
        BitBlock{"blt-stretchblt.emf", {Qt::green, Qt::red, Qt::green, Qt::red}},
        BitBlock{"blt-dibstretchblt.wmf", kUpright}, BitBlock{"blt-stretchdib.wmf", kUpright},
        // Unstretched, the destination is 65535 units like the source: the
        // bitmap's top-left pixel covers the picture.
        BitBlock{"blt-dibbitblt.wmf", {Qt::red, Qt::red, Qt::red, Qt::red}},
        BitBlock{"blt-setdibtodev.wmf", {Qt::red, Qt::red, Qt::red, Qt::red}}),
    [](const ::testing::TestParamInfo<BitBlock>& param) {
        std::string name;
        for (const char* p = param.param.fixture; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

namespace {

struct BitmapSize {
    std::uint32_t width, height;
};

struct Cut {
    const char* name;
    RectF dest, source;
    BitmapSize bitmap;
    std::optional<BitmapArea> want;
};

} // namespace

TEST(BitmapCut, SourceIsCutToTheBitmapAndDestinationInProportion) {
    const double tall = 738197506;
    const std::vector<Cut> cases = {
        {"inside: unchanged",
         {0, 0, 10, 10},
         {0, 0, 2, 2},
         {2, 2},
         BitmapArea{{0, 0, 2, 2}, {0, 0, 10, 10}}},
        {"twice the width: the left half",
         {0, 0, 40, 10},
         {0, 0, 4, 2},
         {2, 2},
         BitmapArea{{0, 0, 2, 2}, {0, 0, 20, 10}}},
        {"starts left of the bitmap",
         {0, 0, 30, 10},
         {-1, 0, 3, 2},
         {2, 2},
         BitmapArea{{0, 0, 2, 2}, {10, 0, 20, 10}}},
        {"mirrored keeps its direction",
         {40, 0, -40, 10},
         {0, 0, 4, 2},
         {2, 2},
         BitmapArea{{0, 0, 2, 2}, {40, 0, -20, 10}}},
        {"mirrored both ways",
         {40, 10, -40, -10},
         {1, 1, 4, 4},
         {2, 2},
         BitmapArea{{1, 1, 1, 1}, {40, 10, -10, -2.5}}},
        {"hundreds of millions of rows",
         {96, 0, -96, 48},
         {0, 0, 2, tall},
         {2, 2},
         BitmapArea{{0, 0, 2, 2}, {96, 0, -96, 48 * 2 / tall}}},
        {"beside the bitmap", {0, 0, 10, 10}, {2, 0, 2, 2}, {2, 2}, std::nullopt},
        {"far off the bitmap", {0, 0, 10, 10}, {-2e9, -2e9, 4, 4}, {2, 2}, std::nullopt},
        {"empty source", {0, 0, 10, 10}, {0, 0, 0, 2}, {2, 2}, std::nullopt},
    };
    for (const Cut& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BitmapArea> got =
            cutToBitmap(c.dest, c.source, c.bitmap.width, c.bitmap.height);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->source, c.want->source);
        EXPECT_DOUBLE_EQ(got->dest.x, c.want->dest.x);
        EXPECT_DOUBLE_EQ(got->dest.y, c.want->dest.y);
        EXPECT_DOUBLE_EQ(got->dest.width, c.want->dest.width);
        EXPECT_DOUBLE_EQ(got->dest.height, c.want->dest.height);
    }
}

namespace {

void append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes emfRecord(std::uint32_t type, const Bytes& payload) {
    Bytes r;
    append32(r, type);
    append32(r, static_cast<std::uint32_t>(8 + payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
}

// The 96 x 48 header of mode-text.emf, then the records and EOF.
Bytes emfOf(const std::vector<Bytes>& records) {
    const Bytes base = fixture("mode-text.emf");
    Bytes b(base.begin(), base.begin() + u32(base, 4));
    for (const Bytes& r : records)
        b.insert(b.end(), r.begin(), r.end());
    const Bytes eof = emfRecord(14, {0, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0});
    b.insert(b.end(), eof.begin(), eof.end());
    return b;
}

// CREATEDIBPATTERNBRUSHPT of a one-colour DIB: 1 bit per pixel for the big
// one (4096 x 4096 is 2 MB of rows), 24 bits for a small one.
Bytes patternBrush(std::uint32_t handle, int width, int height, QColor color) {
    const bool mono = width * height > 4;
    const std::uint16_t bits = mono ? 1 : 24;
    Bytes info;
    append32(info, 40);
    append32(info, static_cast<std::uint32_t>(width));
    append32(info, static_cast<std::uint32_t>(height));
    append32(info, 1u | std::uint32_t{bits} << 16);
    for (int i = 0; i < 6; ++i)
        append32(info, 0);
    if (mono) {
        append32(info, static_cast<std::uint32_t>(qRgb(color.red(), color.green(), color.blue())));
        append32(info, 0);
    }
    const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    Bytes rows(stride * std::size_t(height), 0);
    if (!mono)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &rows[std::size_t(y) * stride + std::size_t(x) * 3];
                p[0] = static_cast<unsigned char>(color.blue());
                p[1] = static_cast<unsigned char>(color.green());
                p[2] = static_cast<unsigned char>(color.red());
            }
    Bytes payload;
    append32(payload, handle);
    append32(payload, 0); // DIB_RGB_COLORS
    append32(payload, 32);
    append32(payload, static_cast<std::uint32_t>(info.size()));
    append32(payload, static_cast<std::uint32_t>(32 + info.size()));
    append32(payload, static_cast<std::uint32_t>(rows.size()));
    payload.insert(payload.end(), info.begin(), info.end());
    payload.insert(payload.end(), rows.begin(), rows.end());
    return emfRecord(94, payload);
}

Bytes selectRecord(std::uint32_t handle) {
    Bytes payload;
    append32(payload, handle);
    return emfRecord(37, payload);
}

Bytes rectangleRecord(int left, int top, int right, int bottom) {
    Bytes payload;
    for (int v : {left, top, right, bottom})
        append32(payload, static_cast<std::uint32_t>(v));
    return emfRecord(43, payload);
}

} // namespace

// A brush holds its pattern for the rest of the file, so the patterns of one
// file share one allowance of 16 megapixels: past it a pattern brush paints
// grey, and a file of many big patterns cannot hold gigabytes.
TEST(EmfPicture, PatternBrushesShareOneAllowanceOfPixels) {
    const QImage image = renderWithinCeiling(emfOf({
        selectRecord(0x80000008),               // NULL_PEN
        patternBrush(1, 4096, 4096, Qt::green), // the whole allowance
        selectRecord(1),
        rectangleRecord(0, 0, 48, 48),
        patternBrush(2, 2, 2, Qt::blue),
        selectRecord(2),
        rectangleRecord(48, 0, 96, 48),
    }));
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::green));
    EXPECT_TRUE(colorAt(image, 72, 24, Qt::gray));
}

namespace {

Bytes emfInts(std::uint32_t type, std::initializer_list<std::uint32_t> values) {
    Bytes payload;
    for (std::uint32_t v : values)
        append32(payload, v);
    return emfRecord(type, payload);
}

} // namespace

// The painter's clip is set again only when a record changes the clip; a
// clip record that comes after some drawing must count as such a change.
TEST(EmfPicture, ClipSetAfterDrawingApplies) {
    const QImage image = render(emfOf({
        selectRecord(0x80000008),         // NULL_PEN
        emfInts(39, {1, 0, 0x0000FF, 0}), // CREATEBRUSHINDIRECT 1: solid red
        selectRecord(1),
        rectangleRecord(0, 0, 10, 10),    // drawn before any clip
        emfInts(30, {0, 0, 48, 48}),      // INTERSECTCLIPRECT: the left half
        emfInts(39, {2, 0, 0xFF0000, 0}), // CREATEBRUSHINDIRECT 2: solid blue
        selectRecord(2),
        rectangleRecord(0, 0, 96, 48),
    }));
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::blue));
    EXPECT_TRUE(transparentAt(image, 72, 24));
}

// Object indices fit the header's 16-bit handle count; a create record
// beyond it is ignored rather than adding to the objects held.
TEST(EmfPicture, ObjectIndexBeyondSixteenBitsIsIgnored) {
    const QImage image = render(emfOf({
        selectRecord(0x80000008),              // NULL_PEN
        emfInts(39, {0xFFFF, 0, 0x0000FF, 0}), // red brush, the highest index
        selectRecord(0xFFFF),
        rectangleRecord(0, 0, 48, 48),
        emfInts(39, {0x10000, 0, 0xFF0000, 0}), // blue brush, beyond it
        selectRecord(0x10000),
        rectangleRecord(48, 0, 96, 48),
    }));
    EXPECT_TRUE(colorAt(image, 24, 24, Qt::red));
    EXPECT_TRUE(colorAt(image, 72, 24, Qt::red)); // still the red brush
}

// ------------------------------------------------------ the record table ----

namespace {

// "Played: A, B, ..." wrapped as a README list item's continuation lines.
std::string wrappedList(const std::string& label, const std::vector<std::string_view>& names) {
    std::string out, line = "  " + label + ":";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string word = std::string(names[i]) + (i + 1 == names.size() ? "." : ",");
        if (line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line = "  " + word;
        } else {
            line += " " + word;
        }
    }
    return out + line + "\n";
}

std::string readmeRecordList() {
    std::vector<std::string_view> played, skipped;
    for (const EmfRecordEntry& e : emfRecordTable())
        (e.play != nullptr ? played : skipped).push_back(e.name);
    return wrappedList("Played", played) + wrappedList("Skipped", skipped);
}

} // namespace

// The README's list of EMF records comes from the player's table; when the
// table changes, this prints the list to paste between the markers.
TEST(EmfRecordTable, ReadmeListsThePlayedAndSkippedRecords) {
    const Bytes bytes = testdata::readFile(testdata::ownDir() / ".." / ".." / "README.md");
    const std::string readme(bytes.begin(), bytes.end());
    const std::string begin = "<!-- emf-records: generated, see metafile_test -->\n";
    const std::string end = "  <!-- end of emf-records -->";
    const std::size_t from = readme.find(begin);
    const std::size_t to = readme.find(end);
    ASSERT_NE(from, std::string::npos) << "README.md lacks the line " << begin;
    ASSERT_NE(to, std::string::npos) << "README.md lacks the line " << end;
    const std::string listed = readme.substr(from + begin.size(), to - from - begin.size());
    EXPECT_EQ(listed, readmeRecordList()) << "Put this between the markers in README.md:\n"
                                          << readmeRecordList();
}

TEST(EmfRecordTable, FindsEveryDefinedTypeAndNoOther) {
    for (const EmfRecordEntry& e : emfRecordTable()) {
        const EmfRecordEntry* found = findEmfRecord(static_cast<std::uint32_t>(e.type));
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_EQ(found->name, e.name);
    }
    for (std::uint32_t undefined : {0u, 69u, 107u, 117u, 123u, 0xFFFFFFFFu})
        EXPECT_EQ(findEmfRecord(undefined), nullptr) << undefined;
}
