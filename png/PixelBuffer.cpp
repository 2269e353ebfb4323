#include "PixelBuffer.h"

#include "PngErrors.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::uint8_t* allocate(std::size_t size) {
    void* p = nullptr;
    if (size >= 2 * hugePage) {
        if (posix_memalign(&p, hugePage, size) != 0)
            p = nullptr;
        else
            madvise(p, size, MADV_HUGEPAGE); // advice only: plain pages still work
    } else {
        p = std::malloc(size);
    }
    if (p == nullptr)
        throw PngOutOfMemory(pngmsg::outOfMemory);
    return static_cast<std::uint8_t*>(p);
}

} // namespace

void PixelBuffer::Free::operator()(std::uint8_t* p) const {
    std::free(p);
}

PixelBuffer::PixelBuffer(std::size_t size) {
    if (size == 0)
        return;
    data_.reset(allocate(size));
    size_ = size;
}

PixelBuffer::PixelBuffer(const PixelBuffer& other)
    : PixelBuffer(other.size_) {
    if (size_ != 0)
        std::memcpy(data_.get(), other.data_.get(), size_);
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    if (this != &other)
        *this = PixelBuffer(other);
    return *this;
}
