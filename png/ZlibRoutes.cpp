// Which backend (ZlibBackends.h) does which job: the table of the backends
// built in, each row saying what its library can do, and the routes chosen
// from it. CMake compiles a backend's unit in, and sets its PNGB64_HAVE_
// flag, where its library is installed; zlib is always there.

#include "ZlibBackends.h"

#include <algorithm>
#include <array>

namespace zlibstream {
namespace {

// In order of preference: the first row that can do a job does it.
constexpr ZlibBackend compiledIn[] = {
#if PNGB64_HAVE_ISAL
    // ISA-L's decoder beats libdeflate's on filtered photographs and
    // drawings, but not on streams that hardly pack (mostly literals). It
    // alone inflates in steps (for the reader's second thread) and splits a
    // stream between two threads; its deflate takes pieces that are mostly
    // literals, where it is much faster than libdeflate for the same size.
    {.name = "ISA-L",
     .inflate = isal::inflate,
     .inflateInSteps = isal::inflateInSteps,
     .inflateSplit = isal::inflateSplit,
     .deflateMostlyLiterals = isal::deflateMostlyLiterals},
#endif
#if PNGB64_HAVE_LIBDEFLATE
    // Well ahead of zlib in inflate, deflate and both checksums.
    {.name = "libdeflate",
     .inflate = libdeflate::inflate,
     .fastOnLiterals = true,
     .deflatePiece = libdeflate::deflatePiece,
     .adler32 = libdeflate::adler32,
     .crc32 = libdeflate::crc32},
#endif
    // No whole-stream inflate here: without a faster library the reader
    // takes its own zlib path (PngReader.h), which decides every outcome.
    {.name = "zlib",
     .deflatePiece = zlib::deflatePiece,
     .adler32 = zlib::adler32,
     .crc32 = zlib::crc32},
};

template <typename Can> const ZlibBackend* firstThat(Can can) {
    const auto* found = std::ranges::find_if(compiledIn, can);
    return found == std::end(compiledIn) ? nullptr : found;
}

// The backend for each job; null where none built in does it. Streams that
// hardly pack go whole to the inflate that is fast on literals where there
// is one, every other stream to the first whole inflate. zlib, the last row,
// does every deflate and checksum job, so those routes are never null.
//
// Chosen on first use rather than by the compiler: where null-pointer checks
// are kept (UBSan), whether a function's address is null is not a constant.
// A function-local static also serves callers that run before this file's
// own statics are made.
struct Routes {
    const ZlibBackend* wholeInflate =
        firstThat([](const ZlibBackend& b) { return b.inflate != nullptr; });
    const ZlibBackend* literalsInflate = [this] {
        const ZlibBackend* fast = firstThat(
            [](const ZlibBackend& b) { return b.inflate != nullptr && b.fastOnLiterals; });
        return fast != nullptr ? fast : wholeInflate;
    }();
    const ZlibBackend* steppedInflate =
        firstThat([](const ZlibBackend& b) { return b.inflateInSteps != nullptr; });
    const ZlibBackend* splitInflate =
        firstThat([](const ZlibBackend& b) { return b.inflateSplit != nullptr; });
    const ZlibBackend* pieceDeflate =
        firstThat([](const ZlibBackend& b) { return b.deflatePiece != nullptr; });
    const ZlibBackend* literalsDeflate =
        firstThat([](const ZlibBackend& b) { return b.deflateMostlyLiterals != nullptr; });
    const ZlibBackend* checksums =
        firstThat([](const ZlibBackend& b) { return b.adler32 != nullptr && b.crc32 != nullptr; });
    // The whole inflates alone, for tests to hold each to the contract.
    std::array<NamedInflate, std::size(compiledIn)> named{};
    std::size_t namedCount = 0;

    Routes() {
        for (const ZlibBackend& b : compiledIn)
            if (b.inflate != nullptr)
                named[namedCount++] = {b.name, b.inflate};
    }
};

const Routes& routes() {
    static const Routes chosen;
    return chosen;
}

} // namespace

std::span<const NamedInflate> inflateLibraries() {
    const Routes& r = routes();
    return {r.named.data(), r.namedCount};
}

bool haveFastInflate() {
    return routes().wholeInflate != nullptr;
}

// The packed size tells the streams that hardly pack apart before any
// inflate starts.
bool inflateExactly(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                    std::size_t& usedIn) {
    const Routes& r = routes();
    const ZlibBackend* b = hardlyPacks(input.size(), size) ? r.literalsInflate : r.wholeInflate;
    return b != nullptr && b->inflate(input, out, size, usedIn);
}

bool haveSteppedInflate() {
    return routes().steppedInflate != nullptr;
}

bool inflateInSteps(std::span<const std::span<const std::uint8_t>> pieces, std::uint8_t* out,
                    std::size_t size, std::size_t step, MadeSoFar& made,
                    std::size_t& piecesReached) {
    const ZlibBackend* b = routes().steppedInflate;
    return b != nullptr && b->inflateInSteps(pieces, out, size, step, made, piecesReached);
}

bool haveSplitInflate() {
    return routes().splitInflate != nullptr;
}

// Split streams are ones that hardly pack: where they are not split after
// all, they go whole to the inflate that is best on those.
bool inflateSplit(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                  std::size_t capacity, std::size_t& usedIn, const SplitSettings& settings,
                  bool* split) {
    if (split != nullptr)
        *split = false;
    const Routes& r = routes();
    if (r.splitInflate != nullptr)
        if (const std::optional<bool> done =
                r.splitInflate->inflateSplit(input, out, size, capacity, usedIn, settings, split))
            return *done;
    return r.literalsInflate != nullptr && r.literalsInflate->inflate(input, out, size, usedIn);
}

ByteBuffer deflatePiece(std::span<const std::uint8_t> data, int level, bool last) {
    return routes().pieceDeflate->deflatePiece(data, level, last);
}

bool deflateMostlyLiterals(std::span<const std::uint8_t> data, bool last, ByteBuffer& packed,
                           const DeflatedSize& usualSize) {
    const ZlibBackend* b = routes().literalsDeflate;
    return b != nullptr && b->deflateMostlyLiterals(data, last, packed, usualSize);
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    return routes().checksums->adler32(data);
}

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return routes().checksums->crc32(crc, data);
}

} // namespace zlibstream
