#pragma once

// Pictures between our toolkit-free type and Qt's, each way without a copy
// beyond the one conversion of a decoder's pixels to RGBA.

#include "Picture.h"

#include <QImage>

// The picture's rows as a read-only QImage that keeps them alive until its
// last copy is gone (a painter or a write detaches into a copy of its own);
// a null image for the empty picture.
QImage qimageOf(const Picture& picture);

// A QImage as straight RGBA rows, converted once and then shared with the
// picture; the empty picture for a null image.
Picture pictureOf(const QImage& image);
