#include "WindowsPictures.h"

#include "GdiMetafileCanvas.h"

namespace {

PlatformDecoder refusing(PictureFailure failure) {
    return [failure](std::span<const std::uint8_t>) -> Picture {
        throw PictureError(failure);
    };
}

} // namespace

PlatformDecoders windowsPictureDecoders() {
    PlatformDecoders decoders;
    decoders.metafile = renderMetafileWithGdi;
    decoders.icon = refusing(PictureFailure::IconReaderMissing);
    decoders.tiff = refusing(PictureFailure::TiffReaderMissing);
    decoders.bitmap = refusing(PictureFailure::BitmapNotValid);
    return decoders;
}
