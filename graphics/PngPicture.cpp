/*
 * Converts between TPngImage and QImage, going through the shared picture type one way and through
 * RGBA bytes the other.
 */
#include "PngPicture.h"

#include "PngLoader.h"
#include "QtPicture.h"
#include "TPngImage.h"

QImage pngPictureImage(const TPngImage& picture) {
    return qimageOf(pictureOf(picture));
}

std::vector<std::uint8_t> pngBytesOf(const QImage& image) {
    // The writer takes straight RGBA bytes, whatever format the image had.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return TPngImage::fromRgba8(static_cast<std::uint32_t>(rgba.width()),
                                static_cast<std::uint32_t>(rgba.height()), rgba.constBits(),
                                static_cast<std::size_t>(rgba.bytesPerLine()))
        .saveToMemory();
}
