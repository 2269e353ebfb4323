#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class PictureRegistry;

// A picture file as the encoder meets it: what is shown and what is encoded
// come from the same single read of the file.
struct LoadedPicture {
    QImage image;        // natural size; null for an empty .bmp
    QByteArray bytes;    // the file's exact bytes
    QString description; // the format's description, e.g. "Bitmaps"
};

// Picks the format by the file name's extension, reads the file once and
// decodes it. Throws PictureError, in this order of checks, with:
//   "Unknown picture file extension (.%s)" when no format claims the extension
//     (the file is not touched);
//   "Cannot open file "%s". %s" when it cannot be opened or is a folder;
//   a "too large" message when it is above MaxPictureFileSize (nothing is read);
//   the format's own message when its loader rejects the content.
// Messages are UTF-8 (file names may hold any character).
LoadedPicture loadPictureFile(const QString& fileName);
LoadedPicture loadPictureFile(const QString& fileName, const PictureRegistry& registry);

// The whole file in one buffer sized from the file's size, read once. Throws
// PictureError with the open or too-large message above, "Out of memory" when
// the buffer cannot be had, or "Stream read error" when reading fails part way.
// A file that shrinks while being read yields the bytes that were there.
QByteArray readPictureFile(const QString& fileName);
