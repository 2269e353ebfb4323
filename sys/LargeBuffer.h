#pragma once

// Memory for the big things: decoded pixels, a picture file's bytes, the
// field's text and the picture a box shows. One policy for all of them:
// blocks of hugePageThreshold bytes and more are asked for on huge pages,
// because the first write to each fresh 4 KiB page costs more than the work
// done in it (filling 72 MB took 212 ms on plain pages, 5 ms on huge ones).
// Where the system allows, blocks from 2 MiB up to the threshold are mapped
// on their own onto huge pages too (sys/Posix.cpp). Pages never touched cost
// address space only, so a truncated picture that claims a large size does
// not take its memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t hugePageThreshold = std::size_t{4} << 20;

// Uninitialised bytes, owned. Throws SysError(OutOfMemory) when the system
// has no such block.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t size);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // A new buffer with the same bytes.
    LargeBuffer clone() const;
    // Forgets the bytes past `size` (the block stays as it is).
    void shrink(std::size_t size) {
        if (size < size_)
            size_ = size;
    }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;     // bytes in use
    std::size_t capacity_ = 0; // bytes allocated
};

// The bytes read as characters (text the codec wrote, a file's text), valid
// while the buffer lives unchanged.
inline std::string_view asText(const LargeBuffer& buffer) {
    return {reinterpret_cast<const char*>(buffer.data()), buffer.size()};
}

// For a block someone else allocated (a QByteArray, a QString) and has not
// touched yet: asks for huge pages over its 2 MiB-aligned part when it is at
// least hugePageThreshold long. Advice only; plain pages still work.
void adviseHugePages(void* data, std::size_t size);

// Makes the pages under [data, data + size) present and writable without
// changing a byte of them, so that a thread with time to spare takes the
// cost of fresh pages off the one that will write them. Safe while other
// threads read and write those bytes. Advice only: does nothing where the
// system cannot.
void prefault(void* data, std::size_t size);
