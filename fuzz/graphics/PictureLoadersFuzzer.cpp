#include "BitmapPicture.h"
#include "IconPicture.h"
#include "PictureError.h"
#include "SysError.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void tryLoad(QImage (*load)(std::span<const std::uint8_t>), std::span<const std::uint8_t> bytes) {
    try {
        const QImage image = load(bytes);
        (void)image.width();
    } catch (const PictureError&) {
        // Rejection with a message is the expected outcome for most inputs.
    } catch (const SysError&) {
        // A bitmap cut short is a stream read error, as the classic reader says.
    }
}

} // namespace

// Every input goes to both loaders: a bitmap seed mutated into an icon
// directory (or the reverse) is as interesting as either alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    tryLoad(loadBitmapPicture, bytes);
    tryLoad(loadIconPicture, bytes);
    return 0;
}
