#pragma once

// The tables tools/unicode-tables.py generates into UnicodeTables.cpp. Read
// them through UnicodeProperties.h.

#include <cstdint>

namespace unicodetables {

inline constexpr unsigned blockShift = 7; // blocks of 128 code points
inline constexpr std::uint8_t graphemeMask = 0x0f;
inline constexpr std::uint8_t pictographicBit = 0x10;
inline constexpr std::uint8_t spaceBit = 0x20;
inline constexpr std::uint8_t wordBit = 0x40;
inline constexpr std::uint8_t printableBit = 0x80;

extern const char unicodeVersion[];
extern const std::uint16_t blockIndex[0x110000 >> blockShift];
extern const std::uint8_t blockData[];

inline std::uint8_t propertiesOf(char32_t c) {
    if (c > 0x10ffff)
        return 0;
    return blockData[(unsigned{blockIndex[c >> blockShift]} << blockShift) |
                     (c & ((1u << blockShift) - 1))];
}

} // namespace unicodetables
