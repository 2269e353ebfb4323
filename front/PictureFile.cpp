#include "PictureFile.h"

#include "Files.h"
#include "PictureError.h"
#include "PictureLimits.h"
#include "PictureRegistry.h"

#include <cstdint>
#include <span>
#include <utility>

LargeBuffer readPictureFile(const std::filesystem::path& fileName) {
    return readWholeFile(fileName, MaxPictureFileSize);
}

namespace {

const PictureFormat& formatFor(std::string_view extension, const PictureRegistry& registry) {
    const PictureFormat* format = registry.find(extension);
    if (!format)
        throw PictureError(PictureFailure::UnknownExtension, {extension});
    return *format;
}

LoadedPicture load(LargeBuffer bytes, const PictureFormat& format) {
    LoadedPicture loaded;
    loaded.bytes = std::move(bytes);
    loaded.description = format.description;
    loaded.picture = format.load(std::span(loaded.bytes.data(), loaded.bytes.size()));
    return loaded;
}

} // namespace

LoadedPicture loadPictureFile(const std::filesystem::path& fileName,
                              const PictureRegistry& registry) {
    const PictureFormat& format = formatFor(pictureExtension(fileName), registry);
    return load(readPictureFile(fileName), format);
}

LoadedPicture loadPictureBytes(LargeBuffer bytes, std::string_view extension,
                               const PictureRegistry& registry) {
    return load(std::move(bytes), formatFor(extension, registry));
}
