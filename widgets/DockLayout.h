#pragma once

#include <QLayout>
#include <QList>

// Where a docked widget goes in its parent's remaining area.
enum class Align { Top, Bottom, Left, Right, Fill };

// Arranges widgets the way classic forms dock their controls: the sides are
// served in the order top, bottom, left, right, then fill; widgets on the same
// side take it in the order they were docked, each one nearer the middle than
// the one before. A docked widget keeps its own extent across its side
// (height for top and bottom, width for left and right) and stretches along
// it; a fill widget takes whatever is left. Hidden widgets take no room.
// Widgets that are not docked keep the geometry they were given.
class DockLayout final : public QLayout {
public:
    explicit DockLayout(QWidget* parent);
    ~DockLayout() override;

    void dock(QWidget* widget, Align side);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;

private:
    struct Entry {
        QLayoutItem* item;
        Align align;
    };
    void place(Align side, QRect& rest) const;

    QList<Entry> entries_;
};
