// The decoder and save commands through the real window on Qt's offscreen
// platform: which texts decode, what the window holds and shows afterwards,
// and how saving treats missing and read-only folders, existing files and
// failed writes.

#include "Base64.h"
#include "GuiTestApp.h"
#include "MainFrm.h"
#include "PictureBox.h"
#include "PngBuilder.h"
#include "PngFormat.h"
#include "PushButton.h"
#include "ScriptedUiSeam.h"
#include "TPngImage.h"
#include "TestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Kind = MessageBoxRequest::Kind;
using pngtest::Bytes;

const QString noTextMessage = QStringLiteral("Base64 문자열이 없습니다.");
const QString notPngMessage = QStringLiteral("오류!!! PNG Base64 문자열이 맞는지 확인해주세요.");
const QString nothingHeldMessage = QStringLiteral("Decoder Image 가 없습니다.");

// The picture the window decodes in the tests; its length is no multiple of
// 3, so that its text ends in padding.
const Bytes& newPng() {
    static const Bytes bytes = pngtest::noisyRgbaPng(9, 7, 1);
    return bytes;
}

// What the window shows before each decode.
const Bytes& oldPng() {
    static const Bytes bytes = pngtest::noisyRgbaPng(4, 3, 2);
    return bytes;
}

QString textOf(const Bytes& bytes) {
    return QString::fromLatin1(asText(encodeBase64Line(bytes.data(), std::int64_t(bytes.size()))));
}

// Qt's own PNG reader as the reference for what the box must show.
QImage qtImageOf(const Bytes& bytes) {
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return QImage::fromData(data, "PNG").convertToFormat(QImage::Format_RGBA8888);
}

QImage shown(const PictureBox* box) {
    return box->picture().convertToFormat(QImage::Format_RGBA8888);
}

// Puts `insert` before every `every`-th character of text.
QString interleaved(const QString& text, const QString& insert, qsizetype every) {
    QString out;
    for (qsizetype i = 0; i < text.size(); i += every)
        out += insert + text.mid(i, every);
    return out;
}

QString randomKeptCharacters(qsizetype count) {
    std::mt19937 rng(3);
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        out += QLatin1Char(EncodeTable[rng() % 64]);
    return out;
}

QString bitmapText() {
    const auto bytes = testdata::readFile(testdata::ownDir() / "graphics" / "small.bmp");
    return textOf(Bytes(bytes.begin(), bytes.end()));
}

class DecoderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(ui);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void decode(const QString& text) {
        form->Edit1->setText(text);
        form->Button3->click();
    }

    QStringList plainMessages() const {
        QStringList texts;
        for (const MessageBoxRequest& m : ui.messages) {
            EXPECT_EQ(m.kind, Kind::Plain);
            EXPECT_EQ(m.title, applicationTitle());
            texts << m.text;
        }
        return texts;
    }

    ScriptedUiSeam ui;
    std::unique_ptr<TForm1> form;
};

// ---- Decoding ---------------------------------------------------------------

enum class Outcome {
    Shows, // the new picture is held and shown, no message
    Fails, // the error message; nothing held; the box as it was
    Blank, // the blank message; the old picture still held; the box as it was
};

struct DecodeCase {
    const char* name;
    std::function<QString()> text;
    Outcome outcome;
    bool utf16 = false; // the field keeps the text as UTF-16, not one byte a character
};

void PrintTo(const DecodeCase& row, std::ostream* out) {
    *out << row.name;
}

const DecodeCase decodeCases[] = {
    {"EncoderOutputOfAPng", [] { return textOf(newPng()); }, Outcome::Shows},
    {"BlanksAndLineBreaksInserted",
     [] {
         return QStringLiteral(" \t") + interleaved(textOf(newPng()), QStringLiteral("\r\n "), 7) +
                QStringLiteral("\r\n");
     },
     Outcome::Shows},
    {"Latin1CharactersInserted",
     [] { return interleaved(textOf(newPng()), QStringLiteral("\u00e9!\u00ff#"), 5); },
     Outcome::Shows},
    // U+0141 and U+012B end in the bytes of "A" and "+": dropping their high
    // byte would turn them into kept characters.
    {"HangulAndOtherForeignCharactersInserted",
     [] { return interleaved(textOf(newPng()), QStringLiteral("한글\u0141\u012b\uff21"), 3); },
     Outcome::Shows, true},
    {"PngFollowedByExtraBytes",
     [] {
         Bytes bytes = newPng();
         bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l', 'i', 'n', 'g'});
         return textOf(bytes);
     },
     Outcome::Shows},
    // Decoding goes on after the first text's padding: its PNG is followed by
    // the second text's bytes.
    {"TwoConcatenatedPaddedTexts", [] { return textOf(newPng()) + textOf(oldPng()); },
     Outcome::Shows},
    {"DataUri", [] { return QStringLiteral("data:image/png;base64,") + textOf(newPng()); },
     Outcome::Shows},
    {"DataUriWithParametersAfterBlanksInUtf16Text",
     [] {
         return QStringLiteral("\r\n DATA:image/png;name=a.png;base64,") + textOf(newPng()) +
                QStringLiteral("한");
     },
     Outcome::Shows, true},
    {"DataUriOfAnotherMediaType",
     [] { return QStringLiteral("data:image/gif;base64,") + textOf(newPng()); }, Outcome::Fails},
    {"BitmapFileText", bitmapText, Outcome::Fails},
    {"TruncatedPng", [] { return textOf(Bytes(newPng().begin(), newPng().begin() + 60)); },
     Outcome::Fails},
    {"RandomKeptCharacters", [] { return randomKeptCharacters(4000); }, Outcome::Fails},
    // Nothing to decode is no picture.
    {"OnlyExclamationMarks", [] { return QStringLiteral("!!!"); }, Outcome::Fails},
    {"OnlyHangul", [] { return QStringLiteral("한글만 있습니다"); }, Outcome::Fails, true},
    {"OnlyADataUriPrefix", [] { return QStringLiteral("data:image/png;base64,"); }, Outcome::Fails},
    {"Empty", [] { return QString(); }, Outcome::Blank},
    {"BlanksAndControlCharactersOnly", [] { return QStringLiteral(" \t\r\n\x01\x1f "); },
     Outcome::Blank},
};

class DecodeInput : public DecoderCommand, public ::testing::WithParamInterface<DecodeCase> {};

// Before each row the window holds an older picture and its box is hidden,
// as after a decode followed by an encode.
TEST_P(DecodeInput, HoldsAndShowsOnlyAPngPicture) {
    const DecodeCase& row = GetParam();
    decode(textOf(oldPng()));
    ASSERT_TRUE(ui.messages.isEmpty());
    const TPngImage* old = form->decodedPicture();
    ASSERT_NE(old, nullptr);
    form->Image2->setVisible(false);
    ui.messages.clear();

    const QString text = row.text();
    form->Edit1->setText(text);
    ASSERT_EQ(form->Edit1->isLatin1(), !row.utf16);
    form->Button3->click();

    EXPECT_EQ(form->Edit1->text(), text);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    switch (row.outcome) {
    case Outcome::Shows:
        EXPECT_EQ(plainMessages(), QStringList());
        ASSERT_NE(form->decodedPicture(), nullptr);
        EXPECT_EQ(form->decodedPicture()->width(), 9u);
        EXPECT_EQ(shown(form->Image2), qtImageOf(newPng()));
        EXPECT_TRUE(form->Image2->isVisible());
        break;
    case Outcome::Fails:
        EXPECT_EQ(plainMessages(), QStringList{notPngMessage});
        EXPECT_EQ(form->decodedPicture(), nullptr);
        EXPECT_EQ(shown(form->Image2), qtImageOf(oldPng()));
        EXPECT_FALSE(form->Image2->isVisible());
        break;
    case Outcome::Blank:
        EXPECT_EQ(plainMessages(), QStringList{noTextMessage});
        EXPECT_EQ(form->decodedPicture(), old);
        EXPECT_EQ(shown(form->Image2), qtImageOf(oldPng()));
        EXPECT_FALSE(form->Image2->isVisible());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DecodeInput, ::testing::ValuesIn(decodeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(DecoderCommand, ValidThenInvalidKeepsShowingTheFirstButHoldsNothing) {
    decode(textOf(newPng()));
    ASSERT_NE(form->decodedPicture(), nullptr);
    decode(bitmapText());
    EXPECT_EQ(plainMessages(), QStringList{notPngMessage});
    EXPECT_EQ(shown(form->Image2), qtImageOf(newPng()));
    EXPECT_TRUE(form->Image2->isVisible());
    EXPECT_EQ(form->decodedPicture(), nullptr);

    ui.messages.clear();
    form->Button4->click();
    EXPECT_EQ(plainMessages(), QStringList{nothingHeldMessage});
    EXPECT_TRUE(ui.fileRequests.isEmpty());
}

TEST_F(DecoderCommand, ToolTipNamesTheDecodedPictureAndItsSizes) {
    decode(textOf(newPng()));
    const QImage image = qtImageOf(newPng());
    EXPECT_EQ(form->Image2->toolTip(),
              pictureToolTip(QStringLiteral("Portable Network Graphics"), image.size(),
                             static_cast<qint64>(newPng().size())));
    decode(bitmapText());
    EXPECT_TRUE(form->Image2->toolTip().startsWith(QStringLiteral("Portable Network Graphics")));
}

// Pictures of several megabytes get their shown copy another way.
TEST_F(DecoderCommand, ShowsALargePictureWhole) {
    const Bytes png = pngtest::noisyRgbaPng(1100, 960, 5, 1);
    decode(textOf(png));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(shown(form->Image2), qtImageOf(png));
    decode(textOf(newPng()));
    EXPECT_EQ(shown(form->Image2), qtImageOf(newPng()));
}

// ---- What the box shows, and for how long ------------------------------------

struct KindCase {
    const char* name;
    int depth;
    int colorType;
    int interlace = 0;
    Bytes extra = {};     // chunks' worth before IDAT: PLTE, tRNS
    bool inPlace = false; // the box's image lies over the held rows
};

void PrintTo(const KindCase& row, std::ostream* out) {
    *out << row.name;
}

int channels(int colorType) {
    switch (colorType) {
    case png::Rgb:
        return 3;
    case png::GrayAlpha:
        return 2;
    case png::Rgba:
        return 4;
    default:
        return 1;
    }
}

// A picture of the row's kind whose samples are random bytes; a width of 5
// pixels makes rows of odd lengths, so every line start of the box's image
// is checked. Interlaced data holds the seven passes' rows one after another.
Bytes pictureOfKind(const KindCase& row) {
    const std::uint32_t width = 5;
    const std::uint32_t height = 4;
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        row.interlace == 0
            ? std::vector<Pass>{{0, 0, 1, 1}}
            : std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::mt19937 rng(11);
    Bytes raw;
    for (const Pass& pass : passes) {
        const std::uint32_t columns =
            width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const std::uint32_t rows =
            height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        const std::size_t rowBytes = (columns * channels(row.colorType) * row.depth + 7) / 8;
        for (std::uint32_t y = 0; columns > 0 && y < rows; ++y) {
            raw.push_back(0);
            for (std::size_t x = 0; x < rowBytes; ++x)
                raw.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    pngtest::PngBuilder builder;
    builder.chunk("IHDR", pngtest::header(width, height, row.depth, row.colorType, row.interlace));
    if (row.colorType == png::Palette)
        builder.chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});
    if (!row.extra.empty())
        builder.chunk("tRNS", row.extra);
    return builder.chunk("IDAT", pngtest::deflated(raw)).end().bytes();
}

const KindCase kindCases[] = {
    {"Rgba8", 8, png::Rgba, 0, {}, true},
    {"Rgb8", 8, png::Rgb, 0, {}, true},
    {"Gray8", 8, png::Gray, 0, {}, true},
    {"Rgba8Interlaced", 8, png::Rgba, 1, {}, true},
    {"Rgb8WithATransparentColour", 8, png::Rgb, 0, {0, 1, 0, 2, 0, 3}},
    {"Gray8WithATransparentGray", 8, png::Gray, 0, {0, 7}},
    {"Palette2WithAlpha", 2, png::Palette, 0, {0, 128}},
    {"GrayAlpha8", 8, png::GrayAlpha},
    {"Gray1", 1, png::Gray},
};

class ShownKind : public DecoderCommand, public ::testing::WithParamInterface<KindCase> {};

// The box shows what Qt's own reader makes of the file, whether its image
// lies over the held rows or is a converted copy.
TEST_P(ShownKind, ShowsWhatQtReads) {
    const KindCase& row = GetParam();
    const Bytes png = pictureOfKind(row);
    decode(textOf(png));
    ASSERT_TRUE(ui.messages.isEmpty());
    const TPngImage* held = form->decodedPicture();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(shown(form->Image2), qtImageOf(png));
    EXPECT_EQ(form->Image2->picture().constBits() == held->row(0), row.inPlace);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShownKind, ::testing::ValuesIn(kindCases),
                         [](const auto& row) { return std::string(row.param.name); });

// An opaque picture, so that what the box paints can be compared pixel for pixel.
Bytes opaquePng(std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                raw.push_back(c == 3 ? 255 : static_cast<std::uint8_t>(rng()));
    }
    return pngtest::PngBuilder()
        .chunk("IHDR", pngtest::header(width, height, 8, png::Rgba))
        .chunk("IDAT", pngtest::deflated(raw))
        .end()
        .bytes();
}

// What the box paints in its top-left corner of the picture's size, brought
// back to one pixel per picture pixel on a scaled screen.
QImage painted(PictureBox* box, QSize size) {
    const QImage grabbed = box->grab().toImage();
    const QSize devicePixels = (QSizeF(size) * grabbed.devicePixelRatio()).toSize();
    return grabbed.copy(QRect(QPoint(0, 0), devicePixels))
        .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// The box's image shares the held pixels: the window releases its picture
// when the next decode begins, after a failed decode and on closing (and its
// byte buffer after a save), and each time the box (and any other copy of its image, as a drag in
// progress keeps) still shows the same pixels. Under the sanitizers a freed block read here, or one
// never freed, fails the run.
TEST_F(DecoderCommand, ReleasingThePictureNeverChangesWhatTheBoxShows) {
    const Bytes first = opaquePng(31, 17, 1);
    const Bytes second = opaquePng(23, 29, 2);
    const auto expectShows = [&](const Bytes& png) {
        const QImage expected = qtImageOf(png);
        EXPECT_EQ(shown(form->Image2), expected);
        EXPECT_EQ(painted(form->Image2, expected.size()),
                  expected.convertToFormat(QImage::Format_RGB32));
    };

    decode(textOf(first));
    ASSERT_NE(form->decodedPicture(), nullptr);
    ASSERT_EQ(form->Image2->picture().constBits(), form->decodedPicture()->row(0));
    expectShows(first);
    QImage elsewhere = form->Image2->picture();

    decode(textOf(second));
    expectShows(second);
    EXPECT_EQ(elsewhere, qtImageOf(first));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ui.fileAnswers.push_back(dir.filePath(QStringLiteral("second.png")));
    form->Button4->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("second.png"))));
    expectShows(second);

    decode(bitmapText());
    EXPECT_EQ(plainMessages(), QStringList{notPngMessage});
    EXPECT_EQ(form->decodedPicture(), nullptr);
    expectShows(second);

    ui.messages.clear();
    form->Button4->click();
    EXPECT_EQ(plainMessages(), QStringList{nothingHeldMessage});
    expectShows(second);

    elsewhere = QImage();
    EXPECT_EQ(shown(form->Image2), qtImageOf(second));

    decode(textOf(first));
    form->close();
    EXPECT_EQ(form->decodedPicture(), nullptr);
    EXPECT_EQ(shown(form->Image2), qtImageOf(first));
}

// A picture saved and decoded again: the byte buffer given back after the
// save is taken anew, and the box follows each decode.
TEST_F(DecoderCommand, DecodesAgainAfterASave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bytes png = pngtest::noisyRgbaPng(40, 30, 8);
    decode(textOf(png));
    ui.fileAnswers.push_back(dir.filePath(QStringLiteral("a.png")));
    form->Button4->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    decode(textOf(newPng()));
    EXPECT_EQ(shown(form->Image2), qtImageOf(newPng()));
    decode(textOf(png));
    EXPECT_EQ(shown(form->Image2), qtImageOf(png));
}

// ---- Saving -----------------------------------------------------------------

class SaveCommand : public DecoderCommand {
protected:
    void SetUp() override {
        DecoderCommand::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    void save(const QString& answer) {
        ui.fileAnswers.push_back(answer);
        form->Button4->click();
    }

    // The one error report a failed save shows, and the picture still held.
    void expectCannotCreate(const QString& fileName, const QString& reason, const TPngImage* held) {
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0].kind, Kind::Error);
        EXPECT_EQ(ui.messages[0].text,
                  QStringLiteral("Cannot create file \"%1\". %2.").arg(fileName, reason));
        EXPECT_EQ(form->decodedPicture(), held);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    static QByteArray readAll(const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeAll(const QString& name, const QByteArray& bytes) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir;
};

TEST_F(SaveCommand, RightAfterStartThereIsNothingToSave) {
    form->Button4->click();
    EXPECT_EQ(plainMessages(), QStringList{nothingHeldMessage});
    EXPECT_TRUE(ui.fileRequests.isEmpty());
}

// The file holds our writer's PNG of the held picture, replaces an existing
// file, and the picture stays held for another save.
TEST_F(SaveCommand, WritesTheHeldPictureWithOurWriter) {
    decode(textOf(newPng()));
    const TPngImage* held = form->decodedPicture();
    ASSERT_NE(held, nullptr);
    writeAll(path("out.png"), "old");
    save(path("out.png"));
    EXPECT_TRUE(ui.messages.isEmpty());
    ASSERT_EQ(ui.fileRequests.size(), 1);
    const FileDialogRequest& request = ui.fileRequests[0];
    EXPECT_EQ(request.mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(request.filter, QStringLiteral("PNG graphics from DevExpress (*.png)"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("png"));
    EXPECT_TRUE(request.confirmOverwrite);

    const std::vector<std::uint8_t> expected = held->saveToMemory();
    EXPECT_EQ(readAll(path("out.png")), QByteArray(reinterpret_cast<const char*>(expected.data()),
                                                   qsizetype(expected.size())));
    TPngImage reloaded;
    reloaded.loadFromFile(path("out.png").toStdString());
    EXPECT_EQ(reloaded.toRgba8(), held->toRgba8());
    EXPECT_EQ(form->decodedPicture(), held);

    save(path("again.png"));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(readAll(path("again.png")), readAll(path("out.png")));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("again.png"), QStringLiteral("out.png")}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An encode hides the box but keeps the picture.
TEST_F(SaveCommand, AfterDecodeAndEncodeSavesTheHiddenPicture) {
    decode(textOf(newPng()));
    form->Image2->setVisible(false);
    save(path("hidden.png"));
    EXPECT_TRUE(ui.messages.isEmpty());
    TPngImage reloaded;
    reloaded.loadFromFile(path("hidden.png").toStdString());
    EXPECT_EQ(reloaded.width(), 9u);
    EXPECT_EQ(reloaded.toRgba8(), form->decodedPicture()->toRgba8());
}

// Declining to replace a file returns the dialog to the user, who cancels.
TEST_F(SaveCommand, CancelledOrOverwriteDeclinedLeavesTheOldFile) {
    decode(textOf(newPng()));
    writeAll(path("out.png"), "old bytes");
    save(QString());
    ASSERT_EQ(ui.fileRequests.size(), 1);
    EXPECT_TRUE(ui.fileRequests[0].confirmOverwrite);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(readAll(path("out.png")), "old bytes");
    EXPECT_EQ(files(), QStringList{QStringLiteral("out.png")});
}

TEST_F(SaveCommand, IntoAMissingFolderReportsAndCreatesNothing) {
    decode(textOf(newPng()));
    const TPngImage* held = form->decodedPicture();
    save(path("missing/out.png"));
    expectCannotCreate(path("missing/out.png"), QStringLiteral("No such file or directory"), held);
    EXPECT_TRUE(files().isEmpty());
}

// As root every folder is writable, so the save runs under another user id.
TEST_F(SaveCommand, IntoAReadOnlyFolderReportsAndCreatesNothing) {
    decode(textOf(newPng()));
    const TPngImage* held = form->decodedPicture();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ro")));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
    const bool root = geteuid() == 0;
    if (root && seteuid(65534) != 0)
        GTEST_SKIP() << "running as root and cannot switch to another user: no read-only folder";
    save(path("ro/out.png"));
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    expectCannotCreate(path("ro/out.png"), QStringLiteral("Permission denied"), held);
    EXPECT_TRUE(QDir(path("ro")).isEmpty());
}

// A write that fails halfway (here: over the file size limit, as on a full
// disk) leaves the old file byte for byte and no temporary file.
TEST_F(SaveCommand, FailedWriteLeavesTheOldFileAndNoPartialFile) {
    decode(QString::fromLatin1(
        asText(encodeBase64Line(pngtest::noisyRgbaPng(64, 64, 4).data(),
                                std::int64_t(pngtest::noisyRgbaPng(64, 64, 4).size())))));
    const TPngImage* held = form->decodedPicture();
    ASSERT_NE(held, nullptr);
    const QByteArray old(1000, 'o');
    writeAll(path("out.png"), old);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 200;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save(path("out.png"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    expectCannotCreate(path("out.png"), QStringLiteral("File too large"), held);
    EXPECT_EQ(readAll(path("out.png")), old);
    EXPECT_EQ(files(), QStringList{QStringLiteral("out.png")});
}

} // namespace
