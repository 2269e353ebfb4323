#include "TiffPicture.h"

#include "PictureError.h"
#include "QtPictureReader.h"

QImage loadTiffPicture(std::span<const std::uint8_t> bytes) {
    if (!qtCanRead("tiff"))
        throw PictureError(PictureFailure::TiffReaderMissing);
    QImage image = readWithQt(bytes, "tiff", /*applyOrientation=*/true);
    if (image.isNull())
        throw PictureError(PictureFailure::TiffNotValid);
    return image;
}
