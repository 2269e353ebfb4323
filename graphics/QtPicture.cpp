#include "QtPicture.h"

#include "LargeBuffer.h"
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

namespace {

// The formats Qt's bmp, ico and tiff readers mostly give, straight into
// memory of the large-buffer policy: one pass, and no fresh pages filled
// twice (convertToFormat would allocate its own and then be wrapped).
Picture fromXrgb(const QImage& image) {
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    LargeBuffer pixels(std::size_t{width} * height * 4);
    std::uint8_t* to = pixels.data();
    const bool opaque = image.format() == QImage::Format_RGB32;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        for (std::uint32_t x = 0; x < width; ++x, to += 4) {
            const QRgb p = from[x];
            to[0] = static_cast<std::uint8_t>(qRed(p));
            to[1] = static_cast<std::uint8_t>(qGreen(p));
            to[2] = static_cast<std::uint8_t>(qBlue(p));
            to[3] = opaque ? 255 : static_cast<std::uint8_t>(qAlpha(p));
        }
    }
    return Picture::fromRgba(width, height, std::move(pixels));
}

} // namespace

Picture pictureOf(const QImage& image) {
    if (image.isNull())
        return {};
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return fromXrgb(image);
    auto rgba = std::make_shared<const QImage>(image.convertToFormat(QImage::Format_RGBA8888));
    if (rgba->isNull())
        throw SysError(SysFailure::OutOfMemory);
    const auto width = static_cast<std::uint32_t>(rgba->width());
    const auto height = static_cast<std::uint32_t>(rgba->height());
    const auto stride = static_cast<std::size_t>(rgba->bytesPerLine());
    const std::uint8_t* rows = rgba->constBits();
    return {width, height, stride, PixelFormat::Rgba8, rows, std::move(rgba)};
}
