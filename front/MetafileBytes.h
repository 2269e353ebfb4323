#pragma once

// Little-endian reads from a bounded byte view, shared by the WMF check and the
// EMF player. Every read is checked against the view, so a record that claims
// more than it holds can never reach past the file.

#include <cstdint>
#include <cstring>
#include <span>

class MetafileBytes {
public:
    explicit MetafileBytes(std::span<const std::uint8_t> bytes)
        : data(bytes) {}

    std::size_t size() const { return data.size(); }
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= data.size() && count <= data.size() - offset;
    }
    std::uint8_t u8(std::size_t offset) const { return has(offset, 1) ? data[offset] : 0; }
    std::uint16_t u16(std::size_t offset) const {
        if (!has(offset, 2))
            return 0;
        return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
    }
    std::uint32_t u32(std::size_t offset) const {
        if (!has(offset, 4))
            return 0;
        return static_cast<std::uint32_t>(data[offset]) |
               static_cast<std::uint32_t>(data[offset + 1]) << 8 |
               static_cast<std::uint32_t>(data[offset + 2]) << 16 |
               static_cast<std::uint32_t>(data[offset + 3]) << 24;
    }
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    float f32(std::size_t offset) const {
        const std::uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A sub-view, or an empty one when the range is not inside.
    std::span<const std::uint8_t> slice(std::size_t offset, std::size_t count) const {
        return has(offset, count) ? data.subspan(offset, count) : std::span<const std::uint8_t>();
    }

private:
    std::span<const std::uint8_t> data;
};
