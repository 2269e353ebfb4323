#include "PngLoader.h"

#include "LargeBuffer.h"
#include "TPngImage.h"

#include <utility>

Picture pictureOf(const TPngImage& png) {
    if (png.empty())
        return {};
    // The reader refused anything above its pixel limit, so the size fits.
    const std::size_t stride = std::size_t{png.width()} * 4;
    LargeBuffer pixels(stride * png.height());
    png.toRgba8(pixels.data(), stride);
    return Picture::fromRgba(png.width(), png.height(), std::move(pixels));
}

Picture loadPngPicture(std::span<const std::uint8_t> bytes) {
    TPngImage png;
    png.loadFromMemory(bytes);
    return pictureOf(png);
}
