// Panels, picture boxes, buttons and the label, drawn offscreen and read
// back pixel by pixel where the look is the point.

#include "GuiTestApp.h"
#include "Label.h"
#include "Panel.h"
#include "PictureBox.h"
#include "PushButton.h"

#include <QDialog>
#include <QImage>
#include <QPainter>

namespace {

const QColor white(255, 255, 255);
const QColor buttonFace(212, 208, 200);
const QColor buttonShadow(128, 128, 128);

QImage grab(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

struct MarginCase {
    Panel::Bevel bevel;
    int border;
    int margin;
};

void PrintTo(const MarginCase& row, std::ostream* out) {
    *out << (row.bevel == Panel::Bevel::Raised ? "raised" : "flat") << " border " << row.border;
}

class PanelMargins : public ::testing::TestWithParam<MarginCase> {};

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
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != buttonFace)
                ink |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 92, 2);
    EXPECT_NEAR(ink.center().y(), 12, 2);
}

// A white panel with a 5-pixel border around a 30 x 20 picture box.
class PictureBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.setBevelOuter(Panel::Bevel::None);
        panel.setBorderWidth(5);
        panel.setColor(white);
        panel.resize(40, 30);
        panel.dock(box, Align::Fill);
        panel.show();
    }
    Panel panel{nullptr};
    PictureBox* box = new PictureBox(&panel);
};

TEST_F(PictureBoxTest, DrawsAtNaturalSizeFromTheTopLeftWithTransparencyShowingWhite) {
    QImage picture(10, 4, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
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
    EXPECT_EQ(image.pixelColor(34, 24), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(35, 24), white);
    EXPECT_EQ(image.pixelColor(34, 25), white);
    EXPECT_EQ(image.pixelColor(4, 4), white);
}

TEST_F(PictureBoxTest, HoldsItsOwnCopy) {
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    box->setPicture(picture);
    picture.fill(Qt::green);
    EXPECT_EQ(box->picture().pixelColor(1, 1), QColor(Qt::red));
    box->clear();
    EXPECT_TRUE(box->picture().isNull());
    EXPECT_EQ(grab(panel).pixelColor(6, 6), white);
}

TEST(PushButton, IsNeverDefaultAndHasNoAccelerator) {
    QDialog dialog;
    auto* button = new PushButton(&dialog);
    button->setCaption(QStringLiteral("Save & go"));
    dialog.show();
    EXPECT_FALSE(button->autoDefault());
    EXPECT_FALSE(button->isDefault());
    EXPECT_EQ(button->caption(), QStringLiteral("Save & go"));
    EXPECT_EQ(button->text(), QStringLiteral("Save && go")) << "an & is shown, not an accelerator";
    EXPECT_TRUE(button->shortcut().isEmpty());
}

TEST(Label, ShowsItsCaptionAsPlainText) {
    Label label(nullptr);
    label.setCaption(QStringLiteral("<b>Base64</b> & more"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.caption(), QStringLiteral("<b>Base64</b> & more"));
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
}

} // namespace
