#pragma once

// A picture as every window shows it, without a toolkit: rows of 8-bit
// pixels that nobody changes once made, shared by whoever shows them. A box
// keeps its picture alive as long as it shows it, whatever its maker does
// with the original afterwards.

#include "LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

enum class PixelFormat {
    Rgba8, // red, green, blue, alpha; alpha not premultiplied
    Rgb8,
    Gray8,
};

std::size_t bytesPerPixel(PixelFormat format);

class Picture {
public:
    // The empty picture: no pixels, size 0 x 0.
    Picture() = default;
    // Rows laid over memory that `owner` keeps alive; `stride` bytes from the
    // start of one row to the next.
    Picture(std::uint32_t width, std::uint32_t height, std::size_t stride, PixelFormat format,
            const std::uint8_t* rows, std::shared_ptr<const void> owner);
    // RGBA rows, tightly packed, taken over from `pixels` (width * height * 4 bytes).
    static Picture fromRgba(std::uint32_t width, std::uint32_t height, LargeBuffer pixels);

    bool empty() const { return width_ == 0 || height_ == 0; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::size_t stride() const { return stride_; }
    PixelFormat format() const { return format_; }
    const std::uint8_t* row(std::uint32_t y) const { return rows_ + y * stride_; }
    // Whatever keeps the rows alive; shared with every copy of the picture.
    const std::shared_ptr<const void>& owner() const { return owner_; }

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::size_t stride_ = 0;
    PixelFormat format_ = PixelFormat::Rgba8;
    const std::uint8_t* rows_ = nullptr;
    std::shared_ptr<const void> owner_;
};

// The same picture as tightly packed RGBA rows (a copy unless it is already so).
Picture toRgba(const Picture& picture);
