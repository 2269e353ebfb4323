#include "Picture.h"

#include "SysError.h"

#include <utility>

std::size_t bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Rgba8:
        return 4;
    case PixelFormat::Rgb8:
        return 3;
    case PixelFormat::Gray8:
        return 1;
    }
    return 4; // not reached: every format is listed above
}

Picture::Picture(std::uint32_t width, std::uint32_t height, std::size_t stride, PixelFormat format,
                 const std::uint8_t* rows, std::shared_ptr<const void> owner)
    : width_(width)
    , height_(height)
    , stride_(stride)
    , format_(format)
    , rows_(rows)
    , owner_(std::move(owner)) {}

Picture Picture::fromRgba(std::uint32_t width, std::uint32_t height, LargeBuffer pixels) {
    if (std::uint64_t{width} * height * 4 > pixels.size())
        throw SysError(SysFailure::OutOfMemory);
    auto owner = std::make_shared<const LargeBuffer>(std::move(pixels));
    const std::uint8_t* rows = owner->data();
    return {width, height, std::size_t{width} * 4, PixelFormat::Rgba8, rows, std::move(owner)};
}

Picture toRgba(const Picture& picture) {
    if (picture.empty())
        return {};
    if (picture.format() == PixelFormat::Rgba8 &&
        picture.stride() == std::size_t{picture.width()} * 4)
        return picture;
    const std::uint32_t width = picture.width();
    LargeBuffer out(std::size_t{width} * picture.height() * 4);
    std::uint8_t* to = out.data();
    for (std::uint32_t y = 0; y < picture.height(); ++y) {
        const std::uint8_t* from = picture.row(y);
        for (std::uint32_t x = 0; x < width; ++x, to += 4) {
            switch (picture.format()) {
            case PixelFormat::Rgba8:
                to[0] = from[4 * x];
                to[1] = from[4 * x + 1];
                to[2] = from[4 * x + 2];
                to[3] = from[4 * x + 3];
                break;
            case PixelFormat::Rgb8:
                to[0] = from[3 * x];
                to[1] = from[3 * x + 1];
                to[2] = from[3 * x + 2];
                to[3] = 255;
                break;
            case PixelFormat::Gray8:
                to[0] = to[1] = to[2] = from[x];
                to[3] = 255;
                break;
            }
        }
    }
    return Picture::fromRgba(width, picture.height(), std::move(out));
}
