// Reader, then writer and reader again: any input either is refused with a
// PngError or loads, and what we write from it loads with the same pixels.
// Anything else (a crash, a sanitizer report, another exception) is a find.

#include "TPngImage.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPngImage image;
    try {
        image.loadFromMemory(std::span<const std::uint8_t>(data, size));
    } catch (const PngError&) {
        return 0;
    }
    TPngImage again;
    again.loadFromMemory(image.saveToMemory());
    if (again.width() != image.width() || again.height() != image.height() ||
        again.colorType() != image.colorType() ||
        again.interlaceMethod() != image.interlaceMethod() || again.toRgba16() != image.toRgba16())
        std::abort();
    return 0;
}
