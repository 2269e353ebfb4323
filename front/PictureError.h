#pragma once

// The ways the picture loaders refuse a file, and the one table of their
// texts. The first group are the texts users of the classic tool know; the
// second are ours, for limits and set-ups that tool did not have. Reading
// the file is the system layer's (SysError: cannot open, too large, stream
// read error, out of memory); a PNG file's rejections are the reader's
// (PngError).

#include <stdexcept>
#include <string>
#include <string_view>

enum class PictureFailure {
    UnknownExtension, // %1: the extension without its dot
    BitmapNotValid,
    IconNotValid,
    TiffNotValid,
    MetafileNotValid,
    PictureTooLarge, // %1 x %2: the picture's size in pixels
    IconReaderMissing,
    TiffReaderMissing,
    JpegNotValid,
    GifNotValid,
    WebpNotValid,
    SvgNotValid,
    JpegReaderMissing,
    GifReaderMissing,
    WebpReaderMissing,
};

std::string_view pictureText(PictureFailure failure);

class PictureError : public std::runtime_error {
public:
    explicit PictureError(PictureFailure kind, std::initializer_list<std::string_view> args = {});
    PictureFailure kind() const { return kind_; }

private:
    PictureFailure kind_;
};
