#include "QtPictureRegistry.h"

#include "MetafilePlayer.h"
#include "PictureError.h"
#include "QtMetafileCanvas.h"
#include "QtPicture.h"
#include "QtPictureReader.h"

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

Picture decodeMetafile(std::span<const std::uint8_t> bytes) {
    QtMetafileCanvas canvas;
    return renderMetafile(bytes, canvas);
}

} // namespace

PlatformDecoders qtDecoders() {
    return {decodeMetafile, decodeIcon, decodeTiff, decodeBitmap};
}

const PictureRegistry& qtPictureRegistry() {
    static const PictureRegistry registry = makePictureRegistry(qtDecoders());
    return registry;
}
