#include "PlatformDecoder.h"

Picture decodeWith(const PlatformDecoder& decode, std::span<const std::uint8_t> bytes,
                   PictureFailure notValid) {
    const Picture picture = decode(bytes);
    if (picture.empty())
        throw PictureError(notValid);
    return toRgba(picture);
}
