#pragma once

// The row filters (PngFilters.cpp): undoing them for the reader, Sub for the
// writer.

#include <cstddef>
#include <cstdint>

namespace png {

// Reverses one row filter in place. `prev` is the previous row of the same
// pass, already unfiltered (all zero for the first row). False for a filter
// type the format does not define.
bool unfilterRow(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                 unsigned step);

// Two rows in a row at once, `row1` right below `row0`, where that is faster
// than one by one: both filtered with Average or Paeth, pixels of 1 byte.
// False, with nothing done, elsewhere.
bool unfilterRowPair(std::uint8_t type0, std::uint8_t* row0, std::uint8_t type1, std::uint8_t* row1,
                     const std::uint8_t* prev, std::size_t size, unsigned step);

// The same without the SSE2 paths, to test them against.
bool unfilterRowPortable(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                         std::size_t size, unsigned step);

// The Sub filter, as the writer applies it: `size` bytes of `row` into `out`
// (no filter type byte), each byte less the one `step` bytes before it. The
// SSE2 form and the portable one, to test it against.
void filterSub(const std::uint8_t* row, std::uint8_t* out, std::size_t size, unsigned step);
void filterSubPortable(const std::uint8_t* row, std::uint8_t* out, std::size_t size, unsigned step);

// The row loops by instruction set, for tests and benchmarks: SSE2 (every
// x86-64 processor) does Up and Sub for every pixel size and Average and
// Paeth for pixels of 3 bytes and more; SSE4.1 has its own Paeth and is what
// unfilterRow picks for Paeth where the processor has it.
enum class FilterPath { Best, Portable, Sse2, Sse41 };
bool haveFilterPath(FilterPath path);
bool unfilterRow(FilterPath path, std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                 std::size_t size, unsigned step);

} // namespace png
