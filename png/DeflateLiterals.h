#pragma once

// A second deflate for the writer's pieces (ZlibStream.h) that are mostly
// literals, such as the samples of noisy 16-bit pictures: there ISA-L at its
// level 2 made the same size as libdeflate at level 7 in a fifth of the
// time, and needs no walk of its output to end a piece on a flush point.

#include "PixelBuffer.h"

#include <cstdint>
#include <span>

namespace zlibstream {

// Deflates `data` as deflatePiece does into `packed` and returns true, or
// returns false where the data pack well (that deflate would make them
// larger), where ISA-L is not built in, or where it cannot finish: the
// caller then deflates the piece itself.
bool deflateMostlyLiterals(std::span<const std::uint8_t> data, bool last, PixelBuffer& packed);

} // namespace zlibstream
