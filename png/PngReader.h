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
// this thread inflates the IDAT chunks in steps, without joining them into
// one copy, and another checks their CRCs and unfilters each row once it
// lies a deflate window behind the inflate. Either failing stops both, and
// the zlib path decides as above. Streams that hardly pack stay on one
// thread (PngReader.cpp).
struct PngReaderSettings {
    InflatePath path = InflatePath::Fast;
    // Filtered image data of at least this many bytes take two threads. With
    // a free core, RGB pictures of 0.6, 0.9, 2.4 and 18 MB decode 1.14-1.16,
    // 1.11-1.16, 1.20-1.28 and 1.29-1.32 times as fast as on one thread
    // (0.2 MB: 0.84-0.86); with both threads held to one core, 1.03-1.09
    // times (bench_png --threads, under taskset -c 0).
    std::size_t twoThreadsFrom = std::size_t{512} << 10;
    // Bytes inflated between two reports to the unfiltering thread (64 KiB
    // to 512 KiB measure alike).
    std::size_t step = std::size_t{128} << 10;
    // A stream of at least this many bytes that hardly packs is inflated in
    // two halves at once (zlibstream::inflateSplit): there the inflate is
    // nearly all the work, and the stepped inflate above would leave the
    // other thread little to do. Palette pictures with 0.7 MB of stream
    // split 0.95 times as fast as one call, 0.8 to 1.3 MB 1.11-1.29 times
    // and 1.9 MB 1.45 times; held to one core, noisy 16-bit RGB of 18 MB
    // split 0.87-0.88 times as fast.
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
