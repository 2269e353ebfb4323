/*
 * Docks child widgets against the sides of their window. setGeometry() starts from the whole
 * contents rectangle, and place() cuts each widget's strip off what remains, so top and bottom
 * strips span the full width and side strips lie between them. Within one side, the widget docked
 * first is outermost.
 */
#include "DockLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

DockLayout::DockLayout(QWidget* parent)
    : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The window may be made smaller than its contents, as classic forms can.
    setSizeConstraint(QLayout::SetNoConstraint);
}

DockLayout::~DockLayout() {
    // The layout owns the items, not the widgets they wrap; takeAt() passes an item's ownership to
    // the caller.
    for (const Entry& entry : entries_)
        delete entry.item;
}

void DockLayout::dock(QWidget* widget, Align side) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), side});
    invalidate();
}

void DockLayout::addItem(QLayoutItem* item) {
    entries_.append({item, Align::Fill});
}

QLayoutItem* DockLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* DockLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size())
        return nullptr;
    return entries_.takeAt(index).item;
}

int DockLayout::count() const {
    return static_cast<int>(entries_.size());
}

void DockLayout::setGeometry(const QRect& rect) {
    // The base call stores the rectangle that contentsRect() reads next.
    QLayout::setGeometry(rect);
    QRect rest = contentsRect();
    for (Align side : {Align::Top, Align::Bottom, Align::Left, Align::Right, Align::Fill})
        place(side, rest);
}

void DockLayout::place(Align side, QRect& rest) const {
    for (const Entry& entry : entries_) {
        QWidget* widget = entry.item->widget();
        // isHidden() stays false for a child whose window is not shown yet, so it is placed all
        // the same.
        if (entry.align != side || widget == nullptr || widget->isHidden())
            continue;
        // The current size supplies the strip's thickness, so it has to be set before layout.
        const int width = widget->width();
        const int height = widget->height();
        QRect r;
        switch (side) {
        case Align::Top:
            r = QRect(rest.left(), rest.top(), rest.width(), height);
            rest.setTop(rest.top() + height);
            break;
        case Align::Bottom:
            // bottom() is the last row inside: with rows 0 to 99 and height 20, the strip starts
            // at 80 and the rest ends at 79.
            r = QRect(rest.left(), rest.bottom() + 1 - height, rest.width(), height);
            rest.setBottom(rest.bottom() - height);
            break;
        case Align::Left:
            r = QRect(rest.left(), rest.top(), width, rest.height());
            rest.setLeft(rest.left() + width);
            break;
        case Align::Right:
            r = QRect(rest.right() + 1 - width, rest.top(), width, rest.height());
            rest.setRight(rest.right() - width);
            break;
        case Align::Fill:
            r = rest;
            break;
        }
        // Earlier strips can use up more than there was, leaving a negative size.
        r.setWidth(std::max(0, r.width()));
        r.setHeight(std::max(0, r.height()));
        widget->setGeometry(r);
    }
}

QSize DockLayout::sizeHint() const {
    const QWidget* owner = parentWidget();
    return owner != nullptr ? owner->size() : QSize();
}

QSize DockLayout::minimumSize() const {
    return {0, 0};
}

Qt::Orientations DockLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}
