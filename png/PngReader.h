#pragma once

// Reads PNG bytes into a TPngImage: one pass over the chunks in file order,
// with every check and message of the reader in the order it applies them.

#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include <vector>

// Fast: when the whole run of IDAT chunks lies within the data, inflate it
// with libdeflate or ISA-L (ZlibStream.h) into an exactly sized buffer.
// Anything but a clean success at exactly the picture's size falls
// back to the zlib path, which alone decides what is accepted and which
// message a rejection carries. ZlibOnly skips the fast path (for tests that
// compare the two).
enum class InflatePath { Fast, ZlibOnly };

// The fast path's second thread, where ISA-L is built in (ZlibInflate.h). A
// stream that packs well is inflated in steps on this thread, without joining
// the IDAT chunks into one copy, while the other checks their CRCs and
// unfilters each row once it lies a deflate window behind the inflate. A
// stream that hardly packs is nearly all inflate and would leave that thread
// little to do: it is inflated in two halves at once instead
// (zlibstream::inflateSplit). Either thread failing stops both, and the zlib
// path decides as above.
struct PngReaderSettings {
    InflatePath path = InflatePath::Fast;
    // Filtered image data of at least this many bytes take two threads;
    // below it the second thread costs more than it saves (bench_png
    // --threads).
    std::size_t twoThreadsFrom = std::size_t{512} << 10;
    // Bytes inflated between two reports to the unfiltering thread.
    std::size_t step = std::size_t{128} << 10;
    // A stream that hardly packs is inflated in two halves from this many
    // bytes on; below it, one call finishes first.
    std::size_t splitFrom = std::size_t{768} << 10;
    // For fuzzing, so that streams of a few kilobytes split, every time: the
    // split's slack floor (this default is zlibstream::splitSlackFloor), and
    // whether this thread waits for the other's start (SplitSettings).
    std::size_t splitSlackFloor = std::size_t{256} << 10;
    bool splitWaitsForOther = false;
};

class PngReader {
public:
    explicit PngReader(std::span<const std::uint8_t> bytes, InflatePath path = InflatePath::Fast)
        : PngReader(bytes, PngReaderSettings{.path = path}) {}
    PngReader(std::span<const std::uint8_t> bytes, PngReaderSettings settings)
        : bytes_(bytes)
        , settings_(settings) {}
    // Bytes the caller is done with: where the one-thread fast path joins the
    // image data, it does so in place instead of into a copy
    // (JoinedImageData), leaving them changed.
    struct Scratch {};
    PngReader(std::span<std::uint8_t> bytes, Scratch, PngReaderSettings settings = {})
        : bytes_(bytes)
        , scratch_(bytes.data())
        , settings_(settings) {}

    TPngImage read();
    // Whether the last read's pixels came from the fast path (for tests:
    // the zlib path hides a fast path that failed).
    bool tookFastPath() const { return tookFastPath_; }
    // Whether the last read inflated its stream in two halves at once (for
    // tests: the split inflate falls back to one inflate without a trace).
    bool splitInflate() const { return splitInflate_; }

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
    static bool crcMatches(const Frame& f);
    static void checkCrc(const Frame& f);

    void readHeader(const Frame& f);
    void readPalette(const Frame& f);
    void readTransparency(const Frame& f);
    void readImageData(const Frame& first);
    bool inflateFast(const std::vector<Frame>& run);
    bool inflateOneThread(const std::vector<Frame>& run, const JoinedImageData& joined,
                          std::uint8_t* out, std::size_t size, std::size_t capacity);
    bool inflateTwoThreads(const std::vector<Frame>& run, std::uint8_t* out,
                           const png::PassPlan& plan, std::uint8_t* pixels);
    void keep(const Frame& f);

    std::span<const std::uint8_t> bytes_;
    std::uint8_t* scratch_ = nullptr; // bytes_ again, writable, for Scratch
    PngReaderSettings settings_;
    std::size_t pos_ = 0;
    TPngImage image_;
    bool seenPalette_ = false;
    bool seenTransparency_ = false;
    bool imageDone_ = false;
    bool tookFastPath_ = false;
    bool splitInflate_ = false;
};
