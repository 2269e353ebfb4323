#pragma once

// Memory with an inaccessible page right before and right after it, so that a
// read or write one byte outside the buffer crashes the test at once (no
// sanitizer needed). Where the system offers no such pages, available() is
// false.

#include <cstddef>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#define PNGB64_GUARD_PAGES 1
#else
#define PNGB64_GUARD_PAGES 0
#endif

class GuardedBuffer {
public:
    enum class Place { AfterGuard, BeforeGuard };

    // size bytes, starting right after the first guard page or ending right
    // before the last one.
    GuardedBuffer(std::size_t size, Place place)
        : size_(size) {
#if PNGB64_GUARD_PAGES
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t inner = (size + page_ - 1) / page_ * page_;
        total_ = inner + 2 * page_;
        void* base =
            mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        base_ = static_cast<unsigned char*>(base);
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + page_ + inner, page_, PROT_NONE);
        data_ = place == Place::AfterGuard ? base_ + page_ : base_ + page_ + inner - size;
#else
        (void)place;
#endif
    }
    ~GuardedBuffer() {
#if PNGB64_GUARD_PAGES
        if (base_)
            munmap(base_, total_);
#endif
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    bool available() const {
        return data_ != nullptr;
    }
    unsigned char* data() const {
        return data_;
    }
    std::size_t size() const {
        return size_;
    }

    template <class T> T* as() const {
        return reinterpret_cast<T*>(data_);
    }

private:
    std::size_t size_;
    unsigned char* data_ = nullptr;
#if PNGB64_GUARD_PAGES
    unsigned char* base_ = nullptr;
    std::size_t page_ = 0;
    std::size_t total_ = 0;
#endif
};
