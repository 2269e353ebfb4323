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

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips `text` past the first `end` when it starts with `start`; false when
// it does not start so, or the end is not in the head.
bool skipPast(std::string_view& text, std::string_view start, std::string_view end) {
    if (!text.starts_with(start))
        return false;
    const auto at = text.find(end, start.size());
    if (at == std::string_view::npos)
        return false;
    text.remove_prefix(at + end.size());
    return true;
}

// A document type declaration, whose internal subset in brackets may hold
// '>' of its own.
bool skipDoctype(std::string_view& text) {
    if (!text.starts_with("<!DOCTYPE"))
        return false;
    bool inSubset = false;
    for (std::size_t i = 9; i < text.size(); ++i) {
        if (text[i] == '[')
            inSubset = true;
        else if (text[i] == ']')
            inSubset = false;
        else if (text[i] == '>' && !inSubset) {
            text.remove_prefix(i + 1);
            return true;
        }
    }
    return false;
}

// An XML document whose root element is <svg>: after an optional UTF-8 byte
// order mark, blanks, processing instructions (the XML declaration among
// them), comments and a document type declaration may stand before it.
bool isSvgText(const unsigned char* head, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(head), size);
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    for (;;) {
        while (!text.empty() && isXmlBlank(text.front()))
            text.remove_prefix(1);
        if (skipPast(text, "<?", "?>") || skipPast(text, "<!--", "-->") || skipDoctype(text))
            continue;
        break;
    }
    if (!text.starts_with("<svg") || text.size() < 5)
        return false;
    const char after = text[4];
    return isXmlBlank(after) || after == '>' || after == '/';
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
    if (startsWith(head, size, "RIFF"sv) && startsWith(head, size, "WEBP"sv, 8))
        return "image/webp";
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
    if (isSvgText(head, size))
        return "image/svg+xml";
    return "application/octet-stream";
}
