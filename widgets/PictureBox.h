#pragma once

#include <QImage>
#include <QWidget>

// Shows its own copy of a picture at natural size from its top-left corner:
// not stretched, not centred, cut off at its edges. It paints no background,
// so transparent parts of the picture show whatever lies behind the box.
class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent);

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
