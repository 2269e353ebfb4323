#include "MediaType.h"

#include <cstring>

namespace {

bool startsWith(const unsigned char* head, std::size_t size, std::string_view magic,
                std::size_t offset = 0) {
    return size >= offset + magic.size() &&
           std::memcmp(head + offset, magic.data(), magic.size()) == 0;
}

unsigned word(const unsigned char* p) {
    return p[0] | (p[1] << 8u);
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
    if (startsWith(head, size, "II*\0"sv) || startsWith(head, size, "MM\0*"sv))
        return "image/tiff";
    // EMF: an EMR_HEADER record (type 1) with " EMF" at offset 40.
    if (startsWith(head, size, "\x01\0\0\0"sv) && startsWith(head, size, " EMF"sv, 40))
        return "image/emf";
    // WMF: the placeable header's key, or a bare header (memory or disk
    // metafile, 9 words long, version 1 or 3).
    if (startsWith(head, size, "\xd7\xcd\xc6\x9a"sv))
        return "image/wmf";
    if (size >= 6 && (word(head) == 1 || word(head) == 2) && word(head + 2) == 9 &&
        (word(head + 4) == 0x0100 || word(head + 4) == 0x0300))
        return "image/wmf";
    if (startsWith(head, size, "\0\0\x01\0"sv))
        return "image/x-icon";
    if (startsWith(head, size, "BM"sv))
        return "image/bmp";
    return "application/octet-stream";
}
