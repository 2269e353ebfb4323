#include "SysError.h"

#include <string_view>

std::string_view sysText(SysFailure failure) {
    switch (failure) {
    case SysFailure::OutOfMemory:
        return "Out of memory";
    case SysFailure::CannotOpen:
        return "Cannot open file \"%1\". %2";
    case SysFailure::CannotCreate:
        return "Cannot create file \"%1\". %2";
    case SysFailure::ReadFailed:
        return "Stream read error";
    case SysFailure::WriteFailed:
        return "Stream write error";
    case SysFailure::FileTooLarge:
        return "File \"%1\" is larger than the limit of 1 GiB (1073741824 bytes) and cannot be "
               "encoded";
    }
    return {}; // not reached: every kind has its text above
}

SysError::SysError(SysFailure kind, std::string path, std::string reason)
    : std::runtime_error(fillIn(sysText(kind), {path, reason}))
    , kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason)) {}

std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const auto index = static_cast<std::size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
            out += args.begin()[index];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
