// The POSIX side of the system layer: memory, files and error texts.

#include "Files.h"
#include "LibrarySearch.h"
#include "Platform.h"
#include "SysError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr std::size_t hugePageSize = std::size_t{2} << 20;

int asFd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Blocks from one huge page up to hugePageThreshold are mapped on their own,
// starting on a huge page (see sysplatform::allocate).
bool mappedAlone(std::size_t size) {
    return size >= hugePageSize && size < hugePageThreshold;
}

// Whole huge pages, unless the last would hold less than 256 KiB: that tail
// stays on plain pages, cheaper than a huge page mostly empty.
std::size_t mappedLength(std::size_t size) {
    constexpr std::size_t page = 4096;
    constexpr std::size_t smallestTail = std::size_t{256} << 10;
    const std::size_t tail = size % hugePageSize;
    if (tail >= smallestTail)
        return size - tail + hugePageSize;
    return (size + page - 1) & ~(page - 1);
}

std::uint8_t* mapOnHugePages(std::size_t size) {
    const std::size_t length = mappedLength(size);
    // Over-map by one huge page and trim both ends to start on one.
    void* p = mmap(nullptr, length + hugePageSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    if (start > begin)
        munmap(p, start - begin);
    if (const std::uintptr_t end = begin + length + hugePageSize; end > start + length)
        munmap(reinterpret_cast<void*>(start + length), end - start - length);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), length & ~(hugePageSize - 1), MADV_HUGEPAGE);
#endif
    // Under AddressSanitizer, the bytes past the block stand for the heap's
    // redzone: a write past the end is caught here too.
    auto* block = reinterpret_cast<std::uint8_t*>(start);
    ASAN_POISON_MEMORY_REGION(block + size, length - size);
    return block;
}

} // namespace

// ---- errors -------------------------------------------------------------------

std::string systemReason(int code) {
    std::string reason = std::strerror(code);
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' ||
                               reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return reason;
}

int lastSystemError() {
    return errno;
}

int sysplatform::folderError() {
    return EISDIR;
}

// ---- memory -------------------------------------------------------------------

// Blocks below one huge page come from the heap, on plain pages. So do
// blocks of hugePageThreshold and more, aligned and advised onto huge pages:
// the heap hands them out again already touched. Blocks in between are
// mapped on their own: on plain pages the first touch of each 4 KiB page
// costs microseconds, more than decoding its bytes, and aligning them inside
// the heap leaves gaps that later blocks do not fit. The price: fresh huge
// pages each time, so the same picture decoded again is a little slower
// than on reused memory.
std::uint8_t* sysplatform::allocate(std::size_t size) {
    void* p = nullptr;
    if (mappedAlone(size))
        return mapOnHugePages(size);
    if (size < hugePageThreshold)
        return static_cast<std::uint8_t*>(std::malloc(size));
    // Rounded as a block mapped alone, so that its last part is on a huge
    // page too rather than on plain pages that are each slow to touch first.
    const std::size_t length = mappedLength(size);
    if (length < size || posix_memalign(&p, hugePageSize, length) != 0)
        return nullptr;
    adviseHugePages(p, length);
    ASAN_POISON_MEMORY_REGION(static_cast<std::uint8_t*>(p) + size, length - size);
    return static_cast<std::uint8_t*>(p);
}

void sysplatform::release(std::uint8_t* data, std::size_t size) noexcept {
    if (mappedAlone(size)) {
        ASAN_UNPOISON_MEMORY_REGION(data, mappedLength(size));
        munmap(data, mappedLength(size));
    } else {
        std::free(data);
    }
}

void adviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    if (size < hugePageThreshold)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t last = (begin + size) & ~(hugePageSize - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void prefault(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t page = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + size;
    if (size != 0)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

// ---- reading ------------------------------------------------------------------

InputFile::InputFile(const std::filesystem::path& path) {
    handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_ < 0)
        throw SysError(SysFailure::CannotOpen, displayName(path), systemReason(errno));
    owned_ = true;
}

InputFile InputFile::standardInput() {
    InputFile in;
    in.handle_ = STDIN_FILENO;
    return in;
}

InputFile::~InputFile() {
    if (owned_ && handle_ >= 0)
        ::close(asFd(handle_));
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1))
    , owned_(std::exchange(other.owned_, false)) {}

std::size_t InputFile::read(void* buffer, std::size_t size) {
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(asFd(handle_), at + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw SysError(SysFailure::ReadFailed, {}, systemReason(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::uint64_t InputFile::sizeHint() const {
    struct stat info {};
    if (fstat(asFd(handle_), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

// ---- writing whole or not at all ------------------------------------------------

namespace {

// Follows symbolic links to the file they name, existing or not, as far as
// the system allows links to chain.
std::filesystem::path linkTarget(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
            return path;
        std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec)
            return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

} // namespace

AtomicFile::AtomicFile(const std::filesystem::path& path)
    : path_(path)
    , target_(linkTarget(path)) {
    // A unique name beside the target, so that the final rename stays on one
    // file system.
    std::random_device random;
    for (int attempt = 0; handle_ < 0 && attempt < 100; ++attempt) {
        temp_ = target_;
        temp_ += ".tmp" + std::to_string(random());
        handle_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle_ < 0 && errno != EEXIST)
            throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(errno));
    }
    if (handle_ < 0)
        throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(EEXIST));
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    if (handle_ < 0)
        return;
    ::close(asFd(handle_));
    handle_ = -1;
    ::unlink(temp_.c_str());
}

void AtomicFile::fail(int error) {
    discard();
    throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(error));
}

void AtomicFile::write(const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(asFd(handle_), at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        at += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::commit() {
    // The replaced file's permission bits carry over; a new file keeps what
    // open() gave it under the umask.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && fchmod(asFd(handle_), old.st_mode & 07777) != 0)
        fail(errno);
    // On disk before the rename, so that a crash leaves the old or the new
    // file, never an empty one.
    if (::fsync(asFd(handle_)) != 0 && errno != EINVAL)
        fail(errno);
    if (::close(asFd(std::exchange(handle_, -1))) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(error));
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(error));
    }
}

// ---- standard streams and names ---------------------------------------------------

void writeStandardOutput(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size)
        throw SysError(SysFailure::WriteFailed, {}, systemReason(errno));
}

void flushStandardOutput() {
    if (std::fflush(stdout) != 0)
        throw SysError(SysFailure::WriteFailed, {}, systemReason(errno));
}

bool useSystemLibraryFolderOnly() {
    return true;
}

void useBinaryStandardStreams() {}

std::filesystem::path pathFromUtf8(std::string_view name) {
    return std::filesystem::path(name); // names are bytes here, UTF-8 by convention
}

std::string pathToUtf8(const std::filesystem::path& path) {
    return path.string();
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}
