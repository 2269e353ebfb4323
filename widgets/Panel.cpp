#include "Panel.h"

#include <QPainter>
#include <QPalette>

Panel::Panel(QWidget* parent)
    : QWidget(parent)
    , layout_(new DockLayout(this)) {
    // The panel paints every pixel itself, so nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    updateMargins();
}

void Panel::dock(QWidget* child, Align side) {
    layout_->dock(child, side);
}

void Panel::setBevelOuter(Bevel bevel) {
    bevel_ = bevel;
    updateMargins();
    update();
}

void Panel::setBorderWidth(int width) {
    border_ = width;
    updateMargins();
}

void Panel::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

QColor Panel::color() const {
    return color_.value_or(palette().color(QPalette::Window));
}

void Panel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void Panel::updateMargins() {
    const int inset = border_ + (bevel_ == Bevel::Raised ? 1 : 0);
    setContentsMargins(inset, inset, inset, inset);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color());
    QRect inner = rect();
    if (bevel_ == Bevel::Raised && width() > 0 && height() > 0) {
        const QRect r = rect();
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        inner.adjust(1, 1, -1, -1);
    }
    if (!caption_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}
