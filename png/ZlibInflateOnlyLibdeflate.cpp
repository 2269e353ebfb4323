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

bool zlibstream::haveSteppedInflate() {
    return false;
}

bool zlibstream::inflateInSteps(std::span<const std::span<const std::uint8_t>>, std::uint8_t*,
                                std::size_t, std::size_t, MadeSoFar&, std::size_t&) {
    return false;
}

bool zlibstream::haveSplitInflate() {
    return false;
}

bool zlibstream::inflateSplit(std::span<const std::uint8_t> input, std::uint8_t* out,
                              std::size_t size, std::size_t, std::size_t& usedIn,
                              const SplitSettings&, bool* split) {
    if (split != nullptr)
        *split = false;
    return inflateWithLibdeflate(input, out, size, usedIn);
}
