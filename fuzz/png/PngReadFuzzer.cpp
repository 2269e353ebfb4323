// Reader, then writer and reader again: any input either is refused with a
// PngError or loads, and what we write from it loads with the same pixels.
// The libdeflate fast path and the zlib path must agree on every input:
// same pixels, or same message. Anything else is a find.

#include "PngReader.h"
#include "SysError.h"
#include "TPngImage.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

struct Outcome {
    std::string message;
    TPngImage image;
};

Outcome decode(std::span<const std::uint8_t> bytes, InflatePath path) {
    Outcome o;
    try {
        o.image = PngReader(bytes, path).read();
    } catch (const PngError& e) {
        o.message = e.what();
    } catch (const SysError& e) { // out of memory: a refusal like the others
        o.message = e.what();
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const Outcome fast = decode(bytes, InflatePath::Fast);
    const Outcome zlib = decode(bytes, InflatePath::ZlibOnly);
    if (fast.message != zlib.message)
        std::abort();
    if (!fast.message.empty())
        return 0;
    const TPngImage& image = fast.image;
    if (image.toRgba16() != zlib.image.toRgba16())
        std::abort();
    TPngImage again;
    again.loadFromMemory(image.saveToMemory());
    if (again.width() != image.width() || again.height() != image.height() ||
        again.colorType() != image.colorType() ||
        again.interlaceMethod() != image.interlaceMethod() || again.toRgba16() != image.toRgba16())
        std::abort();
    return 0;
}
