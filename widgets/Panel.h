#pragma once

#include "DockLayout.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// A classic panel: an opaque area in its colour (the button face unless
// given another), an optional raised one-pixel outer bevel, an inner border
// that keeps docked children away from the edge, and an optional caption
// centred in it. Children are docked through dock(); undocked children keep
// the geometry they are given.
class Panel : public QWidget {
public:
    enum class Bevel { None, Raised };

    explicit Panel(QWidget* parent);

    void dock(QWidget* child, Align side);

    Bevel bevelOuter() const { return bevel_; }
    void setBevelOuter(Bevel bevel);
    int borderWidth() const { return border_; }
    void setBorderWidth(int width);
    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    QColor color() const;
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMargins();

    DockLayout* layout_;
    Bevel bevel_ = Bevel::Raised;
    int border_ = 0;
    QString caption_;
    std::optional<QColor> color_;
};
