#include "Panel.h"

#include "ClassicPaint.h"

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
    QRect inner = rect();
    if (bevel_ == Bevel::Raised && width() > 0 && height() > 0) {
        // Every device pixel of the panel is painted once: the bevel, then what lies inside it.
        const QPalette& pal = palette();
        drawEdge(painter, rect(), {{pal.color(QPalette::Light), pal.color(QPalette::Dark)}});
        fillInsideEdge(painter, rect(), 1, color());
        inner.adjust(1, 1, -1, -1);
    } else {
        painter.fillRect(rect(), color());
    }
    if (!caption_.isEmpty()) {
        // Centred as the classic controls centre a single line.
        const QFontMetrics metrics = fontMetrics();
        const int left = inner.left() + (inner.width() - metrics.horizontalAdvance(caption_)) / 2;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(
            QPoint(left, centredTextTop(inner, font()) + classicTextCell(font()).ascent), caption_);
    }
}
