// Media types found from a file's first bytes, as `pngb64 encode --data-uri`
// and the window's paste forms name them.

#include "MediaType.h"
#include "Base64.h"
#include "TextForms.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Passes the length along with the pointer, so zero bytes inside a signature count and the text
// needs no terminator.
std::string_view sniff(std::string_view head) {
    return sniffMediaType(reinterpret_cast<const unsigned char*>(head.data()), head.size());
}

// RIFF alone decides nothing, since other formats share it: the kind in bytes 8 to 11 must be
// WEBP. The cut row has 11 bytes, one too few to tell, and falls back to the general type.
TEST(SniffMediaType, PicturesFromTheirSignatures) {
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        // The sv suffix keeps the zero bytes: made from a plain literal, the view would end at the
        // first one, and the icon's signature would be empty.
        std::string_view head;
        const char* mediaType;
    } cases[] = {
        {"Png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "image/png"},
        {"Gif89", "GIF89a\x01\0\x01\0"sv, "image/gif"},
        {"Gif87", "GIF87a"sv, "image/gif"},
        {"Jpeg", "\xff\xd8\xff\xe0\0\x10JFIF"sv, "image/jpeg"},
        {"WebpLossy", "RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
        {"WebpLossless", "RIFF\x1a\0\0\0WEBPVP8L"sv, "image/webp"},
        {"RiffOfAnotherKind", "RIFF\x24\0\0\0WAVEfmt "sv, "application/octet-stream"},
        {"RiffCutBeforeItsKind", "RIFF\x24\0\0\0WEB"sv, "application/octet-stream"},
        {"Tiff", "II*\0"sv, "image/tiff"},
        {"Bitmap", "BM\x3a\0\0\0"sv, "image/bmp"},
        {"Icon", "\0\0\x01\0\x01\0"sv, "image/x-icon"},
        {"Empty", ""sv, "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniff(c.head), c.mediaType) << c.name;
}

// A byte order mark, blanks, declarations, comments and a doctype may come before the root
// element, but the root must be named exactly "svg" in lower case. A prolog part that never closes
// gives the general type, even with "<svg>" further on.
TEST(SniffMediaType, SvgFromItsText) {
    // Two rows hold a '>' that ends nothing: the comment runs on to "-->", and the doctype's first
    // '>' lies in the quoted "<b>" of its internal subset. Stopping at either would leave stray
    // text before the root.
    const struct {
        const char* name;
        std::string_view head;
        const char* mediaType;
    } cases[] = {
        {"Bare", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"ClosedAtOnce", "<svg>", "image/svg+xml"},
        {"ByteOrderMark", "\xef\xbb\xbf<svg width=\"2\" height=\"2\"></svg>", "image/svg+xml"},
        {"XmlDeclaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg>", "image/svg+xml"},
        {"MarkAndBlanksBeforeDeclaration",
         "\xef\xbb\xbf \r\n\t<?xml version=\"1.0\"?>\r\n<svg\n width=\"1\">", "image/svg+xml"},
        {"CommentBefore", "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<svg>", "image/svg+xml"},
        {"CommentWithMarkupInside", "<!-- <html> -> > --><svg>", "image/svg+xml"},
        {"Doctype",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg>",
         "image/svg+xml"},
        {"DoctypeWithInternalSubset", "<!DOCTYPE svg [ <!ENTITY a \"<b>\"> ]>\n<svg>",
         "image/svg+xml"},
        {"StylesheetInstruction", "<?xml-stylesheet href=\"a.css\"?><svg>", "image/svg+xml"},
        {"HtmlIsNoSvg", "<!DOCTYPE html>\n<html><body><svg></svg></body></html>",
         "application/octet-stream"},
        {"OtherXmlIsNoSvg", "<?xml version=\"1.0\"?><svgfont/>", "application/octet-stream"},
        {"CommentNeverClosed", "<!-- <svg>", "application/octet-stream"},
        {"DeclarationNeverClosed", "<?xml version=\"1.0\" <svg>", "application/octet-stream"},
        {"TextBeforeSvg", "hello <svg>", "application/octet-stream"},
        {"CutInItsName", "<sv", "application/octet-stream"},
        {"UpperCase", "<SVG>", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniff(c.head), c.mediaType) << c.name;
}

// The window's paste forms name the type from the text's first characters,
// enough of them for an SVG's prolog.
TEST(MediaTypeOfBase64, SvgAfterACommentOfAThousandCharacters) {
    // The prolog takes 21 + 4 + 1000 + 3 = 1028 bytes, so the '/' that ends the name "svg" is byte
    // 1033. It lies beyond the first 1376 Base64 characters, and a shorter look at the text would
    // miss it.
    const std::string svg = "<?xml version=\"1.0\"?><!--" + std::string(1000, 'x') + "--><svg/>";
    EXPECT_EQ(mediaTypeOfBase64(asText(EncodeBase64(svg.data(), std::int64_t(svg.size())))),
              "image/svg+xml");
}

} // namespace
