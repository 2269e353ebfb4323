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

LoadedPicture loadPictureFile(const QString& fileName, const PictureRegistry& registry) {
    const QString extension = pictureExtension(fileName);
    const PictureFormat* format = registry.find(extension);
    if (!format)
        throw PictureError(PictureFailure::UnknownExtension, {extension.toStdString()});
    LoadedPicture picture;
    picture.bytes = readPictureFile(fileName);
    picture.description = format->description;
    picture.image = format->load(std::span(picture.bytes.data(), picture.bytes.size()));
    return picture;
}
