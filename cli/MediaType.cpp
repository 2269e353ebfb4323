/*
 * Recognises a file's type by comparing its leading bytes with known signatures, and measures the
 * prefix of a PNG data URI so that a caller can step over it to the Base64 text. The signatures
 * differ from one another within their first four bytes, so the order of the tests does not change
 * the answer. Both functions only look at the caller's memory and keep no state.
 */
#include "MediaType.h"

#include <algorithm>
#include <cstring>

namespace {

bool startsWith(const unsigned char* head, std::size_t size, std::string_view magic,
                std::size_t offset = 0) {
    // The size is tested first, so a short file fails the match instead of being read past its
    // end.
    return size >= offset + magic.size() &&
           std::memcmp(head + offset, magic.data(), magic.size()) == 0;
}

// Little-endian, so the bytes 09 00 give 9. The caller must have checked that two bytes are there.
unsigned word(const unsigned char* p) {
    return p[0] | (p[1] << 8u);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97).
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
               };
               return lower(x) == lower(y);
           });
}

} // namespace

std::string_view sniffMediaType(const unsigned char* head, std::size_t size) {
    using namespace std::string_view_literals;
    if (startsWith(head, size, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (startsWith(head, size, "GIF87a"sv) || startsWith(head, size, "GIF89a"sv))
        return "image/gif";
    if (startsWith(head, size, "\xff\xd8\xff"sv))
        return "image/jpeg";
    // The sv suffix keeps the embedded zero, so all four bytes are compared.
    if (startsWith(head, size, "II*\0"sv) || startsWith(head, size, "MM\0*"sv))
        return "image/tiff";
    // EMF: an EMR_HEADER record (type 1) with " EMF" at offset 40.
    if (startsWith(head, size, "\x01\0\0\0"sv) && startsWith(head, size, " EMF"sv, 40))
        return "image/emf";
    // WMF: the placeable header's key, or a bare header (memory or disk
    // metafile, 9 words long, version 1 or 3).
    if (startsWith(head, size, "\xd7\xcd\xc6\x9a"sv))
        return "image/wmf";
    // The three words cover bytes 0 to 5, hence the minimum of 6.
    if (size >= 6 && (word(head) == 1 || word(head) == 2) && word(head + 2) == 9 &&
        (word(head + 4) == 0x0100 || word(head + 4) == 0x0300))
        return "image/wmf";
    if (startsWith(head, size, "\0\0\x01\0"sv))
        return "image/x-icon";
    if (startsWith(head, size, "BM"sv))
        return "image/bmp";
    return "application/octet-stream";
}

std::size_t pngDataUriPrefixLength(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return 0;
    const std::string_view rest = text.substr(start);
    // A media type with parameters is short; no need to look far for the comma.
    const std::size_t comma = rest.substr(0, 256).find(',');
    // A comma before position 5 would make comma - 5 below wrap around.
    if (comma == std::string_view::npos || comma < 5 ||
        !equalsIgnoringCase(rest.substr(0, 5), "data:"))
        return 0;
    const std::string_view header = rest.substr(5, comma - 5);
    const std::size_t firstParam = header.find(';');
    // With a single parameter both positions are the same; otherwise those between are accepted
    // unread, and only the last must be ";base64".
    const std::size_t lastParam = header.rfind(';');
    if (firstParam == std::string_view::npos ||
        !equalsIgnoringCase(header.substr(0, firstParam), "image/png") ||
        !equalsIgnoringCase(header.substr(lastParam), ";base64"))
        return 0;
    // For one blank and then "data:image/png;base64," the comma is at 21 in rest, so the result is
    // 1 + 21 + 1 = 23.
    return start + comma + 1;
}
