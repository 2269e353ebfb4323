// Pictures through the clipboard, the text in the forms people paste, and the
// decoded picture dragged out: through the real window and its seam, on the
// offscreen platform's clipboard.

#include "ClipboardExtras.h"
#include "Convert.h"
#include "GuiTestApp.h"
#include "LongLineEdit.h"
#include "MainFrm.h"
#include "PictureBox.h"
#include "PngBuilder.h"
#include "PushButton.h"
#include "ScriptedUiSeam.h"
#include "TPngImage.h"
#include "TestData.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>

using Kind = MessageBoxRequest::Kind;

namespace {

// Drives the real window's clipboard, drag and optimized-encode commands and checks the results in
// the text field, the picture boxes and the clipboard. Each test gets a new window built on a
// scripted seam, which records message boxes and supplies the answers to file dialogs. Inputs come
// from small picture files on disk or are built in memory, and expected texts are mostly their
// Base64. The clipboard is shared by the whole process, so tests put their own content there
// before pasting.
QByteArray fixture(const char* name) {
    QFile file(QString::fromStdString((testdata::ownDir() / "graphics" / name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString base64Of(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// The clipboard takes ownership of `data`, so callers create it with new and never delete it.
void putOnClipboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

class ClipboardExtras : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(ui);
        // A marker text: a command that fails must leave it in the field.
        form->Edit1->setText(QStringLiteral("kept"));
    }

    // Finds an action by its object name, not its caption; the result is null if there is none.
    QAction* action(const char* name) const {
        return form->findChild<QAction*>(QString::fromLatin1(name));
    }

    // Decodes a PNG's text so that the window holds a picture.
    void holdPicture(const QByteArray& png) {
        // Goes through the decoder command as a user would. The assertion only leaves this helper,
        // so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test too.
        form->Edit1->setText(base64Of(png));
        form->Button3Click();
        ASSERT_NE(form->decodedPicture(), nullptr);
    }

    // Declared before the form that is built on it, so that it is destroyed after the form.
    ScriptedUiSeam ui;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(ClipboardExtras, MenusAndShortcutsWhereUsersLook) {
    // Stops here if the action is missing, since the lines below dereference it.
    ASSERT_NE(action("PastePicture"), nullptr);
    EXPECT_EQ(action("PastePicture")->text(), QStringLiteral("Paste picture"));
    EXPECT_EQ(action("PastePicture")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    // Being among the widget's actions, together with the ActionsContextMenu policy checked below,
    // is what puts the command in the right-click menu.
    EXPECT_TRUE(form->Image1->actions().contains(action("PastePicture")));
    EXPECT_EQ(action("CopyPicture")->text(), QStringLiteral("Copy picture"));
    EXPECT_EQ(action("CopyPicture")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_TRUE(form->Image2->actions().contains(action("CopyPicture")));
    QStringList captions;
    for (const QAction* a : form->Button1->actions())
        captions << a->text();
    // The lists are compared in order, so this also fixes the order of the menu entries.
    EXPECT_EQ(captions, (QStringList{"Copy as data URI", "Copy as HTML <img>", "Copy as CSS url()",
                                     "Copy as Markdown image"}));
    for (QWidget* w : {static_cast<QWidget*>(form->Image1), static_cast<QWidget*>(form->Image2),
                       static_cast<QWidget*>(form->Button1)})
        EXPECT_EQ(w->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(ClipboardExtras, PastedPngBytesAreTheFile) {
    const QByteArray png = fixture("small.png");
    auto* data = new QMimeData;
    // Offers only the encoded bytes, no decoded image. The field must then hold the Base64 of
    // exactly these bytes, which a picture decoded and written again need not match.
    data->setData(QStringLiteral("image/png"), png);
    putOnClipboard(data);
    form->Image2->show();
    action("PastePicture")->trigger();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(form->Edit1->text(), base64Of(png));
    EXPECT_EQ(form->Image1->picture().size(), QSize(3, 2));
    EXPECT_FALSE(form->Image2->isVisible());
}

TEST_F(ClipboardExtras, APastedPictureIsWrittenAsPng) {
    QImage image(5, 4, QImage::Format_RGBA8888);
    image.fill(QColor(10, 200, 30, 128));
    auto* data = new QMimeData;
    // Here the clipboard holds only pixels, so the command has to write the PNG itself. Decoding
    // the field's text brings the pixels back for comparison.
    data->setImageData(image);
    putOnClipboard(data);
    form->commands().pastePicture();
    ASSERT_TRUE(ui.messages.isEmpty());
    const QByteArray text = form->Edit1->text().toLatin1();
    const DecodedPicture decoded = base64ToPicture(std::string_view(text.data(), text.size()));
    ASSERT_EQ(decoded.picture.width(), 5u);
    const std::vector<std::uint8_t> rgba = decoded.picture.toRgba8();
    // Four bytes a pixel: index 0 is the first pixel's red and index 3 its alpha, so the
    // half-transparent fill must survive the trip.
    EXPECT_EQ(rgba[0], 10);
    EXPECT_EQ(rgba[3], 128);
}

TEST_F(ClipboardExtras, NoPictureOrABrokenOneChangesNothing) {
    auto* text = new QMimeData;
    text->setText(QStringLiteral("just text"));
    putOnClipboard(text);
    form->commands().pastePicture();
    // The seam's list is not cleared between the two halves, so the count goes from 1 to 2 and the
    // second message is at index 1.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].kind, Kind::Plain);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("클립보드에 그림이 없습니다."));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("kept"));

    auto* broken = new QMimeData;
    // The format is on offer but its bytes are no PNG. That is reported as an error, unlike the
    // plain notice for a clipboard without a picture.
    broken->setData(QStringLiteral("image/png"), "not a png");
    putOnClipboard(broken);
    action("PastePicture")->trigger();
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[1].kind, Kind::Error);
    EXPECT_TRUE(
        ui.messages[1].text.startsWith(QStringLiteral("The file being read is not a valid")));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("kept"));
}

TEST_F(ClipboardExtras, CopyPictureOffersOurPngAndThePicture) {
    // Nothing has been decoded yet, so the command must answer with a message.
    action("CopyPicture")->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Decoder Image 가 없습니다."));

    ASSERT_NO_FATAL_FAILURE(holdPicture(fixture("small.png")));
    action("CopyPicture")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The expected bytes come from saving the held picture again, not from the fixture, whose
    // compression may differ.
    const std::vector<std::uint8_t> ours = form->decodedPicture()->saveToMemory();
    EXPECT_EQ(data->data(QStringLiteral("image/png")),
              QByteArray(reinterpret_cast<const char*>(ours.data()), qsizetype(ours.size())));
    // The same clipboard content also offers a decoded image, for programs that do not take PNG
    // bytes.
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(3, 2));
}

TEST_F(ClipboardExtras, TextInThePasteFormsWithItsMediaType) {
    const QString png = base64Of(fixture("small.png"));
    form->Edit1->setText(png);
    const struct {
        const char* action;
        QString expected;
    } rows[] = {
        {"CopyAsDataUri", "data:image/png;base64," + png},
        {"CopyAsHtml", "<img src=\"data:image/png;base64," + png + "\" alt=\"\">"},
        {"CopyAsCss", "url(\"data:image/png;base64," + png + "\")"},
        {"CopyAsMarkdown", "![](data:image/png;base64," + png + ")"},
    };
    // One field text serves all four rows, so each command has to replace what the one before it
    // left on the clipboard.
    for (const auto& row : rows) {
        action(row.action)->trigger();
        EXPECT_EQ(clipboardText(), row.expected) << row.action;
    }
    EXPECT_EQ(form->Edit1->text(), png) << "the field keeps its text";

    form->Edit1->setText(base64Of(fixture("small.bmp")));
    form->commands().copyTextAs(PasteForm::DataUri);
    // A bitmap file starts with "BM", bytes 0x42 0x4D. Their first two groups of six bits are 16
    // and 36, which Base64 writes as "Qk".
    EXPECT_TRUE(clipboardText().startsWith(QStringLiteral("data:image/bmp;base64,Qk")));
    // Text whose type is not recognised gets the general media type. The accented letter is no
    // Base64 character, yet it must be copied as it stands.
    form->Edit1->setText(QStringLiteral("\u00e9") + base64Of("plain bytes"));
    form->commands().copyTextAs(PasteForm::DataUri);
    EXPECT_TRUE(
        clipboardText().startsWith(QStringLiteral("data:application/octet-stream;base64,\u00e9")));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// Only the <img> form is markup: a rich editor pastes it as the picture, and
// every program still gets it as plain text.
TEST_F(ClipboardExtras, OnlyTheHtmlFormIsAlsoHtml) {
    const QString png = base64Of(fixture("small.png"));
    const QString html = "<img src=\"data:image/png;base64," + png + "\" alt=\"\">";
    // The accented letter is one byte in Latin-1 but two in UTF-8 (0xC3 0xA9), so this row shows
    // whether the HTML bytes are really UTF-8.
    const QString latin1 = QStringLiteral("\u00e9") + base64Of("plain bytes");
    const QString latin1Html =
        "<img src=\"data:application/octet-stream;base64," + latin1 + "\" alt=\"\">";
    const struct {
        QString field;
        const char* action;
        QString html; // empty: no text/html on offer
    } rows[] = {
        {png, "CopyAsHtml", html}, {latin1, "CopyAsHtml", latin1Html}, {png, "CopyAsDataUri", {}},
        {png, "CopyAsCss", {}},    {png, "CopyAsMarkdown", {}},
    };
    for (const auto& row : rows) {
        form->Edit1->setText(row.field);
        action(row.action)->trigger();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr) << row.action;
        EXPECT_TRUE(data->hasText()) << row.action;
        // Both hasHtml() and the list of formats are checked, in each direction: the HTML row must
        // offer the format and the others must not.
        EXPECT_EQ(data->hasHtml(), !row.html.isEmpty()) << row.action;
        EXPECT_EQ(data->formats().contains(QStringLiteral("text/html")), !row.html.isEmpty())
            << row.action;
        if (row.html.isEmpty())
            continue;
        // The plain text is the markup itself, so a plain editor receives the source of the tag.
        EXPECT_EQ(data->text(), row.html) << row.action;
        EXPECT_EQ(data->html(), row.html) << row.action;
        EXPECT_EQ(data->data(QStringLiteral("text/html")), row.html.toUtf8()) << row.action;
    }
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(ClipboardExtras, ADraggedPictureIsAlsoAPngFile) {
    // With no picture held there is nothing to drag, and the result is null.
    EXPECT_EQ(decodedPictureMimeData(*form, QStringLiteral("/tmp")), nullptr);
    ASSERT_NO_FATAL_FAILURE(holdPicture(fixture("small.png")));
    QTemporaryDir dir;
    // The test owns this object because it is handed to neither a drag nor the clipboard. It is
    // declared after the folder and so destroyed before it.
    std::unique_ptr<QMimeData> data(decodedPictureMimeData(*form, dir.path()));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->urls().size(), 1);
    QFile file(data->urls()[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file behind the link and the bytes offered directly must be the same PNG.
    EXPECT_EQ(file.readAll(), data->data(QStringLiteral("image/png")));
}

TEST_F(ClipboardExtras, EncodeOptimizedOnTheEncoderButtonAndCtrlShiftE) {
    ASSERT_NE(action("EncodeOptimized"), nullptr);
    EXPECT_EQ(action("EncodeOptimized")->text(), QStringLiteral("Encode optimized"));
    EXPECT_EQ(action("EncodeOptimized")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    // The window-wide context, with the action added to the form itself, lets the shortcut work
    // wherever the focus is in the window. Adding it to Button2 only supplies the context menu.
    EXPECT_EQ(action("EncodeOptimized")->shortcutContext(), Qt::WindowShortcut);
    EXPECT_TRUE(form->actions().contains(action("EncodeOptimized")));
    EXPECT_TRUE(form->Button2->actions().contains(action("EncodeOptimized")));
    EXPECT_EQ(form->Button2->contextMenuPolicy(), Qt::ActionsContextMenu);

    const std::filesystem::path file = testdata::ownDir() / "graphics" / "small.png";
    const QByteArray png = fixture("small.png");
    // fixture() returns empty bytes for a file it cannot open, which would make the expected value
    // below meaningless.
    ASSERT_FALSE(png.isEmpty());
    const std::vector<std::uint8_t> expected = optimizedPngFile(
        {reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())});
    // The command asks for a file; the seam gives this path in place of a dialog.
    ui.fileAnswers = {QString::fromStdString(file.string())};
    action("EncodeOptimized")->trigger();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(form->Edit1->text(),
              base64Of(QByteArray(reinterpret_cast<const char*>(expected.data()),
                                  qsizetype(expected.size()))));

    // A bitmap is written as PNG from the pixels its loader gives.
    ui.fileAnswers = {
        QString::fromStdString((testdata::ownDir() / "graphics" / "small.bmp").string())};
    action("EncodeOptimized")->trigger();
    EXPECT_TRUE(ui.messages.isEmpty());
    // Reads the PNG back from the field, so that the comparison covers what was really written and
    // not only what the window shows.
    const QByteArray written = QByteArray::fromBase64(form->Edit1->text().toLatin1());
    TPngImage picture;
    picture.loadFromMemory(
        {reinterpret_cast<const std::uint8_t*>(written.constData()), std::size_t(written.size())});
    // Converted to the byte order of toRgba8(), red, green, blue, alpha, so that rows can be
    // compared as raw memory.
    const QImage shown = form->Image1->picture().convertToFormat(QImage::Format_RGBA8888);
    // Equal sizes are required before the loop, which would otherwise read past the end of `rgba`.
    ASSERT_EQ(shown.width(), int(picture.width()));
    ASSERT_EQ(shown.height(), int(picture.height()));
    const std::vector<std::uint8_t> rgba = picture.toRgba8();
    // Compares row by row because QImage decides where its lines start, while `rgba` is packed: at
    // a width of 3, row 1 starts at byte 12.
    for (int y = 0; y < shown.height(); ++y)
        EXPECT_EQ(std::memcmp(shown.constScanLine(y),
                              rgba.data() + std::size_t(y) * shown.width() * 4,
                              std::size_t(shown.width()) * 4),
                  0)
            << "row " << y;
}
