#pragma once

#include <QLabel>

// A caption drawn as plain text from the top-left corner of its bounds, on
// whatever lies behind it.
class Label : public QLabel {
public:
    explicit Label(QWidget* parent);

    QString caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
};
