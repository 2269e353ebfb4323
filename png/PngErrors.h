#pragma once

// The ways a PNG picture can be refused, and the one table of their texts.
// Each rejection of the reader maps to exactly one kind; the texts are the
// ones users of the product already know, byte for byte (ours excepted). Failures of the
// system underneath (memory, files, streams) are SysError, from sys/.

#include <stdexcept>
#include <string>
#include <string_view>

enum class PngFailure {
    // The classic reader's rejections.
    InvalidHeader,
    IhdrNotFirst,
    IhdrCorrupted,
    SizeTooLarge,
    UnknownCompression,
    UnknownInterlace,
    CrcError,
    UnknownCritical,
    MissingImageParts,
    InvalidCompressedData, // the text ends in the deflate library's words for the fault
    InvalidPalette,
    UnexpectedEnd,
    NoImageData,
    // Ours, on top of the classic rules.
    TooManyPixels, // its pixels would need more than TPngImage::maxPixelBytes
    EmptyImage,    // an empty picture is never written
    InternalError, // our own deflate made a stream that does not check out: never written
};

std::string_view pngText(PngFailure failure);

// What the deflate library is told to say for a row with an unknown filter type.
inline constexpr char pngInvalidFilterTypeDetail[] = "invalid row filter type";

class PngError : public std::runtime_error {
public:
    // `detail` follows the kind's text (InvalidCompressedData only).
    explicit PngError(PngFailure kind, std::string_view detail = {});
    PngFailure kind() const { return kind_; }

private:
    PngFailure kind_;
};
