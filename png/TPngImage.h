#pragma once

// A picture in PNG form: loaded from PNG bytes, holding its header, its
// pixels as native samples and the chunks it was read with, and saved again
// as PNG. Free of Qt so that the window, the loaders and the command line
// share it.
//
// Reading rules, written down once:
// - Every chunk's CRC is checked before its content is used, except cHRM
//   chunks and IDAT chunks met after the image data is complete.
// - The image data is inflated only as far as the picture needs; whatever
//   follows (the zlib checksum, further IDAT chunks) is not looked at, and
//   the reader stops at IEND: trailing bytes are ignored. zlib decides what is
//   accepted; libdeflate or ISA-L inflates the whole IDAT run first (in one
//   call, in steps, or in two halves at once: PngReader.h), and its result is
//   used only when the stream ends cleanly at exactly the picture's size.
// - Memory: one pixel buffer; the fast path may add a joined copy of the
//   compressed data (where it inflates several IDAT chunks as one piece) and
//   a buffer of pass rows for interlaced pictures, both freed when the load
//   returns.
// - A picture is refused with PngError(TooManyPixels), before anything is allocated,
//   when its pixels as held (rows of native samples) or as 8-bit RGBA would
//   exceed maxPixelBytes (1 GiB).
// - Palette indices beyond the palette show as opaque black; a transparent
//   colour (tRNS of gray or RGB pictures) is compared within the bit depth.
// - Ancillary chunks (known or not) are kept as read, in file order; the run
//   of IDAT chunks is kept as one entry without data (its pixels are held
//   instead). A repeated IHDR or PLTE, a PLTE after the image data, and IDAT
//   chunks after the image data are not kept.

#include "ByteBuffer.h"
#include "PngErrors.h"
#include "PngFormat.h"
#include "PngRgba.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

class TPngImage {
public:
    struct Chunk {
        std::string type;
        std::vector<std::uint8_t> data;
    };

    static constexpr std::uint64_t maxPixelBytes = std::uint64_t{1} << 30;

    TPngImage();
    // A picture of 8-bit RGBA pixels (straight alpha), `height` rows of
    // `width` * 4 bytes, `stride` apart: a picture from elsewhere (the
    // clipboard) that our writer then saves. Throws PngError(SizeTooLarge)
    // above 65535 pixels either way, PngError(TooManyPixels) above the limit.
    static TPngImage fromRgba8(std::uint32_t width, std::uint32_t height,
                               const std::uint8_t* pixels, std::size_t stride);

    // Each load replaces the picture only when it succeeds; on failure the
    // object keeps what it held and the exception carries the message.
    void loadFromMemory(std::span<const std::uint8_t> bytes);
    // The same for bytes the caller is done with (a decode's own buffer): the
    // reader may join the image data in place instead of copying it, so the
    // bytes are left changed.
    void loadFromScratch(std::span<std::uint8_t> bytes);
    void loadFromStream(std::istream& in);
    // SysError(CannotOpen) with the system's reason when unreadable.
    void loadFromFile(const std::filesystem::path& path);

    // An empty picture is never written: PngError(EmptyImage). Failures of
    // the system are SysError; a stream that fails is SysError(WriteFailed).
    void saveToStream(std::ostream& out) const;
    std::vector<std::uint8_t> saveToMemory() const;
    // Whole or not at all (AtomicFile): an existing file is either replaced
    // whole or left as it was; SysError(CannotCreate) names `path`.
    void saveToFile(const std::filesystem::path& path) const;

    bool empty() const { return pixels_.empty(); }
    std::uint32_t width() const { return header_.width; }
    std::uint32_t height() const { return header_.height; }
    int bitDepth() const { return header_.bitDepth; }
    int colorType() const { return header_.colorType; }
    int interlaceMethod() const { return header_.interlace; }

    // Native samples, row by row, as the PNG holds them after unfiltering
    // and de-interlacing (16-bit samples big-endian, low depths packed).
    std::size_t rowBytes() const { return stride_ == 0 ? 0 : stride_ - 1; }
    const std::uint8_t* row(std::uint32_t y) const {
        return pixels_.data() + std::size_t{y} * stride_ + 1;
    }

    // Straight (not premultiplied) RGBA; 16-bit samples give their high byte
    // for 8 bits, low depths are scaled up to the full range.
    std::vector<std::uint8_t> toRgba8() const;
    std::vector<std::uint16_t> toRgba16() const;
    // Into the caller's buffer: `height()` rows of `width() * 4` bytes, `stride`
    // apart, each byte written once. `path` picks the row loops (for tests;
    // see PngRgba.h).
    void toRgba8(std::uint8_t* out, std::size_t stride,
                 png::RgbaPath path = png::RgbaPath::Best) const;

    const std::vector<Chunk>& chunks() const { return chunks_; }
    // Bytes of compressed image data in the IDAT chunks that were read.
    std::uint64_t imageDataBytes() const { return imageDataBytes_; }

private:
    friend class PngReader;
    friend class PngWriter;

    png::Header header_;
    ByteBuffer pixels_;      // height rows of `stride_` bytes; a row's first byte is unused
    std::size_t stride_ = 0; // rowBytes() + 1
    std::vector<std::uint8_t> palette_; // RGB triples
    std::vector<std::uint8_t> paletteAlpha_;
    bool hasTransparentColor_ = false;
    std::uint16_t transparent_[3] = {0, 0, 0}; // gray in [0], or R G B
    std::vector<Chunk> chunks_;
    std::uint64_t imageDataBytes_ = 0;
};
