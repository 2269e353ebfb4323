#pragma once

// The data URIs with Base64 text that an HTML, CSS, SVG, JSON or Markdown
// document carries, found in its text as written: editors wrap long Base64
// text over lines, and JSON strings hold line breaks and slashes escaped.
//
// A URI starts at "data:" (in any case) where no letter, digit, '+', '-' or
// '.' stands before it, so that it is not the end of another scheme's name,
// and its header (a media type and ";name=value" parameters, JSON's "\/" read
// as '/') reaches a ','; anything else is no data URI and passes unseen. Its
// text ends at the first character that is neither of the Base64 alphabet,
// '=', a blank or line break, nor one of the escapes "\n", "\r", "\t", "\/" or
// a backslash before a line break; after '=' padding, also at the next
// alphabet character (the padding ends the text), and blanks at its end are
// not part of it. So quotes, a CSS url()'s ')' and a Markdown link's ')' end
// it; percent-escapes ("%3D") are not read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DataUriFault {
    None,
    NotBase64, // no ";base64" before the ','
    NoText,    // nothing after the ','
    NoBytes,   // text without a character of the alphabet ('=' alone)
};

struct FoundDataUri {
    std::size_t offset = 0; // where "data:" stands in the document
    // In lower case, with "\/" read as '/'; "text/plain" where the URI names
    // none, as data URIs have it.
    std::string mediaType;
    std::string_view text; // the Base64 text as written, blanks and escapes included
    DataUriFault fault = DataUriFault::None;
};

// Every data URI in `document`, in order, each with its fault.
std::vector<FoundDataUri> findDataUris(std::string_view document);

// The bytes of a found URI's text: the escapes are dropped ("\/" counts as
// '/') and the rest decodes as any Base64 text does (Base64.h). A URI without
// a fault gives at least one byte.
std::vector<std::uint8_t> decodeDataUri(const FoundDataUri& uri);

// The file name extension for a media type: png, gif, jpg, webp, svg, bmp,
// ico or tif, else bin.
std::string_view extensionForMediaType(std::string_view mediaType);

// The line (from 1) of the document on which `offset` stands.
std::size_t lineAt(std::string_view document, std::size_t offset);
