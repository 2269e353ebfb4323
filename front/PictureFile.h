#pragma once

#include "LargeBuffer.h"
#include "Picture.h"

#include <filesystem>
#include <string>
#include <string_view>

class PictureRegistry;

// A picture file as the encoder meets it: what is shown and what is encoded
// come from the same single read of the file.
struct LoadedPicture {
    Picture picture;         // RGBA rows at natural size; empty for an empty .bmp
    LargeBuffer bytes;       // the file's exact bytes
    std::string description; // the format's description, e.g. "Bitmaps"
};

// Picks the format by the file name's extension, reads the file once and
// decodes it. Throws, in this order of checks:
//   PictureError(UnknownExtension) when no format claims the extension (the
//     file is not touched);
//   SysError(CannotOpen) when it cannot be opened or is a folder;
//   SysError(FileTooLarge) when it is above MaxPictureFileSize (nothing is read);
//   the format's own error (PictureError, PngError, SysError(ReadFailed)) when
//   its loader rejects the content.
// Messages are UTF-8 (file names may hold any character).
LoadedPicture loadPictureFile(const std::filesystem::path& fileName,
                              const PictureRegistry& registry);

// Bytes from elsewhere (the clipboard) loaded as a file with `extension`
// would be: the same format, the same errors.
LoadedPicture loadPictureBytes(LargeBuffer bytes, std::string_view extension,
                               const PictureRegistry& registry);

// The whole file in one buffer of exactly its size, read once (readWholeFile
// with the picture file limit).
LargeBuffer readPictureFile(const std::filesystem::path& fileName);
