#pragma once

// Reads PNG bytes into a TPngImage: one pass over the chunks in file order,
// with every check and message of the reader in the order it applies them.

#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include <vector>

// Fast: when the whole run of IDAT chunks lies within the data, inflate it in
// one call with libdeflate or ISA-L (ZlibStream.h) into an exactly sized
// buffer. Anything but a clean success at exactly the picture's size falls
// back to the zlib path, which alone decides what is accepted and which
// message a rejection carries. ZlibOnly skips the fast path (for tests that
// compare the two).
enum class InflatePath { Fast, ZlibOnly };

class PngReader {
public:
    explicit PngReader(std::span<const std::uint8_t> bytes, InflatePath path = InflatePath::Fast)
        : bytes_(bytes)
        , path_(path) {}
    // Bytes the caller is done with: the fast path joins the image data in
    // place instead of into a copy (JoinedImageData), leaving them changed.
    struct Scratch {};
    PngReader(std::span<std::uint8_t> bytes, Scratch, InflatePath path = InflatePath::Fast)
        : bytes_(bytes)
        , scratch_(bytes.data())
        , path_(path) {}

    TPngImage read();

private:
    struct Frame {
        std::uint32_t length = 0;
        const std::uint8_t* type = nullptr;
        const std::uint8_t* data = nullptr;
        std::size_t next = 0;
        bool is(const char* name) const;
    };

    class JoinedImageData;

    Frame frameAt(std::size_t pos) const;
    void requireWhole(const Frame& f) const;
    static void checkCrc(const Frame& f);

    void readHeader(const Frame& f);
    void readPalette(const Frame& f);
    void readTransparency(const Frame& f);
    void readImageData(const Frame& first);
    bool inflateFast(const std::vector<Frame>& run);
    void keep(const Frame& f);

    std::span<const std::uint8_t> bytes_;
    std::uint8_t* scratch_ = nullptr; // bytes_ again, writable, for Scratch
    InflatePath path_;
    std::size_t pos_ = 0;
    TPngImage image_;
    bool seenPalette_ = false;
    bool seenTransparency_ = false;
    bool imageDone_ = false;
};
