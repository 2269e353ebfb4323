#pragma once

#include "Picture.h"

// The picture as a viewer shows a file whose orientation tag (TIFF tag 274,
// the same values as Exif's) is `orientation`: 1 shows the rows as stored;
// 2 to 4 mirror or half-turn them; 5 to 8 swap width and height (6 is a
// quarter turn clockwise, 8 anticlockwise, 5 and 7 mirror along a
// diagonal). Any other value shows the rows as stored. The result is tightly
// packed RGBA; for 1 it is the picture itself, widened only if it is not.
Picture orientPicture(const Picture& picture, int orientation);
