#include "PictureOrientation.h"

#include <cstring>
#include <utility>

namespace {

// Where a shown pixel comes from in the stored rows: the stored column is
// x0 + x * xdx + y * xdy, the stored row y0 + x * ydx + y * ydy, for the
// shown column x and row y.
struct SourceWalk {
    std::int64_t x0, xdx, xdy;
    std::int64_t y0, ydx, ydy;
};

bool swapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

SourceWalk walkFor(int orientation, std::int64_t width, std::int64_t height) {
    const std::int64_t right = width - 1;
    const std::int64_t bottom = height - 1;
    switch (orientation) {
    case 2: // mirrored left to right
        return {right, -1, 0, 0, 0, 1};
    case 3: // half a turn
        return {right, -1, 0, bottom, 0, -1};
    case 4: // mirrored top to bottom
        return {0, 1, 0, bottom, 0, -1};
    // From here each stored row is a shown column.
    case 5: // the first stored row on the left, its first pixel at the top
        return {0, 0, 1, 0, 1, 0};
    case 6: // a quarter turn clockwise: the last row on the left, first pixel at the top
        return {0, 0, 1, bottom, -1, 0};
    case 7: // the last stored row on the left, its last pixel at the top
        return {right, 0, -1, bottom, -1, 0};
    case 8: // a quarter turn anticlockwise: the first row on the left, last pixel at the top
        return {right, 0, -1, 0, 1, 0};
    default:
        return {0, 1, 0, 0, 0, 1};
    }
}

} // namespace

Picture orientPicture(const Picture& picture, int orientation) {
    Picture rgba = toRgba(picture);
    if (rgba.empty() || orientation < 2 || orientation > 8)
        return rgba;
    const bool swapped = swapsSides(orientation);
    const std::uint32_t width = swapped ? rgba.height() : rgba.width();
    const std::uint32_t height = swapped ? rgba.width() : rgba.height();
    const SourceWalk walk = walkFor(orientation, rgba.width(), rgba.height());
    LargeBuffer out(std::size_t{width} * height * 4);
    std::uint8_t* to = out.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x, to += 4) {
            const std::int64_t fromX = walk.x0 + x * walk.xdx + y * walk.xdy;
            const std::int64_t fromY = walk.y0 + x * walk.ydx + y * walk.ydy;
            std::memcpy(to, rgba.row(static_cast<std::uint32_t>(fromY)) + fromX * 4, 4);
        }
    }
    return Picture::fromRgba(width, height, std::move(out));
}
