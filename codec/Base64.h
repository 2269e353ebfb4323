#pragma once

// Base64 text codec: the standard alphabet with "=" padding, lines of 76
// characters ended by CR LF when encoding, and every byte that is neither an
// alphabet character nor "=" ignored when decoding. Neither direction reports
// an error: any text decodes to some bytes, and it is the reader of those bytes
// that finds them wrong.
//
// Sizes are 64-bit throughout, so inputs of 2 GiB and more are encoded whole.
//
// Whole results come in a LargeBuffer of exactly their length (read a text
// with asText), written once and never filled beforehand; a buffer the system
// cannot give throws SysError(OutOfMemory).
//
// Decoding rules for text that is not standard Base64 (decided once, here):
// - Characters are taken in groups of 4 kept characters (alphabet or "="),
//   counted over the whole text; everything else is skipped wherever it stands,
//   and decoding goes on after a group that held "=".
// - A group yields 1 byte, plus 1 when its third character is not "=", plus 1
//   when its fourth character is not "=". Its bytes are always computed with
//   the three formulas (b0 = d0<<2 | d1>>4, b1 = d1<<4 | d2>>2, b2 = d2<<6 | d3,
//   each & 255) where "=" has the value 64, and the first bytes up to the count
//   are kept. So "====" gives the byte 4, "=A==" gives 0, and "QQ=A" gives the
//   two bytes 0x41 0x10.
// - A final group of 1 to 3 kept characters decodes as if it were completed
//   with characters of value 0 that count as "=": one or two characters give
//   1 byte, three characters give 2 bytes (1 when the third is "="). So
//   unpadded text such as "Zm8" gives "fo". Nothing outside the text is read.
//
// UTF-16 input: every code unit above 127 is a foreign character and ignored;
// it never stands for a kept character.

#include "LargeBuffer.h"

#include <array>
#include <cstdint>
#include <string_view>

// The 64 alphabet characters; a character's value is its position.
inline constexpr std::string_view EncodeTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char PadChar = '=';
inline constexpr std::uint8_t PadValue = 64;
inline constexpr std::uint8_t ForeignValue = 255;
inline constexpr int LineLength = 76;
inline constexpr int LineBytes = 57; // input bytes per full line

namespace base64detail {
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table)
        v = ForeignValue;
    for (std::size_t i = 0; i < EncodeTable.size(); ++i)
        table[static_cast<unsigned char>(EncodeTable[i])] = static_cast<std::uint8_t>(i);
    table[static_cast<unsigned char>(PadChar)] = PadValue;
    return table;
}
} // namespace base64detail

// Value of every byte: 0-63 for the alphabet, PadValue for "=", ForeignValue
// for every byte the decoder skips.
inline constexpr std::array<std::uint8_t, 256> DecodeTable = base64detail::makeDecodeTable();

inline constexpr bool isKept(std::uint32_t unit) {
    return unit < 256 && DecodeTable[unit] != ForeignValue;
}

// One group: up to 3 data bytes (the fourth byte is always 0), readable as
// bytes or as one 32-bit value.
struct TPacket {
    std::array<std::uint8_t, 4> bytes{};
    std::uint32_t value() const {
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
    }
};

// A read-only stream of fixed size over memory the caller owns; the codec
// reads its input through it in place, never copying it.
template <class Char> class BasicPointerStream {
public:
    BasicPointerStream(const Char* data, std::int64_t size)
        : data_(data)
        , size_(size < 0 ? 0 : size) {}

    std::int64_t size() const { return size_; }
    std::int64_t position() const { return pos_; }
    void seek(std::int64_t pos) { pos_ = pos < 0 ? 0 : (pos > size_ ? size_ : pos); }
    bool atEnd() const { return pos_ >= size_; }
    std::int64_t remaining() const { return size_ - pos_; }
    const Char* current() const { return data_ + pos_; }
    const Char* end() const { return data_ + size_; }
    // Copies up to count units to buffer; returns how many.
    std::int64_t read(Char* buffer, std::int64_t count);
    bool readChar(Char& c) {
        if (pos_ >= size_)
            return false;
        c = data_[pos_++];
        return true;
    }

private:
    const Char* data_;
    std::int64_t size_;
    std::int64_t pos_ = 0;
};

using TPointerStream = BasicPointerStream<char>;

template <class Char>
std::int64_t BasicPointerStream<Char>::read(Char* buffer, std::int64_t count) {
    const std::int64_t n = count < remaining() ? (count < 0 ? 0 : count) : remaining();
    for (std::int64_t i = 0; i < n; ++i)
        buffer[i] = data_[pos_ + i];
    pos_ += n;
    return n;
}

// --- Groups -----------------------------------------------------------------

// Writes the 4 characters of a group of numChars (1 to 3) data bytes.
void EncodePacket(const TPacket& packet, int numChars, char* outBuf);

// Decodes the 4 kept characters at inBuf; nChars becomes the number of valid
// bytes (1 to 3) at the front of the result.
TPacket DecodePacket(const char* inBuf, int& nChars);

// Decodes a final group of keptCount (1 to 3) kept characters at inBuf; reads
// only those characters.
TPacket DecodeFinalPacket(const char* inBuf, int keptCount, int& nChars);

// --- Streams ----------------------------------------------------------------

// Moves the stream to its next kept character, or to its end.
template <class Char> void SkipWhite(BasicPointerStream<Char>& input);

// Fills block with up to capacity kept characters read from the stream,
// skipping all others; returns how many it holds. Stops early only at the end
// of the stream.
template <class Char> int ReadInput(BasicPointerStream<Char>& input, char* block, int capacity);

// Appends the Base64 text (76 columns, CR LF) of the stream's remaining bytes
// to output, and moves the stream to its end. output is replaced by a buffer
// holding its old bytes then the text; an empty one costs no copy.
void EncodeStream(TPointerStream& input, LargeBuffer& output);

// --- Whole buffers ----------------------------------------------------------

// Exact length of the text for size bytes: one line, or 76 columns with CR LF
// after every full line (a final full line included). Throws std::length_error
// above INT64_MAX / 2 bytes, a size no buffer can have.
std::int64_t encodedLength(std::int64_t size, bool wrapped);

// 76 columns, CR LF. A negative size counts as 0.
LargeBuffer EncodeBase64(const void* input, std::int64_t size);

// The same text without line breaks.
LargeBuffer encodeBase64Line(const void* input, std::int64_t size);

// Writes exactly encodedLength(size, false) characters to out.
void encodeBase64LineInto(const void* input, std::int64_t size, char* out);

// Writes exactly encodedLength(size, true) characters to out.
void encodeBase64WrappedInto(const void* input, std::int64_t size, char* out);

// Largest number of bytes a text of textLength characters can decode to.
std::int64_t maxDecodedLength(std::int64_t textLength);

// The decoded bytes, in a buffer of exactly their count (its block is sized
// for maxDecodedLength(text.size()); pages never written take no memory).
LargeBuffer DecodeBase64(std::string_view text);
LargeBuffer DecodeBase64(std::u16string_view text);

// out must hold maxDecodedLength(text.size()) bytes; returns the count of
// decoded bytes at its front. Bytes after them, up to that length, may have
// been used as scratch space.
std::int64_t decodeBase64Into(std::string_view text, std::uint8_t* out);
std::int64_t decodeBase64Into(std::u16string_view text, std::uint8_t* out);

// Decodes a text that arrives in pieces: the outputs one after the other
// equal DecodeBase64 of the whole text. The kept characters of a group that a
// piece leaves incomplete are carried to the next piece. The caller owns the
// output memory and may reuse it from piece to piece.
class Base64ChunkDecoder {
public:
    // Bytes that out must hold for a piece of pieceLength characters: what
    // the piece can decode to, and the 3 bytes of a group it completes.
    static std::int64_t roomFor(std::int64_t pieceLength) {
        return maxDecodedLength(pieceLength) + 3;
    }
    // Writes the bytes of every group this piece completes to the front of
    // out, which holds roomFor(piece.size()) bytes, and returns their count.
    // Bytes after them, up to that room, may have been used as scratch space;
    // nothing past it is written.
    std::int64_t decode(std::string_view piece, std::uint8_t* out);
    // Writes the bytes of a final incomplete group, if any, to out, which
    // holds roomFor(0) bytes; returns their count and starts over.
    std::int64_t finish(std::uint8_t* out);

private:
    std::array<char, 4> carried_{};
    int carriedCount_ = 0;
};

// --- Code paths ---------------------------------------------------------------

// The inner loops come in a portable form and SIMD forms; the best one the
// processor supports is chosen at the first call. All give identical results.
// Avx512 needs AVX-512 F, BW and VBMI (and uses VBMI2 where present).
enum class Base64Path { Scalar, Ssse3, Avx2, Avx512 };

bool base64PathSupported(Base64Path path);
Base64Path activeBase64Path();
// For tests and benchmarks; returns false (and changes nothing) when the
// processor lacks the path.
bool selectBase64Path(Base64Path path);
const char* base64PathName(Base64Path path);
