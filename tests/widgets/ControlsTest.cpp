// Panels, picture boxes, buttons and the label, drawn offscreen and read
// back pixel by pixel where the look is the point.

#include "GuiTestApp.h"
#include "InkRows.h"
#include "Label.h"
#include "LongLineEdit.h"
#include "Panel.h"
#include "PictureBox.h"
#include "PushButton.h"

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

// Fixed colours rather than ones read from the widgets' palette, so a palette that strays from the
// classic look makes the tests fail instead of moving the expectation along with it.
const QColor white(255, 255, 255);
const QColor buttonFace(212, 208, 200);
const QColor buttonShadow(128, 128, 128);

// Magenta is not among the colours the tests expect, so a pixel that nothing paints gives itself
// away. One image pixel stands for one widget pixel here; grabAt does the same for other screen
// scales.
QImage grab(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

// The expected margin is the border plus one pixel for a raised bevel: a border of 8 gives 8 when
// flat and 9 when raised.
struct MarginCase {
    Panel::Bevel bevel;
    int border;
    int margin;
};

// GoogleTest finds this through the type's namespace, so it has to stay in the same one as
// MarginCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const MarginCase& row, std::ostream* out) {
    *out << (row.bevel == Panel::Bevel::Raised ? "raised" : "flat") << " border " << row.border;
}

class PanelMargins : public ::testing::TestWithParam<MarginCase> {};

// The panel is neither shown nor laid out before its margins are read, so the setters alone must
// bring them up to date.
TEST_P(PanelMargins, BorderAndBevelKeepDockedChildrenFromTheEdge) {
    Panel panel(nullptr);
    panel.setBevelOuter(GetParam().bevel);
    panel.setBorderWidth(GetParam().border);
    const int m = GetParam().margin;
    EXPECT_EQ(panel.contentsMargins(), QMargins(m, m, m, m));
}

INSTANTIATE_TEST_SUITE_P(Panel, PanelMargins,
                         ::testing::Values(MarginCase{Panel::Bevel::None, 0, 0},
                                           MarginCase{Panel::Bevel::Raised, 0, 1},
                                           MarginCase{Panel::Bevel::None, 8, 8},
                                           MarginCase{Panel::Bevel::Raised, 8, 9}));

// The bevel is left unset, so this also pins that a new panel is raised. At 20 x 10 the last
// column is 19 and the last row 9; the corner where they meet belongs to the shadow.
TEST(Panel, RaisedBevelIsLightTopLeftAndShadowBottomRight) {
    Panel panel(nullptr);
    panel.resize(20, 10);
    panel.setColor(white);
    const QImage image = grab(panel);
    EXPECT_EQ(image.pixelColor(0, 0), white);
    EXPECT_EQ(image.pixelColor(10, 0), white);
    EXPECT_EQ(image.pixelColor(0, 5), white);
    EXPECT_EQ(image.pixelColor(19, 5), buttonShadow);
    EXPECT_EQ(image.pixelColor(10, 9), buttonShadow);
    EXPECT_EQ(image.pixelColor(19, 9), buttonShadow);
    EXPECT_EQ(image.pixelColor(10, 5), white);
}

TEST(Panel, PaintsEveryPixelInTheButtonFaceUnlessGivenAColour) {
    Panel panel(nullptr);
    panel.setBevelOuter(Panel::Bevel::None);
    panel.resize(12, 7);
    const QImage image = grab(panel);
    // ASSERT leaves the test at the first wrong pixel; with EXPECT a wrong face colour would
    // report all 84 of them.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), buttonFace) << x << "," << y;
    }
}

TEST(Panel, CaptionIsCentred) {
    Panel panel(nullptr);
    panel.setBevelOuter(Panel::Bevel::None);
    panel.setFont(classicFont());
    panel.resize(185, 25);
    panel.setCaption(QStringLiteral("Encoder Image"));
    const QImage image = grab(panel);
    // Grows into the smallest rectangle around all pixels that differ from the face. Uniting with
    // a null QRect gives the other rectangle, so the first ink pixel starts it off.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != buttonFace)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // Without ink there is no centre to compare, so a missing caption has to stop the test here.
    ASSERT_FALSE(ink.isEmpty());
    // Columns 0 to 184 have their middle at 92 and rows 0 to 24 at 12. The tolerance is needed
    // because ink is not symmetric within its text cell: the g, for one, reaches below the
    // baseline.
    EXPECT_NEAR(ink.center().x(), 92, 2);
    EXPECT_NEAR(ink.center().y(), 12, 2);
}

// A white panel with a 5-pixel border around a 30 x 20 picture box.
class PictureBoxTest : public ::testing::Test {
protected:
    // A 40 x 30 panel less 5 pixels on each side leaves the box columns 5 to 34 and rows 5 to 24
    // of the grabbed image. The coordinates in the tests below are the panel's, not the box's.
    void SetUp() override {
        panel.setBevelOuter(Panel::Bevel::None);
        panel.setBorderWidth(5);
        panel.setColor(white);
        panel.resize(40, 30);
        panel.dock(box, Align::Fill);
        panel.show();
    }
    Panel panel{nullptr};
    // The panel is the parent and deletes the box with itself. It must stay declared before the
    // box, whose initialiser takes its address.
    PictureBox* box = new PictureBox(&panel);
};

TEST_F(PictureBoxTest, DrawsAtNaturalSizeFromTheTopLeftWithTransparencyShowingWhite) {
    // In the panel's image the picture covers columns 5 to 14 and rows 5 to 8: red up to column 9,
    // transparent from 10 on. So (9, 8) is the last red pixel, and (16, 6) and (6, 10) lie just
    // outside the picture.
    QImage picture(10, 4, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so nothing is still painting on
    // the picture when it is handed over.
    QPainter(&picture).fillRect(0, 0, 5, 4, Qt::red);
    box->setPicture(picture);
    const QImage image = grab(panel);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(9, 8), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(12, 6), white) << "transparent part";
    EXPECT_EQ(image.pixelColor(16, 6), white) << "beyond the picture: not stretched";
    EXPECT_EQ(image.pixelColor(6, 10), white) << "below the picture";
}

TEST_F(PictureBoxTest, CutsOffWhatExceedsTheBox) {
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    box->setPicture(picture);
    const QImage image = grab(panel);
    // (34, 24) is the box's last pixel. Its neighbours to the right and below, and (4, 4) before
    // its first one, belong to the border and must stay white although the picture would reach
    // them.
    EXPECT_EQ(image.pixelColor(34, 24), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(35, 24), white);
    EXPECT_EQ(image.pixelColor(34, 25), white);
    EXPECT_EQ(image.pixelColor(4, 4), white);
}

TEST_F(PictureBoxTest, HoldsItsOwnCopy) {
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    box->setPicture(picture);
    // A QImage shares its pixels with its copies until one of them is written to. This fill must
    // change the test's image alone; a box that kept a pointer to it would turn green.
    picture.fill(Qt::green);
    EXPECT_EQ(box->picture().pixelColor(1, 1), QColor(Qt::red));
    box->clear();
    EXPECT_TRUE(box->picture().isNull());
    EXPECT_EQ(grab(panel).pixelColor(6, 6), white);
}

// The dialog is needed as parent: Qt turns autoDefault on by itself for push buttons inside a
// QDialog, so elsewhere the checks would pass without the class doing anything.
TEST(PushButton, IsNeverDefaultAndHasNoAccelerator) {
    QDialog dialog;
    auto* button = new PushButton(&dialog);
    button->setCaption(QStringLiteral("Save & go"));
    dialog.show();
    EXPECT_FALSE(button->autoDefault());
    EXPECT_FALSE(button->isDefault());
    // The caption comes back as it was given, while the text handed to Qt has the & doubled. Code
    // that wants the words must ask for the caption, not the text.
    EXPECT_EQ(button->caption(), QStringLiteral("Save & go"));
    EXPECT_EQ(button->text(), QStringLiteral("Save && go")) << "an & is shown, not an accelerator";
    EXPECT_TRUE(button->shortcut().isEmpty());
}

// ---- The classic edges at every screen scale ----------------------------------------------------

const QColor black(0, 0, 0);
const QColor darkShadow(64, 64, 64);

// The widget as a screen at `scale` shows it, one image pixel per device pixel.
QImage grabAt(QWidget& widget, qreal scale) {
    // Sizes are rounded to whole device pixels: 185 x 25 at 1.25 is 231.25 x 31.25 and gives an
    // image of 231 x 31.
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_RGB32);
    // Must be set before rendering, as it is what makes the painter enlarge the widget. Without it
    // the widget would be drawn unscaled in the top-left corner.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    widget.render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

// The colours of one ring of an edge: topLeft for the top and left sides, bottomRight for the
// other two. A ring of a single colour names it twice.
struct Frame {
    QColor topLeft;
    QColor bottomRight;
};

// Along the middle of each side, from the outside in: every frame `width`
// device pixels wide in its colour, then `inside`; the top-right and
// bottom-left corner pixels in the outer frame's bottom-right colour.
void expectEdge(const QImage& image, int width, const std::vector<Frame>& frames,
                const QColor& inside, const char* what) {
    const int w = image.width();
    const int h = image.height();
    const int midX = w / 2;
    const int midY = h / 2;
    // Counts device pixels from the edge through all frames and does not restart with each. Two
    // frames of width 2 take depths 0 to 3 and leave it at 4, the first pixel inside.
    int depth = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (int i = 0; i < width; ++i, ++depth) {
            // Called only when a check fails, since GoogleTest does not evaluate what is streamed
            // after a check that passes.
            const auto where = [&](const char* side) {
                return ::testing::Message()
                       << what << ": frame " << f << ", " << side << ", device pixel " << depth
                       << " of " << w << "x" << h;
            };
            EXPECT_EQ(image.pixelColor(midX, depth), frames[f].topLeft) << where("top");
            EXPECT_EQ(image.pixelColor(depth, midY), frames[f].topLeft) << where("left");
            EXPECT_EQ(image.pixelColor(midX, h - 1 - depth), frames[f].bottomRight)
                << where("bottom");
            EXPECT_EQ(image.pixelColor(w - 1 - depth, midY), frames[f].bottomRight)
                << where("right");
        }
    }
    // A bevel one pixel too wide, or a stray line beside it, shows up here.
    EXPECT_EQ(image.pixelColor(midX, depth), inside) << what << ": inside the top";
    EXPECT_EQ(image.pixelColor(midX, h - 1 - depth), inside) << what << ": inside the bottom";
    // Reads the first frame, so the list must not be empty.
    EXPECT_EQ(image.pixelColor(w - 1, 0), frames[0].bottomRight) << what << ": top-right corner";
    EXPECT_EQ(image.pixelColor(0, h - 1), frames[0].bottomRight) << what << ": bottom-left";
}

struct ScaleCase {
    qreal scale;
    int lineWidth; // device pixels of one designed line
};

void PrintTo(const ScaleCase& row, std::ostream* out) {
    *out << row.scale * 100 << " %";
}

class ScaledEdges : public ::testing::TestWithParam<ScaleCase> {
protected:
    int lineWidth() const { return GetParam().lineWidth; }
    // Hides the free grab inside these tests, so each of them draws at the scale of its row.
    QImage grab(QWidget& widget) const { return grabAt(widget, GetParam().scale); }
};

TEST_P(ScaledEdges, PanelBevelHasOneWidthAndNoStrayLine) {
    Panel panel(nullptr);
    panel.resize(185, 25);
    expectEdge(grab(panel), lineWidth(), {{white, buttonShadow}}, buttonFace, "panel");
    // The light edge cannot be told from a white face, so the panel above is the one that pins it;
    // this box adds the shadow sides against white.
    Panel box(nullptr);
    box.resize(185, 153);
    box.setColor(white);
    expectEdge(grab(box), lineWidth(), {{white, buttonShadow}}, white, "white box");
}

TEST_P(ScaledEdges, ButtonBevelHasOneWidth) {
    PushButton button(nullptr);
    button.resize(89, 25);
    expectEdge(grab(button), lineWidth(), {{white, darkShadow}, {buttonFace, buttonShadow}},
               buttonFace, "button");
    // Pressed, both rings have the same colour on all four sides, so the button no longer looks
    // raised.
    button.setDown(true);
    expectEdge(grab(button), lineWidth(), {{black, black}, {buttonShadow, buttonShadow}},
               buttonFace, "pressed button");
}

// Focused: the dark frame around the bevel and the dotted rectangle four
// designed pixels inside the edge, dots and gaps one line wide.
TEST_P(ScaledEdges, FocusedButtonHasTheDarkFrameAndTheDottedRectangle) {
    QWidget window;
    auto* button = new PushButton(&window);
    button->setGeometry(0, 0, 89, 25);
    auto* other = new PushButton(&window);
    other->setGeometry(0, 30, 89, 25);
    window.show();
    window.activateWindow();
    // A widget gets the focus only in an active window, and activation arrives through the event
    // loop. Without the wait hasFocus could still be false below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    const QImage image = grab(*button);
    const int w = lineWidth();
    // The focus puts a black ring outside and pushes the bevel one line inwards. The three frames
    // take 3 lines, which leaves one line of face before the dots.
    expectEdge(image, w, {{black, black}, {white, darkShadow}, {buttonFace, buttonShadow}},
               buttonFace, "focused button");
    const int at = 4 * w;
    EXPECT_EQ(image.pixelColor(at, at), black) << "first dot at the corner";
    EXPECT_EQ(image.pixelColor(at + w - 1, at + w - 1), black) << "a dot is a line wide";
    EXPECT_EQ(image.pixelColor(at + w, at), buttonFace) << "then a gap";
    EXPECT_EQ(image.pixelColor(at + 2 * w, at), black) << "then the next dot";
    // This row crosses a dot in the left side of the rectangle, so a dot drawn too wide or too far
    // out would be caught here.
    EXPECT_EQ(image.pixelColor(at - 1, at + 2 * w), buttonFace) << "nothing outside the dots";
    const QImage unfocused = grab(*other);
    EXPECT_EQ(unfocused.pixelColor(at, at), buttonFace) << "no dots without the focus";
}

// A sunken frame: the dark colours are at the top and left and the light ones at the bottom and
// right, the reverse of a button that is not pressed.
TEST_P(ScaledEdges, TextFieldFrameHasOneWidth) {
    LongLineEdit field;
    field.resize(393, 21);
    expectEdge(grab(field), lineWidth(), {{buttonShadow, white}, {darkShadow, buttonFace}}, white,
               "text field");
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledEdges,
                         ::testing::Values(ScaleCase{1.0, 1}, ScaleCase{1.25, 1}, ScaleCase{1.5, 2},
                                           ScaleCase{2.0, 2}),
                         [](const auto& row) {
                             // Names of parameterised tests may not hold a dot, so 1.25 becomes
                             // 125Percent. These scales are exact in binary, so the cast cuts
                             // nothing off.
                             return std::to_string(int(row.param.scale * 100)) + "Percent";
                         });

// ---- Captions on the classic text cell
// ------------------------------------------------------------

// The first and last rows of a widget's image that hold text ink (dark
// pixels), within columns [left, right) and rows [top, bottom).
std::pair<int, int> inkRows(const QImage& image, int left, int right, int top, int bottom) {
    // right and bottom lie just outside the range, while a QRect made from two corner points
    // includes both, hence the minus one.
    return inkRows(image, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

// The same words in a label (drawn from its top), a button and a caption
// strip of 25 pixels: the 13-pixel text cell stands 6 pixels below the top of
// both, as Windows centres it (half of the 12 spare pixels; the strip's
// bevel takes one from each side, which leaves the same place).
TEST(Captions, ButtonsAndCaptionStripsCentreTheTextCellAsWindowsDoes) {
    const QString words = QStringLiteral("Base64 String :");
    // Whole scales only, so that every designed coordinate can be multiplied by an integer and no
    // rounding moves the ink by a row.
    for (const qreal scale : {1.0, 2.0}) {
        Label label(nullptr);
        label.setFont(classicFont());
        label.setCaption(words);
        // As high as the text cell itself, so the label's ink rows are places within the cell and
        // can be carried over to the other widgets.
        label.resize(89, 13);
        PushButton button(nullptr);
        button.setFont(classicFont());
        button.setCaption(words);
        button.resize(89, 25);
        Panel strip(nullptr);
        strip.setFont(classicFont());
        strip.setCaption(words);
        strip.resize(89, 25);
        const int s = int(scale);
        const auto labelInk = inkRows(grabAt(label, scale), 0, 89 * s, 0, 13 * s);
        ASSERT_GE(labelInk.first, 0) << "the label shows its caption";
        const int cellTop = 6 * s;
        // The search leaves out the bevels, whose dark lines would count as ink: the button's two
        // rings need more room than the strip's single one.
        EXPECT_EQ(inkRows(grabAt(button, scale), 4 * s, 85 * s, 3 * s, 22 * s),
                  std::make_pair(labelInk.first + cellTop, labelInk.second + cellTop))
            << "button at " << scale;
        EXPECT_EQ(inkRows(grabAt(strip, scale), 2 * s, 87 * s, 2 * s, 23 * s),
                  std::make_pair(labelInk.first + cellTop, labelInk.second + cellTop))
            << "caption strip at " << scale;
    }
}

// The label three pixels below the field's top and the field's text share one
// baseline, as on Windows: the same words give the same rows of ink.
TEST(Captions, LabelAndTextFieldShareTheBaseline) {
    const QString words = QStringLiteral("Base64 String :");
    for (const qreal scale : {1.0, 2.0}) {
        QWidget strip;
        // Qt hands the parent's font down to its children, so the label and the field draw with
        // the same one.
        strip.setFont(classicFont());
        strip.resize(300, 38);
        auto* label = new Label(&strip);
        label->setCaption(words);
        // Label and field are drawn into one image, so equal rows mean equal height on the screen.
        // The label's top is at 11, the field's at 8.
        label->setGeometry(9, 11, 73, 13);
        auto* field = new LongLineEdit(&strip);
        field->setGeometry(88, 8, 150, 21);
        field->setText(words);
        const QImage image = grabAt(strip, scale);
        const int s = int(scale);
        // Inside the field's two-pixel frame only.
        EXPECT_EQ(inkRows(image, 9 * s, 82 * s, 0, 38 * s),
                  inkRows(image, 90 * s, 236 * s, 10 * s, 27 * s))
            << "at " << scale;
    }
}

// Left to detect the format by itself, a QLabel would take the tags for rich text and show the
// word in bold.
TEST(Label, ShowsItsCaptionAsPlainText) {
    Label label(nullptr);
    label.setCaption(QStringLiteral("<b>Base64</b> & more"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.caption(), QStringLiteral("<b>Base64</b> & more"));
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
}

} // namespace
