// Docking: which side is served first, who lies nearest the edge, what a
// hidden or undocked child does. The host is a panel with a 2-pixel border,
// so its docking area is (2, 2, 96, 76).

#include "GuiTestApp.h"
#include "Panel.h"

#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

namespace {

// Of the designed rectangle only the height counts for Top and Bottom and only the width for Left
// and Right; Fill uses none of it. An undocked or hidden child keeps the whole of it.
struct Child {
    std::optional<Align> align; // nothing: not docked
    QRect designed;             // its extent across the side comes from here
    QRect expected;
    bool hidden = false;
};

struct DockCase {
    const char* name;
    std::vector<Child> children; // in docking order
};

void PrintTo(const DockCase& row, std::ostream* out) {
    *out << row.name;
}

// The row with all five sides lists them in reverse, so docking order must matter only within one
// side. Top takes 6 rows and Bottom 4, which leaves 76 - 10 = 66; Left takes 10 columns and Right
// 7, which leaves Fill 79 from column 12. In the last row Left is not cut to the 96 columns there
// are, and Fill gets width 0, not a negative one.
const DockCase dockCases[] = {
    {"TopThenFill",
     {{Align::Top, {0, 0, 50, 10}, {2, 2, 96, 10}}, {Align::Fill, {}, {2, 12, 96, 66}}}},
    {"FirstBottomLiesNearestTheEdge",
     {{Align::Bottom, {0, 0, 50, 10}, {2, 68, 96, 10}},
      {Align::Bottom, {0, 0, 50, 5}, {2, 63, 96, 5}},
      {Align::Fill, {}, {2, 2, 96, 61}}}},
    {"SidesServedTopBottomLeftRightFill",
     {{Align::Fill, {}, {12, 8, 79, 66}},
      {Align::Right, {0, 0, 7, 1}, {91, 8, 7, 66}},
      {Align::Left, {0, 0, 10, 1}, {2, 8, 10, 66}},
      {Align::Bottom, {0, 0, 1, 4}, {2, 74, 96, 4}},
      {Align::Top, {0, 0, 1, 6}, {2, 2, 96, 6}}}},
    {"TwoLeftsSideBySideInDockingOrder",
     {{Align::Left, {0, 0, 10, 1}, {2, 2, 10, 76}}, {Align::Left, {0, 0, 20, 1}, {12, 2, 20, 76}}}},
    {"HiddenChildTakesNoRoom",
     {{Align::Top, {0, 0, 1, 10}, {0, 0, 1, 10}, true}, {Align::Fill, {}, {2, 2, 96, 76}}}},
    {"UndockedChildKeepsItsPlace",
     {{std::nullopt, {50, 40, 5, 6}, {50, 40, 5, 6}}, {Align::Fill, {}, {2, 2, 96, 76}}}},
    {"FillLeftWithNothingWhenSidesTakeAll",
     {{Align::Left, {0, 0, 120, 1}, {2, 2, 120, 76}}, {Align::Fill, {}, {122, 2, 0, 76}}}},
};

class DockLayoutTest : public ::testing::TestWithParam<DockCase> {};

TEST_P(DockLayoutTest, PlacesEveryChild) {
    Panel host(nullptr);
    host.setBevelOuter(Panel::Bevel::None);
    host.setBorderWidth(2);
    host.resize(100, 80);
    std::vector<QWidget*> widgets;
    for (const Child& child : GetParam().children) {
        auto* widget = new QWidget(&host);
        widget->setGeometry(child.designed);
        // A child hidden explicitly stays hidden when its parent is shown, while the others appear
        // with the host.
        if (child.hidden)
            widget->hide();
        if (child.align)
            host.dock(widget, *child.align);
        // Undocked children are listed too, so that the index matches the row's children.
        widgets.push_back(widget);
    }
    host.show();
    for (std::size_t i = 0; i < widgets.size(); ++i)
        EXPECT_EQ(widgets[i]->geometry(), GetParam().children[i].expected) << "child " << i;
}

INSTANTIATE_TEST_SUITE_P(Docking, DockLayoutTest, ::testing::ValuesIn(dockCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DockLayout, FollowsTheHostWhenItIsResized) {
    Panel host(nullptr);
    host.setBevelOuter(Panel::Bevel::Raised);
    host.resize(100, 80);
    auto* left = new QWidget(&host);
    left->resize(30, 1);
    auto* fill = new QWidget(&host);
    host.dock(left, Align::Left);
    host.dock(fill, Align::Fill);
    host.show();
    // Resized after it was shown, so docking has to run again. The raised bevel takes one pixel
    // from each side and leaves (1, 1, 198, 48): 30 columns for the left child and 168 for the
    // other.
    host.resize(200, 50);
    EXPECT_EQ(left->geometry(), QRect(1, 1, 30, 48));
    EXPECT_EQ(fill->geometry(), QRect(31, 1, 168, 48));
}

} // namespace
