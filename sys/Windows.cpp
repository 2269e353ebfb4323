// The Windows side of the system layer: memory, files and error texts.

#include "Files.h"
#include "LibrarySearch.h"
#include "Platform.h"
#include "SysError.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace {

// Wraps Win32 calls for memory, file input and output, error texts, path names and process setup
// behind the portable interface. Text crosses between UTF-8 and the system's UTF-16 in toUtf8 and
// toWide, and handles are kept as integers in which a negative value means none. Failed file and
// stream calls become SysError, with the reason worded by systemReason from the error code.
// AtomicFile writes to a temporary file beside the target; commit must be called to put it in
// place, otherwise the destructor deletes it.
HANDLE asHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Maps a failed CreateFileW to -1, so that callers can test `handle_ < 0` without knowing the
// Windows constant.
std::intptr_t fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

// Asks for the size first, then converts into a string of that size. With length -1 the text must
// end in a null, and that null is counted and becomes part of the result. Empty or unconvertible
// text gives an empty string.
std::string toUtf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// The same two steps in the other direction: a first call without a buffer measures, a second one
// fills. Empty input measures as 0 and gives an empty string.
std::wstring toWide(std::string_view text) {
    const auto length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

} // namespace

// ---- errors -------------------------------------------------------------------

std::string systemReason(int code) {
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // cast of `&text` below. If no message is found it stays null, which LocalFree accepts.
    // IGNORE_INSERTS leaves placeholders in a message alone, since no arguments are passed for
    // them.
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? toUtf8(text, static_cast<int>(length))
                                    : "System error " + std::to_string(code);
    LocalFree(text);
    // Strips one character at a time, so any mix of endings goes: "Access is denied.\r\n" loses
    // the line feed, the carriage return and then the full stop.
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' ||
                               reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return reason;
}

// Read this before making another system call, because that call may overwrite the code.
int lastSystemError() {
    return static_cast<int>(GetLastError());
}

int sysplatform::folderError() {
    return ERROR_ACCESS_DENIED; // what opening a folder as a file gives here
}

// ---- memory -------------------------------------------------------------------

std::uint8_t* sysplatform::allocate(std::size_t size) {
    // release() picks between free and VirtualFree by the same comparison, so a block must be
    // released with the size it was allocated with.
    if (size < hugePageThreshold)
        return static_cast<std::uint8_t*>(std::malloc(size));
    // Large pages need a privilege users do not have; whole committed pages
    // from the system still skip the heap's bookkeeping and come back zeroed
    // lazily.
    return static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// MEM_RELEASE requires a size of 0 and frees the whole region, so `size` serves only to tell which
// allocator the block came from.
void sysplatform::release(std::uint8_t* data, std::size_t size) noexcept {
    if (size < hugePageThreshold)
        std::free(data);
    else
        VirtualFree(data, 0, MEM_RELEASE);
}

void adviseHugePages(void*, std::size_t) {}

// Nothing here makes committed pages present short of writing to them.
void prefault(void*, std::size_t) {}

// ---- reading ------------------------------------------------------------------

InputFile::InputFile(const std::filesystem::path& path) {
    // Other programs may read the file while it is open here, but not write to it. Opening a
    // folder this way fails as well, and ends in CannotOpen.
    handle_ = fromHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (handle_ < 0)
        throw SysError(SysFailure::CannotOpen, displayName(path), systemReason(lastSystemError()));
    // Set only once the open has succeeded; the destructor closes a handle only when this is true.
    owned_ = true;
}

InputFile InputFile::standardInput() {
    InputFile in;
    // The handle belongs to the process, so this function does not claim ownership of it.
    in.handle_ = fromHandle(GetStdHandle(STD_INPUT_HANDLE));
    return in;
}

InputFile::~InputFile() {
    if (owned_ && handle_ >= 0)
        CloseHandle(asHandle(handle_));
}

// The source is left with -1 and no ownership, so only one of the two objects closes the handle.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1))
    , owned_(std::exchange(other.owned_, false)) {}

// Keeps reading until the buffer is full or the input ends, because a pipe may deliver less than
// was asked for. A result below `size` therefore means the end of the input, not an error.
std::size_t InputFile::read(void* buffer, std::size_t size) {
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(asHandle(handle_), at + done, ask, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
                break; // the writing end of a pipe closed: the end of the input
            throw SysError(SysFailure::ReadFailed, {}, systemReason(static_cast<int>(error)));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::uint64_t InputFile::sizeHint() const {
    LARGE_INTEGER size{};
    // Pipes and consoles have no size to ask for, so 0 stands for unknown as well as for an empty
    // file.
    if (GetFileType(asHandle(handle_)) != FILE_TYPE_DISK ||
        !GetFileSizeEx(asHandle(handle_), &size))
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// ---- writing whole or not at all ------------------------------------------------

AtomicFile::AtomicFile(const std::filesystem::path& path)
    : path_(path) {
    // Through a symbolic link to the file it names, as on other systems.
    std::error_code ec;
    // Without this step, putting the new file in place would replace the link itself.
    // weakly_canonical also works when the file the link names does not exist yet.
    target_ = std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))
                  ? std::filesystem::weakly_canonical(path, ec)
                  : path;
    if (ec || target_.empty())
        target_ = path;
    std::random_device random;
    // Only a name that is already taken leads to another try; any other error is thrown at once.
    // CREATE_NEW refuses an existing file, so nobody else's file is overwritten.
    for (int attempt = 0; handle_ < 0 && attempt < 100; ++attempt) {
        // The temporary file lies in the target's own folder, for example "out.png.tmp123" beside
        // "out.png", so putting it in place needs no copy to another volume.
        temp_ = target_;
        temp_ += ".tmp" + std::to_string(random());
        handle_ = fromHandle(CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = GetLastError();
        if (handle_ < 0 && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            throw SysError(SysFailure::CannotCreate, displayName(path_),
                           systemReason(static_cast<int>(error)));
    }
    if (handle_ < 0)
        throw SysError(SysFailure::CannotCreate, displayName(path_),
                       systemReason(ERROR_FILE_EXISTS));
}

AtomicFile::~AtomicFile() {
    discard();
}

// A negative handle means the file was committed or already discarded, so repeated calls do
// nothing. The handle is closed first because it was opened without sharing, which would block the
// deletion.
void AtomicFile::discard() noexcept {
    if (handle_ < 0)
        return;
    CloseHandle(asHandle(handle_));
    handle_ = -1;
    DeleteFileW(temp_.c_str());
}

// Takes the code as an argument because discard() makes system calls that may change the last
// error. It always throws.
void AtomicFile::fail(int error) {
    discard();
    throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(error));
}

void AtomicFile::write(const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(asHandle(handle_), at, ask, &written, nullptr))
            fail(lastSystemError());
        at += written;
        size -= written;
    }
}

void AtomicFile::commit() {
    if (!FlushFileBuffers(asHandle(handle_)))
        fail(lastSystemError());
    // From here on discard() does nothing, so every failure below has to delete the temporary file
    // itself.
    CloseHandle(asHandle(std::exchange(handle_, -1)));
    // ReplaceFile keeps the replaced file's attributes and security; a new
    // target is simply moved into place.
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec)) {
        // A folder is never replaced by a file; asking ReplaceFile to try
        // can leave its own temporary file behind.
        DeleteFileW(temp_.c_str());
        throw SysError(SysFailure::CannotCreate, displayName(path_),
                       systemReason(sysplatform::folderError()));
    }
    // ReplaceFileW needs an existing target, hence the separate move for a new one.
    const bool replacing = std::filesystem::exists(target_, ec);
    const BOOL done = replacing ? ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                : MoveFileExW(temp_.c_str(), target_.c_str(),
                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
        // Saved before DeleteFileW can overwrite it.
        const int error = lastSystemError();
        DeleteFileW(temp_.c_str());
        throw SysError(SysFailure::CannotCreate, displayName(path_), systemReason(error));
    }
}

// ---- standard streams and names ---------------------------------------------------

void writeStandardOutput(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size)
        throw SysError(SysFailure::WriteFailed, {}, systemReason(lastSystemError()));
}

// stdout is buffered, so a failed write may only come to light here.
void flushStandardOutput() {
    if (std::fflush(stdout) != 0)
        throw SysError(SysFailure::WriteFailed, {}, systemReason(lastSystemError()));
}

bool useSystemLibraryFolderOnly() {
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

// In text mode the runtime would turn "\n" into "\r\n" on output and drop carriage returns on
// input, which damages binary data. Call it before the streams are used.
void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Goes through UTF-16 because a path built from narrow characters would be read in the ANSI code
// page.
std::filesystem::path pathFromUtf8(std::string_view name) {
    return std::filesystem::path(toWide(name));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    return toUtf8(wide.c_str(), static_cast<int>(wide.size()));
}

std::vector<std::string> commandLineArguments(int, char**) {
    // The arguments as the user typed them, not narrowed to the ANSI code page.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name. Length -1 makes toUtf8 include the closing null,
    // and c_str() drops it again.
    for (int i = 1; wide != nullptr && i < count; ++i)
        args.push_back(toUtf8(wide[i], -1).c_str());
    LocalFree(wide);
    return args;
}
