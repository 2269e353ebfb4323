#include "PushButton.h"

#include "ClassicPaint.h"

#include <QKeyEvent>
#include <QPainter>

PushButton::PushButton(QWidget* parent)
    : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
}

void PushButton::setCaption(const QString& caption) {
    caption_ = caption;
    QString shown = caption;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    setText(shown);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor frame = pal.color(QPalette::Active, QPalette::ButtonText);
    const QRect r = rect();
    const bool pressed = isDown();
    const bool focused = hasFocus();
    // Dark frame while focused or pressed; then the bevel, or a shadow line when pressed.
    if (pressed) {
        drawEdge(painter, r,
                 {{frame, frame}, {pal.color(QPalette::Dark), pal.color(QPalette::Dark)}});
        fillInsideEdge(painter, r, 2, face);
    } else if (focused) {
        drawEdge(painter, r,
                 {{frame, frame},
                  {pal.color(QPalette::Light), pal.color(QPalette::Shadow)},
                  {pal.color(QPalette::Midlight), pal.color(QPalette::Dark)}});
        fillInsideEdge(painter, r, 3, face);
    } else {
        drawEdge(painter, r,
                 {{pal.color(QPalette::Light), pal.color(QPalette::Shadow)},
                  {pal.color(QPalette::Midlight), pal.color(QPalette::Dark)}});
        fillInsideEdge(painter, r, 2, face);
    }

    const QFontMetrics metrics = fontMetrics();
    const int shift = pressed ? 1 : 0;
    const int width = metrics.horizontalAdvance(caption_);
    const int left = r.left() + (r.width() - width) / 2 + shift;
    const int top = centredTextTop(r, font()) + shift;
    painter.setPen(
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(QPoint(left, top + classicTextCell(font()).ascent), caption_);

    if (focused)
        drawFocusDots(painter, r, 4, frame);
}
