#pragma once

// An uninitialised byte buffer for the large things of a picture (its pixels,
// pass rows, compressed data), on the system layer's large-buffer policy
// (LargeBuffer.h); unlike a LargeBuffer, copies copy the bytes.

#include "LargeBuffer.h"

#include <cstddef>
#include <cstdint>

class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size)
        : bytes_(size) {}
    ByteBuffer(const ByteBuffer& other)
        : bytes_(other.bytes_.clone()) {}
    ByteBuffer& operator=(const ByteBuffer& other) {
        if (this != &other)
            bytes_ = other.bytes_.clone();
        return *this;
    }
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    void shrink(std::size_t size) { bytes_.shrink(size); }

private:
    LargeBuffer bytes_;
};
