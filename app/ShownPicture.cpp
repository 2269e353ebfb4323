#include "ShownPicture.h"

#include "PngFormat.h"
#include "PngPicture.h"
#include "SysError.h"
#include "TPngImage.h"

#include <algorithm>
#include <optional>

namespace {

bool hasTransparency(const TPngImage& picture) {
    return std::ranges::any_of(picture.chunks(),
                               [](const TPngImage::Chunk& c) { return c.type == "tRNS"; });
}

// The QImage format that reads the held rows as they are, if there is one.
std::optional<QImage::Format> rowFormat(const TPngImage& picture) {
    if (picture.empty() || picture.bitDepth() != 8)
        return std::nullopt;
    switch (picture.colorType()) {
    case png::Rgba:
        return QImage::Format_RGBA8888;
    case png::Rgb:
        return hasTransparency(picture) ? std::nullopt : std::optional(QImage::Format_RGB888);
    case png::Gray:
        return hasTransparency(picture) ? std::nullopt : std::optional(QImage::Format_Grayscale8);
    default:
        return std::nullopt;
    }
}

using Keeper = std::shared_ptr<const TPngImage>;

void dropKeeper(void* keeper) {
    delete static_cast<Keeper*>(keeper);
}

} // namespace

QImage shownPicture(const std::shared_ptr<const TPngImage>& picture) {
    const std::optional<QImage::Format> format = rowFormat(*picture);
    if (!format)
        return pngPictureImage(*picture);
    // Each held row is preceded by one byte of the reader's own, hence a
    // line length of rowBytes() + 1. The image is read-only: a painter or a
    // write would detach into a copy of its own, never change the picture.
    auto keeper = std::make_unique<Keeper>(picture);
    QImage image(
        picture->row(0), static_cast<int>(picture->width()), static_cast<int>(picture->height()),
        static_cast<qsizetype>(picture->rowBytes() + 1), *format, dropKeeper, keeper.get());
    if (image.isNull())
        throw SysError(SysFailure::OutOfMemory);
    static_cast<void>(keeper.release()); // the image drops it with its last copy
    return image;
}
