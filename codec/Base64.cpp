/*
 * Turns bytes into Base64 text and back by running a processor-specific kernel first, the portable
 * kernel on what it leaves, and plain code for the last few bytes or for groups broken up by
 * foreign characters. The public functions differ mainly in who owns the output; they meet in
 * encodeLineAll, encodeWrappedAll and decodeGroups. The chosen path, the test override and the
 * streaming threshold are process-wide atomics. A conversion fetches its kernel table once and
 * passes it down, so a change of path does not affect a call already under way.
 */
#include "Base64.h"

#include "Base64Kernels.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

using base64detail::DecodeCursor;
using base64detail::Kernels;

namespace {

using base64detail::Pairs;
using base64detail::unitOf;

// Wrapped text is about 1.37 times its input (4/3 for the groups, then 78/76 for line ends), so
// half the range leaves room for the arithmetic in encodedLength.
constexpr std::int64_t MaxEncodable = std::numeric_limits<std::int64_t>::max() / 2;

// --- Path selection ---------------------------------------------------------

const Kernels* kernelsFor(Base64Path path) {
    // A null result means that the processor lacks the path; base64PathSupported relies on this.
    switch (path) {
    case Base64Path::Avx512:
        return base64detail::avx512Kernels();
    case Base64Path::Avx2:
        return base64detail::avx2Kernels();
    case Base64Path::Ssse3:
        return base64detail::ssse3Kernels();
    case Base64Path::Scalar:
        break;
    }
    return base64detail::scalarKernels();
}

// Order matters: bestPath takes the first supported entry, so the widest kernels come first.
constexpr Base64Path AllPaths[] = {Base64Path::Avx512, Base64Path::Avx2, Base64Path::Ssse3,
                                   Base64Path::Scalar};

Base64Path bestPath() {
    for (Base64Path path : AllPaths)
        if (base64PathSupported(path))
            return path;
    return Base64Path::Scalar;
}

std::atomic<Base64Path>& currentPath() {
    // A function-local static is initialised once, at the first call, even when several threads
    // arrive together.
    static std::atomic<Base64Path> path{bestPath()};
    return path;
}

// While not null, this table takes precedence over currentPath.
std::atomic<const Kernels*> kernelsForTesting{nullptr};

const Kernels* activeKernels() {
    if (const Kernels* k = kernelsForTesting.load(std::memory_order_relaxed))
        return k;
    return kernelsFor(currentPath().load(std::memory_order_relaxed));
}

// --- Encoding ---------------------------------------------------------------

// One-line texts from this length on are written with non-temporal stores,
// which skip reading each line of the destination into the cache before
// overwriting it. From here, input and text together (7/4 of the text) come
// near half of the 32 MiB last-level cache that a core shares on current
// processors, and keeping the text in the cache pushes the input out. Below
// it, ordinary stores, which leave the text in the cache for its reader, are
// faster.
constexpr std::int64_t DefaultStreamingThreshold = std::int64_t(8) << 20;
std::atomic<std::int64_t> streamingFrom{DefaultStreamingThreshold};

void encodeGroupsScalar(const std::uint8_t* in, std::int64_t groups, char* out) {
    for (std::int64_t g = 0; g < groups; ++g, in += 3, out += 4) {
        // The 24 bits split into two 12-bit halves, each fetching two characters at once. The
        // bytes 4d 61 6e give 0x4d6 for "TW" and 0x16e for "Fu".
        const std::uint32_t v = (std::uint32_t(in[0]) << 16) | (in[1] << 8) | in[2];
        std::memcpy(out, &Pairs.chars[2 * (v >> 12)], 2);
        std::memcpy(out + 2, &Pairs.chars[2 * (v & 0xfff)], 2);
    }
}

// The chosen kernel, then the portable one for what it left, then the final
// group of 1 or 2 bytes.
void encodeLineAll(const std::uint8_t* in, std::int64_t size, char* out, const Kernels* k) {
    for (const Kernels* pass : {k, base64detail::scalarKernels()}) {
        const std::int64_t done = pass->encodeLine(in, size, out);
        in += done;
        // A kernel must report whole groups of 3 bytes; any other count would put out at the wrong
        // place.
        out += done / 3 * 4;
        size -= done;
    }
    const std::int64_t groups = size / 3;
    encodeGroupsScalar(in, groups, out);
    in += groups * 3;
    out += groups * 4;
    size -= groups * 3;
    if (size > 0) {
        TPacket packet;
        // Copying just the 1 or 2 bytes left avoids reading beyond the input.
        std::memcpy(packet.bytes.data(), in, static_cast<std::size_t>(size));
        EncodePacket(packet, static_cast<int>(size), out);
    }
}

void encodeWrappedAll(const std::uint8_t* in, std::int64_t size, char* out, const Kernels* k) {
    for (const Kernels* pass : {k, base64detail::scalarKernels()}) {
        const std::int64_t done = pass->encodeLines(in, size, out);
        in += done;
        // Each full line turns 57 bytes into 76 characters plus CR LF, so 114 bytes move out by
        // 156.
        out += done / LineBytes * (LineLength + 2);
        size -= done;
    }
    if (size > 0) {
        // encodeLineAll writes no line breaks, so the passes above must have left less than 57
        // bytes.
        encodeLineAll(in, size, out, k);
        // 55 or 56 bytes fill a line too, and every full line ends with CR LF.
        if (encodedLength(size, false) == LineLength) {
            out[LineLength] = '\r';
            out[LineLength + 1] = '\n';
        }
    }
}

// --- Decoding ---------------------------------------------------------------

template <class Char> void runKernel(const Kernels* k, DecodeCursor<Char>& c) {
    if constexpr (sizeof(Char) == 1)
        k->decode8(c);
    else
        k->decode16(c);
}

// Decodes every complete group of 4 kept characters; returns the count of
// kept characters of an incomplete final group, left in tail.
template <class Char>
int decodeGroups(DecodeCursor<Char>& c, const Kernels* k, std::array<char, 4>& tail) {
    // Each round either uses up at least 4 kept characters or returns. After the slow path has
    // carried one group over an obstacle, such as a line break or "=", the fast kernels get
    // another try.
    for (;;) {
        runKernel(k, c);
        runKernel(base64detail::scalarKernels(), c);
        // The slow path: one group gathered character by character.
        BasicPointerStream<Char> stream(c.in, c.end - c.in);
        SkipWhite(stream);
        const int kept = ReadInput(stream, tail.data(), 4);
        // The stream has its own position, so the cursor must be brought up to date before the
        // kernels run again or the function returns.
        c.in = stream.current();
        if (kept < 4)
            return kept;
        int count = 0;
        const TPacket packet = DecodePacket(tail.data(), count);
        // A group with "=" may give fewer than 3 bytes; the next group's output follows directly
        // after those counted.
        std::memcpy(c.out, packet.bytes.data(), static_cast<std::size_t>(count));
        c.out += count;
    }
}

template <class Char>
std::int64_t decodeInto(const Char* text, std::int64_t size, std::uint8_t* out) {
    DecodeCursor<Char> c{text, text + size, out};
    std::array<char, 4> tail{};
    const int kept = decodeGroups(c, activeKernels(), tail);
    // DecodeFinalPacket reports at least 1 byte even for no characters, so an empty tail must not
    // reach it.
    if (kept > 0) {
        int count = 0;
        const TPacket packet = DecodeFinalPacket(tail.data(), kept, count);
        std::memcpy(c.out, packet.bytes.data(), static_cast<std::size_t>(count));
        c.out += count;
    }
    return c.out - out;
}

template <class Char> LargeBuffer decodeWhole(const Char* text, std::int64_t size) {
    // The final size is known only after decoding, so the buffer starts at the upper bound: "Zm8="
    // reserves 3 bytes and is then shrunk to 2.
    LargeBuffer bytes(static_cast<std::size_t>(maxDecodedLength(size)));
    bytes.shrink(static_cast<std::size_t>(decodeInto(text, size, bytes.data())));
    return bytes;
}

// Writes a packet's first count bytes; returns the place after them.
std::uint8_t* put(const TPacket& packet, int count, std::uint8_t* out) {
    std::memcpy(out, packet.bytes.data(), static_cast<std::size_t>(count));
    return out + count;
}

} // namespace

// --- Groups -----------------------------------------------------------------

void EncodePacket(const TPacket& packet, int numChars, char* outBuf) {
    const std::uint8_t b0 = packet.bytes[0];
    // Bytes beyond numChars count as 0 whatever the packet holds, so the unused low bits of the
    // last character are zero. The single byte 0x4d gives the values 19 and 16, hence "TQ==".
    const std::uint8_t b1 = numChars >= 2 ? packet.bytes[1] : 0;
    const std::uint8_t b2 = numChars >= 3 ? packet.bytes[2] : 0;
    outBuf[0] = EncodeTable[b0 >> 2];
    outBuf[1] = EncodeTable[((b0 << 4) | (b1 >> 4)) & 63];
    outBuf[2] = numChars >= 2 ? EncodeTable[((b1 << 2) | (b2 >> 6)) & 63] : PadChar;
    outBuf[3] = numChars >= 3 ? EncodeTable[b2 & 63] : PadChar;
}

namespace {
TPacket packetOf(std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3) {
    TPacket packet;
    // "=" has the value 64, one bit more than a 6-bit field, so it can spill into a neighbouring
    // field; the masks keep the low 8 bits. For "====", 64 << 2 is 256 and 64 >> 4 is 4, which
    // leaves 4.
    packet.bytes[0] = static_cast<std::uint8_t>(((d0 << 2) | (d1 >> 4)) & 255);
    packet.bytes[1] = static_cast<std::uint8_t>(((d1 << 4) | (d2 >> 2)) & 255);
    packet.bytes[2] = static_cast<std::uint8_t>(((d2 << 6) | d3) & 255);
    return packet;
}
std::uint32_t valueOf(char c) {
    // Where char is signed, a byte from 128 up would be a negative index without the cast.
    return DecodeTable[static_cast<unsigned char>(c)];
}
} // namespace

TPacket DecodePacket(const char* inBuf, int& nChars) {
    // The third and fourth characters are counted independently, so "QQ=A" gives 1 + 0 + 1 = 2
    // bytes.
    nChars = 1 + (inBuf[2] != PadChar) + (inBuf[3] != PadChar);
    return packetOf(valueOf(inBuf[0]), valueOf(inBuf[1]), valueOf(inBuf[2]), valueOf(inBuf[3]));
}

TPacket DecodeFinalPacket(const char* inBuf, int keptCount, int& nChars) {
    if (keptCount >= 4)
        return DecodePacket(inBuf, nChars);
    const std::uint32_t d1 = keptCount >= 2 ? valueOf(inBuf[1]) : 0;
    const std::uint32_t d2 = keptCount >= 3 ? valueOf(inBuf[2]) : 0;
    // A missing third character counts like "=". For "Zm8" the values 25, 38 and 60 give the bytes
    // 102 and 111, and the count is 2.
    nChars = 1 + (keptCount >= 3 && inBuf[2] != PadChar);
    return packetOf(keptCount >= 1 ? valueOf(inBuf[0]) : 0, d1, d2, 0);
}

// --- Streams ----------------------------------------------------------------

template <class Char> void SkipWhite(BasicPointerStream<Char>& input) {
    const Char* p = input.current();
    const Char* end = input.end();
    while (p < end && !isKept(unitOf(*p)))
        ++p;
    // The scan used a bare pointer, so the stream is now moved by the distance covered.
    input.seek(input.position() + (p - input.current()));
}

template <class Char> int ReadInput(BasicPointerStream<Char>& input, char* block, int capacity) {
    int count = 0;
    Char c{};
    // The capacity is tested before reading, so the character after a full block stays in the
    // stream.
    while (count < capacity && input.readChar(c)) {
        if (isKept(unitOf(c)))
            block[count++] = static_cast<char>(c);
    }
    return count;
}

// The header only declares these templates; these instantiations let other source files link to
// them for the two character types.
template void SkipWhite(BasicPointerStream<char>&);
template void SkipWhite(BasicPointerStream<char16_t>&);
template int ReadInput(BasicPointerStream<char>&, char*, int);
template int ReadInput(BasicPointerStream<char16_t>&, char*, int);

void EncodeStream(TPointerStream& input, LargeBuffer& output) {
    const auto length = static_cast<std::size_t>(encodedLength(input.remaining(), true));
    if (length > 0) {
        // The new text is built in a separate buffer. If sizing or allocation throws, output and
        // the stream's position are still as they were.
        LargeBuffer longer(output.size() + length);
        if (!output.empty())
            std::memcpy(longer.data(), output.data(), output.size());
        encodeWrappedAll(reinterpret_cast<const std::uint8_t*>(input.current()), input.remaining(),
                         reinterpret_cast<char*>(longer.data() + output.size()), activeKernels());
        output = std::move(longer);
    }
    input.seek(input.size());
}

// --- Whole buffers ----------------------------------------------------------

std::int64_t encodedLength(std::int64_t size, bool wrapped) {
    if (size <= 0)
        return 0;
    if (size > MaxEncodable)
        throw std::length_error("Base64: input too large to encode");
    // Integer division rounds up to whole groups, then counts full lines: 57 bytes give 76 + 2 =
    // 78, and 58 give 80 + 2 = 82.
    const std::int64_t line = (size + 2) / 3 * 4;
    return wrapped ? line + line / LineLength * 2 : line;
}

LargeBuffer EncodeBase64(const void* input, std::int64_t size) {
    TPointerStream stream(static_cast<const char*>(input), size);
    LargeBuffer text;
    EncodeStream(stream, text);
    return text;
}

LargeBuffer encodeBase64Line(const void* input, std::int64_t size) {
    LargeBuffer text(static_cast<std::size_t>(encodedLength(size, false)));
    encodeBase64LineInto(input, size, reinterpret_cast<char*>(text.data()));
    return text;
}

void encodeBase64LineInto(const void* input, std::int64_t size, char* out) {
    // Nothing is written for a size of 0 or less, which matches the zero length from
    // encodedLength.
    if (size > 0)
        encodeLineAll(static_cast<const std::uint8_t*>(input), size, out, activeKernels());
}

void encodeBase64WrappedInto(const void* input, std::int64_t size, char* out) {
    if (size > 0)
        encodeWrappedAll(static_cast<const std::uint8_t*>(input), size, out, activeKernels());
}

std::int64_t maxDecodedLength(std::int64_t textLength) {
    // A partial group counts as a full one, so 7 characters allow 6 bytes. Adding the remainder
    // test after the division, not 3 before it, avoids overflow near the top of the range.
    return textLength <= 0 ? 0 : (textLength / 4 + (textLength % 4 != 0)) * 3;
}

LargeBuffer DecodeBase64(std::string_view text) {
    return decodeWhole(text.data(), static_cast<std::int64_t>(text.size()));
}

LargeBuffer DecodeBase64(std::u16string_view text) {
    return decodeWhole(text.data(), static_cast<std::int64_t>(text.size()));
}

std::int64_t decodeBase64Into(std::string_view text, std::uint8_t* out) {
    return decodeInto(text.data(), static_cast<std::int64_t>(text.size()), out);
}

std::int64_t decodeBase64Into(std::u16string_view text, std::uint8_t* out) {
    return decodeInto(text.data(), static_cast<std::int64_t>(text.size()), out);
}

// The group completed from carried characters takes the 3 bytes that roomFor
// adds; the rest of the piece needs no more than maxDecodedLength of itself.
std::int64_t Base64ChunkDecoder::decode(std::string_view piece, std::uint8_t* out) {
    const char* p = piece.data();
    const char* end = p + piece.size();
    std::uint8_t* const start = out;
    // Tops up a group begun by an earlier piece. With nothing carried the loop is skipped and the
    // whole piece goes to the kernels. After "Zm", the piece "9v" completes the group and gives
    // "foo".
    for (; carriedCount_ > 0 && carriedCount_ < 4 && p < end; ++p) {
        if (isKept(static_cast<unsigned char>(*p)))
            carried_[static_cast<std::size_t>(carriedCount_++)] = *p;
    }
    if (carriedCount_ == 4) {
        int count = 0;
        const TPacket packet = DecodePacket(carried_.data(), count);
        out = put(packet, count, out);
        carriedCount_ = 0;
    }
    // If the piece ran out before the group was full, its characters stay carried and nothing is
    // decoded here.
    if (carriedCount_ == 0 && p < end) {
        DecodeCursor<char> c{p, end, out};
        // The incomplete group at the end of the piece lands straight in carried_, ready for the
        // next call or for finish.
        carriedCount_ = decodeGroups(c, activeKernels(), carried_);
        out = c.out;
    }
    return out - start;
}

std::int64_t Base64ChunkDecoder::finish(std::uint8_t* out) {
    int count = 0;
    if (carriedCount_ > 0) {
        const TPacket packet = DecodeFinalPacket(carried_.data(), carriedCount_, count);
        put(packet, count, out);
    }
    // Clearing the count lets the same decoder start on another text.
    carriedCount_ = 0;
    return count;
}

// --- Code paths ---------------------------------------------------------------

void base64detail::overrideKernelsForTesting(const Kernels* kernels) {
    // Only the pointer is stored, so the table must outlive its use; null returns to the selected
    // path.
    kernelsForTesting.store(kernels);
}

std::int64_t base64detail::streamingThreshold() {
    return streamingFrom.load(std::memory_order_relaxed);
}

void base64detail::setStreamingThresholdForTesting(std::int64_t textLength) {
    // A negative length restores the default, while 0 is kept as a real threshold.
    streamingFrom.store(textLength < 0 ? DefaultStreamingThreshold : textLength);
}

bool base64PathSupported(Base64Path path) {
    return kernelsFor(path) != nullptr;
}

Base64Path activeBase64Path() {
    // Reports the selected path, even while a test override supplies the kernels.
    return currentPath().load();
}

bool selectBase64Path(Base64Path path) {
    // Without this check currentPath could name a path whose table is null, and the next
    // conversion would dereference it.
    if (!base64PathSupported(path))
        return false;
    currentPath().store(path);
    return true;
}

const char* base64PathName(Base64Path path) {
    switch (path) {
    case Base64Path::Avx512:
        return "avx512";
    case Base64Path::Avx2:
        return "avx2";
    case Base64Path::Ssse3:
        return "ssse3";
    case Base64Path::Scalar:
        break;
    }
    return "scalar";
}
