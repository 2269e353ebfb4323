#pragma once

// The compression libraries png/ can be built with, each a unit of its own
// that CMake compiles in where the library is installed. A backend is one
// row of ZlibRoutes.cpp's table, which says what it can do; the same file
// picks, for each job, the backend that does it. The jobs are the public
// functions of ZlibStream.h, ZlibInflate.h and DeflateLiterals.h.

#include "DeflateLiterals.h"
#include "ZlibInflate.h"
#include "ZlibStream.h"

#include <optional>
#include <type_traits>

namespace zlibstream {

// The jobs, as function types: a backend's unit defines its entry points
// with them (each keeping the contract of the public function it stands
// behind), and the table holds pointers to them.
using WholeInflate = std::remove_pointer_t<InflateFunction>;
using SteppedInflate = bool(std::span<const std::span<const std::uint8_t>> pieces,
                            std::uint8_t* out, std::size_t size, std::size_t step, MadeSoFar& made,
                            std::size_t& piecesReached);
// None: the stream is not one to split, and is to be inflated whole instead.
using SplitInflate = std::optional<bool>(std::span<const std::uint8_t> input, std::uint8_t* out,
                                         std::size_t size, std::size_t capacity,
                                         std::size_t& usedIn, const SplitSettings& settings,
                                         bool* split);
using PieceDeflate = ByteBuffer(std::span<const std::uint8_t> data, int level, bool last);
using LiteralsDeflate = bool(std::span<const std::uint8_t> data, bool last, ByteBuffer& packed,
                             const DeflatedSize& usualSize);
using Adler32 = std::uint32_t(std::span<const std::uint8_t> data);
using Crc32 = std::uint32_t(std::uint32_t crc, std::span<const std::uint8_t> data);

// What one backend can do: a null entry point is a job it leaves to others.
struct ZlibBackend {
    const char* name = nullptr;
    WholeInflate* inflate = nullptr; // a whole stream in one call
    // The faster whole inflate on streams that hardly pack (hardlyPacks).
    bool fastOnLiterals = false;
    SteppedInflate* inflateInSteps = nullptr;
    SplitInflate* inflateSplit = nullptr;
    PieceDeflate* deflatePiece = nullptr;
    LiteralsDeflate* deflateMostlyLiterals = nullptr;
    Adler32* adler32 = nullptr;
    Crc32* crc32 = nullptr;
};

namespace zlib {
PieceDeflate deflatePiece;
Adler32 adler32;
Crc32 crc32;
} // namespace zlib

namespace libdeflate {
WholeInflate inflate;
PieceDeflate deflatePiece;
Adler32 adler32;
Crc32 crc32;
} // namespace libdeflate

namespace isal {
WholeInflate inflate;
SteppedInflate inflateInSteps;
SplitInflate inflateSplit;
LiteralsDeflate deflateMostlyLiterals;
} // namespace isal

} // namespace zlibstream
