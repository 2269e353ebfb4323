#pragma once

// Failures that come from the operating system or from the memory it gives
// us, and the texts users see for them. The system's own reason (strerror,
// FormatMessage) travels with the error apart from the text, so that the
// command line can word it in its own style.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

enum class SysFailure {
    OutOfMemory,  // an allocation failed
    CannotOpen,   // a file to read cannot be opened (missing, no permission, a folder)
    CannotCreate, // a file to write cannot be created, written or put in place
    ReadFailed,   // reading failed part way
    WriteFailed,  // writing to a stream failed
    FileTooLarge, // a file to hold whole is above maxWholeFileBytes
};

// The text of a failure; "%1" stands for the file name, "%2" for the reason.
std::string_view sysText(SysFailure failure);

class SysError : public std::runtime_error {
public:
    // `path` as users should see it (made absolute by the caller or here);
    // `reason` already trimmed, see systemReason().
    SysError(SysFailure kind, std::string path = {}, std::string reason = {});

    SysFailure kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    SysFailure kind_;
    std::string path_;
    std::string reason_;
};

// The system's words for an error code (errno on POSIX, GetLastError() on
// Windows), in UTF-8, without the trailing full stops and blanks some
// systems end them with: the messages add their own punctuation.
std::string systemReason(int code);
// The error code of the last failed system call (errno / GetLastError()).
int lastSystemError();

// Puts arguments in place of "%1", "%2", ... in a text from one of the tables.
std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> args);

// The largest file any command holds whole in memory.
inline constexpr std::uint64_t maxWholeFileBytes = std::uint64_t{1} << 30;
