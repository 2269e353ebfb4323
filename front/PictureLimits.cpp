#include "PictureLimits.h"

#include "PictureError.h"

#include <string>

void checkPixelBudget(std::uint64_t width, std::uint64_t height) {
    constexpr std::uint64_t maxPixels = MaxPicturePixelBytes / 4;
    if (width > 0 && height > 0 && width > maxPixels / height)
        throw PictureError(PictureFailure::PictureTooLarge,
                           {std::to_string(width), std::to_string(height)});
}
