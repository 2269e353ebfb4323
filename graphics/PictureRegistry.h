#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// Turns a picture file's bytes into pixels at the picture's natural size, or
// throws PictureError with the text the user sees.
using PictureLoader = QImage (*)(std::span<const std::uint8_t> bytes);

struct PictureFormat {
    QString extension; // lower case, without the dot
    QString description;
    PictureLoader load = nullptr;
};

// Picks a picture format by a file's extension, without regard to case. When
// two formats claim the same extension, the one added later wins, so a later
// add() can override an earlier one.
class PictureRegistry {
public:
    void add(const QString& extension, const QString& description, PictureLoader load);

    // nullptr when no format claims the extension.
    const PictureFormat* find(const QString& extension) const;

    const std::vector<PictureFormat>& formats() const { return m_formats; }

private:
    std::vector<PictureFormat> m_formats;
};

// The formats the encoder loads, added in this order: the GDI+ PNG entry that
// the dialogs' filter names, then wmf, emf, ico, tiff, tif, bmp and the PNG
// reader's own entry, which overrides the GDI+ one.
const PictureRegistry& standardPictureRegistry();

// The text after the last dot of the file name's last path component, without
// the dot; empty when there is no dot. "a.b/c" has none, ".png" has "png".
QString pictureExtension(const QString& fileName);
