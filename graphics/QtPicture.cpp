#include "QtPicture.h"

#include "SysError.h"

#include <memory>
#include <utility>

namespace {

using Keeper = std::shared_ptr<const void>;

void dropKeeper(void* keeper) {
    delete static_cast<Keeper*>(keeper);
}

QImage::Format qtFormat(PixelFormat format) {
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

} // namespace

QImage qimageOf(const Picture& picture) {
    if (picture.empty())
        return {};
    auto keeper = std::make_unique<Keeper>(picture.owner());
    QImage image(picture.row(0), static_cast<int>(picture.width()),
                 static_cast<int>(picture.height()), static_cast<qsizetype>(picture.stride()),
                 qtFormat(picture.format()), dropKeeper, keeper.get());
    if (image.isNull())
        throw SysError(SysFailure::OutOfMemory);
    static_cast<void>(keeper.release()); // the image drops it with its last copy
    return image;
}

Picture pictureOf(const QImage& image) {
    if (image.isNull())
        return {};
    auto rgba = std::make_shared<const QImage>(image.convertToFormat(QImage::Format_RGBA8888));
    if (rgba->isNull())
        throw SysError(SysFailure::OutOfMemory);
    const auto width = static_cast<std::uint32_t>(rgba->width());
    const auto height = static_cast<std::uint32_t>(rgba->height());
    const auto stride = static_cast<std::size_t>(rgba->bytesPerLine());
    const std::uint8_t* rows = rgba->constBits();
    return {width, height, stride, PixelFormat::Rgba8, rows, std::move(rgba)};
}
