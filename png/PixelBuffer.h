#pragma once

// An uninitialised byte buffer for decoded pixels, on the system layer's
// large-buffer policy (LargeBuffer.h); copies copy the bytes.

#include "LargeBuffer.h"

#include <cstddef>
#include <cstdint>

class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size)
        : bytes_(size) {}
    PixelBuffer(const PixelBuffer& other)
        : bytes_(other.bytes_.clone()) {}
    PixelBuffer& operator=(const PixelBuffer& other) {
        if (this != &other)
            bytes_ = other.bytes_.clone();
        return *this;
    }
    PixelBuffer(PixelBuffer&&) noexcept = default;
    PixelBuffer& operator=(PixelBuffer&&) noexcept = default;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    void shrink(std::size_t size) { bytes_.shrink(size); }

private:
    LargeBuffer bytes_;
};
