#include "LargeBuffer.h"

#include "Platform.h"
#include "SysError.h"

#include <cstring>
#include <utility>

LargeBuffer::LargeBuffer(std::size_t size) {
    if (size == 0)
        return;
    data_ = sysplatform::allocate(size);
    if (data_ == nullptr)
        throw SysError(SysFailure::OutOfMemory);
    size_ = capacity_ = size;
}

LargeBuffer::~LargeBuffer() {
    if (data_ != nullptr)
        sysplatform::release(data_, capacity_);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        LargeBuffer old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

LargeBuffer LargeBuffer::clone() const {
    LargeBuffer copy(size_);
    if (size_ != 0)
        std::memcpy(copy.data_, data_, size_);
    return copy;
}
