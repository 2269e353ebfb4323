#pragma once

// The two forms the text field keeps its text in, as the window's commands
// and the clipboard meet them: one byte a character while every character
// is Latin-1 (Base64 is ASCII), UTF-16 otherwise.

#include "LargeBuffer.h"

#include <cstddef>
#include <string>
#include <string_view>

// A look at text held elsewhere; valid until that text changes.
struct TextView {
    std::string_view latin1; // one byte a character, when isLatin1
    std::u16string_view utf16;
    bool isLatin1 = true;

    std::size_t size() const { return isLatin1 ? latin1.size() : utf16.size(); }
    bool empty() const { return size() == 0; }
};

// Text of its own, in one of the two forms.
struct TextChunk {
    LargeBuffer narrow; // Latin-1, one byte a character, when !isWide
    std::u16string wide;
    bool isWide = false;

    std::size_t size() const { return isWide ? wide.size() : narrow.size(); }
    bool empty() const { return size() == 0; }
    TextView view() const {
        if (isWide)
            return {{}, wide, false};
        return {asText(narrow), {}, true};
    }
};
