#include "GifPicture.h"

#include "PictureLimits.h"

Picture loadGifPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    // "GIF87a" or "GIF89a", then the screen's width and height, low byte first.
    if (bytes.size() >= 10)
        checkPixelBudget(std::uint32_t{bytes[6]} | std::uint32_t{bytes[7]} << 8,
                         std::uint32_t{bytes[8]} | std::uint32_t{bytes[9]} << 8);
    return decodeWith(decode, bytes, PictureFailure::GifNotValid);
}
