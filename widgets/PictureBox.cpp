#include "PictureBox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PictureBox::clear() {
    setPicture(QImage());
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    // Natural size in device-independent pixels, so the picture scales with
    // the rest of the window on high-DPI screens.
    painter.drawImage(QRect(QPoint(0, 0), picture_.size()), picture_);
}
