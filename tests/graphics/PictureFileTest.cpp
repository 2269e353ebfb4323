#include "PictureFile.h"
#include "IconPicture.h"
#include "PictureError.h"
#include "PictureLimits.h"
#include "QtPicture.h"
#include "QtPictureRegistry.h"

#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <optional>
#include <vector>

namespace {

struct Pixel {
    int x, y;
    QRgb colour; // opaque unless the alpha says otherwise
};

// One row of the table: a fixture copied under a chosen name (or no file, or
// a folder), and either the exact message or the picture expected.
struct FileCase {
    const char* name;
    const char* fixture; // in tests/data/graphics; nullptr: nothing is created
    const char* fileName;
    const char* message; // "{file}" stands for the full file name
    QSize size = {};
    std::vector<Pixel> pixels = {};
    const char* description = nullptr;
};

constexpr QRgb Red = 0xffff0000, Green = 0xff00ff00, Blue = 0xff0000ff, White = 0xffffffff,
               Black = 0xff000000, Slate = 0xff0a141e, DarkCyan = 0xff008083;

const char* const PngHeaderMessage =
    "The file being read is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corrupted, try obtaining it again";

const std::vector<Pixel> SmallPixels = {{0, 0, Red},   {1, 0, Green}, {2, 0, Blue},
                                        {0, 1, White}, {1, 1, Black}, {2, 1, Slate}};

// Seen a quarter turn clockwise: the stored bottom row becomes the left column.
const std::vector<Pixel> TurnedPixels = {{0, 0, White}, {1, 0, Red},   {0, 1, Black},
                                         {1, 1, Green}, {0, 2, Slate}, {1, 2, Blue}};

const FileCase fileCases[] = {
    {"Bitmap", "small.bmp", "small.bmp", nullptr, {3, 2}, SmallPixels, "Bitmaps"},
    {"EmptyBitmapIsEmptyPicture", "empty.bmp", "empty.bmp", nullptr, {0, 0}, {}, "Bitmaps"},
    {"BitmapCutShort", "truncated.bmp", "truncated.bmp", "Stream read error"},
    {"BitmapShorterThanItsHeader", "small.bmp#5", "short.bmp", "Stream read error"},
    {"BitmapWithImpossibleDepth", "bad-depth.bmp", "bad-depth.bmp", "Bitmap image is not valid"},
    {"BitmapWithJpegInside", "jpeg-inside.bmp", "jpeg-inside.bmp", "Bitmap image is not valid"},
    {"PngUnderBitmapName", "small.png", "picture.bmp", "Bitmap image is not valid"},
    {"PngInCapitals",
     "small.png",
     "SMALL.PNG",
     nullptr,
     {3, 2},
     SmallPixels,
     "Portable Network Graphics"},
    {"BitmapUnderPngName", "small.bmp", "picture.png", PngHeaderMessage},
    {"GarbageIcon", "garbage.ico", "garbage.ico", "Icon image is not valid"},
    {"EmptyIcon", "empty.bmp", "empty.ico", "Icon image is not valid"},
    {"Icon32x32WithMostColours",
     "several.ico",
     "several.ico",
     nullptr,
     {32, 32},
     {{0, 0, Blue}, {31, 31, Blue}},
     "Icons"},
    {"IconWithout32x32ShowsLargest",
     "no32.ico",
     "no32.ico",
     nullptr,
     {48, 48},
     {{0, 0, Green}, {47, 47, Green}}},
    {"IconClaimingMoreEntriesThanItHolds",
     "overcounted.ico",
     "overcounted.ico",
     nullptr,
     {16, 16},
     {{0, 0, Green}}},
    {"IconEntryOutsideTheFileIsPassedOver",
     "broken-entry.ico",
     "broken.ico",
     nullptr,
     {32, 32},
     {{0, 0, Green}}},
    {"IconEntryStoredAsPng",
     "png-entry.ico",
     "png-entry.ico",
     nullptr,
     {256, 256},
     {{0, 0, Green}, {255, 255, Green}}},
    {"TiffFirstPageTurnedByItsOrientation",
     "orient6.tif",
     "orient6.tif",
     nullptr,
     {2, 3},
     TurnedPixels,
     "TIFF Images"},
    {"TiffLongExtension", "orient6.tif", "orient6.Tiff", nullptr, {2, 3}, TurnedPixels},
    {"TiffCompressedAsJpeg", "jpeg.tif", "jpeg.tif", nullptr, {4, 4}, {{0, 0, DarkCyan}}},
    {"TiffNotValid", "bad.tif", "bad.tif", "TIFF image is not valid"},
    {"EmptyMetafile", "empty.bmp", "empty.wmf", "Metafile is not valid"},
    {"JpegIsUnknown", "small.png", "photo.jpg", "Unknown picture file extension (.jpg)"},
    {"ExtensionKeepsItsCaseInTheMessage", "small.png", "photo.JPG",
     "Unknown picture file extension (.JPG)"},
    {"NoExtension", "small.png", "picture", "Unknown picture file extension (.)"},
    {"MissingFileOfUnknownExtensionIsUnknown", nullptr, "missing.gif",
     "Unknown picture file extension (.gif)"},
    {"MissingFile", nullptr, "missing.png",
     "Cannot open file \"{file}\". No such file or directory"},
    {"Folder", "/", "folder.bmp", "Cannot open file \"{file}\". Is a directory"},
    {"NameOutsideAscii", nullptr, "\xea\xb7\xb8\xeb\xa6\xbc.png",
     "Cannot open file \"{file}\". No such file or directory"},
};

class PictureFileTable : public testing::TestWithParam<FileCase> {};

std::filesystem::path toPath(const QString& fileName) {
    return QFileInfo(fileName).filesystemFilePath();
}

LoadedPicture loadPictureFile(const QString& fileName) {
    return ::loadPictureFile(toPath(fileName), qtPictureRegistry());
}

LargeBuffer readPictureFile(const QString& fileName) {
    return ::readPictureFile(toPath(fileName));
}

QByteArray asQByteArray(const LargeBuffer& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::string expand(std::string text, const QString& fileName) {
    const auto at = text.find("{file}");
    if (at != std::string::npos)
        text.replace(at, 6, fileName.toStdString());
    return text;
}

// "name#N" copies only the first N bytes of the fixture.
void createFile(const char* fixture, const QString& path) {
    std::string name = fixture;
    std::optional<qint64> keep;
    if (const auto hash = name.find('#'); hash != std::string::npos) {
        keep = std::stoll(name.substr(hash + 1));
        name.resize(hash);
    }
    QFile source(QString::fromStdString((testdata::ownDir() / "graphics" / name).string()));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
    QByteArray bytes = source.readAll();
    if (keep)
        bytes.truncate(*keep);
    QFile target(path);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(bytes);
}

TEST_P(PictureFileTable, LoadsOrRejectsWithItsMessage) {
    const FileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8(c.fileName));
    if (c.fixture && std::string(c.fixture) == "/") {
        ASSERT_TRUE(QDir().mkdir(path));
    } else if (c.fixture) {
        ASSERT_NO_FATAL_FAILURE(createFile(c.fixture, path));
    }

    if (c.message) {
        try {
            loadPictureFile(path);
            FAIL() << "loaded without error";
        } catch (const std::exception& e) { // PictureError, PngError or SysError
            EXPECT_EQ(e.what(), expand(c.message, path));
        }
        return;
    }
    const LoadedPicture picture = loadPictureFile(path);
    const QImage image = qimageOf(picture.picture);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(asQByteArray(picture.bytes), file.readAll())
        << "the bytes shown are the bytes encoded";
    EXPECT_EQ(image.size(), c.size);
    EXPECT_EQ(image.isNull(), c.size.isEmpty()) << "only an empty bitmap has no picture";
    if (c.description) {
        EXPECT_EQ(picture.description, c.description);
    }
    for (const Pixel& p : c.pixels)
        EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(Files, PictureFileTable, testing::ValuesIn(fileCases),
                         [](const auto& row) { return std::string(row.param.name); });

std::string messageOf(const QString& path) {
    try {
        loadPictureFile(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "loaded without error";
}

TEST(PictureFile, FileAboveTheLimitIsRefusedBeforeReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.bmp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: costs no disk space, and reading it would take seconds.
    ASSERT_TRUE(file.resize(MaxPictureFileSize + 1));
    file.close();
    EXPECT_EQ(messageOf(path), "File \"" + path.toStdString() +
                                   "\" is larger than the limit of 1 GiB (1073741824 bytes) and "
                                   "cannot be encoded");
}

TEST(PictureFile, BitmapClaimingTooManyPixelsIsRefusedBeforeDecoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.bmp");
    ASSERT_NO_FATAL_FAILURE(createFile("small.bmp", path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const char size[] = {0x20, 0x4e, 0, 0, 0x20, 0x4e, 0, 0}; // 20000 x 20000
    file.seek(18);
    file.write(size, sizeof size);
    file.close();
    EXPECT_EQ(messageOf(path),
              "Picture is too large to show: 20000 x 20000 pixels need more than 1 GiB of memory");
}

TEST(PictureFile, LargeFileIsReadWhole) {
    // Large enough for the buffer to take the huge-page path.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.bin");
    QByteArray written(9 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < written.size(); ++i)
        written[i] = static_cast<char>(i * 7 + i / 4096);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written);
    file.close();
    EXPECT_TRUE(asQByteArray(readPictureFile(path)) == written);
}

TEST(PictureFile, PipeIsReadToItsEnd) {
    // A pipe has no size to go by, so it is read in pieces until it ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe.bmp");
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / "small.bmp");
    std::thread writer([&] {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    });
    const LoadedPicture picture = loadPictureFile(path);
    writer.join();
    EXPECT_EQ(picture.bytes.size(), bytes.size());
    EXPECT_EQ(qimageOf(picture.picture).size(), QSize(3, 2));
}

TEST(PictureFile, FileReportingNoSizeIsReadToItsEnd) {
    const QString path = QStringLiteral("/proc/self/status");
    if (!QFile::exists(path))
        GTEST_SKIP() << "no /proc here";
    ASSERT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(asQByteArray(readPictureFile(path)).startsWith("Name:"));
}

TEST(PictureFile, UnreadableFileGivesTheSystemsReason) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.png");
    ASSERT_NO_FATAL_FAILURE(createFile("small.png", path));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    EXPECT_EQ(messageOf(path),
              "Cannot open file \"" + path.toStdString() + "\". Permission denied");
}

TEST(IconEntry, ChoiceFollowsSizeThenColours) {
    const struct {
        const char* fixture;
        int entry;
    } cases[] = {{"several.ico", 2},
                 {"no32.ico", 1},
                 {"overcounted.ico", 0},
                 {"broken-entry.ico", 1},
                 {"garbage.ico", -1}};
    for (const auto& c : cases) {
        const auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / c.fixture);
        EXPECT_EQ(chooseIconEntry(bytes), c.entry) << c.fixture;
    }
}

} // namespace
