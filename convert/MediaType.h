#pragma once

#include <cstddef>
#include <string_view>

// The media type of a file from its first bytes, for data URIs: the picture
// formats the windows read (PNG, GIF, JPEG, WebP, TIFF, metafiles, icons,
// bitmaps), SVG from its text, else application/octet-stream.
std::string_view sniffMediaType(const unsigned char* head, std::size_t size);
