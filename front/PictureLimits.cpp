#include "PictureLimits.h"

#include "PictureError.h"

#include <string>

void checkPixelBudget(std::int64_t width, std::int64_t height) {
    // Callers pass sizes read from 32-bit fields, so the product cannot
    // overflow 64 bits.
    if (width > 0 && height > 0 && width * height > MaxPicturePixelBytes / 4)
        throw PictureError(PictureFailure::PictureTooLarge,
                           {std::to_string(width), std::to_string(height)});
}
