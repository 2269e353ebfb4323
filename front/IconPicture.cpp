#include "IconPicture.h"

#include "ByteReader.h"
#include "PictureError.h"
#include "PictureLimits.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t DirHeaderSize = 6;
constexpr std::size_t EntrySize = 16;
constexpr std::uint16_t IconType = 1; // 2 would be a cursor

struct IconEntry {
    int index = 0;
    int width = 0;
    int height = 0;
    int colourBits = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t dataOffset = 0;
};

bool isPng(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    return data.size() >= 8 && std::equal(std::begin(signature), std::end(signature), data.begin());
}

// From the IHDR chunk, which a valid PNG has first: bit depth and colour type.
int pngBitsPerPixel(int bitDepth, int colourType) {
    switch (colourType) {
    case 2:
        return 3 * bitDepth;
    case 4:
        return 2 * bitDepth;
    case 6:
        return 4 * bitDepth;
    default:
        return bitDepth; // grey or palette
    }
}

// Colour depth in bits: the directory's bit count when it gives one; old
// icons leave it 0, and then the entry's own bitmap header or its palette
// size tells.
int colourBits(std::uint16_t bitCount, std::uint8_t paletteSize,
               std::span<const std::uint8_t> data) {
    if (bitCount != 0)
        return bitCount;
    if (isPng(data) && data.size() >= 26)
        return pngBitsPerPixel(data[24], data[25]);
    if (data.size() >= 16 && readU32(data, 0) >= 40)
        return readU16(data, 14);
    if (paletteSize != 0)
        return std::bit_width(static_cast<unsigned>(paletteSize - 1));
    return 8;
}

std::vector<IconEntry> readEntries(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < DirHeaderSize || readU16(bytes, 0) != 0 || readU16(bytes, 2) != IconType)
        return {};
    // A directory may claim more entries than the file has room for; only
    // those that fit are looked at.
    const std::size_t room = (bytes.size() - DirHeaderSize) / EntrySize;
    const std::size_t count = std::min<std::size_t>(readU16(bytes, 4), room);
    std::vector<IconEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const auto e = bytes.subspan(DirHeaderSize + i * EntrySize, EntrySize);
        IconEntry entry;
        entry.index = static_cast<int>(i);
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        entry.dataSize = readU32(e, 8);
        entry.dataOffset = readU32(e, 12);
        const std::uint64_t end = std::uint64_t{entry.dataOffset} + entry.dataSize;
        if (entry.dataSize == 0 || entry.dataOffset < DirHeaderSize || end > bytes.size())
            continue;
        entry.colourBits =
            colourBits(readU16(e, 6), e[2], bytes.subspan(entry.dataOffset, entry.dataSize));
        entries.push_back(entry);
    }
    return entries;
}

// True when `a` is the better choice. Ties keep the earlier entry.
bool better(const IconEntry& a, const IconEntry& b) {
    const bool a32 = a.width == 32 && a.height == 32;
    const bool b32 = b.width == 32 && b.height == 32;
    if (a32 != b32)
        return a32;
    if (!a32) {
        const int areaA = a.width * a.height;
        const int areaB = b.width * b.height;
        if (areaA != areaB)
            return areaA > areaB;
    }
    return a.colourBits > b.colourBits;
}

// The size the entry's own image declares, which is what a decoder goes by
// (the directory's sizes stop at 256). Data too short to declare one is left
// to the decoder to refuse.
void checkEntrySize(std::span<const std::uint8_t> data) {
    constexpr std::uint32_t CoreHeaderSize = 12;
    constexpr std::uint32_t InfoHeaderSize = 40;
    if (isPng(data)) {
        if (data.size() >= 24)
            checkPixelBudget(readU32Be(data, 16), readU32Be(data, 20));
        return;
    }
    if (data.size() < 16)
        return;
    // A bitmap entry's height counts its colour rows and its mask rows.
    const std::uint32_t headerSize = readU32(data, 0);
    if (headerSize == CoreHeaderSize)
        checkPixelBudget(readU16(data, 4), readU16(data, 6) / 2);
    else if (headerSize >= InfoHeaderSize)
        checkPixelBudget(std::abs(std::int64_t{readI32(data, 4)}),
                         std::abs(std::int64_t{readI32(data, 8)}) / 2);
}

std::vector<std::uint8_t> singleEntryIcon(std::span<const std::uint8_t> bytes,
                                          const IconEntry& entry) {
    const auto dirEntry = bytes.subspan(DirHeaderSize + entry.index * EntrySize, EntrySize);
    const auto data = bytes.subspan(entry.dataOffset, entry.dataSize);
    std::vector<std::uint8_t> out;
    out.reserve(DirHeaderSize + EntrySize + data.size());
    out.insert(out.end(), {0, 0, IconType, 0, 1, 0});
    out.insert(out.end(), dirEntry.begin(), dirEntry.begin() + 12);
    out.insert(out.end(), {DirHeaderSize + EntrySize, 0, 0, 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

const IconEntry* bestEntry(const std::vector<IconEntry>& entries) {
    const IconEntry* best = nullptr;
    for (const IconEntry& entry : entries) {
        if (!best || better(entry, *best))
            best = &entry;
    }
    return best;
}

} // namespace

int chooseIconEntry(std::span<const std::uint8_t> bytes) {
    const std::vector<IconEntry> entries = readEntries(bytes);
    const IconEntry* best = bestEntry(entries);
    return best ? best->index : -1;
}

Picture loadIconPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    const std::vector<IconEntry> entries = readEntries(bytes);
    const IconEntry* best = bestEntry(entries);
    if (!best)
        throw PictureError(PictureFailure::IconNotValid);
    checkEntrySize(bytes.subspan(best->dataOffset, best->dataSize));
    const std::vector<std::uint8_t> single = singleEntryIcon(bytes, *best);
    return decodeWith(decode, single, PictureFailure::IconNotValid);
}
