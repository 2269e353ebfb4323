#include "TiffPicture.h"

#include "PictureError.h"
#include "PictureMessages.h"
#include "QtPictureReader.h"

QImage loadTiffPicture(std::span<const std::uint8_t> bytes) {
    if (!qtCanRead("tiff"))
        throw PictureError(PictureMessages::TiffReaderMissing);
    QImage image = readWithQt(bytes, "tiff", /*applyOrientation=*/true);
    if (image.isNull())
        throw PictureError(PictureMessages::TiffNotValid);
    return image;
}
