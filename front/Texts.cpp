#include "Texts.h"

#include "Convert.h"
#include "LowerCase.h"
#include "SysError.h"

#include <algorithm>

std::string_view windowText(WindowText text) {
    switch (text) {
    case WindowText::Caption:
        return "PNG Image Base64 Encoder / Decoder (%1)";
    case WindowText::EncoderImage:
        return "Encoder Image";
    case WindowText::DecoderImage:
        return "Decoder Image";
    case WindowText::Base64String:
        return "Base64 String :";
    case WindowText::ClipBoardCopy:
        return "ClipBoard copy";
    case WindowText::Encoder:
        return "Encoder (Image to Base64)";
    case WindowText::Decoder:
        return "Decoder (Image to Base64)";
    case WindowText::DecoderImageSave:
        return "Decoder Image save";
    case WindowText::FileFilterName:
        return "PNG graphics from DevExpress";
    case WindowText::NoText:
        return "Base64 문자열이 없습니다.";
    case WindowText::NotPng:
        return "오류!!! PNG Base64 문자열이 맞는지 확인해주세요.";
    case WindowText::NothingHeld:
        return "Decoder Image 가 없습니다.";
    case WindowText::NoPictureOnClipboard:
        return "클립보드에 그림이 없습니다.";
    case WindowText::CannotOpenClipboard:
        return "Cannot open clipboard: %1";
    case WindowText::OutOfResources:
        return "Out of system resources";
    case WindowText::UnknownError:
        return "Unknown error";
    case WindowText::PastePicture:
        return "Paste picture";
    case WindowText::CopyPicture:
        return "Copy picture";
    case WindowText::CopyAsDataUri:
        return "Copy as data URI";
    case WindowText::CopyAsHtml:
        return "Copy as HTML <img>";
    case WindowText::CopyAsCss:
        return "Copy as CSS url()";
    case WindowText::CopyAsMarkdown:
        return "Copy as Markdown image";
    case WindowText::EncodeOptimized:
        return "Encode optimized";
    case WindowText::DraggedFileName:
        return "Decoder Image.png";
    case WindowText::PictureToolTip:
        return "%1\n%2 \u00d7 %3 pixels\n%4, Base64 text of %5";
    }
    return {}; // not reached: every text is listed above
}

std::string mainWindowCaption() {
    return fillIn(windowText(WindowText::Caption), {homePageAddress});
}

namespace {

// One character of UTF-8 at `at`, and how many bytes it takes; a byte that
// starts no well-formed sequence stands for itself.
std::pair<char32_t, std::size_t> nextCharacter(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xf0 && lead < 0xf5) {
        length = 4;
        c = lead & 0x07U;
    } else if (lead >= 0xe0) {
        length = 3;
        c = lead & 0x0fU;
    } else if (lead >= 0xc2 && lead < 0xe0) {
        length = 2;
        c = lead & 0x1fU;
    } else {
        return {lead, 1};
    }
    if (lead >= 0xf5 || at + length > text.size())
        return {lead, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0U) != 0x80)
            return {lead, 1};
        c = (c << 6) | (byte(at + i) & 0x3fU);
    }
    return {c, length};
}

void appendUtf8(std::string& out, char32_t c) {
    const auto put = [&](char32_t bits) {
        out.push_back(static_cast<char>(bits));
    };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xc0 | (c >> 6));
        put(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        put(0xe0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3f));
        put(0x80 | (c & 0x3f));
    } else {
        put(0xf0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3f));
        put(0x80 | ((c >> 6) & 0x3f));
        put(0x80 | (c & 0x3f));
    }
}

// "1,234,567": the captions are English, so the counts are too.
std::string count(std::uint64_t value, std::string_view one, std::string_view many) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    digits += ' ';
    digits += value == 1 ? one : many;
    return digits;
}

} // namespace

std::string applicationTitle(std::string_view executablePath) {
    const std::size_t slash = executablePath.find_last_of("/\\");
    std::string_view name =
        slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title;
    for (std::size_t at = 0; at < name.size();) {
        const auto [c, length] = nextCharacter(name, at);
        if (at == 0 || (length == 1 && c >= 0x80))
            title.append(name.substr(at, length)); // the first, or a byte of no character
        else
            appendUtf8(title, lowerCase(c));
        at += length;
    }
    return title;
}

std::string errorReportText(std::string_view message) {
    std::string text(message);
    // In UTF-8 the last byte of a character above 127 is above the full stop too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string pictureToolTip(std::string_view format, std::uint32_t width, std::uint32_t height,
                           std::uint64_t bytes) {
    const std::uint64_t characters = base64TextLength(bytes, TextForm::OneLine);
    return fillIn(windowText(WindowText::PictureToolTip),
                  {format, std::to_string(width), std::to_string(height),
                   count(bytes, "byte", "bytes"), count(characters, "character", "characters")});
}
