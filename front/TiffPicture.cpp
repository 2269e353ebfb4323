#include "TiffPicture.h"

#include "PictureError.h"
#include "PictureLimits.h"

#include <optional>

namespace {

enum Tag : std::uint16_t { ImageWidth = 256, ImageLength = 257, Orientation = 274 };
enum FieldType : std::uint16_t { Short = 3, Long = 4, Long8 = 16 };

// Numbers in the file's own byte order, read only where the caller checked
// that they lie inside the file.
class TiffReader {
public:
    TiffReader(std::span<const std::uint8_t> bytes, bool bigEndian)
        : bytes_(bytes)
        , bigEndian_(bigEndian) {}

    bool holds(std::uint64_t at, std::uint64_t length) const {
        return at <= bytes_.size() && length <= bytes_.size() - at;
    }

    std::uint64_t number(std::uint64_t at, int size) const {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian_ ? 8 * (size - 1 - i) : 8 * i;
            value |= std::uint64_t{bytes_[static_cast<std::size_t>(at) + i]} << shift;
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

// The layout of a directory: classic TIFF counts entries in 16 bits and keeps
// values of up to 4 bytes in an entry of 12; BigTIFF counts in 64 bits and
// keeps up to 8 bytes in an entry of 20.
struct DirectoryLayout {
    int countSize;
    int entrySize;
    int countFieldSize; // the entry's count of values
};

constexpr DirectoryLayout Classic{2, 12, 4};
constexpr DirectoryLayout Big{8, 20, 8};

// What the first page's directory declares; what cannot be read stays
// unknown.
struct FirstPage {
    std::optional<std::uint64_t> width;
    std::optional<std::uint64_t> height;
    std::optional<std::uint64_t> orientation;
};

std::optional<std::uint64_t> entryValue(const TiffReader& in, std::uint64_t entry,
                                        const DirectoryLayout& layout) {
    const auto type = static_cast<std::uint16_t>(in.number(entry + 2, 2));
    if (in.number(entry + 4, layout.countFieldSize) != 1)
        return std::nullopt;
    const std::uint64_t value = entry + 4 + layout.countFieldSize;
    switch (type) {
    case Short:
        return in.number(value, 2);
    case Long:
        return in.number(value, 4);
    case Long8:
        return layout.entrySize == Big.entrySize ? std::optional(in.number(value, 8))
                                                 : std::nullopt;
    default:
        return std::nullopt;
    }
}

FirstPage readFirstPage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8)
        return {};
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    const bool big = bytes[0] == 'M' && bytes[1] == 'M';
    if (!little && !big)
        return {};
    const TiffReader in(bytes, big);
    const std::uint64_t version = in.number(2, 2);
    if ((version != 42 && version != 43) || (version == 43 && bytes.size() < 16))
        return {};
    const DirectoryLayout& layout = version == 42 ? Classic : Big;
    const std::uint64_t directory = version == 42 ? in.number(4, 4) : in.number(8, 8);
    if (!in.holds(directory, layout.countSize))
        return {};
    const std::uint64_t count = in.number(directory, layout.countSize);
    FirstPage page;
    const std::uint64_t first = directory + layout.countSize;
    for (std::uint64_t i = 0; i < count && in.holds(first + i * layout.entrySize, layout.entrySize);
         ++i) {
        const std::uint64_t entry = first + i * layout.entrySize;
        const auto tag = static_cast<std::uint16_t>(in.number(entry, 2));
        if (tag == ImageWidth)
            page.width = entryValue(in, entry, layout);
        else if (tag == ImageLength)
            page.height = entryValue(in, entry, layout);
        else if (tag == Orientation)
            page.orientation = entryValue(in, entry, layout);
    }
    return page;
}

void checkDeclaredSize(std::span<const std::uint8_t> bytes) {
    const FirstPage page = readFirstPage(bytes);
    if (!page.width || !page.height)
        return;
    checkPixelBudget(*page.width, *page.height);
}

} // namespace

int tiffOrientation(std::span<const std::uint8_t> bytes) {
    const std::optional<std::uint64_t> orientation = readFirstPage(bytes).orientation;
    if (!orientation || *orientation < 1 || *orientation > 8)
        return 1;
    return static_cast<int>(*orientation);
}

Picture loadTiffPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    checkDeclaredSize(bytes);
    return decodeWith(decode, bytes, PictureFailure::TiffNotValid);
}
