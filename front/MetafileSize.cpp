#include "MetafileSize.h"

#include <algorithm>
#include <cmath>

PreviewSize previewSize(double naturalWidth, double naturalHeight) {
    if (!(naturalWidth > 0) || !(naturalHeight > 0) || !std::isfinite(naturalWidth) ||
        !std::isfinite(naturalHeight))
        return {0, 0, 0};
    double scale = 1;
    scale = std::min(scale, std::sqrt(kMaxPreviewPixels / (naturalWidth * naturalHeight)));
    scale = std::min(scale, kMaxPreviewSide / naturalWidth);
    scale = std::min(scale, kMaxPreviewSide / naturalHeight);
    // A sliver still shows as one pixel rather than vanishing.
    const int width = std::max(1, static_cast<int>(std::lround(naturalWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(naturalHeight * scale)));
    return {static_cast<std::uint32_t>(std::min(width, static_cast<int>(kMaxPreviewSide))),
            static_cast<std::uint32_t>(std::min(height, static_cast<int>(kMaxPreviewSide))), scale};
}
