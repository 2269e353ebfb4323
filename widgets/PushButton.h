#pragma once

#include <QPushButton>

// A classic push button. It is never a default button and its caption never carries a keyboard
// accelerator: an "&" in it is shown as it is. Return and Enter click it while it has the focus,
// as Space does. It draws itself as the classic controls do, at every screen scale alike: a
// raised two-line bevel; while it has the focus, a dark frame around the bevel and a dotted focus
// rectangle inside it; while pressed, the dark frame around a flat shadow line, the caption moved
// one pixel down and to the right. The caption is centred in a 13-pixel text cell.
class PushButton : public QPushButton {
public:
    explicit PushButton(QWidget* parent);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
