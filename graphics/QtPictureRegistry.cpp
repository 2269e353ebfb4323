#include "QtPictureRegistry.h"

#include "MetafilePlayer.h"
#include "PictureError.h"
#include "QtMetafileCanvas.h"
#include "QtPicture.h"
#include "QtPictureReader.h"
#include "SvgPicture.h"

namespace {

Picture decodeBitmap(std::span<const std::uint8_t> bytes) {
    return pictureOf(readWithQt(bytes, "bmp"));
}

Picture decodeIcon(std::span<const std::uint8_t> bytes) {
    if (!qtCanRead("ico"))
        throw PictureError(PictureFailure::IconReaderMissing);
    return pictureOf(readWithQt(bytes, "ico"));
}

Picture decodeTiff(std::span<const std::uint8_t> bytes) {
    if (!qtCanRead("tiff"))
        throw PictureError(PictureFailure::TiffReaderMissing);
    return pictureOf(readWithQt(bytes, "tiff", /*applyOrientation=*/true));
}

// Qt's readers for the formats the classic tool did not read; JPEG rows as
// stored, since front/ applies the Exif orientation.
Picture decodeWithPlugin(std::span<const std::uint8_t> bytes, const char* format,
                         PictureFailure missing) {
    if (!qtCanRead(format))
        throw PictureError(missing);
    return pictureOf(readWithQt(bytes, format));
}

Picture decodeJpeg(std::span<const std::uint8_t> bytes) {
    return decodeWithPlugin(bytes, "jpeg", PictureFailure::JpegReaderMissing);
}

Picture decodeGif(std::span<const std::uint8_t> bytes) {
    return decodeWithPlugin(bytes, "gif", PictureFailure::GifReaderMissing);
}

Picture decodeWebp(std::span<const std::uint8_t> bytes) {
    return decodeWithPlugin(bytes, "webp", PictureFailure::WebpReaderMissing);
}

Picture decodeMetafile(std::span<const std::uint8_t> bytes) {
    QtMetafileCanvas canvas;
    return renderMetafile(bytes, canvas);
}

} // namespace

PlatformDecoders qtDecoders() {
    PlatformDecoders decoders{decodeMetafile, decodeIcon, decodeTiff, decodeBitmap};
    decoders.jpeg = decodeJpeg;
    decoders.gif = decodeGif;
    decoders.webp = decodeWebp;
    decoders.svg = renderSvg;
    return decoders;
}

const PictureRegistry& qtPictureRegistry() {
    static const PictureRegistry registry = makePictureRegistry(qtDecoders());
    return registry;
}
