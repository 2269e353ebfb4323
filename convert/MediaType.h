#pragma once

#include <cstddef>
#include <string_view>

// The media type of a file from its first bytes, for data URIs: the picture
// formats the window reads, GIF and JPEG, else application/octet-stream.
std::string_view sniffMediaType(const unsigned char* head, std::size_t size);
