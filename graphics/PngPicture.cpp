#include "PngPicture.h"

#include "LargeBuffer.h"
#include "SysError.h"
#include "TPngImage.h"

#include <memory>

QImage pngPictureImage(const TPngImage& picture) {
    if (picture.empty())
        return {};
    // The pixels live in a LargeBuffer that the image frees with its last copy.
    const std::size_t stride = std::size_t{picture.width()} * 4;
    auto pixels = std::make_unique<LargeBuffer>(stride * picture.height());
    picture.toRgba8(pixels->data(), stride);
    const QImageCleanupFunction release = [](void* buffer) {
        delete static_cast<LargeBuffer*>(buffer);
    };
    QImage image(pixels->data(), static_cast<int>(picture.width()),
                 static_cast<int>(picture.height()), static_cast<qsizetype>(stride),
                 QImage::Format_RGBA8888, release, pixels.get());
    if (image.isNull())
        throw SysError(SysFailure::OutOfMemory);
    static_cast<void>(pixels.release()); // the image owns it now
    return image;
}

QImage loadPngPicture(std::span<const std::uint8_t> bytes) {
    TPngImage picture;
    picture.loadFromMemory(bytes);
    return pngPictureImage(picture);
}

std::vector<std::uint8_t> pngBytesOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return TPngImage::fromRgba8(static_cast<std::uint32_t>(rgba.width()),
                                static_cast<std::uint32_t>(rgba.height()), rgba.constBits(),
                                static_cast<std::size_t>(rgba.bytesPerLine()))
        .saveToMemory();
}
