#include "QtPictureRegistry.h"

#include "TestData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The expected RGBA values of a PngSuite picture, 8 bits a channel. Pictures
// with 16-bit channels (names ending in "16") have a "_to8" file, or else
// 16-bit values that are brought to 8 bits here.
std::vector<int> expectedPixels(const std::string& stem) {
    const fs::path json = testdata::pngSuiteDir() / "json";
    fs::path file = json / (stem + "_to8.json");
    const bool wide = !fs::exists(file) && stem.ends_with("16");
    if (!fs::exists(file))
        file = json / (stem + ".json");
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    std::vector<int> values;
    for (const QJsonValue& v : QJsonDocument::fromJson(in.readAll()).array())
        values.push_back(wide ? v.toInt() >> 8 : v.toInt()); // the twins keep the high byte
    return values;
}

// Every bitmap twin of PngSuite shows the same pixels as the PNG it was made
// from. Where the alpha is 0 the colour is invisible and not compared.
TEST(PngSuiteBitmaps, SamePixelsAsTheirPngTwins) {
    PNGB64_REQUIRE_PNGSUITE();
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(testdata::pngSuiteDir() / "bmp")) {
        const std::string stem = entry.path().stem().string();
        SCOPED_TRACE(stem);
        const std::vector<int> expected = expectedPixels(stem);
        if (expected.empty())
            continue;
        const auto bytes = testdata::readFile(entry.path());
        const Picture image = qtPictureRegistry().find("bmp")->load(bytes);
        ASSERT_EQ(image.format(), PixelFormat::Rgba8);
        ASSERT_EQ(expected.size(), std::size_t(image.width()) * image.height() * 4);
        int mismatches = 0;
        for (std::uint32_t y = 0; y < image.height(); ++y) {
            const std::uint8_t* row = image.row(y);
            for (std::uint32_t x = 0; x < image.width(); ++x) {
                const std::size_t at = (std::size_t(y) * image.width() + x) * 4;
                const bool visible = expected[at + 3] != 0;
                for (int channel = visible ? 0 : 3; channel < 4; ++channel) {
                    if (row[x * 4 + channel] != expected[at + channel])
                        ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

} // namespace
