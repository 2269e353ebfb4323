#include "PngErrors.h"

#include <string>

std::string_view pngText(PngFailure failure) {
    switch (failure) {
    case PngFailure::InvalidHeader:
        return "The file being read is not a valid \"Portable Network Graphics\" image because it "
               "contains an invalid header. This file may be corrupted, try obtaining it again";
    case PngFailure::IhdrNotFirst:
        return "This \"Portable Network Graphics\" image is not supported or it might be "
               "invalid.\r\n(IHDR chunk is not the first)";
    case PngFailure::IhdrCorrupted:
        return "The \"Portable Network Graphics\" image could not be loaded because one of its "
               "main piece of data (ihdr) might be corrupted";
    case PngFailure::SizeTooLarge:
        return "This \"Portable Network Graphics\" image is not supported because either its "
               "width or height exceeds the maximum size of 65535 pixels.";
    case PngFailure::UnknownCompression:
        return "This \"Portable Network Graphics\" image is encoded with an unknown compression "
               "scheme which could not be decoded.";
    case PngFailure::UnknownInterlace:
        return "This \"Portable Network Graphics\" image uses an unknown interlace scheme which "
               "could not be decoded.";
    case PngFailure::CrcError:
        return "This \"Portable Network Graphics\" image is not valid because it contains invalid "
               "pieces of data (crc error)";
    case PngFailure::UnknownCritical:
        return "This \"Portable Network Graphics\" image contains an unknown critical part which "
               "could not be decoded.";
    case PngFailure::MissingImageParts:
        return "This \"Portable Network Graphics\" image is invalid because it has missing image "
               "parts.";
    case PngFailure::InvalidCompressedData:
        return "Could not decompress the image because it contains invalid compressed "
               "data.\r\n Description: ";
    case PngFailure::InvalidPalette:
        return "The \"Portable Network Graphics\" image contains an invalid palette.";
    case PngFailure::UnexpectedEnd:
        return "This \"Portable Network Graphics\" image is invalid because the decoder found an "
               "unexpected end of the file.";
    case PngFailure::NoImageData:
        return "This \"Portable Network Graphics\" image contains no data.";
    case PngFailure::TooManyPixels:
        return "This \"Portable Network Graphics\" image is too large: its pixels would need more "
               "than 1 GiB of memory.";
    case PngFailure::EmptyImage:
        return "The picture is empty: there is nothing to save.";
    case PngFailure::InternalError:
        return "The picture could not be saved because of an internal error in its compression.";
    }
    return {}; // not reached: every kind has its text above
}

PngError::PngError(PngFailure kind, std::string_view detail)
    : std::runtime_error(std::string(pngText(kind)).append(detail))
    , kind_(kind) {}
