/*
 * Takes Qt's image plugins away and checks that reading a picture then fails with a message naming
 * the missing package. The suite's setup points Qt's library path at an empty folder before the
 * first test reads an image; the tests then load real pictures through the registry and compare
 * the error's text. SVG is the counterexample that must still load.
 */
#include "PictureError.h"
#include "QtPictureRegistry.h"

#include "TestData.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The extension picks the reader, and the fixture supplies the bytes. Success returns a sentence
// of its own, so a test can expect either outcome by comparing text; exceptions other than
// PictureError pass through and fail the test.
std::string messageOf(const char* extension, const char* fixture) {
    const auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / fixture);
    try {
        qtPictureRegistry().find(extension)->load(bytes);
    } catch (const PictureError& e) {
        return e.what();
    }
    return "loaded without the plugin";
}

// Runs in its own executable: with Qt's plugin folders replaced by an empty
// one before any image is read, the TIFF and ICO plugins are as good as not
// installed.
class MissingPlugins : public testing::Test {
protected:
    static void SetUpTestSuite() { QCoreApplication::setLibraryPaths({emptyDir().path()}); }
    static QTemporaryDir& emptyDir() {
        // Static, so the folder outlives the setup that hands its path to Qt and stays there,
        // empty, for all the tests.
        static QTemporaryDir dir;
        return dir;
    }
};

TEST_F(MissingPlugins, TiffSaysWhichPackageIsMissing) {
    EXPECT_EQ(messageOf("tif", "orient6.tif"),
              "TIFF images cannot be read: the Qt image format plugin for TIFF is not installed "
              "(package qt6-image-formats-plugins)");
}

TEST_F(MissingPlugins, IconSaysWhatIsMissing) {
    EXPECT_EQ(messageOf("ico", "several.ico"),
              "Icon images cannot be read: the Qt image format plugin for ICO is not installed "
              "(it comes with Qt's GUI library, package libqt6gui6)");
}

TEST_F(MissingPlugins, PhotoFormatsSayWhichPackageIsMissing) {
    const struct {
        const char* extension;
        const char* fixture;
        const char* message;
    } cases[] = {
        {"jpg", "photo.jpg",
         "JPEG images cannot be read: the Qt image format plugin for JPEG is not installed "
         "(it comes with Qt's GUI library, package libqt6gui6)"},
        {"gif", "small.gif",
         "GIF images cannot be read: the Qt image format plugin for GIF is not installed "
         "(it comes with Qt's GUI library, package libqt6gui6)"},
        {"webp", "small.webp",
         "WebP images cannot be read: the Qt image format plugin for WebP is not installed "
         "(package qt6-image-formats-plugins)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf(c.extension, c.fixture), c.message) << c.extension;
}

// Qt SVG is a library the program links, not a plugin.
TEST_F(MissingPlugins, SvgNeedsNoPlugin) {
    // The sentence for success is the expected result here.
    EXPECT_EQ(messageOf("svg", "small.svg"), "loaded without the plugin");
}

} // namespace
