// The fast inflate where libdeflate is built in without ISA-L.

#include "ZlibInflate.h"

std::span<const zlibstream::NamedInflate> zlibstream::inflateLibraries() {
    static constexpr NamedInflate all[] = {{"libdeflate", inflateWithLibdeflate}};
    return all;
}

bool zlibstream::haveFastInflate() {
    return true;
}

bool zlibstream::inflateExactly(std::span<const std::uint8_t> input, std::uint8_t* out,
                                std::size_t size, std::size_t& usedIn) {
    return inflateWithLibdeflate(input, out, size, usedIn);
}
