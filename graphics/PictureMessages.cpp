/*
 * Builds the messages that need a file name, a reason or a size filled in.
 */
#include "PictureMessages.h"

#include "PictureLimits.h"

namespace PictureMessages {

QString unknownExtension(const QString& extension) {
    return QStringLiteral("Unknown picture file extension (.%1)").arg(extension);
}

QString cannotOpen(const QString& fileName, const QString& reason) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside the file name stays
    // as it is.
    return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason);
}

QString fileTooLarge(const QString& fileName) {
    return QStringLiteral("File \"%1\" is larger than the limit of 1 GiB (%2 bytes) and cannot be "
                          "encoded")
        .arg(fileName)
        .arg(MaxPictureFileSize);
}

QString pictureTooLarge(std::int64_t width, std::int64_t height) {
    // Each arg() fills the lowest marker left, so width must come first.
    return QStringLiteral("Picture is too large to show: %1 x %2 pixels need more than 1 GiB of "
                          "memory")
        .arg(width)
        .arg(height);
}

} // namespace PictureMessages
