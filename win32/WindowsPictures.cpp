#include "WindowsPictures.h"

#include "GdiMetafileCanvas.h"
#include "PictureOrientation.h"
#include "TiffPicture.h"
#include "WicDecoder.h"

#include <wincodec.h>

namespace {

Picture decodeBitmap(std::span<const std::uint8_t> bytes) {
    return decodeWithWic(bytes, GUID_ContainerFormatBmp);
}

Picture decodeIcon(std::span<const std::uint8_t> bytes) {
    return decodeWithWic(bytes, GUID_ContainerFormatIco);
}

// WIC gives a TIFF page's rows as stored; the orientation tag is ours to
// apply, as Qt's reader does on Linux.
Picture decodeTiff(std::span<const std::uint8_t> bytes) {
    return orientPicture(decodeWithWic(bytes, GUID_ContainerFormatTiff), tiffOrientation(bytes));
}

// The rows as stored: front/ applies the Exif orientation, as on Linux.
Picture decodeJpeg(std::span<const std::uint8_t> bytes) {
    return decodeWithWic(bytes, GUID_ContainerFormatJpeg);
}

Picture decodeGif(std::span<const std::uint8_t> bytes) {
    return decodeWithWic(bytes, GUID_ContainerFormatGif);
}

} // namespace

// WebP and SVG stay unknown here: Windows has no WebP codec of its own
// before Windows 10's optional extension, and no SVG one at all.
PlatformDecoders windowsPictureDecoders() {
    PlatformDecoders decoders;
    decoders.metafile = renderMetafileWithGdi;
    decoders.icon = decodeIcon;
    decoders.tiff = decodeTiff;
    decoders.bitmap = decodeBitmap;
    decoders.jpeg = decodeJpeg;
    decoders.gif = decodeGif;
    return decoders;
}
