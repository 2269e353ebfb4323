// "Encoder (Image to Base64)" through the real window: the dialog answered by
// the seam, the picture in Image1, the one-line text of the file's bytes in
// Edit1, Image2 hidden, the error report for every file that cannot be
// shown, and drops of files and text.

#include "Base64.h"
#include "GuiTestApp.h"
#include "MainFrm.h"
#include "Panel.h"
#include "PictureBox.h"
#include "PictureDialog.h"
#include "PictureError.h"
#include "PictureFile.h"
#include "PictureLimits.h"
#include "PushButton.h"
#include "QtPictureRegistry.h"
#include "ScriptedUiSeam.h"
#include "TPngImage.h"
#include "TestData.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Kind = MessageBoxRequest::Kind;

const char* const PngHeaderMessage =
    "The file being read is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corrupted, try obtaining it again.";

QString fixturePath(const char* name) {
    return QString::fromStdString((testdata::ownDir() / "graphics" / name).string());
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the window shows before each command, so that a test sees what the
// command changed: a picture in Image1, text in Edit1, Image2 visible.
QImage previousPicture() {
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    return image;
}

const QString previousText = QStringLiteral("previous text");

class EncoderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(ui);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Image1->setPicture(previousPicture());
        form->Edit1->setText(previousText);
        ASSERT_TRUE(dir.isValid());
    }

    // Clicks "Encoder (Image to Base64)" with the dialog answering fileName.
    void encode(const QString& fileName) {
        ui.messages.clear();
        ui.fileAnswers = {fileName};
        form->Button2->click();
    }

    QStringList messageTexts() const {
        QStringList texts;
        for (const MessageBoxRequest& message : ui.messages) {
            EXPECT_EQ(message.kind, Kind::Error);
            EXPECT_EQ(message.title, applicationTitle());
            texts.append(message.text);
        }
        return texts;
    }

    // The field's text when it holds the one line of the file's bytes.
    void expectEncoded(const QString& path) {
        const QByteArray bytes = fileBytes(path);
        EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(u'|').toStdString();
        EXPECT_TRUE(form->Edit1->isLatin1());
        EXPECT_TRUE(form->Edit1->latin1View() == bytes.toBase64()) << path.toStdString();
        EXPECT_FALSE(form->Image2->isVisible());
    }

    void expectUnchanged() {
        EXPECT_EQ(form->Image1->picture(), previousPicture());
        EXPECT_EQ(form->Edit1->text(), previousText);
        EXPECT_TRUE(form->Image2->isVisible());
    }

    ScriptedUiSeam ui;
    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;
};

// One file, made from a fixture of tests/data/graphics under a chosen name,
// and what the window shows after encoding it.
struct FileCase {
    const char* name;
    const char* fixture; // "name#N": its first N bytes; nullptr: no file; "/": a folder;
                         // "*huge": a file above the limit
    const char* fileName;
    const char* report; // nullptr when it is encoded; "{file}" is the full name
    QSize size = {};    // of Image1's picture when encoded
};

void PrintTo(const FileCase& row, std::ostream* out) {
    *out << row.name;
}

const FileCase fileCases[] = {
    {"Png", "small.png", "small.png", nullptr, {3, 2}},
    {"PngInCapitals", "small.png", "SMALL.PNG", nullptr, {3, 2}},
    {"Bitmap", "small.bmp", "small.bmp", nullptr, {3, 2}},
    {"EmptyBitmapEmptiesTheField", "empty.bmp", "empty.bmp", nullptr, {0, 0}},
    {"Tiff", "orient6.tif", "orient6.tif", nullptr, {2, 3}},
    {"PngOfThreeBytes", "small.png#3", "three.png", PngHeaderMessage},
    {"BitmapUnderPngName", "small.bmp", "picture.png", PngHeaderMessage},
    {"PngUnderBitmapName", "small.png", "picture.bmp", "Bitmap image is not valid."},
    {"BitmapCutShort", "truncated.bmp", "truncated.bmp", "Stream read error."},
    {"GarbageIcon", "garbage.ico", "garbage.ico", "Icon image is not valid."},
    {"Jpeg", "photo.jpg", "photo.jpg", nullptr, {4, 4}},
    {"Svg", "small.svg", "small.svg", nullptr, {4, 2}},
    {"HeicIsUnknown", "photo.jpg", "photo.heic", "Unknown picture file extension (.heic)"},
    {"MissingFile", nullptr, "missing.png",
     "Cannot open file \"{file}\". No such file or directory."},
    {"Folder", "/", "folder.png", "Cannot open file \"{file}\". Is a directory."},
    {"AboveTheSizeLimit", "*huge", "huge.png",
     "File \"{file}\" is larger than the limit of 1 GiB (1073741824 bytes) and cannot be "
     "encoded."},
};

class EncoderFiles : public EncoderCommand, public ::testing::WithParamInterface<FileCase> {
protected:
    void create(const FileCase& c, const QString& path) {
        if (!c.fixture)
            return;
        const std::string fixture = c.fixture;
        if (fixture == "/") {
            ASSERT_TRUE(QDir().mkdir(path));
        } else if (fixture == "*huge") {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Sparse: no disk space, and it is refused before anything is read.
            ASSERT_TRUE(file.resize(MaxPictureFileSize + 1));
        } else {
            const auto hash = fixture.find('#');
            QByteArray bytes = fileBytes(fixturePath(fixture.substr(0, hash).c_str()));
            ASSERT_FALSE(bytes.isEmpty() && fixture != "empty.bmp");
            if (hash != std::string::npos)
                bytes.truncate(std::stoll(fixture.substr(hash + 1)));
            writeFile(path, bytes);
        }
    }
};

TEST_P(EncoderFiles, ShowsAndEncodesOrReports) {
    const FileCase& c = GetParam();
    const QString path = dir.filePath(QString::fromUtf8(c.fileName));
    ASSERT_NO_FATAL_FAILURE(create(c, path));

    encode(path);

    if (c.report) {
        QString report = QString::fromUtf8(c.report);
        report.replace(QStringLiteral("{file}"), path);
        EXPECT_EQ(messageTexts(), QStringList{report});
        expectUnchanged();
        return;
    }
    expectEncoded(path);
    EXPECT_EQ(form->Image1->picture().size(), c.size);
    const std::string wrapped = WindowCommands::EncodeFile(QFileInfo(path).filesystemFilePath());
    EXPECT_EQ(form->Edit1->text(), QString::fromLatin1(wrapped).remove(QStringLiteral("\r\n")))
        << "the text of EncodeFile without its line breaks";
}

INSTANTIATE_TEST_SUITE_P(Files, EncoderFiles, ::testing::ValuesIn(fileCases),
                         [](const auto& row) { return std::string(row.param.name); });

QImage rgba(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Pixels compared where they are visible: the colour under alpha 0 is not.
// Samples of 16 bits may differ by one: our reader keeps the high byte, the
// bitmap twins were rounded.
int mismatches(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool visible = qAlpha(p) != 0 || qAlpha(q) != 0;
            const int channels[][2] = {{qAlpha(p), qAlpha(q)},
                                       {visible ? qRed(p) : 0, visible ? qRed(q) : 0},
                                       {visible ? qGreen(p) : 0, visible ? qGreen(q) : 0},
                                       {visible ? qBlue(p) : 0, visible ? qBlue(q) : 0}};
            for (const auto& c : channels) {
                if (std::abs(c[0] - c[1]) > tolerance)
                    ++count;
            }
        }
    }
    return count;
}

// Every PngSuite picture, good or broken: a good one is encoded and shows the
// same pixels as its bitmap twin (itself encoded as a bitmap); a broken one
// reports its reader's message and changes nothing.
TEST_F(EncoderCommand, PngSuitePicturesAndTheirBitmapTwins) {
    PNGB64_REQUIRE_PNGSUITE();
    int twins = 0, broken = 0;
    for (const auto& entry : fs::directory_iterator(testdata::pngSuiteDir() / "png")) {
        const QString png = QString::fromStdString(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        std::optional<QString> failure;
        try {
            loadPictureFile(entry.path(), qtPictureRegistry());
        } catch (const std::exception& e) { // PngError from the reader
            failure = QString::fromUtf8(e.what());
        }
        form->Image1->setPicture(previousPicture());
        form->Edit1->setText(previousText);
        form->Image2->show();
        encode(png);
        if (failure) {
            EXPECT_EQ(messageTexts(), QStringList{errorReportText(*failure)});
            expectUnchanged();
            ++broken;
            continue;
        }
        expectEncoded(png);
        const QImage shown = rgba(form->Image1->picture());
        const fs::path bmp = testdata::pngSuiteDir() / "bmp" / entry.path().stem() += ".bmp";
        if (!fs::exists(bmp))
            continue;
        encode(QString::fromStdString(bmp.string()));
        expectEncoded(QString::fromStdString(bmp.string()));
        const int tolerance = entry.path().stem().string().ends_with("16") ? 1 : 0;
        EXPECT_EQ(mismatches(shown, rgba(form->Image1->picture()), tolerance), 0);
        ++twins;
    }
    EXPECT_GT(twins, 150);
    EXPECT_GT(broken, 10);
}

TEST_F(EncoderCommand, CancellingChangesNothing) {
    for (const bool image2Visible : {true, false}) {
        form->Image2->setVisible(image2Visible);
        encode(QString());
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(form->Image1->picture(), previousPicture());
        EXPECT_EQ(form->Edit1->text(), previousText);
        EXPECT_EQ(form->Image2->isVisible(), image2Visible);
    }
    ASSERT_EQ(ui.fileRequests.size(), 2);
    EXPECT_EQ(ui.fileRequests[0].mode, FileDialogRequest::Mode::Open);
    EXPECT_EQ(ui.fileRequests[0].filter, QStringLiteral("PNG graphics from DevExpress (*.png)"));
    EXPECT_EQ(ui.fileRequests[0].defaultSuffix, QStringLiteral("png"));
}

TEST_F(EncoderCommand, EncodingAfterADecodeHidesImage2AndKeepsTheDecodedPicture) {
    auto decoded = std::make_unique<TPngImage>();
    decoded->loadFromFile(fixturePath("small.png").toStdString());
    const TPngImage* held = decoded.get();
    form->setDecodedPicture(std::move(decoded));
    form->Image2->setPicture(previousPicture());

    encode(fixturePath("small.bmp"));

    expectEncoded(fixturePath("small.bmp"));
    EXPECT_EQ(form->decodedPicture(), held);
    EXPECT_EQ(form->Image2->picture(), previousPicture()) << "hidden, not emptied";
}

// A PNG followed by filler after IEND (which the reader ignores), so that the
// file is a whole number of 57-byte lines.
TEST_F(EncoderCommand, FileOfWholeLinesGivesWholeLinesWithoutABreak) {
    QByteArray bytes = fileBytes(fixturePath("small.png"));
    bytes.append(LineBytes * 4 - bytes.size() % LineBytes, 'x');
    ASSERT_EQ(bytes.size() % LineBytes, 0);
    const QString path = dir.filePath(QStringLiteral("lines.png"));
    writeFile(path, bytes);

    encode(path);

    expectEncoded(path);
    const qsizetype length = form->Edit1->length();
    EXPECT_EQ(length, bytes.size() / LineBytes * LineLength);
    EXPECT_EQ(length % LineLength, 0);
    EXPECT_FALSE(form->Edit1->latin1View().contains('\r'));
    EXPECT_FALSE(form->Edit1->latin1View().contains('\n'));
}

// As a classic edit control after its text is set: the caret at 0 and the
// start of the new text in view, wherever the caret stood in the old one.
TEST_F(EncoderCommand, TheFieldShowsTheStartOfTheNewTextWithTheCaretAtZero) {
    form->Edit1->setText(QString(5000, u'x'));
    form->Edit1->setFocus();
    form->Edit1->setCursorPosition(4000);
    ASSERT_GT(form->Edit1->scrollPosition(), 0);

    encode(fixturePath("small.png"));

    expectEncoded(fixturePath("small.png"));
    EXPECT_EQ(form->Edit1->cursorPosition(), 0);
    EXPECT_FALSE(form->Edit1->hasSelectedText());
    EXPECT_EQ(form->Edit1->scrollPosition(), 0);
    EXPECT_EQ(form->Edit1->visibleStart(), 0);
    EXPECT_GT(form->Edit1->xForPosition(form->Edit1->length()), form->Edit1->width())
        << "the end is out of view";
}

// What the white box behind Image1 shows at each of the picture's pixels.
QImage shownInTheBox(TForm1& form) {
    const QImage box = form.Panel9->grab().toImage();
    const QPoint at = form.Image1->pos();
    return box.copy(QRect(at, form.Image1->size())).convertToFormat(QImage::Format_RGB32);
}

QRgb overWhite(QRgb p) {
    const int a = qAlpha(p);
    const auto blend = [a](int c) {
        return (c * a + 255 * (255 - a) + 127) / 255;
    };
    return qRgb(blend(qRed(p)), blend(qGreen(p)), blend(qBlue(p)));
}

int farthest(QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                     std::abs(qBlue(p) - qBlue(q))});
}

// Drawn at natural size from the top-left corner, cut off at the box's edges,
// transparent parts over the white box.
TEST_F(EncoderCommand, PreviewDrawsAtNaturalSizeFromTheTopLeftOverWhite) {
    if (form->devicePixelRatioF() != 1.0)
        GTEST_SKIP() << "compares screen pixels one for one";
    struct Picture {
        const char* name;
        QSize size;
        bool transparent;
    };
    for (const Picture& p :
         {Picture{"large.png", {300, 200}, false}, Picture{"transparent.png", {40, 30}, true}}) {
        SCOPED_TRACE(p.name);
        QImage source(p.size, QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const int alpha = p.transparent ? (x * 255 / (source.width() - 1)) : 255;
                source.setPixel(x, y, qRgba(x % 256, y % 256, (x * 7 + y * 3) % 256, alpha));
            }
        }
        const QString path = dir.filePath(QString::fromLatin1(p.name));
        ASSERT_TRUE(source.save(path, "PNG"));

        encode(path);
        expectEncoded(path);

        const QImage shown = shownInTheBox(*form);
        ASSERT_EQ(shown.size(), QSize(183, 151));
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb expected = source.rect().contains(x, y) ? overWhite(source.pixel(x, y))
                                                                   : qRgb(255, 255, 255);
                worst = std::max(worst, farthest(shown.pixel(x, y), expected));
            }
        }
        EXPECT_LE(worst, 1) << "largest difference of a colour channel";
    }
}

TEST_F(EncoderCommand, ToolTipNamesFormatSizeBytesAndText) {
    EXPECT_EQ(pictureToolTip(QStringLiteral("Portable Network Graphics"), {1920, 1080}, 1234567),
              QStringLiteral("Portable Network Graphics\n1920 \u00d7 1080 pixels\n"
                             "1,234,567 bytes, Base64 text of 1,646,092 characters"));
    EXPECT_EQ(pictureToolTip(QStringLiteral("Bitmaps"), {0, 0}, 1),
              QStringLiteral("Bitmaps\n0 \u00d7 0 pixels\n1 byte, Base64 text of 4 characters"));

    encode(fixturePath("small.bmp"));
    const QString bitmapTip = pictureToolTip(QStringLiteral("Bitmaps"), {3, 2},
                                             fileBytes(fixturePath("small.bmp")).size());
    EXPECT_EQ(form->Image1->toolTip(), bitmapTip);
    encode(fixturePath("garbage.ico"));
    EXPECT_EQ(form->Image1->toolTip(), bitmapTip) << "the tip goes with the picture kept";
}

// The wait cursor is up while the command works and down again before the
// error report, on every path.
TEST_F(EncoderCommand, BusyCursorDuringTheWorkOnly) {
    std::optional<Qt::CursorShape> whileSetting;
    QObject::connect(form->Edit1, &LongLineEdit::textChanged, form.get(), [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        whileSetting = cursor ? cursor->shape() : Qt::ArrowCursor;
    });
    encode(fixturePath("small.png"));
    EXPECT_EQ(whileSetting, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    encode(fixturePath("garbage.ico"));
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Sends a drag over and a drop at pos to the widget that Qt would pick: the
// innermost one under pos that accepts drops.
bool dropAt(QWidget* window, QPoint pos, const QMimeData& data) {
    QWidget* target = window->childAt(pos);
    if (!target)
        target = window;
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    if (!target)
        return false;
    const QPoint local = target->mapFrom(window, pos);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(local), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "never a move";
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

QPoint centreOf(const QWidget* window, const QWidget* widget) {
    return widget->mapTo(window, widget->rect().center());
}

TEST_F(EncoderCommand, FileDroppedOntoTheWindowIsEncoded) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(fixturePath("small.png"))});
    const QWidget* places[] = {form->Image1, form->Button3, form->Edit1};
    for (const QWidget* where : places) {
        SCOPED_TRACE(where->objectName().toStdString());
        form->Edit1->setText(previousText);
        form->Image1->setPicture(previousPicture());
        form->Image2->show();
        ui.messages.clear();
        EXPECT_TRUE(dropAt(form.get(), centreOf(form.get(), where), files));
        expectEncoded(fixturePath("small.png"));
        EXPECT_EQ(form->Image1->picture().size(), QSize(3, 2));
    }
    EXPECT_TRUE(ui.fileRequests.isEmpty()) << "no dialog for a dropped file";
}

TEST_F(EncoderCommand, DroppedFileThatCannotBeShownIsReported) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(fixturePath("garbage.ico"))});
    EXPECT_TRUE(dropAt(form.get(), centreOf(form.get(), form->Image1), files));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Icon image is not valid.")});
    expectUnchanged();
}

TEST_F(EncoderCommand, TextDroppedOntoTheFieldReplacesItsText) {
    QMimeData text;
    text.setText(QStringLiteral("iVBORw0KGgo="));
    EXPECT_FALSE(dropAt(form.get(), centreOf(form.get(), form->Image1), text))
        << "text is taken by the text field only";
    EXPECT_EQ(form->Edit1->text(), previousText);
    EXPECT_TRUE(dropAt(form.get(), centreOf(form.get(), form->Edit1), text));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("iVBORw0KGgo="));
    EXPECT_EQ(form->Image1->picture(), previousPicture());
    EXPECT_TRUE(form->Image2->isVisible());
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
