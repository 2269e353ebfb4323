#pragma once

#include <QString>

#include <cstdint>

// Every text that the picture loaders and the file reading show the user, in
// one place. The first group are the texts users of the classic tool know;
// the second are ours, for limits that tool did not have.
namespace PictureMessages {

inline const char* const StreamReadError = "Stream read error";
inline const char* const OutOfMemory = "Out of memory";
inline const char* const BitmapNotValid = "Bitmap image is not valid";
inline const char* const IconNotValid = "Icon image is not valid";
inline const char* const TiffNotValid = "TIFF image is not valid";
inline const char* const IconReaderMissing =
    "Icon images cannot be read: the Qt image format plugin for ICO is not installed "
    "(it comes with Qt's GUI library, package libqt6gui6)";
inline const char* const TiffReaderMissing =
    "TIFF images cannot be read: the Qt image format plugin for TIFF is not installed "
    "(package qt6-image-formats-plugins)";

QString unknownExtension(const QString& extension);
QString cannotOpen(const QString& fileName, const QString& reason);
QString fileTooLarge(const QString& fileName);
QString pictureTooLarge(std::int64_t width, std::int64_t height);

} // namespace PictureMessages
