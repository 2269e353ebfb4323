// Without ISA-L, one deflate takes every piece (DeflateLiterals.h).

#include "DeflateLiterals.h"

bool zlibstream::deflateMostlyLiterals(std::span<const std::uint8_t>, bool, ByteBuffer&,
                                       const DeflatedSize&) {
    return false;
}
