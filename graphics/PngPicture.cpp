#include "PngPicture.h"

#include "PictureError.h"
#include "QtPictureReader.h"

// TEMPORARY: decodes with Qt's PNG reader until our own reader (TPngImage)
// takes over here; every rejection reports the invalid-header text for now.
// The replacement body: load with TPngImage, convert its RGBA8 pixels into a
// QImage::Format_RGBA8888 of its size, and rethrow PngError as PictureError
// with the same what().
QImage loadPngPicture(std::span<const std::uint8_t> bytes) {
    QImage image = readWithQt(bytes, "png");
    if (image.isNull())
        throw PictureError("The file being read is not a valid \"Portable Network Graphics\" "
                           "image because it contains an invalid header. This file may be "
                           "corrupted, try obtaining it again");
    return image;
}
