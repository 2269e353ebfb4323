#include "WideText.h"

#include <windows.h>

#include <climits>
#include <new>

namespace {

int checkedLength(std::size_t size) {
    if (size > INT_MAX)
        throw std::bad_alloc();
    return static_cast<int>(size);
}

} // namespace

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int length = checkedLength(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), units);
    return wide;
}

std::string toUtf8(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int length = checkedLength(utf16.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}
