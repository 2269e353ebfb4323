#pragma once

// The fast inflates behind zlibstream::inflateExactly and the reader's other
// routes; which backend takes which route is ZlibRoutes.cpp's choice.

#include "ZlibStream.h"

namespace zlibstream {

using InflateFunction = bool (*)(std::span<const std::uint8_t> input, std::uint8_t* out,
                                 std::size_t size, std::size_t& usedIn);

// Every library inflateExactly may hand a stream to, so that tests hold each
// to the contract whichever streams it is given.
struct NamedInflate {
    const char* name;
    InflateFunction inflate;
};
std::span<const NamedInflate> inflateLibraries();

// Whether a stream of `compressed` bytes for `size` bytes of output hardly
// packs (more than 3/4): mostly literals, where libdeflate outruns ISA-L.
inline bool hardlyPacks(std::size_t compressed, std::size_t size) {
    return compressed / 3 > size / 4;
}

// Inflating in steps, so that another thread can work on the output behind
// the inflate: the zlib stream held in `pieces` (IDAT chunks, in order) goes
// into `size` bytes at `out`, at most `step` bytes per call, and after each
// call `made` is told how many bytes at `out` are final; it returns false to
// stop the inflate. The inflate reads back into its own output as far as the
// deflate window (windowBytes) reaches; bytes further behind the last figure
// told are no longer touched. True only when the stream ends cleanly at
// exactly `size`, as inflateExactly; `piecesReached` then counts the pieces
// the stream reached into, empty ones between them included. Where no library
// here inflates in steps (haveSteppedInflate), always false.
inline constexpr std::size_t windowBytes = std::size_t{32} << 10;

class MadeSoFar {
public:
    virtual bool made(std::size_t bytes) = 0;

protected:
    ~MadeSoFar() = default;
};

bool haveSteppedInflate();
bool inflateInSteps(std::span<const std::span<const std::uint8_t>> pieces, std::uint8_t* out,
                    std::size_t size, std::size_t step, MadeSoFar& made,
                    std::size_t& piecesReached);

// Room for where the two halves meet to lie up to a sixteenth of `size`
// (and 128 KiB, for the block the other thread starts at: half the floor)
// away from where the input's split puts it.
inline constexpr std::size_t splitSlackFloor = std::size_t{256} << 10;
inline std::size_t splitSlack(std::size_t size, std::size_t floor = splitSlackFloor) {
    return size / 8 + floor;
}

// Inflating one stream on two threads, for streams that hardly pack (where
// the stepped inflate leaves the other thread little to do): the other
// thread looks for a block boundary from byte `searchFrom` of the input on
// and inflates from there to the end, while this thread inflates up to it.
// The other thread writes a little further on than its bytes belong, so
// `capacity` bytes at `out` are written to, at least `size` + splitSlack
// with the settings' floor (pages never touched cost nothing). The contract
// is inflateExactly's, whatever either thread meets; `split` tells whether
// the other thread's half was used (for tests). Where it cannot be had
// (haveSplitInflate), one thread inflates the whole stream.
struct SplitSettings {
    std::size_t searchFrom = 0;
    // For tests and fuzzing: wait for the other thread's start however late
    // it comes, instead of going on alone.
    bool waitForOther = false;
    // For fuzzing: a smaller floor lets streams of a few kilobytes split.
    std::size_t slackFloor = splitSlackFloor;
};

// Where the other thread best starts looking in a stream of `inputSize`
// bytes: past the middle by 128 KiB, since before its inflate it finds its
// start and tries it out, so that the two halves end about together.
inline std::size_t splitSearchFrom(std::size_t inputSize) {
    constexpr std::size_t lead = std::size_t{256} << 10;
    return inputSize > lead ? (inputSize + lead) / 2 : inputSize / 2;
}

bool haveSplitInflate();
bool inflateSplit(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                  std::size_t capacity, std::size_t& usedIn, const SplitSettings& settings,
                  bool* split = nullptr);

} // namespace zlibstream
