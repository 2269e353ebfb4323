#pragma once

// The kinds of failure a caller needs to tell apart, and every text the PNG
// reader and writer show. Each rejection maps to exactly one text here; the
// texts are the ones users of the product already know, byte for byte.

#include <stdexcept>
#include <string>

class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes are not a PNG picture, or a corrupt one.
class PngFormatError : public PngError {
public:
    using PngError::PngError;
};

// The picture would need more memory than we allow, or an allocation failed.
class PngOutOfMemory : public PngError {
public:
    using PngError::PngError;
};

// Reading or writing a stream or a file failed.
class PngIoError : public PngError {
public:
    using PngError::PngError;
};

namespace pngmsg {

inline constexpr const char* invalidHeader =
    "The file being read is not a valid \"Portable Network Graphics\" image because it contains "
    "an invalid header. This file may be corrupted, try obtaining it again";
inline constexpr const char* ihdrNotFirst =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
    "(IHDR chunk is not the first)";
inline constexpr const char* ihdrCorrupted =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece "
    "of data (ihdr) might be corrupted";
inline constexpr const char* sizeTooLarge =
    "This \"Portable Network Graphics\" image is not supported because either its width or "
    "height exceeds the maximum size of 65535 pixels.";
inline constexpr const char* unknownCompression =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which "
    "could not be decoded.";
inline constexpr const char* unknownInterlace =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
    "decoded.";
inline constexpr const char* crcError =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of "
    "data (crc error)";
inline constexpr const char* unknownCritical =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not "
    "be decoded.";
inline constexpr const char* missingImageParts =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
inline constexpr const char* invalidCompressedData =
    "Could not decompress the image because it contains invalid compressed data.\r\n"
    " Description: ";
inline constexpr const char* invalidPalette =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
inline constexpr const char* unexpectedEnd =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected "
    "end of the file.";
inline constexpr const char* noImageData =
    "This \"Portable Network Graphics\" image contains no data.";

// Our own texts, for the faults we refuse on top of the classic reader's rules.
inline constexpr const char* invalidFilterType = "invalid row filter type";
inline constexpr const char* tooManyPixels =
    "This \"Portable Network Graphics\" image is too large: its pixels would need more than "
    "1 GiB of memory.";
inline constexpr const char* outOfMemory = "Out of memory";
inline constexpr const char* emptyImage = "The picture is empty: there is nothing to save.";
inline constexpr const char* streamRead = "Stream read error";
inline constexpr const char* streamWrite = "Stream write error";

} // namespace pngmsg
