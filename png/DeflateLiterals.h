#pragma once

// A second deflate for the writer's pieces (ZlibStream.h) that are mostly
// literals, such as the samples of noisy 16-bit pictures: there ISA-L at its
// level 2 made the same size as libdeflate at level 7 in a fifth of the
// time, and needs no walk of its output to end a piece on a flush point.

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace zlibstream {

// How many bytes the usual deflate (deflatePiece's own) makes of `sample`.
using DeflatedSize = std::function<std::size_t(std::span<const std::uint8_t> sample)>;

// Deflates `data` as deflatePiece does into `packed` and returns true where
// they are mostly literals and ISA-L makes at most 1% more of their first
// 64 KiB than `usualSize` says. Otherwise, where ISA-L is not built in, or
// where it cannot finish, returns false: the caller then deflates the piece
// itself.
bool deflateMostlyLiterals(std::span<const std::uint8_t> data, bool last, ByteBuffer& packed,
                           const DeflatedSize& usualSize);

} // namespace zlibstream
