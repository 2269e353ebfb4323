#include "TextForms.h"

#include "Base64.h"
#include "MediaType.h"

#include <vector>

std::string dataUriPrefix(std::string_view mediaType) {
    return "data:" + std::string(mediaType) + ";base64,";
}

PasteWords pasteWords(PasteForm form, std::string_view mediaType) {
    const std::string uri = dataUriPrefix(mediaType);
    switch (form) {
    case PasteForm::DataUri:
        return {uri, "", false};
    case PasteForm::HtmlImage:
        return {"<img src=\"" + uri, "\" alt=\"\">", true};
    case PasteForm::CssUrl:
        return {"url(\"" + uri, "\")", false};
    case PasteForm::MarkdownImage:
        return {"![](" + uri, ")", false};
    }
    return {};
}

namespace {

// Enough characters for every signature the detection looks at (44 bytes),
// and for the prolog an SVG drawing's <svg> comes after (an XML declaration,
// a comment, a document type), with room for blanks between them.
constexpr std::size_t headCharacters = 4096;

template <class Char> std::string_view mediaTypeOf(std::basic_string_view<Char> text) {
    text = text.substr(0, headCharacters);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size()))));
    bytes.resize(static_cast<std::size_t>(decodeBase64Into(text, bytes.data())));
    return sniffMediaType(bytes.data(), bytes.size());
}

} // namespace

std::string_view mediaTypeOfBase64(std::string_view text) {
    return mediaTypeOf(text);
}

std::string_view mediaTypeOfBase64(std::u16string_view text) {
    return mediaTypeOf(text);
}
