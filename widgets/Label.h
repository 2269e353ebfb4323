#pragma once

#include <QLabel>

// A caption drawn as plain text from the top-left corner of its bounds, on
// whatever lies behind it: a classic text cell (see classicTextCell) whose top
// is the label's top, so the baseline lies where the classic label has it.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent);

    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
