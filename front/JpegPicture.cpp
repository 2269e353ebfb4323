#include "JpegPicture.h"

#include "PictureLimits.h"
#include "PictureOrientation.h"
#include "TiffPicture.h"

#include <optional>
#include <string_view>

namespace {

enum Marker : std::uint8_t {
    StartOfImage = 0xd8,
    StartOfScan = 0xda,
    EndOfImage = 0xd9,
    App1 = 0xe1,
    FirstFrame = 0xc0, // SOF0 to SOF15, less DHT (c4), JPG (c8) and DAC (cc)
    LastFrame = 0xcf,
    HuffmanTables = 0xc4,
    Extension = 0xc8,
    ArithmeticConditioning = 0xcc,
};

bool isFrameHeader(std::uint8_t marker) {
    return marker >= FirstFrame && marker <= LastFrame && marker != HuffmanTables &&
           marker != Extension && marker != ArithmeticConditioning;
}

// One marker segment before the image data: its marker and its payload (the
// bytes after the length field).
struct Segment {
    std::uint8_t marker;
    std::span<const std::uint8_t> payload;
};

// Calls `visit` for each segment from the start of the file to the first
// scan, until it returns true; stops silently where the file is not laid out
// as JPEG.
template <class Visit> void forEachSegment(std::span<const std::uint8_t> bytes, Visit visit) {
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != StartOfImage)
        return;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xff)
            return;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xff) { // fill bytes before a marker
            ++at;
            continue;
        }
        if (marker == StartOfScan || marker == EndOfImage)
            return;
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length < 2 || length > bytes.size() - at - 2)
            return;
        if (visit(Segment{marker, bytes.subspan(at + 4, length - 2)}))
            return;
        at += 2 + length;
    }
}

// The width and height of the first frame header.
void checkDeclaredSize(std::span<const std::uint8_t> bytes) {
    forEachSegment(bytes, [](const Segment& segment) {
        if (!isFrameHeader(segment.marker))
            return false;
        const auto p = segment.payload;
        if (p.size() >= 5) {
            const std::uint32_t height = std::uint32_t{p[1]} << 8 | p[2];
            const std::uint32_t width = std::uint32_t{p[3]} << 8 | p[4];
            checkPixelBudget(width, height);
        }
        return true;
    });
}

} // namespace

int jpegOrientation(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view exif{"Exif\0\0", 6};
    int orientation = 1;
    forEachSegment(bytes, [&](const Segment& segment) {
        const auto p = segment.payload;
        if (segment.marker != App1 || p.size() < exif.size() ||
            std::string_view(reinterpret_cast<const char*>(p.data()), exif.size()) != exif)
            return false;
        orientation = tiffOrientation(p.subspan(exif.size()));
        return true;
    });
    return orientation;
}

Picture loadJpegPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    checkDeclaredSize(bytes);
    return orientPicture(decodeWith(decode, bytes, PictureFailure::JpegNotValid),
                         jpegOrientation(bytes));
}
