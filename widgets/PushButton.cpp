#include "PushButton.h"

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
