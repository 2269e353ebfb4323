#pragma once

// What the ISA-L inflates share (ZlibInflateIsal.cpp, ZlibInflateSplit.cpp).

#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace zlibstream::isal {

// The most ISA-L takes or gives in one call: its counts are 32-bit.
inline constexpr std::size_t maxSlice = std::numeric_limits<std::uint32_t>::max();

// About 87 KB of state (tables and a window): one per thread, made once;
// null when it cannot be had.
inflate_state* threadState();

// Runs `s`, started on the zlib stream `input` with its output at `out`, on
// to the end of the stream with inflateExactly's contract (ZlibStream.h):
// next_in and next_out may be anywhere in `input` and the `size` bytes at
// `out`.
bool finish(inflate_state& s, std::span<const std::uint8_t> input, std::uint8_t* out,
            std::size_t size, std::size_t& usedIn);

// Bits `s` has taken from `input`, counted from its first bit: ISA-L reads
// whole bytes ahead into its bit buffer.
inline std::size_t bitsTaken(const inflate_state& s, std::span<const std::uint8_t> input) {
    return static_cast<std::size_t>(s.next_in - input.data()) * 8 -
           static_cast<std::size_t>(s.read_in_length) - std::size_t{8} * s.tmp_in_size;
}

} // namespace zlibstream::isal
