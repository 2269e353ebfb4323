#pragma once

// The inflate libraries behind zlibstream::inflateExactly, each keeping its
// contract (ZlibStream.h); built only where the library is installed.

#include "ZlibStream.h"

namespace zlibstream {

using InflateFunction = bool (*)(std::span<const std::uint8_t> input, std::uint8_t* out,
                                 std::size_t size, std::size_t& usedIn);

bool inflateWithLibdeflate(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t size,
                           std::size_t& usedIn);

// Every library inflateExactly may hand a stream to, so that tests hold each
// to the contract whichever streams it is given.
struct NamedInflate {
    const char* name;
    InflateFunction inflate;
};
std::span<const NamedInflate> inflateLibraries();

} // namespace zlibstream
