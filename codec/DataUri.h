#pragma once

// Data URIs as browsers and web tools write them around a PNG's Base64 text:
// "data:image/png;base64,iVBORw0KGgo...". The decoder skips such a prefix so
// that its letters are not decoded as Base64; any other text is left alone.

#include <cstddef>
#include <string_view>

// Length of a leading "data:image/png[;param...];base64," after leading
// blanks (codes 0 to 32), up to and including the comma; 0 when the text
// does not start so. Letter case does not matter, as in URIs. Only ASCII
// characters can belong to the prefix.
std::size_t pngDataUriPrefixLength(std::string_view text);
std::size_t pngDataUriPrefixLength(std::u16string_view text);

// The same for a data URI of any media type ("data:text/plain;base64,").
std::size_t dataUriPrefixLength(std::string_view text);
