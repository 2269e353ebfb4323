#include "BitmapPicture.h"

#include "ByteReader.h"
#include "PictureError.h"
#include "PictureLimits.h"
#include "SysError.h"

#include <algorithm>

namespace {

constexpr std::uint64_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12; // OS/2 1.x: 16-bit sizes, 3-byte colours
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t V4HeaderSize = 108; // first with the colour masks inside

enum Compression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

[[noreturn]] void streamReadError() {
    throw SysError(SysFailure::ReadFailed);
}

[[noreturn]] void notValid() {
    throw PictureError(PictureFailure::BitmapNotValid);
}

struct BitmapHeader {
    std::uint32_t pixelOffset = 0; // from the file header; may be 0
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative for rows stored top-down
    std::uint32_t bitCount = 0;
    std::uint32_t compression = Rgb;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
};

BitmapHeader readHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < FileHeaderSize)
        streamReadError();
    if (bytes[0] != 'B' || bytes[1] != 'M')
        notValid();
    BitmapHeader h;
    h.pixelOffset = readU32(bytes, 10);
    if (bytes.size() < FileHeaderSize + 4)
        streamReadError();
    h.headerSize = readU32(bytes, 14);
    if (h.headerSize < CoreHeaderSize)
        notValid();
    if (bytes.size() < FileHeaderSize + h.headerSize)
        streamReadError();
    const auto info = bytes.subspan(FileHeaderSize);
    if (h.headerSize < InfoHeaderSize) {
        h.width = readU16(info, 4);
        h.height = readU16(info, 6);
        h.bitCount = readU16(info, 10);
        return h;
    }
    h.width = readI32(info, 4);
    h.height = readI32(info, 8);
    h.bitCount = readU16(info, 14);
    h.compression = readU32(info, 16);
    h.imageSize = readU32(info, 20);
    h.coloursUsed = readU32(info, 32);
    return h;
}

// Where the pixel rows begin when the file holds everything it announces:
// after the headers, the colour masks (when not inside the header) and the
// colour table, or at the file header's offset when that lies further on.
std::uint64_t pixelStart(const BitmapHeader& h) {
    std::uint64_t at = FileHeaderSize + h.headerSize;
    const bool masks = h.compression == BitFields || h.compression == AlphaBitFields;
    if (masks && h.headerSize < V4HeaderSize)
        at += h.compression == AlphaBitFields ? 16 : 12;
    if (h.bitCount <= 8) {
        const std::uint64_t colours = h.coloursUsed ? h.coloursUsed : 1u << h.bitCount;
        at += colours * (h.headerSize == CoreHeaderSize ? 3 : 4);
    }
    return std::max<std::uint64_t>(at, h.pixelOffset);
}

std::uint64_t pixelBytes(const BitmapHeader& h) {
    if (h.compression == Rle8 || h.compression == Rle4)
        return h.imageSize; // the runs' length; 0 when the writer left it out
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
    return rowBytes * static_cast<std::uint64_t>(h.height < 0 ? -h.height : h.height);
}

void checkHeader(const BitmapHeader& h, std::uint64_t fileSize) {
    const bool knownDepth = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 ||
                            h.bitCount == 16 || h.bitCount == 24 || h.bitCount == 32;
    const bool knownCompression = h.compression == Rgb || h.compression == Rle8 ||
                                  h.compression == Rle4 || h.compression == BitFields ||
                                  h.compression == AlphaBitFields;
    if (!knownDepth || !knownCompression || h.width <= 0 || h.height == 0)
        notValid();
    if (h.bitCount <= 8 && h.coloursUsed > 256)
        notValid();
    checkPixelBudget(h.width, h.height < 0 ? -h.height : h.height);
    // Width and height are below 2^31 and bitCount at most 32, so nothing here
    // overflows 64 bits.
    if (pixelStart(h) + pixelBytes(h) > fileSize)
        streamReadError();
}

} // namespace

Picture loadBitmapPicture(std::span<const std::uint8_t> bytes, const PlatformDecoder& decode) {
    if (bytes.empty())
        return {};
    checkHeader(readHeader(bytes), bytes.size());
    return decodeWith(decode, bytes, PictureFailure::BitmapNotValid);
}
