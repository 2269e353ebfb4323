/*
 * Draws a caption without QLabel's own drawing: paintEvent() puts the text on the baseline that
 * classicTextCell gives for the font, coloured by the enabled state; zeroed margins keep it at the
 * top left.
 */
#include "Label.h"

#include "ClassicPaint.h"

#include <QPainter>

Label::Label(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect r = contentsRect();
    painter.drawText(QPoint(r.left(), r.top() + classicTextCell(font()).ascent), text());
}
