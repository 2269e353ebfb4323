/*
 * Converts between Picture and QImage in both directions. Towards Qt the rows are shared, and a
 * heap-held shared_ptr travels with the image as its cleanup argument. Back from Qt the pixels are
 * copied.
 */
#include "QtPicture.h"

#include "SysError.h"

#include <cstring>
#include <memory>

namespace {

QImage::Format formatOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::Rgba8:
        return QImage::Format_RGBA8888;
    case PixelFormat::Rgb8:
        return QImage::Format_RGB888;
    case PixelFormat::Gray8:
        return QImage::Format_Grayscale8;
    }
    return QImage::Format_RGBA8888; // not reached: every format is listed above
}

using Keeper = std::shared_ptr<const void>;

void dropKeeper(void* keeper) {
    delete static_cast<Keeper*>(keeper);
}

} // namespace

QImage qimageOf(const Picture& picture) {
    if (picture.empty())
        return {};
    auto keeper = std::make_unique<Keeper>(picture.owner());
    QImage image(picture.row(0), static_cast<int>(picture.width()),
                 static_cast<int>(picture.height()), static_cast<qsizetype>(picture.stride()),
                 formatOf(picture.format()), dropKeeper, keeper.get());
    // A null image has not taken over the keeper, so the unique_ptr must still own it here to free
    // it when this throws.
    if (image.isNull())
        throw SysError(SysFailure::OutOfMemory);
    static_cast<void>(keeper.release()); // the image drops it with its last copy
    return image;
}

Picture pictureOf(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const auto width = static_cast<std::uint32_t>(rgba.width());
    const auto height = static_cast<std::uint32_t>(rgba.height());
    const std::size_t stride = std::size_t{width} * 4;
    LargeBuffer pixels(stride * height);
    // Copied row by row because an image's scan lines may lie further apart than the packed
    // stride, which is 2560 bytes for a width of 640.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + y * stride, rgba.constScanLine(static_cast<int>(y)), stride);
    return Picture::fromRgba(width, height, std::move(pixels));
}
