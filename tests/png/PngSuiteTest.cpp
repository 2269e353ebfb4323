// Every PngSuite picture against its expected RGBA pixels, a save-then-reload
// round trip of each, and every deliberately broken x* file against its message.
// 16-bit pictures are compared at 16 bits: the suite's *_to8 twins follow no
// single 16-to-8 rule (gray and colour files disagree), so they prove nothing.

#include "TPngImage.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::vector<std::uint32_t> readJsonNumbers(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::uint32_t> numbers;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t value = 0;
    bool inNumber = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            inNumber = true;
        } else if (inNumber) {
            numbers.push_back(value);
            value = 0;
            inNumber = false;
        }
    }
    return numbers;
}

template <class T> std::vector<std::uint32_t> widen(const std::vector<T>& v) {
    return {v.begin(), v.end()};
}

std::vector<std::uint32_t> rgbaOf(const TPngImage& image) {
    return image.bitDepth() == 16 ? widen(image.toRgba16()) : widen(image.toRgba8());
}

std::vector<std::filesystem::path> suiteFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(testdata::pngSuiteDir() / "png"))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The broken files of the suite and why each is refused.
const std::map<std::string, PngFailure>& brokenFiles() {
    static const std::map<std::string, PngFailure> files{
        {"xs1n0g01", PngFailure::InvalidHeader}, {"xs2n0g01", PngFailure::InvalidHeader},
        {"xs4n0g01", PngFailure::InvalidHeader}, {"xs7n0g01", PngFailure::InvalidHeader},
        {"xcrn0g04", PngFailure::InvalidHeader}, {"xlfn0g04", PngFailure::InvalidHeader},
        {"xhdn0g08", PngFailure::CrcError},      {"xc1n0g08", PngFailure::IhdrCorrupted},
        {"xc9n2c08", PngFailure::IhdrCorrupted}, {"xd0n2c08", PngFailure::IhdrCorrupted},
        {"xd3n2c08", PngFailure::IhdrCorrupted}, {"xd9n2c08", PngFailure::IhdrCorrupted},
        {"xdtn0g01", PngFailure::NoImageData},   {"xcsn0g01", PngFailure::CrcError},
    };
    return files;
}

} // namespace

TEST(PngSuite, EveryPictureShowsItsExpectedPixelsAndSurvivesASaveAndReload) {
    PNGB64_REQUIRE_PNGSUITE();
    int checked = 0;
    for (const auto& path : suiteFiles()) {
        const std::string name = path.stem().string();
        if (name[0] == 'x')
            continue;
        SCOPED_TRACE(name);
        TPngImage image;
        ASSERT_NO_THROW(image.loadFromMemory(testdata::readFile(path)));
        const std::vector<std::uint32_t> expected =
            readJsonNumbers(testdata::pngSuiteDir() / "json" / (name + ".json"));
        EXPECT_EQ(rgbaOf(image), expected);

        TPngImage again;
        ASSERT_NO_THROW(again.loadFromMemory(image.saveToMemory()));
        EXPECT_EQ(rgbaOf(again), expected);
        EXPECT_EQ(again.interlaceMethod(), image.interlaceMethod());
        ++checked;
    }
    EXPECT_EQ(checked, 161);
}

TEST(PngSuite, EveryBrokenFileIsRefusedWithItsMessage) {
    PNGB64_REQUIRE_PNGSUITE();
    int checked = 0;
    for (const auto& path : suiteFiles()) {
        const std::string name = path.stem().string();
        if (name[0] != 'x')
            continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(brokenFiles().count(name)) << "no expected message for " << name;
        TPngImage image;
        try {
            image.loadFromMemory(testdata::readFile(path));
            ADD_FAILURE() << "accepted";
        } catch (const PngError& e) {
            EXPECT_EQ(e.kind(), brokenFiles().at(name)) << name;
        }
        EXPECT_TRUE(image.empty());
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(brokenFiles().size()));
}
