#pragma once

#include <cstddef>
#include <string_view>

// The media type of a file from its first bytes, for data URIs: the picture
// formats the window reads, GIF and JPEG, else application/octet-stream.
std::string_view sniffMediaType(const unsigned char* head, std::size_t size);

// Length of a leading "data:image/png[;param...];base64," after leading
// blanks (spaces, tabs, CR, LF), or 0 when the text does not start so. Letter
// case does not matter, as in URIs.
std::size_t pngDataUriPrefixLength(std::string_view text);
