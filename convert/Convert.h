#pragma once

// The conversions that the window and the command line share, written once:
// bytes into Base64 text, Base64 text into a checked PNG picture, and a
// picture into a PNG file. No Qt; errors are those of the layers below
// (PngError from the reader, SysError from the system).

#include "Base64.h"
#include "Files.h"
#include "LargeBuffer.h"
#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- bytes to Base64 text -----------------------------------------------------

// Bytes per full line of 76 characters: pieces of whole lines encode on
// their own.
inline constexpr std::size_t base64LineBytes = 57;

enum class TextForm {
    OneLine, // no line breaks at all
    Wrapped, // 76 columns, CR LF after every full line (a final full line included)
};

// Exact length of the text of `size` bytes.
std::uint64_t base64TextLength(std::uint64_t size, TextForm form);
// Writes exactly base64TextLength(bytes.size(), form) characters to `out`.
// Pieces of whole lines (multiples of 57 bytes) put one after the other give
// the text of the whole input.
void bytesToBase64(std::span<const std::uint8_t> bytes, TextForm form, char* out);
// The Base64 text of a whole file's exact bytes, read once.
std::string fileToBase64(const std::filesystem::path& path, TextForm form);

// ---- Base64 text to a PNG picture ----------------------------------------------

// True when the text holds nothing but characters with codes 0 to 32.
bool isBlankText(std::string_view text);
bool isBlankText(std::u16string_view text);

// The picture whose PNG bytes the text encodes. A leading
// "data:image/png;base64," is skipped; every character outside the Base64
// alphabet is ignored (UTF-16 units above 127 included); the bytes go into
// one buffer sized for the longest possible result, freed once the reader is
// done. Throws PngError when those bytes are no PNG picture (no bytes at all
// included), SysError(OutOfMemory) when memory runs out.
struct DecodedPicture {
    TPngImage picture;
    std::uint64_t byteCount = 0; // how many bytes the text decoded to
};
DecodedPicture base64ToPicture(std::string_view text);
DecodedPicture base64ToPicture(std::u16string_view text);

// Decodes `text` into `out`, which holds maxDecodedLength(text.size()) bytes,
// exactly as decodeBase64Into does; returns the byte count. A text of
// `twoThreadsFrom` characters or more is split between this thread and
// another where that gives the same bytes (see Convert.cpp).
inline constexpr std::size_t decodeOnTwoThreadsFrom = std::size_t{4} << 20;
std::size_t decodeBase64Text(std::string_view text, std::uint8_t* out,
                             std::size_t twoThreadsFrom = decodeOnTwoThreadsFrom);
std::size_t decodeBase64Text(std::u16string_view text, std::uint8_t* out,
                             std::size_t twoThreadsFrom = decodeOnTwoThreadsFrom);

// The same, with the decoded bytes in one buffer kept from one decode to the
// next: a second decode of a text of about the same size writes into pages
// already there instead of asking the system for fresh ones.
// The buffer only grows, except that a text needing less than a quarter of
// it gets a fresh buffer of its own size: the kept memory never exceeds four
// times what the last decode used. release() gives it back at once.
class PictureDecoder {
public:
    DecodedPicture decode(std::string_view text);
    DecodedPicture decode(std::u16string_view text);
    void release() { buffer_ = LargeBuffer(); }
    // Bytes held between decodes.
    std::size_t capacity() const { return buffer_.size(); }

private:
    template <class Char> DecodedPicture decodeText(std::basic_string_view<Char> text);
    std::uint8_t* room(std::size_t size);

    LargeBuffer buffer_; // its size is its capacity; the bytes in use are the decode's own
};

// A text that arrives in pieces, decoded as it comes: each piece's bytes are
// handed back at once, so memory holds one piece's bytes whatever the text's
// size. The bytes of all pieces, one after the other, are those of the whole
// text decoded at once, its leading data URI skipped even where the ends of
// pieces cut it (up to the data URI's 256 characters are held back for that).
class Base64Stream {
public:
    // Which data URI prefix is skipped: only one of a PNG picture (the text
    // of a picture), or one of any media type (the text of any file).
    enum class Prefix { Png, Any };
    explicit Base64Stream(Prefix prefix);
    // The bytes of the groups that this piece completes; valid until the next call.
    std::span<const std::uint8_t> feed(std::string_view piece);
    // The bytes of a last incomplete group; the stream is then ready for a new text.
    std::span<const std::uint8_t> finish();

private:
    std::uint8_t* room(std::size_t pieceLength);
    std::int64_t decodeHead(std::uint8_t* out);

    LargeBuffer bytes_; // one piece's bytes; its size is its capacity, kept for the next piece
    Base64ChunkDecoder decoder_;
    std::string head_; // the start of the text after blanks, while it may be a data URI's
    Prefix prefix_;
    bool lookForPrefix_ = true;
};

// The PNG picture in `bytes`; throws PngError for bytes that are not one.
TPngImage bytesToPicture(std::span<const std::uint8_t> bytes);
// The same for bytes the caller is done with: the reader may join the image
// data in place instead of copying it, so the bytes are left changed.
TPngImage scratchToPicture(std::span<std::uint8_t> bytes);

// ---- a picture to a PNG file ------------------------------------------------------

// The picture's PNG bytes from our writer, handed to `sink` piece by piece.
// Throws PngError(EmptyImage) for an empty picture (and InternalError should
// our deflate ever make a broken stream).
void pictureToPng(const TPngImage& picture,
                  const std::function<void(const std::uint8_t* data, std::size_t size)>& sink);

// Writes the picture with our PNG writer, whole or not at all (AtomicFile).
// Throws PngError as pictureToPng, SysError(CannotCreate)
// naming `path` when the file cannot be written.
void savePicture(const TPngImage& picture, const std::filesystem::path& path);

// ---- a picture as the smallest PNG ------------------------------------------------

// "Encode optimized": the smallest PNG we can make with exactly the picture's
// pixels (PngOptimizer.h). Where `original` holds the PNG file the picture
// was read from and that file is no larger, its bytes instead. Throws
// PngError(EmptyImage) for an empty picture.
std::vector<std::uint8_t> optimizedPng(const TPngImage& picture,
                                       std::span<const std::uint8_t> original = {});
// The same for a PNG file's bytes; throws PngError when they are no PNG picture.
std::vector<std::uint8_t> optimizedPngFile(std::span<const std::uint8_t> png);
