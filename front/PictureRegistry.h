#pragma once

// The picture formats the encoder loads, picked by a file's extension. The
// registry and every check of a file's content that needs no platform live
// here; the decoding itself is the platform's (Qt's readers on Linux, the
// system's codecs on Windows), handed in as a set of decoders.

#include "Picture.h"
#include "PlatformDecoder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Turns a picture file's bytes into RGBA pixels at the picture's natural
// size, or throws the error whose text the user sees (PictureError, PngError,
// SysError).
using PictureLoader = std::function<Picture(std::span<const std::uint8_t> bytes)>;

struct PictureFormat {
    std::string extension; // lower case, without the dot
    std::string description;
    PictureLoader load;
};

// Picks a picture format by a file's extension, without regard to the case
// of ASCII letters (every extension we know is ASCII). When two formats claim
// the same extension, the one added later wins, so a later add() can
// override an earlier one.
class PictureRegistry {
public:
    void add(std::string_view extension, std::string_view description, PictureLoader load);

    // nullptr when no format claims the extension.
    const PictureFormat* find(std::string_view extension) const;

    const std::vector<PictureFormat>& formats() const { return formats_; }

private:
    std::vector<PictureFormat> formats_;
};

// The formats the encoder loads, added in this order: the GDI+ PNG entry that
// the dialogs' filter names, then wmf, emf, ico, tiff, tif, bmp, those of jpg,
// jpeg, gif, webp and svg that the platform has a decoder for, and the PNG
// reader's own entry, which overrides the GDI+ one.
PictureRegistry makePictureRegistry(const PlatformDecoders& platform);

// The text after the last dot of the file name's last path component, in
// UTF-8, without the dot; empty when there is no dot. "a.b/c" has none,
// ".png" has "png".
std::string pictureExtension(const std::filesystem::path& fileName);
