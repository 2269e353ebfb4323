// The real main window on Qt's offscreen platform: layout at 96 dpi and
// after resizing, captions and fonts, focus order, "ClipBoard copy", the
// error report for failing commands, and the life of the decoded picture.

#include "ClipboardError.h"
#include "GuiTestApp.h"
#include "InkRows.h"
#include "Label.h"
#include "MainFrm.h"
#include "Panel.h"
#include "PictureBox.h"
#include "PictureDialog.h"
#include "PushButton.h"
#include "ScriptedUiSeam.h"
#include "TPngImage.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Kind = MessageBoxRequest::Kind;

// One expected row: a control's object name, its parent's object name, and its geometry in the
// parent's coordinates and device-independent pixels. Label1 at y 11 inside Panel2 at y 194 thus
// stands at client row 205.
struct Place {
    const char* control;
    const char* parent;
    QRect bounds;
};

// Every control of the window, as designed at 96 dpi (client 584 x 268).
const Place designed[] = {
    {"Panel1", "Form1", {0, 0, 584, 194}},    {"Panel4", "Panel1", {8, 8, 185, 178}},
    {"Panel8", "Panel4", {0, 0, 185, 25}},    {"Panel9", "Panel4", {0, 25, 185, 153}},
    {"Image1", "Panel9", {1, 1, 183, 151}},   {"Panel5", "Panel1", {193, 8, 185, 178}},
    {"Panel6", "Panel5", {0, 0, 185, 25}},    {"Panel7", "Panel5", {0, 25, 185, 153}},
    {"Image2", "Panel7", {1, 1, 183, 151}},   {"Panel2", "Form1", {0, 194, 584, 38}},
    {"Label1", "Panel2", {9, 11, 73, 13}},    {"Edit1", "Panel2", {88, 8, 393, 21}},
    {"Button1", "Panel2", {487, 6, 89, 25}},  {"Panel3", "Form1", {0, 232, 584, 36}},
    {"Button2", "Panel3", {8, 6, 169, 25}},   {"Button3", "Panel3", {183, 6, 169, 25}},
    {"Button4", "Panel3", {358, 6, 169, 25}},
};

// The same window resized to 1168 x 400: the picture area takes the height,
// the columns keep their width, the strips stretch, the rest stays put.
const Place resized[] = {
    {"Panel1", "Form1", {0, 0, 1168, 326}},   {"Panel4", "Panel1", {8, 8, 185, 310}},
    {"Panel8", "Panel4", {0, 0, 185, 25}},    {"Panel9", "Panel4", {0, 25, 185, 285}},
    {"Image1", "Panel9", {1, 1, 183, 283}},   {"Panel5", "Panel1", {193, 8, 185, 310}},
    {"Panel6", "Panel5", {0, 0, 185, 25}},    {"Panel7", "Panel5", {0, 25, 185, 285}},
    {"Image2", "Panel7", {1, 1, 183, 283}},   {"Panel2", "Form1", {0, 326, 1168, 38}},
    {"Label1", "Panel2", {9, 11, 73, 13}},    {"Edit1", "Panel2", {88, 8, 393, 21}},
    {"Button1", "Panel2", {487, 6, 89, 25}},  {"Panel3", "Form1", {0, 364, 1168, 36}},
    {"Button2", "Panel3", {8, 6, 169, 25}},   {"Button3", "Panel3", {183, 6, 169, 25}},
    {"Button4", "Panel3", {358, 6, 169, 25}},
};

// Gives each test a freshly built and shown window whose dialogs, messages and clipboard action go
// through the scripted seam, so a test can set the answers beforehand and read the requests
// afterwards.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>(ui);
        // The global is set by hand here because the test owns the form. The closing test further
        // down expects it to be null again once the form is destroyed.
        Form1 = form.get();
        form->show();
        // Geometry, grabs and focus are read from a window that is really on screen. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Searches the whole tree below the form by object name, not just direct children, and gives
    // null when no widget has the name, so callers check the result first.
    QWidget* control(const char* name) const {
        return form->findChild<QWidget*>(QString::fromLatin1(name));
    }

    // Checks parent and geometry together, since the bounds mean something only relative to the
    // right parent. The fatal assertion needs a void function and leaves only this helper: the
    // remaining rows are skipped, but the calling test goes on.
    void expectPlaces(const Place* begin, const Place* end) const {
        for (const Place* place = begin; place != end; ++place) {
            QWidget* widget = control(place->control);
            ASSERT_NE(widget, nullptr) << place->control;
            EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(place->parent))
                << place->control;
            EXPECT_EQ(widget->geometry(), place->bounds) << place->control;
        }
    }

    // Declared before the form, so it is destroyed after it: the form was built on this seam and
    // must not outlive it.
    ScriptedUiSeam ui;
    std::unique_ptr<TForm1> form;
};

// The layout and font tests, run again at 200 % (tests/app/CMakeLists.txt).
using ScaledMainWindow = MainWindow;

// The alias gives these tests a suite name of their own, which a test filter can pick out, while
// the fixture class stays the same.
TEST_F(ScaledMainWindow, EveryControlSitsWhereDesigned) {
    EXPECT_EQ(form->size(), QSize(584, 268));
    expectPlaces(std::begin(designed), std::end(designed));
}

// The height grows by 132, all of it taken by Panel1 (194 to 326) and its columns (178 to 310),
// which moves Panel2 from 194 to 326 and Panel3 from 232 to 364. The extra width reaches only the
// three outer panels.
TEST_F(ScaledMainWindow, ResizingStretchesTheStripsAndThePictureAreaOnly) {
    form->resize(1168, 400);
    // Lets pending resize and layout events run before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(1168, 400));
    expectPlaces(std::begin(resized), std::end(resized));
    // Going back to the first size must give the first layout exactly, which shows that no
    // rounding or offset builds up from one resize to the next.
    form->resize(584, 268);
    QCoreApplication::processEvents();
    expectPlaces(std::begin(designed), std::end(designed));
}

// Run once more by CTest with QT_SCALE_FACTOR=2: the layout stays the same in
// device-independent pixels and the window draws at twice the pixels.
TEST_F(ScaledMainWindow, DrawsAtTheScreenScale) {
    const qreal ratio = form->devicePixelRatioF();
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    // Without the variable there is no scale to compare with, and the rest of the test works with
    // whatever ratio the screen has.
    if (!asked.isEmpty()) {
        EXPECT_DOUBLE_EQ(ratio, asked.toDouble());
    }
    // At ratio 2 the grab must measure 1168 x 536 pixels, while the geometry checked next keeps
    // its unscaled numbers.
    EXPECT_EQ(form->grab().size(), (QSizeF(584, 268) * ratio).toSize());
    expectPlaces(std::begin(designed), std::end(designed));
}

// The first and last rows (device pixels) of dark text ink inside a rectangle
// given in the strip's own coordinates.
std::pair<int, int> inkRows(const QImage& image, qreal ratio, const QRect& area) {
    // Grabbed images are measured in device pixels but widget geometry is not, so both corner and
    // size are scaled before the search. At ratio 2 the label's {9, 11, 73, 13} becomes {18, 22,
    // 146, 26}.
    const QRect r = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect();
    return inkRows(image, r);
}

// "Base64 String :" in the label and the same words in Edit1 stand on one
// baseline, as on Windows: at 96 dpi the capitals start at client row 208.
TEST_F(ScaledMainWindow, LabelAndFieldTextShareTheBaseline) {
    form->Edit1->setText(QStringLiteral("Base64 String :"));
    form->Edit1->clearFocus(); // no caret among the letters
    const qreal ratio = form->devicePixelRatioF();
    // Label and field are cut from one grab of their common parent, so their row numbers count
    // from the same top edge and can be compared directly.
    const QImage strip = form->Panel2->grab().toImage();
    const auto label = inkRows(strip, ratio, form->Label1->geometry());
    // Two pixels are taken off each side because the field's frame has dark lines of its own,
    // which would count as ink. {88, 8, 393, 21} becomes {90, 10, 389, 17}.
    const auto field = inkRows(strip, ratio, form->Edit1->geometry().adjusted(2, 2, -2, -2));
    // A negative first row stops the test here, so that two areas reporting one alike cannot pass
    // as a match.
    ASSERT_GE(label.first, 0);
    EXPECT_EQ(label, field);
    // The absolute row holds only for the real Tahoma at one device pixel per unit. Panel2 starts
    // at 194, so 208 means ink from row 14 of the strip, three rows below the label's top.
    if (ensureTahoma() && ratio == 1.0) {
        EXPECT_EQ(form->Panel2->y() + label.first, 208) << "where the classic tool has it";
    }
}

// Run by CTest at 100 % and at 200 %: the window's own bevels, as grabbed,
// draw every line the same whole number of device pixels wide, with nothing
// of another colour outside the bottom and right shadows.
TEST_F(ScaledMainWindow, BevelsAndBordersScaleAlike) {
    const QImage window = form->grab().toImage();
    // Device pixels per designed pixel: 1 at 100 %, 2 at 200 %. The lower bound keeps the loops
    // below from running zero times and passing without a check.
    const int w = qMax(1, qRound(form->devicePixelRatioF()));
    // Collects one colour per device row over the widget's full height, at a column given in
    // designed pixels. The widget's corner is mapped to the form first, because the image shows
    // the whole window. Panel3, 36 high, gives 72 entries at 200 %.
    const auto column = [&](const QWidget* widget, int x) { // device pixels down a column
        const QPoint at = widget->mapTo(form.get(), QPoint(0, 0)) * w;
        std::vector<QColor> colours;
        for (int y = 0; y < widget->height() * w; ++y)
            colours.push_back(window.pixelColor(at.x() + x * w, at.y() + y));
        return colours;
    };
    const QColor white(255, 255, 255), face(212, 208, 200), shadow(128, 128, 128);
    const QColor dark(64, 64, 64);
    // Both lists are read with the same index, so bottom needs at least as many entries as top.
    struct Edge {
        const QWidget* widget;
        std::vector<QColor> top;    // from the top edge inwards, one entry per designed pixel
        std::vector<QColor> bottom; // from the bottom edge inwards
    };
    // Raised controls are light at the top and dark at the bottom, and the sunken field is the
    // other way round. Where a panel is white inside, as Panel9 is, white stands in place of the
    // face colour.
    const Edge edges[] = {
        {form->Panel3, {white, face}, {shadow, face}},
        {form->Panel9, {white, white}, {shadow, white}},
        {form->Panel8, {white, face}, {shadow, face}},
        {form->Edit1, {shadow, dark, white}, {white, face, white}},
        {form->Button2, {white, face, face}, {dark, shadow, face}},
    };
    for (const Edge& edge : edges) {
        // A third of the way across keeps the column clear of the left and right bevels: for
        // Button2 that is 169 / 3 = 56.
        const std::vector<QColor> colours = column(edge.widget, edge.widget->width() / 3);
        const std::string name = edge.widget->objectName().toStdString();
        for (std::size_t i = 0; i < edge.top.size(); ++i) {
            for (int d = 0; d < w; ++d) {
                EXPECT_EQ(colours[i * w + d], edge.top[i]) << name << " top line " << i;
                EXPECT_EQ(colours[colours.size() - 1 - (i * w + d)], edge.bottom[i])
                    << name << " bottom line " << i;
            }
        }
    }
}

// Ties the form's public fields to the object names by which the layout tests look the controls
// up.
TEST_F(MainWindow, FieldsAreTheNamedControls) {
    // Held as QObject pointers because the list mixes controls with the two dialogs.
    const std::vector<std::pair<QObject*, const char*>> fields = {
        {form->Panel1, "Panel1"},   {form->Panel2, "Panel2"},
        {form->Edit1, "Edit1"},     {form->Panel3, "Panel3"},
        {form->Button2, "Button2"}, {form->Button3, "Button3"},
        {form->Button1, "Button1"}, {form->Panel5, "Panel5"},
        {form->Panel6, "Panel6"},   {form->Panel7, "Panel7"},
        {form->Image2, "Image2"},   {form->Panel4, "Panel4"},
        {form->Panel8, "Panel8"},   {form->Panel9, "Panel9"},
        {form->Image1, "Image1"},   {form->OpenPictureDialog1, "OpenPictureDialog1"},
        {form->Button4, "Button4"}, {form->SavePictureDialog1, "SavePictureDialog1"},
        {form->Label1, "Label1"}};
    for (const auto& [field, name] : fields) {
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->objectName(), QString::fromLatin1(name));
        // A control may sit several panels deep, so any ancestor relation will do. For a field
        // that is not a widget the cast gives null, and the direct parent decides.
        EXPECT_TRUE(form->isAncestorOf(qobject_cast<QWidget*>(field)) ||
                    field->parent() == form.get())
            << name << " is owned by the window";
    }
}

// Checks the order twice: first by walking Qt's focus chain, then by pressing Tab, which also
// shows that the keys really move the focus.
TEST_F(MainWindow, FocusMovesThroughTheFieldAndTheFourButtons) {
    const std::vector<QWidget*> order = {form->Edit1, form->Button1, form->Button2, form->Button3,
                                         form->Button4};
    std::vector<QWidget*> chain;
    QWidget* widget = form->Edit1;
    // The chain is a ring through all the window's widgets, so the walk ends on coming back to
    // Edit1. Panels and labels without Tab focus are passed over.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(form.get()))
            chain.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form->Edit1);
    EXPECT_EQ(chain, order);

    // There is a focus widget only while the window is active, and the key presses below are sent
    // to that widget.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Edit1->setFocus();
    // Counts one tab past the last button: after the fifth, 5 % 5 = 0 expects the focus back on
    // Edit1.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << "after tab " << i;
    }
}

// One key press and the number of clicks it must cause on the focused button. The name also
// becomes part of the test's name.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
};

// GoogleTest finds this by argument type and prints the row's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const KeyCase& row, std::ostream* out) {
    *out << row.name;
}

// Keys pressed on each focused button in turn: how often each click runs.
const KeyCase buttonKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier, 1},
    {"EnterOnTheKeypad", Qt::Key_Enter, Qt::KeypadModifier, 1},
    {"Space", Qt::Key_Space, Qt::NoModifier, 1},
    {"ControlReturn", Qt::Key_Return, Qt::ControlModifier, 0},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, 0},
};

class ButtonKeys : public MainWindow, public ::testing::WithParamInterface<KeyCase> {};

// Watches all four buttons in every round, so that a key that clicks the wrong button fails as
// well as one that clicks none.
TEST_P(ButtonKeys, ClickTheFocusedButtonOnly) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::vector<PushButton*> buttons = {form->Button1, form->Button2, form->Button3,
                                              form->Button4};
    for (PushButton* focused : buttons) {
        // New spies for each focused button start from zero, so clicks from earlier rounds are not
        // counted again.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (PushButton* button : buttons)
            spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
        focused->setFocus();
        ui.fileAnswers.clear(); // every dialog is cancelled
        // Sends both press and release, which matters for Space: Qt clicks a button only when that
        // key is let go.
        QTest::keyClick(focused, GetParam().key, GetParam().modifiers);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // With Return and Button2 focused the expected counts are 0, 1, 0, 0; with Escape they
            // are all 0.
            EXPECT_EQ(spies[i]->count(), buttons[i] == focused ? GetParam().clicks : 0)
                << buttons[i]->objectName().toStdString() << " with "
                << focused->objectName().toStdString() << " focused";
        }
    }
}

// Names each case after its row, as in Keys/ButtonKeys.ClickTheFocusedButtonOnly/Return.
// GoogleTest needs these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeys, ::testing::ValuesIn(buttonKeys),
                         [](const auto& row) { return std::string(row.param.name); });

// No button is a default button: Return and Enter in the text field click none.
TEST_F(MainWindow, ReturnInTheTextFieldClicksNoButton) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (PushButton* button : {form->Button1, form->Button2, form->Button3, form->Button4})
        spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    form->Edit1->setText(QStringLiteral("abc"));
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    // The keypad's Enter has a key code of its own, so it is tried separately from Return.
    QTest::keyClick(form->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("abc"));
    // Also catches a command that runs without its button's clicked signal.
    EXPECT_TRUE(ui.fileRequests.isEmpty());
}

// Takes the keyboard's whole way to the command: Tab from the field to the button, then Return.
TEST_F(MainWindow, ReturnOnClipboardCopyCopies) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Puts known text there first, so that the final check cannot pass on what an earlier test
    // left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    form->Edit1->setText(QStringLiteral("iVBORw0KGgo="));
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Button1);
    QTest::keyClick(form->Button1, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("iVBORw0KGgo="));
}

TEST_F(MainWindow, CaptionsAndSettings) {
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral(
                  "PNG Image Base64 Encoder / Decoder (https://github.com/pngbase64/pngbase64)"));
    EXPECT_FALSE(form->windowIcon().isNull());
    // The icon must hold exactly one picture, 32 x 32, with no other sizes beside it.
    EXPECT_EQ(form->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(212, 208, 200));
    EXPECT_EQ(form->Panel8->caption(), QStringLiteral("Encoder Image"));
    EXPECT_EQ(form->Panel6->caption(), QStringLiteral("Decoder Image"));
    EXPECT_EQ(form->Label1->caption(), QStringLiteral("Base64 String :"));
    EXPECT_EQ(form->Button1->caption(), QStringLiteral("ClipBoard copy"));
    EXPECT_EQ(form->Button2->caption(), QStringLiteral("Encoder (Image to Base64)"));
    EXPECT_EQ(form->Button3->caption(), QStringLiteral("Decoder (Image to Base64)"));
    EXPECT_EQ(form->Button4->caption(), QStringLiteral("Decoder Image save"));
    for (PushButton* button : {form->Button1, form->Button2, form->Button3, form->Button4}) {
        EXPECT_FALSE(button->isDefault());
        // Checked besides isDefault because Qt can let an auto-default button take Return without
        // its being the default one.
        EXPECT_FALSE(button->autoDefault());
    }
    using Bevel = Panel::Bevel;
    for (Panel* panel : {form->Panel1, form->Panel4, form->Panel5})
        EXPECT_EQ(panel->bevelOuter(), Bevel::None) << panel->objectName().toStdString();
    for (Panel* panel :
         {form->Panel2, form->Panel3, form->Panel6, form->Panel7, form->Panel8, form->Panel9})
        EXPECT_EQ(panel->bevelOuter(), Bevel::Raised) << panel->objectName().toStdString();
    // This border is the 8-pixel inset seen in the layout table: Panel4 starts at (8, 8) and is
    // 194 - 2 * 8 = 178 high.
    EXPECT_EQ(form->Panel1->borderWidth(), 8);
    EXPECT_EQ(form->Panel7->color(), QColor(Qt::white));
    EXPECT_EQ(form->Panel9->color(), QColor(Qt::white));
    for (PictureDialog* dialog : {form->OpenPictureDialog1, form->SavePictureDialog1}) {
        EXPECT_EQ(dialog->filter(), QStringLiteral("PNG graphics from DevExpress (*.png)"));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
        // Only the save dialog may ask before replacing a file; for the open dialog the comparison
        // gives false.
        EXPECT_EQ(dialog->overwritePrompt(), dialog == form->SavePictureDialog1);
    }
    EXPECT_EQ(form->OpenPictureDialog1->mode(), PictureDialog::Mode::Open);
    EXPECT_EQ(form->SavePictureDialog1->mode(), PictureDialog::Mode::Save);
}

// Building and showing the window must not by itself raise a message or a file dialog.
TEST_F(MainWindow, StartsEmpty) {
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_TRUE(form->Image1->picture().isNull());
    EXPECT_TRUE(form->Image2->picture().isNull());
    EXPECT_TRUE(form->Image2->isVisible());
    EXPECT_EQ(form->decodedPicture(), nullptr);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.fileRequests.isEmpty());
}

TEST_F(ScaledMainWindow, EveryControlUsesTahomaAt11Pixels) {
    const bool haveTahoma = ensureTahoma();
    // Walks all descendants, unnamed ones included, so a widget added later is held to the same
    // font.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        EXPECT_EQ(widget->font().family(), QStringLiteral("Tahoma")) << name.toStdString();
        EXPECT_EQ(widget->font().pixelSize(), 11) << name.toStdString();
        if (haveTahoma) {
            // font() only repeats what was asked for, while QFontInfo tells which font Qt really
            // found. That can be Tahoma only when the font is present.
            EXPECT_EQ(QFontInfo(widget->font()).family(), QStringLiteral("Tahoma"))
                << name.toStdString();
        }
    }
    // Skipping comes last, so the requested family and size have been checked for all widgets even
    // where the font is missing.
    if (!haveTahoma)
        GTEST_SKIP() << "no Tahoma and no " << wineTahomaPath << " (fonts-wine): fonts not checked";
}

// A plain QLineEdit cuts its text at 32767 characters by default, so 100000 would show that limit
// at once.
TEST_F(MainWindow, TheTextFieldHasNoLengthLimit) {
    const QString text(100000, QLatin1Char('A'));
    form->Edit1->setText(text);
    EXPECT_EQ(form->Edit1->text().size(), text.size());
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

TEST_F(MainWindow, ClipboardCopyPutsTheWholeTextOnTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    form->Edit1->setText(QStringLiteral("iVBORw0KGgo="));
    form->Button1->click();
    EXPECT_EQ(clipboardText(), QStringLiteral("iVBORw0KGgo="));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// Copying nothing still replaces what was there: "old" must be gone, and no error is reported.
TEST_F(MainWindow, ClipboardCopyOfEmptyTextLeavesEmptyText) {
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    form->Button1->click();
    EXPECT_EQ(clipboardText(), QString());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// The block has 64 characters, so the loop ends at exactly 1536 * 1024 = 1572864 after 24576
// rounds, and the padding makes 1572866.
TEST_F(MainWindow, ClipboardCopyOfSeveralMegabytes) {
    QString text;
    const QString block =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    while (text.size() < 1536 * 1024) // 3 MB of UTF-16
        text += block;
    text += QStringLiteral("==");
    form->Edit1->setText(text);
    form->Button1->click();
    EXPECT_EQ(clipboardText(), text);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// A way for the copy to fail and the text the user must then see. The failure is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct FailureCase {
    const char* name;
    void (*fail)();
    const char* report;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

// Memory cannot be made to run out on cue; the seam throws what the real
// code throws then. Whatever memory the copy lacks, it is the clipboard's
// "Out of system resources". The clipboard held by another program is
// detected for real below.
const FailureCase clipboardFailures[] = {
    {"NoMemoryForTheText", [] { throw ClipboardError(ClipboardFailure::OutOfResources); },
     "Out of system resources."},
    {"OutOfMemoryHandingItOver", [] { throw std::bad_alloc(); }, "Out of system resources."},
};

class FailingCommand : public MainWindow, public ::testing::WithParamInterface<FailureCase> {};

// Runs the command twice in one window: first with the failure, which must give one error message
// and keep the text, then normally, which must succeed.
TEST_P(FailingCommand, ReachesTheErrorReportAndTheWindowStaysUsable) {
    form->Edit1->setText(QStringLiteral("kept"));
    ui.clipboardAction = [](const QString&) {
        GetParam().fail();
    };
    form->Button1->click();
    // Fatal, because the lines below read the first message and there has to be one.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].kind, Kind::Error);
    EXPECT_EQ(ui.messages[0].title, applicationTitle());
    EXPECT_EQ(ui.messages[0].text, QString::fromUtf8(GetParam().report));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("kept"));
    EXPECT_TRUE(form->isVisible());

    // With no scripted action the copy reaches the real clipboard again, as the next check of its
    // text shows.
    ui.clipboardAction = nullptr;
    form->Button1->click();
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    EXPECT_EQ(ui.messages.size(), 1) << "no further report";
}

INSTANTIATE_TEST_SUITE_P(Clipboard, FailingCommand, ::testing::ValuesIn(clipboardFailures),
                         [](const auto& row) { return std::string(row.param.name); });

// Another program takes the clipboard the moment our text lands on it, as a
// program holding it open would keep it from us.
TEST_F(MainWindow, ClipboardHeldByAnotherProgramIsDetectedAndReported) {
    form->Edit1->setText(QStringLiteral("kept"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    bool taken = false;
    const QMetaObject::Connection other =
        QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
            // Setting the clipboard in this slot emits dataChanged again. The exchange returns
            // false only on the first call, so the nested one returns at once instead of recursing
            // without end.
            if (std::exchange(taken, true))
                return;
            auto* theirs = new QMimeData;
            theirs->setText(QStringLiteral("theirs"));
            // The clipboard takes ownership of the data, so it is not deleted here.
            clipboard->setMimeData(theirs);
        });
    form->Button1->click();
    // The slot refers to local variables, so it must not stay connected after the test returns.
    QObject::disconnect(other);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].kind, Kind::Error);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Cannot open clipboard: Access is denied."));
    // The other program's text stays: the failed copy does not put its own text back over it.
    EXPECT_EQ(clipboardText(), QStringLiteral("theirs"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("kept"));
}

// No file answer was scripted, which the seam treats as a cancelled dialog.
TEST_F(MainWindow, EncoderWithTheDialogCancelledShowsNothing) {
    form->Button2->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(form->Edit1->text().isEmpty());
}

TEST_F(MainWindow, ClosingWithoutADecodedPictureReleasesNothing) {
    EXPECT_TRUE(form->close());
    EXPECT_EQ(form->decodedPicture(), nullptr);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(MainWindow, ClosingReleasesTheDecodedPictureExactlyOnce) {
    // An empty picture is enough, since only its ownership is tested and nothing is drawn from it.
    form->setDecodedPicture(std::make_unique<TPngImage>());
    ASSERT_NE(form->decodedPicture(), nullptr);
    EXPECT_TRUE(form->close());
    // Closing does not delete the form, which the fixture still owns, so it can be asked
    // afterwards whether the picture is gone.
    EXPECT_EQ(form->decodedPicture(), nullptr);
    form->close(); // a second close finds nothing to release (the sanitizer run would see it)
    form.reset();
    EXPECT_EQ(Form1, nullptr);
}

TEST_F(MainWindow, ANewDecodedPictureReplacesTheOldOne) {
    form->setDecodedPicture(std::make_unique<TPngImage>());
    auto second = std::make_unique<TPngImage>();
    // The address is kept before the move, to show that the form holds this very object and not
    // the first one.
    const TPngImage* held = second.get();
    form->setDecodedPicture(std::move(second));
    EXPECT_EQ(form->decodedPicture(), held);
    form->close();
    EXPECT_EQ(form->decodedPicture(), nullptr);
}

// A QPointer turns null when its object is destroyed, so destroying the form must take along both
// a control and a dialog, which is not reached through the layout.
TEST_F(MainWindow, ControlsAreOwnedByTheWindow) {
    const QPointer<QWidget> edit = form->Edit1;
    const QPointer<QObject> dialog = form->SavePictureDialog1;
    form.reset();
    EXPECT_TRUE(edit.isNull());
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
