#pragma once

#include <QImage>
#include <QRect>
#include <QtGui/qrgb.h>

#include <utility>

// The first and last rows of `image` within `area` (device pixels) that hold
// text ink (dark pixels); -1 for both where there is none.
inline std::pair<int, int> inkRows(const QImage& image, const QRect& area) {
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}
