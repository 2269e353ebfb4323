#include "PictureRegistry.h"

#include "BitmapPicture.h"
#include "IconPicture.h"
#include "Metafile.h"
#include "PngPicture.h"
#include "TiffPicture.h"

#include <algorithm>

void PictureRegistry::add(const QString& extension, const QString& description,
                          PictureLoader load) {
    m_formats.push_back({extension.toLower(), description, load});
}

const PictureFormat* PictureRegistry::find(const QString& extension) const {
    const QString wanted = extension.toLower();
    const auto found = std::find_if(m_formats.rbegin(), m_formats.rend(),
                                    [&](const PictureFormat& f) { return f.extension == wanted; });
    return found == m_formats.rend() ? nullptr : &*found;
}

namespace {

PictureRegistry makeStandardRegistry() {
    PictureRegistry registry;
    // The GDI+ layer of the component pack registered PNG first; its entry is
    // kept because its description is what the open and save dialogs show.
    // (Its other entry, "All graphics" for the string "TIF;*.GIF;*.PNG", can
    // match no single extension and is left out.)
    registry.add(QStringLiteral("png"), QStringLiteral("PNG graphics from DevExpress"),
                 loadPngPicture);
    registry.add(QStringLiteral("wmf"), QStringLiteral("Metafiles"), renderMetafile);
    registry.add(QStringLiteral("emf"), QStringLiteral("Enhanced Metafiles"), renderMetafile);
    registry.add(QStringLiteral("ico"), QStringLiteral("Icons"), loadIconPicture);
    registry.add(QStringLiteral("tiff"), QStringLiteral("TIFF Images"), loadTiffPicture);
    registry.add(QStringLiteral("tif"), QStringLiteral("TIFF Images"), loadTiffPicture);
    registry.add(QStringLiteral("bmp"), QStringLiteral("Bitmaps"), loadBitmapPicture);
    registry.add(QStringLiteral("png"), QStringLiteral("Portable Network Graphics"),
                 loadPngPicture);
    return registry;
}

} // namespace

const PictureRegistry& standardPictureRegistry() {
    static const PictureRegistry registry = makeStandardRegistry();
    return registry;
}

QString pictureExtension(const QString& fileName) {
    // Only '/' separates folders here: Qt hands us file names with forward
    // slashes on every system, and on Linux '\' is an ordinary character.
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return fileName.mid(dot + 1);
}
