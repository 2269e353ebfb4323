#include "PictureError.h"
#include "QtPictureRegistry.h"
#include "SysError.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void tryLoad(const char* extension, std::span<const std::uint8_t> bytes) {
    try {
        const Picture picture = qtPictureRegistry().find(extension)->load(bytes);
        (void)picture.width();
    } catch (const PictureError&) {
        // Rejection with a message is the expected outcome for most inputs.
    } catch (const SysError&) {
        // A bitmap cut short is a stream read error, as the classic reader says.
    }
}

} // namespace

// Every input goes to every loader whose headers we parse: a bitmap seed
// mutated into an icon directory (or the reverse) is as interesting as
// either alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tryLoad("bmp", bytes);
    tryLoad("ico", bytes);
    tryLoad("jpg", bytes);
    tryLoad("gif", bytes);
    return 0;
}
