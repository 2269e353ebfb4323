#include "PictureError.h"

#include "SysError.h"

std::string_view pictureText(PictureFailure failure) {
    switch (failure) {
    case PictureFailure::UnknownExtension:
        return "Unknown picture file extension (.%1)";
    case PictureFailure::BitmapNotValid:
        return "Bitmap image is not valid";
    case PictureFailure::IconNotValid:
        return "Icon image is not valid";
    case PictureFailure::TiffNotValid:
        return "TIFF image is not valid";
    case PictureFailure::MetafileNotValid:
        return "Metafile is not valid";
    case PictureFailure::PictureTooLarge:
        return "Picture is too large to show: %1 x %2 pixels need more than 1 GiB of memory";
    case PictureFailure::IconReaderMissing:
        return "Icon images cannot be read: the Qt image format plugin for ICO is not installed "
               "(it comes with Qt's GUI library, package libqt6gui6)";
    case PictureFailure::TiffReaderMissing:
        return "TIFF images cannot be read: the Qt image format plugin for TIFF is not installed "
               "(package qt6-image-formats-plugins)";
    case PictureFailure::JpegNotValid:
        return "JPEG image is not valid";
    case PictureFailure::GifNotValid:
        return "GIF image is not valid";
    case PictureFailure::WebpNotValid:
        return "WebP image is not valid";
    case PictureFailure::SvgNotValid:
        return "SVG drawing is not valid";
    case PictureFailure::JpegReaderMissing:
        return "JPEG images cannot be read: the Qt image format plugin for JPEG is not installed "
               "(it comes with Qt's GUI library, package libqt6gui6)";
    case PictureFailure::GifReaderMissing:
        return "GIF images cannot be read: the Qt image format plugin for GIF is not installed "
               "(it comes with Qt's GUI library, package libqt6gui6)";
    case PictureFailure::WebpReaderMissing:
        return "WebP images cannot be read: the Qt image format plugin for WebP is not installed "
               "(package qt6-image-formats-plugins)";
    }
    return {}; // not reached: every kind has its text above
}

PictureError::PictureError(PictureFailure kind, std::initializer_list<std::string_view> args)
    : std::runtime_error(fillIn(pictureText(kind), args))
    , kind_(kind) {}
