#pragma once

#include <QPushButton>

// A push button that is never a default button and whose caption never
// carries a keyboard accelerator: an "&" in it is shown as it is.
class PushButton : public QPushButton {
public:
    explicit PushButton(QWidget* parent);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

private:
    QString caption_;
};
