#include "Convert.h"

#include "DataUri.h"
#include "PngOptimizer.h"
#include "PngWriter.h"
#include "SysError.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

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

// Characters at the start of a text that must all be Base64 characters for
// it to be split: text wrapped into lines shows its first line end here.
constexpr std::size_t lookAhead = 4096;

template <class Char> bool startsClean(std::basic_string_view<Char> text) {
    const std::size_t n = std::min(text.size(), lookAhead);
    for (std::size_t i = 0; i < n; ++i)
        if (!isKept(static_cast<std::make_unsigned_t<Char>>(text[i])))
            return false;
    return true;
}

// The second half of the text is decoded on another thread from a group
// boundary, four characters in the kept ones, into the place its bytes take
// when the first half gives three bytes for each four characters. Both are
// true only when every character of the first half is kept: a skipped one
// leaves fewer kept characters, and any count short of that gives fewer
// bytes, as does a "=" that shortens a group. So the first half's byte count
// proves the split right; otherwise (a rare one-line text with a foreign
// character far in) the whole text is decoded again on this thread. Texts
// that show a foreign character early, like wrapped ones, are never split.
template <class Char>
std::size_t decodeSplit(std::basic_string_view<Char> text, std::uint8_t* out,
                        std::size_t twoThreadsFrom) {
    const auto whole = [&] {
        return static_cast<std::size_t>(decodeBase64Into(text, out));
    };
    if (text.size() < std::max<std::size_t>(twoThreadsFrom, 8) || !startsClean(text))
        return whole();
    const std::size_t split = text.size() / 8 * 4;
    const std::size_t firstBytes = split / 4 * 3;
    std::int64_t secondBytes = 0;
    std::int64_t madeFirst = 0;
    try {
        const std::jthread other(
            [&] { secondBytes = decodeBase64Into(text.substr(split), out + firstBytes); });
        madeFirst = decodeBase64Into(text.substr(0, split), out);
    } catch (const std::system_error&) {
        return whole(); // no thread to be had
    }
    if (static_cast<std::size_t>(madeFirst) != firstBytes)
        return whole();
    return firstBytes + static_cast<std::size_t>(secondBytes);
}

} // namespace

std::size_t decodeBase64Text(std::string_view text, std::uint8_t* out, std::size_t twoThreadsFrom) {
    return decodeSplit(text, out, twoThreadsFrom);
}

std::size_t decodeBase64Text(std::u16string_view text, std::uint8_t* out,
                             std::size_t twoThreadsFrom) {
    return decodeSplit(text, out, twoThreadsFrom);
}

template <class Char> DecodedPicture PictureDecoder::decodeText(std::basic_string_view<Char> text) {
    text.remove_prefix(pngDataUriPrefixLength(text));
    const auto longest =
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size())));
    std::uint8_t* bytes = room(longest);
    const std::size_t size = decodeBase64Text(text, bytes);
    // The bytes are ours and read once: the reader may join the image data in place.
    DecodedPicture decoded{{}, size};
    decoded.picture.loadFromScratch({bytes, size});
    return decoded;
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

namespace {
// Characters after the leading blanks that decide whether a text starts with
// a data URI: the URI's header with its comma is no longer than this.
constexpr std::size_t dataUriHeadLength = 256;
} // namespace

Base64Stream::Base64Stream(Prefix prefix)
    : prefix_(prefix) {}

std::span<const std::uint8_t> Base64Stream::feed(std::string_view piece) {
    if (lookForPrefix_) {
        // Blanks before the prefix decode to nothing: they are not held.
        if (head_.empty())
            while (!piece.empty() && static_cast<unsigned char>(piece.front()) <= 32)
                piece.remove_prefix(1);
        const std::size_t take = std::min(piece.size(), dataUriHeadLength - head_.size());
        head_.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (head_.size() < dataUriHeadLength && head_.find(',') == std::string::npos)
            return {}; // the whole piece is held
    }
    std::uint8_t* out = room(piece.size());
    std::int64_t count = lookForPrefix_ ? decodeHead(out) : 0;
    count += decoder_.decode(piece, out + count);
    return {out, static_cast<std::size_t>(count)};
}

std::span<const std::uint8_t> Base64Stream::finish() {
    std::uint8_t* out = room(0);
    std::int64_t count = lookForPrefix_ ? decodeHead(out) : 0;
    count += decoder_.finish(out + count);
    lookForPrefix_ = true;
    return {out, static_cast<std::size_t>(count)};
}

// Room for the held head, then the piece: the buffer grows to the largest
// piece seen and is written again for every piece, so its pages stay warm.
std::uint8_t* Base64Stream::room(std::size_t pieceLength) {
    const auto size = static_cast<std::size_t>(
        Base64ChunkDecoder::roomFor(static_cast<std::int64_t>(head_.size())) +
        Base64ChunkDecoder::roomFor(static_cast<std::int64_t>(pieceLength)));
    if (size > bytes_.size()) {
        bytes_ = LargeBuffer(); // before the new one is taken: never two buffers at once
        bytes_ = LargeBuffer(size);
    }
    return bytes_.data();
}

std::int64_t Base64Stream::decodeHead(std::uint8_t* out) {
    const std::size_t prefix =
        prefix_ == Prefix::Png ? pngDataUriPrefixLength(head_) : dataUriPrefixLength(head_);
    const std::int64_t count = decoder_.decode(std::string_view(head_).substr(prefix), out);
    head_.clear();
    lookForPrefix_ = false;
    return count;
}

TPngImage bytesToPicture(std::span<const std::uint8_t> bytes) {
    TPngImage picture;
    picture.loadFromMemory(bytes);
    return picture;
}

TPngImage scratchToPicture(std::span<std::uint8_t> bytes) {
    TPngImage picture;
    picture.loadFromScratch(bytes);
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

std::vector<std::uint8_t> optimizedPng(const TPngImage& picture,
                                       std::span<const std::uint8_t> original) {
    OptimizedPng optimized = optimizePng(picture);
    if (!original.empty() && original.size() <= optimized.bytes.size())
        return {original.begin(), original.end()};
    return std::move(optimized.bytes);
}

std::vector<std::uint8_t> optimizedPngFile(std::span<const std::uint8_t> png) {
    return optimizedPng(bytesToPicture(png), png);
}
