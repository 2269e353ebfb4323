/*
 * Loads picture files from disk through Qt's registry and checks the decoded picture, the returned
 * bytes or the exact error text. A table drives most of this: each row names a fixture, which is
 * copied into a temporary folder under the row's file name, and either a message or the size,
 * description and pixels to expect. Separate tests cover what a table cannot build: oversized,
 * unreadable and sizeless files, pipes, and the choice among an icon's entries.
 */
#include "PictureFile.h"
#include "IconPicture.h"
#include "PictureError.h"
#include "PictureLimits.h"
#include "QtPicture.h"
#include "QtPictureRegistry.h"

#include "PictureFileCases.h"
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

using picturecases::FileCase;
using picturecases::Pixel;

// The rows every window shares, and those whose messages are the system's
// own words for a missing file or a folder.
std::vector<FileCase> linuxFileCases() {
    // Works on a copy of the shared rows and adds its own. The missing .heic file is reported for
    // its extension, not its absence, so the extension must be checked before the file is opened.
    std::vector<FileCase> cases = picturecases::fileCases;
    cases.insert(cases.end(),
                 {
                     {"MissingFileOfUnknownExtensionIsUnknown", nullptr, "missing.heic",
                      "Unknown picture file extension (.heic)"},
                     {"MissingFile", nullptr, "missing.png",
                      "Cannot open file \"{file}\". No such file or directory"},
                     {"Folder", "/", "folder.bmp", "Cannot open file \"{file}\". Is a directory"},
                     {"NameOutsideAscii", nullptr, "\xea\xb7\xb8\xeb\xa6\xbc.png",
                      "Cannot open file \"{file}\". No such file or directory"},
                 });
    return cases;
}

class PictureFileTable : public testing::TestWithParam<FileCase> {};

std::filesystem::path toPath(const QString& fileName) {
    return QFileInfo(fileName).filesystemFilePath();
}

LoadedPicture loadPictureFile(const QString& fileName) {
    // The leading colons pick the global function; this wrapper has the same name and just fills
    // in the path and the registry.
    return ::loadPictureFile(toPath(fileName), qtPictureRegistry());
}

LargeBuffer readPictureFile(const QString& fileName) {
    return ::readPictureFile(toPath(fileName));
}

QByteArray asQByteArray(const LargeBuffer& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Puts the real path in place of the placeholder, whose length is the 6 below. It is known only at
// run time, as the folder is temporary; a message without the placeholder comes back unchanged.
std::string expand(std::string text, const QString& fileName) {
    const auto at = text.find("{file}");
    if (at != std::string::npos)
        text.replace(at, 6, fileName.toStdString());
    return text;
}

// "name#N" copies only the first N bytes of the fixture.
void createFile(const char* fixture, const QString& path) {
    // A failed assertion in here just leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    std::string name = fixture;
    std::optional<qint64> keep;
    // A name such as small.png#20 is split into small.png and 20; without the mark, keep stays
    // empty and the whole file is copied.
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
    // A slash as the fixture asks for a folder under the file's name, and a null fixture for
    // nothing at all, so that loading meets a missing file.
    if (c.fixture && std::string(c.fixture) == "/") {
        ASSERT_TRUE(QDir().mkdir(path));
    } else if (c.fixture) {
        ASSERT_NO_FATAL_FAILURE(createFile(c.fixture, path));
    }

    // A row with a message has to fail. what() is compared with a std::string, so the texts are
    // compared and not the pointers.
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
    // Reads the file a second time, independently of the loader, to compare with the bytes it
    // returned.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(asQByteArray(picture.bytes), file.readAll())
        << "the bytes shown are the bytes encoded";
    EXPECT_EQ(image.size(), QSize(static_cast<int>(c.width), static_cast<int>(c.height)));
    EXPECT_EQ(image.isNull(), c.width == 0) << "only an empty bitmap has no picture";
    if (c.description) {
        EXPECT_EQ(picture.description, c.description);
    }
    for (const Pixel& p : c.pixels)
        EXPECT_EQ(image.pixel(static_cast<int>(p.x), static_cast<int>(p.y)), p.colour)
            << "at " << p.x << "," << p.y;
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PictureFileTable, testing::ValuesIn(linuxFileCases()),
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
    // One byte over the limit is enough to be refused.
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
    // Width and height as little-endian 32-bit numbers: 0x4e20 is 20000. At four bytes a pixel
    // that makes 1,600,000,000 bytes, above the limit of 1,073,741,824, though the file itself
    // stays small.
    const char size[] = {0x20, 0x4e, 0, 0, 0x20, 0x4e, 0, 0}; // 20000 x 20000
    // A bitmap's width is at byte 18, after the 14 bytes of file header and the 4 of the next
    // header's size field; the height follows it.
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
    // The product alone repeats every 256 bytes, so all pages of 4096 would look alike. The added
    // page number shifts each page by one, and a block read twice or misplaced shows up.
    for (qsizetype i = 0; i < written.size(); ++i)
        written[i] = static_cast<char>(i * 7 + i / 4096);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(written);
    file.close();
    // Compared inside EXPECT_TRUE, so a failure does not print two arrays of 9 MiB.
    EXPECT_TRUE(asQByteArray(readPictureFile(path)) == written);
}

TEST(PictureFile, PipeIsReadToItsEnd) {
    // A pipe has no size to go by, so it is read in pieces until it ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe.bmp");
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / "small.bmp");
    // Opening a pipe for writing waits until someone opens it for reading, so writing on this
    // thread before the load would block forever.
    std::thread writer([&] {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    });
    const LoadedPicture picture = loadPictureFile(path);
    // A std::thread still joinable when destroyed ends the program, so the join comes before the
    // checks.
    writer.join();
    EXPECT_EQ(picture.bytes.size(), bytes.size());
    EXPECT_EQ(qimageOf(picture.picture).size(), QSize(3, 2));
}

TEST(PictureFile, FileReportingNoSizeIsReadToItsEnd) {
    const QString path = QStringLiteral("/proc/self/status");
    if (!QFile::exists(path))
        GTEST_SKIP() << "no /proc here";
    // Makes sure the case is real: the file claims 0 bytes yet has content, and a reader that
    // trusted the size would return nothing.
    ASSERT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(asQByteArray(readPictureFile(path)).startsWith("Name:"));
}

TEST(PictureFile, UnreadableFileGivesTheSystemsReason) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.png");
    ASSERT_NO_FATAL_FAILURE(createFile("small.png", path));
    // Takes away all permissions, the owner's included, so the file exists but cannot be opened.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    EXPECT_EQ(messageOf(path),
              "Cannot open file \"" + path.toStdString() + "\". Permission denied");
}

TEST(IconEntry, ChoiceFollowsSizeThenColours) {
    // Entries count from zero, and -1 means that the file offers none to choose.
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
