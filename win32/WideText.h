#pragma once

// The window's texts travel as UTF-8 between the layers and as UTF-16 into
// the system's calls; these convert at that edge.

#include <string>
#include <string_view>

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);
