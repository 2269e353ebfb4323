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

// The fast path on two threads, where ISA-L is built in (ZlibInflate.h):
// this thread inflates the IDAT chunks as they lie in the data, with no
// joined copy, and another unfilters the rows a window's length behind it.
// Either failing stops both, and the zlib path decides as above.
struct PngReaderSettings {
    InflatePath path = InflatePath::Fast;
    // Filtered image data of at least this many bytes take two threads;
    // below it a thread costs more than it saves.
    std::size_t twoThreadsFrom = std::size_t{1} << 20;
    // Bytes inflated between two reports to the unfiltering thread.
    std::size_t step = std::size_t{128} << 10;
};

class PngReader {
public:
    explicit PngReader(std::span<const std::uint8_t> bytes, InflatePath path = InflatePath::Fast)
        : PngReader(bytes, PngReaderSettings{.path = path}) {}
    PngReader(std::span<const std::uint8_t> bytes, PngReaderSettings settings)
        : bytes_(bytes)
        , settings_(settings) {}

    TPngImage read();
    // Whether the last read's pixels came from the fast path (for tests:
    // the zlib path hides a fast path that failed).
    bool tookFastPath() const { return tookFastPath_; }

private:
    struct Frame {
        std::uint32_t length = 0;
        const std::uint8_t* type = nullptr;
        const std::uint8_t* data = nullptr;
        std::size_t next = 0;
        bool is(const char* name) const;
    };

    Frame frameAt(std::size_t pos) const;
    void requireWhole(const Frame& f) const;
    static bool crcMatches(const Frame& f);
    static void checkCrc(const Frame& f);

    void readHeader(const Frame& f);
    void readPalette(const Frame& f);
    void readTransparency(const Frame& f);
    void readImageData(const Frame& first);
    bool inflateFast(const std::vector<Frame>& run);
    bool unfilteredLiterals(const png::Header& h, std::size_t size) const;
    bool inflateOneThread(const std::vector<Frame>& run, std::uint8_t* out, std::size_t size);
    bool inflateTwoThreads(const std::vector<Frame>& run, std::uint8_t* out,
                           const png::PassPlan& plan, std::uint8_t* pixels);
    void keep(const Frame& f);

    std::span<const std::uint8_t> bytes_;
    PngReaderSettings settings_;
    std::size_t pos_ = 0;
    TPngImage image_;
    bool seenPalette_ = false;
    bool seenTransparency_ = false;
    bool imageDone_ = false;
    bool tookFastPath_ = false;
};
