// Neither ISA-L nor libdeflate built in: the reader always takes its zlib
// path.

#include "ZlibInflate.h"

std::span<const zlibstream::NamedInflate> zlibstream::inflateLibraries() {
    return {};
}

bool zlibstream::haveFastInflate() {
    return false;
}

bool zlibstream::inflateExactly(std::span<const std::uint8_t>, std::uint8_t*, std::size_t,
                                std::size_t&) {
    return false;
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

bool zlibstream::inflateSplit(std::span<const std::uint8_t>, std::uint8_t*, std::size_t,
                              std::size_t, std::size_t&, const SplitSettings&, bool* split) {
    if (split != nullptr)
        *split = false;
    return false;
}
