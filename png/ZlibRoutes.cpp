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

template <typename Can> constexpr const ZlibBackend* firstThat(Can can) {
    const auto* found = std::ranges::find_if(compiledIn, can);
    return found == std::end(compiledIn) ? nullptr : found;
}

// Whether a route has a backend; a function, since the compiler warns of a
// comparison with null that it can already decide.
constexpr bool builtIn(const ZlibBackend* route) {
    return route != nullptr;
}

// The backend for each job; null where none built in does it. Streams that
// hardly pack go whole to the inflate that is fast on literals where there
// is one, every other stream to the first whole inflate.
constexpr const ZlibBackend* wholeInflate =
    firstThat([](const ZlibBackend& b) { return b.inflate != nullptr; });
constexpr const ZlibBackend* literalsInflate = [] {
    const ZlibBackend* fast =
        firstThat([](const ZlibBackend& b) { return b.inflate != nullptr && b.fastOnLiterals; });
    return builtIn(fast) ? fast : wholeInflate;
}();
constexpr const ZlibBackend* steppedInflate =
    firstThat([](const ZlibBackend& b) { return b.inflateInSteps != nullptr; });
constexpr const ZlibBackend* splitInflate =
    firstThat([](const ZlibBackend& b) { return b.inflateSplit != nullptr; });
constexpr const ZlibBackend* pieceDeflate =
    firstThat([](const ZlibBackend& b) { return b.deflatePiece != nullptr; });
constexpr const ZlibBackend* literalsDeflate =
    firstThat([](const ZlibBackend& b) { return b.deflateMostlyLiterals != nullptr; });
constexpr const ZlibBackend* checksums =
    firstThat([](const ZlibBackend& b) { return b.adler32 != nullptr && b.crc32 != nullptr; });
static_assert(builtIn(pieceDeflate) && builtIn(checksums), "zlib is always built in");

// The whole inflates alone, for tests to hold each to the contract.
constexpr auto namedInflates = [] {
    constexpr auto count = static_cast<std::size_t>(std::ranges::count_if(
        compiledIn, [](const ZlibBackend& b) { return b.inflate != nullptr; }));
    std::array<NamedInflate, count> named{};
    std::size_t i = 0;
    for (const ZlibBackend& b : compiledIn)
        if (b.inflate != nullptr)
            named[i++] = {b.name, b.inflate};
    return named;
}();

} // namespace

std::span<const NamedInflate> inflateLibraries() {
    return namedInflates;
}

bool haveFastInflate() {
    return builtIn(wholeInflate);
}

// The packed size tells the streams that hardly pack apart before any
// inflate starts.
bool inflateExactly(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                    std::size_t& usedIn) {
    const ZlibBackend* b = hardlyPacks(input.size(), size) ? literalsInflate : wholeInflate;
    return b != nullptr && b->inflate(input, out, size, usedIn);
}

bool haveSteppedInflate() {
    return builtIn(steppedInflate);
}

bool inflateInSteps(std::span<const std::span<const std::uint8_t>> pieces, std::uint8_t* out,
                    std::size_t size, std::size_t step, MadeSoFar& made,
                    std::size_t& piecesReached) {
    return builtIn(steppedInflate) &&
           steppedInflate->inflateInSteps(pieces, out, size, step, made, piecesReached);
}

bool haveSplitInflate() {
    return builtIn(splitInflate);
}

// Split streams are ones that hardly pack: where they are not split after
// all, they go whole to the inflate that is best on those.
bool inflateSplit(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                  std::size_t capacity, std::size_t& usedIn, const SplitSettings& settings,
                  bool* split) {
    if (split != nullptr)
        *split = false;
    if (builtIn(splitInflate))
        if (const std::optional<bool> done =
                splitInflate->inflateSplit(input, out, size, capacity, usedIn, settings, split))
            return *done;
    return builtIn(literalsInflate) && literalsInflate->inflate(input, out, size, usedIn);
}

ByteBuffer deflatePiece(std::span<const std::uint8_t> data, int level, bool last) {
    return pieceDeflate->deflatePiece(data, level, last);
}

bool deflateMostlyLiterals(std::span<const std::uint8_t> data, bool last, ByteBuffer& packed,
                           const DeflatedSize& usualSize) {
    return builtIn(literalsDeflate) &&
           literalsDeflate->deflateMostlyLiterals(data, last, packed, usualSize);
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    return checksums->adler32(data);
}

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    return checksums->crc32(crc, data);
}

} // namespace zlibstream
