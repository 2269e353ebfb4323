// Data URIs found in the texts people edit: where each starts and ends, its
// media type, its faults, and the bytes it decodes to.

#include "DataUris.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The found URIs as "type:text" (or "type!fault"), joined with '|'.
std::string summary(std::string_view document) {
    // One string checks number, order, types and texts of the URIs at once; it stays empty when
    // none is found.
    std::string out;
    for (const FoundDataUri& uri : findDataUris(document)) {
        out += out.empty() ? "" : "|";
        out += uri.mediaType;
        // A URI with a fault shows the fault in place of its text, so a row cannot expect both.
        switch (uri.fault) {
        case DataUriFault::None:
            out += ":" + std::string(uri.text);
            break;
        case DataUriFault::NotBase64:
            out += "!not base64";
            break;
        case DataUriFault::NoText:
            out += "!no text";
            break;
        case DataUriFault::NoBytes:
            out += "!no bytes";
            break;
        }
    }
    return out;
}

// The expected text is the slice of the document as written, with its inner line breaks and
// escapes, while the media type comes out in lower case and without escapes. Blanks and escaped
// line breaks at the end are cut, but an escaped slash there stays, since '/' is a Base64
// character.
TEST(FindDataUris, WhereEachStartsAndEnds) {
    const struct {
        const char* name;
        // In these literals "\\n" is a backslash and the letter n, as JSON source has it, while
        // "\n" is a real line break.
        std::string_view document;
        // An empty string means that no URI is reported at all, as for prose after "data:" or a
        // header without a comma. That differs from a URI that is reported with a fault.
        const char* found;
    } cases[] = {
        {"HtmlAttribute", "<img src=\"data:image/png;base64,iVBO+/w==\" alt=\"\">",
         "image/png:iVBO+/w=="},
        {"SingleQuotes", "<img src='data:image/gif;base64,R0lG'>", "image/gif:R0lG"},
        {"CssUrlWithoutQuotes", "a { background: url(data:image/gif;base64,R0lGOD); }",
         "image/gif:R0lGOD"},
        {"MarkdownImage", "![dot](data:image/png;base64,AAAA)", "image/png:AAAA"},
        {"WrappedOverLines", "src=\"data:image/png;base64,AAAA\r\n  BBBB\n\tCC==\n\">",
         "image/png:AAAA\r\n  BBBB\n\tCC=="},
        {"JsonEscapes", "{\"a\": \"data:image/png;base64,AAAA\\nBB\\/B\\r\\n\"}",
         "image/png:AAAA\\nBB\\/B"},
        {"JsonEscapedSlashInMediaType", "\"data:image\\/png;base64,AAAA\"", "image/png:AAAA"},
        {"CssLineContinuation", "url(\"data:image/png;base64,AAAA\\\nBBBB\")",
         "image/png:AAAA\\\nBBBB"},
        {"PaddingEndsTheText", "data:image/png;base64,AA== and more", "image/png:AA=="},
        {"BlanksAtTheEndAreNotText", "(data:image/png;base64,AAAA  \n)", "image/png:AAAA"},
        {"UpperCaseSchemeAndType", "DATA:Image/PNG;BASE64,AAAA", "image/png:AAAA"},
        {"Parameters",
         "data:image/svg+xml;charset=utf-8;base64,PHN2Zz4=", "image/svg+xml:PHN2Zz4="},
        {"NoMediaType", "data:;base64,AAAA", "text/plain:AAAA"},
        {"TwoInOrder", "data:image/png;base64,AAAA\"data:image/gif;base64,BBBB",
         "image/png:AAAA|image/gif:BBBB"},
        // Base64 holds no ':', so "data" is the next URI's scheme, not text.
        {"NextUriOnTheNextLine", "data:a/b;base64,AAAA\ndata:c/d;base64,BBBB\n",
         "a/b:AAAA|c/d:BBBB"},
        {"NextUriAfterWrappedText", "data:a/b;base64,AAAA\r\n BBBB \r\nDATA:c/d;base64,CC",
         "a/b:AAAA\r\n BBBB|c/d:CC"},
        {"NextUriRightAfterAnEscapedSlash", "\"data:a/b;base64,AAAA\\/data:c/d;base64,BBBB\"",
         "a/b:AAAA\\/|c/d:BBBB"},
        {"OtherSchemeOnTheNextLine", "data:a/b;base64,AAAA\nhttps://example.org/", "a/b:AAAA"},
        {"PercentEscapeEndsTheText", "data:image/png;base64,AAAA%3D%3D", "image/png:AAAA"},
        {"AtTheVeryEnd", "data:image/png;base64,AA", "image/png:AA"},
        {"NotBase64", "<a href=\"data:text/plain,hello\">", "text/plain!not base64"},
        {"NoText", "url(data:image/png;base64,)", "image/png!no text"},
        {"OnlyPadding", "url(data:image/png;base64,==)", "image/png!no bytes"},
        {"OnlyEscapes", "\"data:image/png;base64,\\n\\n\"", "image/png!no text"},
        {"SchemeEndingAnotherName", "metadata:image/png;base64,AAAA", ""},
        {"ProseAfterTheWord", "See data: it is here, so", ""},
        {"HeaderNeverReachesAComma", "data:image/png;base64", ""},
        {"Nothing", "", ""},
    };
    // The row's name is printed on failure, and EXPECT lets the remaining rows run.
    for (const auto& c : cases)
        EXPECT_EQ(summary(c.document), c.found) << c.name;
}

TEST(FindDataUris, OffsetsAndLines) {
    const std::string_view document = "line 1\n<img src=\"data:image/png;base64,AA\nAA\">\n"
                                      "<img src=\"data:image/gif;base64,BBBB\">";
    const std::vector<FoundDataUri> found = findDataUris(document);
    // Stops the test here if the count is wrong, as the lines below index both elements.
    ASSERT_EQ(found.size(), 2U);
    // The offset points at the scheme itself, not at the quote or the tag before it.
    EXPECT_EQ(document.substr(found[0].offset, 5), "data:");
    EXPECT_EQ(lineAt(document, found[0].offset), 2U);
    EXPECT_EQ(lineAt(document, found[1].offset), 4U);
    EXPECT_EQ(lineAt(document, 0), 1U);
}

// Each row goes through findDataUris first, so the decoder gets the text as found, with escapes
// and blanks still in it. "AAEC" has the values 0, 0, 4, 2, which join to the bytes 0, 1, 2; the
// rows that break it up must give the same.
TEST(DecodeDataUri, EscapesAndBlanksAreNotText) {
    const struct {
        const char* name;
        std::string_view document;
        // Four slashes are four times 63, that is 24 set bits, hence three bytes of 0xff. "AAE="
        // holds 18 bits, of which two whole bytes are kept.
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"Plain", "data:x/y;base64,AAEC", {0, 1, 2}},
        {"Wrapped", "data:x/y;base64,AA\r\n  EC", {0, 1, 2}},
        // Were 'n' kept, it would decode as a letter of the alphabet.
        {"JsonNewline", "\"data:x/y;base64,AA\\nEC\"", {0, 1, 2}},
        {"JsonSlash", "\"data:x/y;base64,\\/\\/\\/\\/\"", {0xff, 0xff, 0xff}},
        {"CssContinuation", "'data:x/y;base64,AA\\\r\nEC'", {0, 1, 2}},
        {"Padded", "data:x/y;base64,AAE=", {0, 1}},
    };
    for (const auto& c : cases) {
        const std::vector<FoundDataUri> found = findDataUris(c.document);
        // Guards found[0] below; a failure ends the whole test, so later rows are not run.
        ASSERT_EQ(found.size(), 1U) << c.name;
        EXPECT_EQ(decodeDataUri(found[0]), c.bytes) << c.name;
    }
}

// The whole name has to match: "image/png2" gives "bin" although it begins with a known type, and
// so does an empty type. Extensions come without a dot.
TEST(ExtensionForMediaType, PicturesByNameElseBin) {
    const struct {
        const char* mediaType;
        const char* extension;
    } cases[] = {
        {"image/png", "png"},       {"image/gif", "gif"},     {"image/jpeg", "jpg"},
        {"image/webp", "webp"},     {"image/svg+xml", "svg"}, {"image/bmp", "bmp"},
        {"image/x-icon", "ico"},    {"image/tiff", "tif"},    {"text/plain", "bin"},
        {"application/pdf", "bin"}, {"image/png2", "bin"},    {"", "bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionForMediaType(c.mediaType), c.extension) << c.mediaType;
}

} // namespace
