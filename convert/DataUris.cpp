#include "DataUris.h"

#include "Base64.h"

#include <algorithm>
#include <array>

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool isAlphabet(char c) {
    return isLetterOrDigit(c) || c == '+' || c == '/';
}

// Characters of a media type's or parameter's token (RFC 2045), and '='
// between a parameter's name and value.
bool isHeaderCharacter(char c) {
    constexpr std::string_view others = "!#$%&'*+-.^_`|~/=";
    return isLetterOrDigit(c) || others.find(c) != std::string_view::npos;
}

bool startsDataUri(std::string_view document, std::size_t at) {
    constexpr std::string_view scheme = "data:";
    if (document.size() - at < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (lowerAscii(document[at + i]) != scheme[i])
            return false;
    if (at == 0)
        return true;
    const char before = document[at - 1];
    return !isLetterOrDigit(before) && before != '+' && before != '-' && before != '.';
}

// The length of an escape the text may hold at `at` (a backslash there), or 0.
std::size_t escapeLength(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size())
        return 0;
    const char next = text[at + 1];
    if (next == 'n' || next == 'r' || next == 't' || next == '/' || next == '\n')
        return 2;
    if (next == '\r')
        return at + 2 < text.size() && text[at + 2] == '\n' ? 3 : 2;
    return 0;
}

// The header between "data:" and ',' (its ',' excluded), or npos when none
// reaches a ','.
std::size_t headerEnd(std::string_view document, std::size_t from) {
    for (std::size_t i = from; i < document.size(); ++i) {
        const char c = document[i];
        if (c == ',')
            return i;
        if (c == ';' || isHeaderCharacter(c))
            continue;
        if (c == '\\' && i + 1 < document.size() && document[i + 1] == '/') {
            ++i;
            continue;
        }
        return std::string_view::npos;
    }
    return std::string_view::npos;
}

// The header's media type and whether it ends in ";base64".
struct Header {
    std::string mediaType;
    bool base64 = false;
};

Header readHeader(std::string_view header) {
    std::string plain;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '\\')
            continue; // only "\/" passes headerEnd
        plain += lowerAscii(header[i]);
    }
    Header read;
    constexpr std::string_view marker = ";base64";
    read.base64 = plain.ends_with(marker);
    if (read.base64)
        plain.resize(plain.size() - marker.size());
    read.mediaType = plain.substr(0, plain.find(';'));
    if (read.mediaType.empty())
        read.mediaType = "text/plain";
    return read;
}

// The length of the Base64 text that starts at `from`: up to its last
// character that is of the alphabet, '=' or an escaped '/'. It ends where
// another data URI starts; and Base64 never holds a ':', so a word after a
// blank that a ':' ends is another scheme's name, not text.
std::size_t textLength(std::string_view document, std::size_t from) {
    std::size_t end = from;            // after the last character that belongs to the text
    std::size_t endBeforeBlank = from; // `end` where the last blank began
    bool afterBlank = false;           // a blank stands between `endBeforeBlank` and here
    bool padded = false;
    std::size_t i = from;
    for (; i < document.size(); ++i) {
        const char c = document[i];
        std::size_t escape = 0;
        if (c == '=' || isAlphabet(c)) {
            if ((padded && c != '=') || startsDataUri(document, i))
                break;
            padded = c == '=' || padded;
            end = i + 1;
        } else if (c == '\\' && (escape = escapeLength(document, i)) != 0) {
            if (document[i + 1] == '/') {
                if (padded)
                    break;
                end = i + escape;
            } else if (!afterBlank || end != endBeforeBlank) {
                endBeforeBlank = end;
                afterBlank = true;
            }
            i += escape - 1;
        } else if (isBlank(c)) {
            if (!afterBlank || end != endBeforeBlank) {
                endBeforeBlank = end;
                afterBlank = true;
            }
        } else {
            break;
        }
    }
    if (i < document.size() && document[i] == ':' && afterBlank)
        end = endBeforeBlank;
    return end - from;
}

// Whether the text holds a character of the alphabet outside its escapes
// ("\/" counts as '/').
bool holdsAlphabet(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t escape = text[i] == '\\' ? escapeLength(text, i) : 0;
        if (escape == 0 && isAlphabet(text[i]))
            return true;
        if (escape != 0 && text[i + 1] == '/')
            return true;
        if (escape != 0)
            i += escape - 1;
    }
    return false;
}

} // namespace

std::vector<FoundDataUri> findDataUris(std::string_view document) {
    std::vector<FoundDataUri> found;
    std::size_t at = 0;
    while (at < document.size()) {
        const std::size_t colon = document.find(':', at);
        if (colon == std::string_view::npos)
            break;
        at = colon + 1;
        if (colon < 4 || !startsDataUri(document, colon - 4))
            continue;
        const std::size_t start = colon - 4;
        const std::size_t comma = headerEnd(document, at);
        if (comma == std::string_view::npos)
            continue;
        Header header = readHeader(document.substr(at, comma - at));
        FoundDataUri uri;
        uri.offset = start;
        uri.mediaType = std::move(header.mediaType);
        uri.text = document.substr(comma + 1, textLength(document, comma + 1));
        if (!header.base64)
            uri.fault = DataUriFault::NotBase64;
        else if (uri.text.empty())
            uri.fault = DataUriFault::NoText;
        else if (!holdsAlphabet(uri.text))
            uri.fault = DataUriFault::NoBytes;
        at = comma + 1 + uri.text.size();
        found.push_back(std::move(uri));
    }
    return found;
}

std::vector<std::uint8_t> decodeDataUri(const FoundDataUri& uri) {
    std::string text;
    text.reserve(uri.text.size());
    for (std::size_t i = 0; i < uri.text.size(); ++i) {
        const std::size_t escape = uri.text[i] == '\\' ? escapeLength(uri.text, i) : 0;
        if (escape == 0) {
            text += uri.text[i];
            continue;
        }
        if (uri.text[i + 1] == '/')
            text += '/';
        i += escape - 1;
    }
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size()))));
    bytes.resize(static_cast<std::size_t>(decodeBase64Into(text, bytes.data())));
    return bytes;
}

std::string_view extensionForMediaType(std::string_view mediaType) {
    struct Known {
        std::string_view mediaType, extension;
    };
    static constexpr std::array<Known, 12> known = {{
        {"image/png", "png"},
        {"image/gif", "gif"},
        {"image/jpeg", "jpg"},
        {"image/jpg", "jpg"},
        {"image/pjpeg", "jpg"},
        {"image/webp", "webp"},
        {"image/svg+xml", "svg"},
        {"image/bmp", "bmp"},
        {"image/x-ms-bmp", "bmp"},
        {"image/x-icon", "ico"},
        {"image/vnd.microsoft.icon", "ico"},
        {"image/tiff", "tif"},
    }};
    const auto* found = std::find_if(known.begin(), known.end(),
                                     [&](const Known& k) { return k.mediaType == mediaType; });
    return found == known.end() ? "bin" : found->extension;
}

std::size_t lineAt(std::string_view document, std::size_t offset) {
    const std::string_view before = document.substr(0, offset);
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}
