#include "DataUri.h"

namespace {

// Parameters such as ";charset=US-ASCII;name=picture.png" are short; a comma
// further away than this does not end a data URI's header.
constexpr std::size_t MaxHeaderLength = 256;

// The character's code: bytes count as 0 to 255, UTF-16 units as 0 to 65535.
char32_t code(char c) {
    return static_cast<unsigned char>(c);
}
char32_t code(char16_t c) {
    return c;
}

// Lower-case ASCII, and 0 for every character outside ASCII.
template <class Char> char lowerAscii(Char c) {
    const char32_t u = code(c);
    if (u >= 'A' && u <= 'Z')
        return static_cast<char>(u + ('a' - 'A'));
    return u < 128 ? static_cast<char>(u) : '\0';
}

template <class Char>
bool equalsIgnoringCase(std::basic_string_view<Char> text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lowerAscii(text[i]) != lower[i])
            return false;
    return true;
}

// `mediaType` empty: any media type.
template <class Char>
std::size_t prefixLength(std::basic_string_view<Char> text, std::string_view mediaType) {
    std::size_t start = 0;
    while (start < text.size() && code(text[start]) <= 32)
        ++start;
    const auto rest = text.substr(start, MaxHeaderLength);
    const std::size_t comma = rest.find(Char(','));
    if (comma == rest.npos || !equalsIgnoringCase(rest.substr(0, 5), "data:"))
        return 0;
    // The media type first, ";base64" last, any parameters between.
    const auto header = rest.substr(5, comma - 5);
    const std::size_t firstParam = header.find(Char(';'));
    if (firstParam == header.npos ||
        (!mediaType.empty() && !equalsIgnoringCase(header.substr(0, firstParam), mediaType)) ||
        !equalsIgnoringCase(header.substr(header.rfind(Char(';'))), ";base64"))
        return 0;
    return start + comma + 1;
}

} // namespace

std::size_t pngDataUriPrefixLength(std::string_view text) {
    return prefixLength(text, "image/png");
}

std::size_t pngDataUriPrefixLength(std::u16string_view text) {
    return prefixLength(text, "image/png");
}

std::size_t dataUriPrefixLength(std::string_view text) {
    return prefixLength(text, {});
}
