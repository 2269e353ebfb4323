#include "PngPicture.h"

#include "PictureError.h"
#include "TPngImage.h"
#include <new>

QImage pngPictureImage(const TPngImage& picture) {
    if (picture.empty())
        return {};
    QImage image(static_cast<int>(picture.width()), static_cast<int>(picture.height()),
                 QImage::Format_RGBA8888);
    if (image.isNull())
        throw std::bad_alloc();
    picture.toRgba8(image.bits(), static_cast<std::size_t>(image.bytesPerLine()));
    return image;
}

QImage loadPngPicture(std::span<const std::uint8_t> bytes) {
    TPngImage picture;
    try {
        picture.loadFromMemory(bytes);
    } catch (const PngError& e) {
        throw PictureError(e.what());
    }
    return pngPictureImage(picture);
}
