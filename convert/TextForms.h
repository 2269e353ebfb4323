#pragma once

// The forms people paste Base64 text in: a data URI, an HTML <img>, a CSS
// url() and a Markdown image. Each is the text with words before and after
// it, so a long text is never copied to build them.

#include <string>
#include <string_view>

enum class PasteForm { DataUri, HtmlImage, CssUrl, MarkdownImage };

struct PasteWords {
    std::string before;
    std::string after;
    // The words make HTML markup: a clipboard may offer it as HTML as well.
    bool isHtml = false;
};

PasteWords pasteWords(PasteForm form, std::string_view mediaType);

// "data:<mediaType>;base64,": what stands before the text in a data URI.
std::string dataUriPrefix(std::string_view mediaType);

// The media type of the bytes that a Base64 text's first characters encode
// (the same detection as `pngb64 encode --data-uri`).
std::string_view mediaTypeOfBase64(std::string_view text);
std::string_view mediaTypeOfBase64(std::u16string_view text);
