/*
 * Turns a file or a buffer into a decoded picture that keeps its source bytes. Both ways in choose
 * a format from the registry by extension and end in load(), which runs that format's loader. For
 * a file the format is looked up before the read, so an unclaimed extension fails first.
 */
#include "PictureFile.h"

#include "Files.h"
#include "PictureError.h"
#include "PictureLimits.h"
#include "PictureRegistry.h"

#include <QFileInfo>

#include <cstdint>
#include <filesystem>
#include <span>

namespace {

std::filesystem::path toPath(const QString& fileName) {
    return QFileInfo(fileName).filesystemFilePath();
}

} // namespace

LargeBuffer readPictureFile(const QString& fileName) {
    return readWholeFile(toPath(fileName), MaxPictureFileSize);
}

LoadedPicture loadPictureFile(const QString& fileName) {
    return loadPictureFile(fileName, standardPictureRegistry());
}

namespace {

const PictureFormat& formatFor(const QString& extension, const PictureRegistry& registry) {
    const PictureFormat* format = registry.find(extension);
    if (!format)
        throw PictureError(PictureFailure::UnknownExtension, {extension.toStdString()});
    return *format;
}

// The bytes move into the result before decoding, so the loader reads the very buffer that is
// returned. If the loader throws, that buffer is released with the unfinished result.
LoadedPicture load(LargeBuffer bytes, const PictureFormat& format) {
    LoadedPicture picture;
    picture.bytes = std::move(bytes);
    picture.description = format.description;
    picture.image = format.load(std::span(picture.bytes.data(), picture.bytes.size()));
    return picture;
}

} // namespace

LoadedPicture loadPictureFile(const QString& fileName, const PictureRegistry& registry) {
    const PictureFormat& format = formatFor(pictureExtension(fileName), registry);
    return load(readPictureFile(fileName), format);
}

LoadedPicture loadPictureBytes(LargeBuffer bytes, const QString& extension) {
    return load(std::move(bytes), formatFor(extension, standardPictureRegistry()));
}
