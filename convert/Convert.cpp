#include "Convert.h"

#include "DataUri.h"
#include "PngWriter.h"
#include "SysError.h"

#include <limits>
#include <type_traits>

namespace {

std::int64_t asSize(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2))
        throw SysError(SysFailure::OutOfMemory);
    return static_cast<std::int64_t>(size);
}

template <class Char> bool blank(std::basic_string_view<Char> text) {
    for (Char c : text)
        if (static_cast<std::make_unsigned_t<Char>>(c) > 32)
            return false;
    return true;
}

} // namespace

template <class Char> DecodedPicture PictureDecoder::decodeText(std::basic_string_view<Char> text) {
    text.remove_prefix(pngDataUriPrefixLength(text));
    const auto longest =
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size())));
    std::uint8_t* bytes = room(longest);
    const auto size = static_cast<std::size_t>(decodeBase64Into(text, bytes));
    return {bytesToPicture({bytes, size}), size};
}

std::uint8_t* PictureDecoder::room(std::size_t size) {
    if (size > buffer_.size() || size < buffer_.size() / 4) {
        release(); // before the new one is taken: never two buffers at once
        buffer_ = LargeBuffer(size);
    }
    return buffer_.data();
}

DecodedPicture PictureDecoder::decode(std::string_view text) {
    return decodeText(text);
}

DecodedPicture PictureDecoder::decode(std::u16string_view text) {
    return decodeText(text);
}

std::uint64_t base64TextLength(std::uint64_t size, TextForm form) {
    return static_cast<std::uint64_t>(encodedLength(asSize(size), form == TextForm::Wrapped));
}

void bytesToBase64(std::span<const std::uint8_t> bytes, TextForm form, char* out) {
    const auto size = asSize(bytes.size());
    if (form == TextForm::Wrapped)
        encodeBase64WrappedInto(bytes.data(), size, out);
    else
        encodeBase64LineInto(bytes.data(), size, out);
}

std::string fileToBase64(const std::filesystem::path& path, TextForm form) {
    const LargeBuffer bytes = readWholeFile(path);
    std::string text(static_cast<std::size_t>(base64TextLength(bytes.size(), form)), '\0');
    bytesToBase64({bytes.data(), bytes.size()}, form, text.data());
    return text;
}

bool isBlankText(std::string_view text) {
    return blank(text);
}

bool isBlankText(std::u16string_view text) {
    return blank(text);
}

DecodedPicture base64ToPicture(std::string_view text) {
    return PictureDecoder().decode(text);
}

DecodedPicture base64ToPicture(std::u16string_view text) {
    return PictureDecoder().decode(text);
}

Base64PieceDecoder::Base64PieceDecoder(std::uint64_t textSizeHint, Prefix prefix)
    : prefix_(prefix) {
    // Each piece asks for a few bytes of room beyond what it yields.
    if (textSizeHint > 0 && textSizeHint < std::uint64_t{1} << 62)
        bytes_.reserve(static_cast<std::size_t>(maxDecodedLength(asSize(textSizeHint))) + 16);
}

void Base64PieceDecoder::feed(std::string_view piece) {
    if (lookForPrefix_) {
        // A prefix cut by the end of a piece is not found; it would have to
        // follow a whole piece of blanks.
        const std::size_t prefix =
            prefix_ == Prefix::Png ? pngDataUriPrefixLength(piece) : dataUriPrefixLength(piece);
        piece.remove_prefix(prefix);
        lookForPrefix_ = prefix == 0 && isBlankText(piece);
    }
    decoder_.decode(piece, bytes_);
}

std::vector<std::uint8_t> Base64PieceDecoder::finish() {
    decoder_.finish(bytes_);
    lookForPrefix_ = true;
    return std::move(bytes_);
}

TPngImage bytesToPicture(std::span<const std::uint8_t> bytes) {
    TPngImage picture;
    picture.loadFromMemory(bytes);
    return picture;
}

void pictureToPng(const TPngImage& picture,
                  const std::function<void(const std::uint8_t* data, std::size_t size)>& sink) {
    if (picture.empty())
        throw PngError(PngFailure::EmptyImage);
    PngWriter(picture).write(sink);
}

void savePicture(const TPngImage& picture, const std::filesystem::path& path) {
    picture.saveToFile(path);
}
