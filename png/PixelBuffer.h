#pragma once

// An uninitialised byte buffer for decoded pixels. Pages a decoder never
// reaches are never touched (a truncated picture that claims a large size
// costs address space, not memory), and large blocks sit on transparent huge
// pages because the first touch of fresh 4 KiB pages dominates a one-shot
// decode of a big picture.

#include <cstddef>
#include <cstdint>
#include <memory>

class PixelBuffer {
public:
    PixelBuffer() = default;
    explicit PixelBuffer(std::size_t size);
    PixelBuffer(const PixelBuffer& other);
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&&) noexcept = default;
    PixelBuffer& operator=(PixelBuffer&&) noexcept = default;

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> data_;
    std::size_t size_ = 0;
};
