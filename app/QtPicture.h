#pragma once

#include "Picture.h"

#include <QImage>

// The picture as a QImage over the same rows, no copy: the image keeps the
// picture's rows alive until its last copy is gone, and is read-only (a
// painter or a write detaches it into a copy of its own). A null image for
// an empty picture.
QImage qimageOf(const Picture& picture);

// A QImage's pixels as an RGBA picture of its own.
Picture pictureOf(const QImage& image);
