// The control flow of the three operations (encode one line, encode lines of
// 76 characters with CR LF, decode), written once over a kernel. Each kernel
// file defines PNGB64_KERNEL_FN (its functions' target attribute), defines its
// kernel and includes this file, so that everything below is compiled for that
// kernel's instruction set and the kernel's steps inline into the loops. The
// contents are in an unnamed namespace: every kernel file has its own copy.
//
// A kernel K steps over Width characters (Width / 4 * 3 bytes) at a time:
//   Vec                  Width characters, or Width 6-bit values
//   encode(in)           the Width characters of the bytes in[0, Width / 4 * 3);
//                        reads EncodeReads bytes from in
//   store(out, v)        writes the Width characters of v
//   load(in)             Width characters (char or char16_t; every unit above
//                        255 becomes a foreign byte)
//   classify(v)          a Classified: the characters' values, and an Error
//                        that is clean when every character is in the alphabet
//   noError, merge, clean
//                        combine the Errors of several steps and test them once
//   badMask(c)           bit i set: character i is not in the alphabet
//   padMask(v)           bit i set: character i is "="
//   pack(c, out)         the Width / 4 * 3 bytes of c's values; writes
//                        PackWrites bytes from out
//   compress(v, keep, d) appends the bytes of v whose bit is set in keep to d,
//                        returns how many; writes up to Width bytes from d
//   valuesOf(c)          c's values as a Vec, one byte each
//   fromValues(v)        a Classified of the values v, all in the alphabet
// and may offer, where they save work:
//   encodeAfterFirst(in) encode(in), reading the 4 bytes before in as well
//   low128(v)            the first 16 characters of v (lines encoded in pairs)
//   dropTwoAt12(v)       v without characters 12 and 13 (lines decoded in
//                        pairs; Width 32)
//   joinAt(a, b, fromB)  the characters of a, but those whose bit is set in
//                        fromB from b (lines decoded four at a time; Width 64)
//   stage(in, dst)       one step of compaction (see stageStep)

#ifndef PNGB64_KERNEL_FN
#error "define PNGB64_KERNEL_FN before including Base64Driver.h"
#endif

#include "Base64Kernels.h"

#include <cstdint>
#include <cstring>

namespace {
namespace driver {

using base64detail::DecodeCursor;
using base64detail::Staged;

template <class K> constexpr int StepBytes = K::Width / 4 * 3;

constexpr std::int64_t atLeast(std::int64_t a, std::int64_t b) {
    return a > b ? a : b;
}

// The characters that must still be unread before a loop may write `bytes`
// bytes at its output position (see Kernels).
constexpr std::int64_t charsForRoom(std::int64_t bytes) {
    return (bytes * 4 + 2) / 3;
}

// --- Encoding ---------------------------------------------------------------

// The step at in, which is not the first of the input: a kernel may read the
// bytes before it when that saves work (encodeAfterFirst).
template <class K> PNGB64_KERNEL_FN typename K::Vec encodeLater(const std::uint8_t* in) {
    if constexpr (requires { K::encodeAfterFirst(in); })
        return K::encodeAfterFirst(in);
    else
        return K::encode(in);
}

// Whether a step is one vector register that a non-temporal store can write.
template <class K>
constexpr bool CanStream =
    (K::Width == 64 && requires(__m512i * p, typename K::Vec v) { _mm512_stream_si512(p, v); }) ||
    (K::Width == 32 && requires(__m256i * p, typename K::Vec v) { _mm256_stream_si256(p, v); }) ||
    (K::Width == 16 && requires(__m128i * p, typename K::Vec v) { _mm_stream_si128(p, v); });

// Stores a step's text; a non-temporal store needs out aligned to the step.
template <class K, bool Streaming> PNGB64_KERNEL_FN void put(char* out, typename K::Vec v) {
    if constexpr (!Streaming)
        K::store(out, v);
    else if constexpr (K::Width == 64)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out), v);
    else if constexpr (K::Width == 32)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), v);
    else
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), v);
}

// The steps from input offset i on; returns the bytes consumed.
template <class K, bool Streaming>
PNGB64_KERNEL_FN std::int64_t encodeSteps(const std::uint8_t* in, std::int64_t i, std::int64_t size,
                                          char* out) {
    constexpr int W = K::Width, B = StepBytes<K>;
    for (; size - i >= 3 * B + K::EncodeReads; i += 4 * B, out += 4 * W) {
        const typename K::Vec a = encodeLater<K>(in + i);
        const typename K::Vec b = encodeLater<K>(in + i + B);
        const typename K::Vec c = encodeLater<K>(in + i + 2 * B);
        const typename K::Vec d = encodeLater<K>(in + i + 3 * B);
        put<K, Streaming>(out, a);
        put<K, Streaming>(out + W, b);
        put<K, Streaming>(out + 2 * W, c);
        put<K, Streaming>(out + 3 * W, d);
    }
    for (; size - i >= K::EncodeReads; i += B, out += W)
        put<K, Streaming>(out + 0, encodeLater<K>(in + i));
    return i;
}

// A long text whose groups can reach a step boundary of memory (out at a
// multiple of 4) goes out with non-temporal stores after a head of ordinary
// stores up to that boundary; the final sfence orders them before the
// caller's stores.
template <class K>
PNGB64_KERNEL_FN std::int64_t encodeLine(const std::uint8_t* in, std::int64_t size, char* out) {
    constexpr int W = K::Width, B = StepBytes<K>;
    if (size < K::EncodeReads)
        return 0;
    if constexpr (CanStream<K>) {
        const auto misaligned = static_cast<int>(reinterpret_cast<std::uintptr_t>(out) % W);
        if (misaligned % 4 == 0 && size >= 2 * K::EncodeReads &&
            size / 3 * 4 >= base64detail::streamingThreshold()) {
            const int headGroups = (W - misaligned) % W / 4;
            alignas(W) char head[W];
            K::store(head, K::encode(in));
            std::memcpy(out, head, static_cast<std::size_t>(headGroups) * 4);
            // The first aligned step may start less than 4 bytes into the
            // input, so it reads nothing before its own bytes.
            const std::int64_t first = 3 * headGroups;
            char* const aligned = out + 4 * headGroups;
            put<K, true>(aligned, K::encode(in + first));
            const std::int64_t done = encodeSteps<K, true>(in, first + B, size, aligned + W);
            _mm_sfence();
            return done;
        }
    }
    K::store(out, K::encode(in));
    return encodeSteps<K, false>(in, B, size, out + W);
}

// A line of 57 bytes in steps of B bytes; the last step ends with the line and
// overlaps the one before it (57 - B is a whole number of groups).
template <class K, bool First>
PNGB64_KERNEL_FN void encodeOneLine(const std::uint8_t* in, char* out) {
    constexpr int B = StepBytes<K>;
    constexpr int Last = LineBytes - B;
    static_assert(Last >= 0 && Last % 3 == 0);
    K::store(out, First ? K::encode(in) : encodeLater<K>(in));
#pragma GCC unroll 16
    for (int at = B; at < Last; at += B)
        K::store(out + at / 3 * 4, encodeLater<K>(in + at));
    K::store(out + Last / 3 * 4, encodeLater<K>(in + Last));
    std::memcpy(out + LineLength, "\r\n", 2);
}

// Steps of a pair of lines (see encodeTwoLines), and how many characters the
// last of them writes past the pair.
template <class K> constexpr int PairSteps = (2 * LineLength + K::Width - 1) / K::Width;
template <class K> constexpr int PairOverrun = PairSteps<K>* K::Width + 2 - 2 * (LineLength + 2);

// Two lines (114 bytes, 152 characters) as one run of steps, for kernels whose
// steps would waste most of one step per line (those that offer low128). The
// step that holds the first line's end (characters 64 to 64 + W) is stored 2
// places on, and its first 16 characters again in place, with CR LF at 76, 77
// and characters 76, 77 moved behind them. The last step writes past the pair
// (PairOverrun characters); the caller keeps more text behind it.
template <class K> PNGB64_KERNEL_FN void encodeTwoLines(const std::uint8_t* in, char* out) {
    constexpr int W = K::Width, B = StepBytes<K>;
    constexpr int Steps = (2 * LineLength + W - 1) / W;
    static_assert(LineLength % 16 == 12 && W % 16 == 0 && 64 % W == 0);
#pragma GCC unroll 8
    for (int k = 0; k < Steps; ++k) {
        const typename K::Vec v = encodeLater<K>(in + k * B);
        if (k * W + W <= LineLength) {
            K::store(out + k * W, v);
        } else if (k * W < LineLength) {
            K::store(out + k * W + 2, v);
            const __m128i first16 = _mm_or_si128(
                _mm_shuffle_epi8(K::low128(v), _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                             -1, -1, 12, 13)),
                _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\r', '\n', 0, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + LineLength - 12), first16);
        } else {
            K::store(out + k * W + 2, v);
        }
    }
    std::memcpy(out + 2 * LineLength + 2, "\r\n", 2);
}

template <class K>
PNGB64_KERNEL_FN std::int64_t encodeLines(const std::uint8_t* in, std::int64_t size, char* out) {
    constexpr int Last = LineBytes - StepBytes<K>;
    constexpr std::int64_t LineReads = Last + K::EncodeReads;
    if (size < LineReads)
        return 0;
    encodeOneLine<K, true>(in, out);
    std::int64_t i = LineBytes;
    out += LineLength + 2;
    if constexpr (requires(typename K::Vec v) { K::low128(v); }) {
        constexpr int Steps = (2 * LineLength + K::Width - 1) / K::Width;
        // Also at least 10 bytes after the pair, whose text overwrites what
        // the pair wrote past its end.
        constexpr std::int64_t PairReads =
            atLeast((Steps - 1) * StepBytes<K> + K::EncodeReads, 2 * LineBytes + 10);
        static_assert((PairReads - 2 * LineBytes) / 3 * 4 >= PairOverrun<K>);
        for (; size - i >= PairReads; i += 2 * LineBytes, out += 2 * (LineLength + 2))
            encodeTwoLines<K>(in + i, out);
    }
    for (; size - i >= LineReads; i += LineBytes, out += LineLength + 2)
        encodeOneLine<K, false>(in + i, out);
    return i;
}

// --- Decoding ---------------------------------------------------------------

// Packs c and keeps exactly `bytes` of its bytes, for the last steps where the
// output has no room for the kernel's wider store.
template <class K>
PNGB64_KERNEL_FN void packExact(const typename K::Classified& c, std::uint8_t* out,
                                unsigned bytes) {
    std::uint8_t buffer[K::PackWrites];
    K::pack(c, buffer);
    std::memcpy(out, buffer, bytes);
}

template <class Char> PNGB64_KERNEL_FN bool separatorIsForeign(const Char* p, std::int64_t length) {
    for (std::int64_t i = 0; i < length; ++i)
        if (isKept(static_cast<std::uint32_t>(p[i])))
            return false;
    return true;
}

// The first 8 bytes at p; the caller knows they are all inside the text.
template <class Char> PNGB64_KERNEL_FN std::uint64_t eightBytesAt(const Char* p) {
    std::uint64_t bits;
    std::memcpy(&bits, p, 8);
    return bits;
}

// Lines of 76 characters each followed by the same 2 foreign characters (CR
// LF), two lines (156 characters, 114 bytes) at a time in 5 steps instead of
// 6: the step across the first line's end has its separator taken out in
// registers and decodes the first line's last 12 characters with the second
// line's first 16; the last step decodes the second line's last 28. The
// separators are compared as words with the one before the first line, which
// the caller found foreign.
template <class K, class Char>
__attribute__((noinline)) PNGB64_KERNEL_FN const Char*
decodeLinePairs(const Char* in, const Char* end, std::uint8_t*& out, std::uint64_t separatorMask,
                std::uint64_t expected) {
    constexpr int W = K::Width;
    static_assert(W == 32 && LineLength == 76);
    // Where the second line starts, in characters and in bytes.
    constexpr std::int64_t Second = LineLength + 2, SecondBytes = LineBytes;
    constexpr std::int64_t Pair = 2 * Second;
    constexpr std::uint64_t First28 = 0x0fffffff;
    std::uint8_t* o = out;
    while (end - in >= Pair + W) {
        const typename K::Classified a = K::classify(K::load(in));
        K::pack(a, o);
        const typename K::Classified b = K::classify(K::load(in + 32));
        K::pack(b, o + 24);
        const typename K::Classified c = K::classify(K::dropTwoAt12(K::load(in + 64)));
        K::pack(c, o + 48);
        const typename K::Classified d = K::classify(K::load(in + Second + 16));
        K::pack(d, o + SecondBytes + 12);
        const typename K::Classified e = K::classify(K::load(in + Second + 48));
        K::pack(e, o + SecondBytes + 36);
        const bool separators =
            (eightBytesAt(in + LineLength) & separatorMask) == expected &&
            (eightBytesAt(in + Second + LineLength) & separatorMask) == expected;
        if (!K::clean(K::merge(K::merge(a.error, b.error), d.error)) ||
            ((K::badMask(c) | K::badMask(e)) & First28) != 0 || !separators)
            break;
        in += Pair;
        o += 2 * LineBytes;
    }
    out = o;
    return in;
}

// One step of decodeLineQuads: 64 data characters of four lines of 76
// characters, each followed by 2 separator characters; the last step ends
// with the fourth line and overlaps the one before it. A step that crosses a
// line's end takes the characters after it from a second load 2 characters
// on.
template <class K, int Step, class Char>
PNGB64_KERNEL_FN typename K::Error quadStep(const Char* in, std::uint8_t* out) {
    constexpr int W = K::Width;
    constexpr int First = W * Step < 4 * LineLength - W ? W * Step : 4 * LineLength - W;
    constexpr int Line = First / LineLength;
    constexpr int At = First + 2 * Line;                   // in the text
    constexpr int Split = (Line + 1) * LineLength - First; // characters before the line's end
    static_assert(First % 4 == 0);
    typename K::Vec chars = K::load(in + At);
    if constexpr (Split < W)
        chars = K::joinAt(chars, K::load(in + At + 2), ~((std::uint64_t(1) << Split) - 1));
    const typename K::Classified c = K::classify(chars);
    K::pack(c, out + First / 4 * 3);
    return c.error;
}

// Lines of 76 characters each followed by the same 2 foreign characters (CR
// LF), for kernels of Width 64: four lines (312 characters, 228 bytes) at a
// time in 5 steps instead of 8. The separators are compared as words with the
// one before the first line, which the caller found foreign.
template <class K, class Char>
__attribute__((noinline)) PNGB64_KERNEL_FN const Char*
decodeLineQuads(const Char* in, const Char* end, std::uint8_t*& out, std::uint64_t separatorMask,
                std::uint64_t expected) {
    constexpr std::int64_t Line = LineLength + 2, Quad = 4 * Line;
    static_assert(K::Width == 64 && LineLength == 76);
    std::uint8_t* o = out;
    while (end - in >= Quad + K::Width) {
        typename K::Error error = quadStep<K, 0>(in, o);
        error = K::merge(error, quadStep<K, 1>(in, o));
        error = K::merge(error, quadStep<K, 2>(in, o));
        error = K::merge(error, quadStep<K, 3>(in, o));
        error = K::merge(error, quadStep<K, 4>(in, o));
        bool separators = true;
        for (std::int64_t line = 0; line < 4; ++line)
            separators &= (eightBytesAt(in + line * Line + LineLength) & separatorMask) == expected;
        if (!K::clean(error) || !separators)
            break;
        in += Quad;
        o += 4 * LineBytes;
    }
    out = o;
    return in;
}

// Text broken into lines of the same length (a multiple of 4, at least Width)
// with the same separator after each: a whole line is validated and
// translated in registers, every step at a fixed offset, so the processor runs
// ahead across lines instead of waiting for each line break to be found. The
// last step of a line overlaps the one before. A separator of up to 8 bytes
// is compared in one word with the one before the first line, which the
// caller found foreign; a longer one is checked character by character.
// FixedLength, when not 0, is the line length known at compile time, so that
// the steps of the line unroll.
template <class K, int FixedLength, class Char>
PNGB64_KERNEL_FN const Char* decodeLines(const Char* in, const Char* end, std::uint8_t*& out,
                                         std::int64_t anyLength, std::int64_t separator) {
    constexpr int W = K::Width;
    const std::int64_t length = FixedLength != 0 ? FixedLength : anyLength;
    static_assert(W * sizeof(Char) >= 8);
    const std::int64_t separatorBytes = separator * std::int64_t(sizeof(Char));
    const bool oneWord = separatorBytes <= 8;
    const std::uint64_t mask =
        separatorBytes >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * separatorBytes)) - 1;
    std::uint64_t expected = 0;
    std::uint8_t* o = out;
    if (end - in >= length + separator + W && oneWord)
        expected = eightBytesAt(in - separator) & mask;
    if constexpr (FixedLength == LineLength && requires(typename K::Vec v) { K::dropTwoAt12(v); }) {
        if (separator == 2)
            in = decodeLinePairs<K>(in, end, o, mask, expected);
    }
    if constexpr (FixedLength == LineLength &&
                  requires(typename K::Vec v) { K::joinAt(v, v, std::uint64_t(0)); }) {
        if (separator == 2)
            in = decodeLineQuads<K>(in, end, o, mask, expected);
    }
    while (end - in >= length + separator + W) {
        typename K::Error error = K::noError();
#pragma GCC unroll 16
        for (std::int64_t at = 0; at + W < length; at += W) {
            const typename K::Classified c = K::classify(K::load(in + at));
            error = K::merge(error, c.error);
            K::pack(c, o + at / 4 * 3);
        }
        const typename K::Classified last = K::classify(K::load(in + length - W));
        K::pack(last, o + (length - W) / 4 * 3);
        const bool sameSeparator = oneWord ? (eightBytesAt(in + length) & mask) == expected
                                           : separatorIsForeign(in + length, separator);
        if (!K::clean(K::merge(error, last.error)) || !sameSeparator)
            break;
        in += length + separator;
        o += length / 4 * 3;
    }
    out = o;
    return in;
}

// Appends the values of the alphabet characters of the W characters at in to
// dst (up to W bytes written). A kernel whose steps are cheaper one character
// at a time than as whole-step masks gives its own `stage`.
template <class K, class Char> PNGB64_KERNEL_FN Staged stageStep(const Char* in, char* dst) {
    if constexpr (requires { K::stage(in, dst); }) {
        return K::stage(in, dst);
    } else {
        constexpr unsigned W = K::Width;
        const typename K::Vec chars = K::load(in);
        const typename K::Classified c = K::classify(chars);
        const std::uint64_t bad = K::badMask(c);
        const std::uint64_t all = W == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << W) - 1;
        const unsigned count = K::compress(K::valuesOf(c), ~bad & all, dst);
        return {count, bad == 0, K::padMask(chars) != 0};
    }
}

// Text with foreign characters inside groups: the values of the alphabet
// characters of each step are packed together and decoded a step at a time. Returns at "=", near
// the end, or when the text is plain again on a group boundary; characters of
// an unfinished group are left unread.
template <class K, class Char>
PNGB64_KERNEL_FN const Char* decodeCompacting(const Char* in, const Char* end, std::uint8_t*& out) {
    constexpr unsigned W = K::Width, B = StepBytes<K>;
    // Packed values are decoded some steps after they were written, and not
    // moved per step: a load right behind the small stores that wrote its
    // bytes would wait for them to reach the cache.
    constexpr unsigned Lag = 4 * W;
    constexpr unsigned StageSize = 4096;
    // Steps are compacted in batches and the batch's values decoded after
    // it: a test per step whether a whole step is ready would be mispredicted
    // often on text with foreign characters at irregular distances.
    constexpr unsigned Batch = 8;
    char stage[StageSize + (Batch + 1) * W];
    unsigned read = 0, write = 0;
    std::uint8_t* o = out;
    // The text counts as plain again after two steps without a foreign
    // character, on a group boundary.
    bool lastClean = false;
    bool plainAgain = false;
    while (!plainAgain && end - in >= W) {
        for (unsigned k = 0; k < Batch && end - in >= W; ++k) {
            // Written before the tests below, which may leave it unused.
            const Staged staged = stageStep<K>(in, stage + write);
            if (staged.pad || (staged.clean && lastClean && (write - read) % 4 == 0)) {
                plainAgain = true;
                break;
            }
            lastClean = staged.clean;
            write += staged.count;
            in += W;
        }
        // More than a step of kept characters stay consumed and not yet
        // decoded: room for the kernel's store.
        while (write - read >= Lag + W) {
            K::pack(K::fromValues(K::load(stage + read)), o);
            o += B;
            read += W;
        }
        if (write > StageSize) {
            write -= read; // fewer than Lag + W left
            std::memmove(stage, stage + read, write);
            read = 0;
        }
    }
    while (write - read >= W) {
        packExact<K>(K::fromValues(K::load(stage + read)), o, B);
        o += B;
        read += W;
    }
    const unsigned staged = write - read;
    if (staged > 0) {
        for (unsigned i = write; i < read + W; ++i)
            stage[i] = 0;
        const unsigned groups = staged / 4;
        packExact<K>(K::fromValues(K::load(stage + read)), o, groups * 3);
        o += groups * 3;
        in = base64detail::backOverAlphabet(in, staged % 4);
    }
    out = o;
    return in;
}

// Plain text: four steps translated and stored, and validated at once; a
// step that fails leaves bytes that later steps overwrite. A function of its
// own, so that its constants stay in registers for the whole run instead of
// sharing them with the rest of the decoder.
template <class K, class Char>
__attribute__((noinline)) PNGB64_KERNEL_FN const Char* decodePlain(const Char* in, const Char* end,
                                                                   std::uint8_t*& out) {
    constexpr int W = K::Width, B = StepBytes<K>;
    constexpr std::int64_t FourSteps = atLeast(4 * W, charsForRoom(3 * B + K::PackWrites));
    std::uint8_t* o = out;
    while (end - in >= FourSteps) {
        const typename K::Classified a = K::classify(K::load(in));
        K::pack(a, o);
        typename K::Error error = a.error;
        const typename K::Classified b = K::classify(K::load(in + W));
        K::pack(b, o + B);
        error = K::merge(error, b.error);
        const typename K::Classified c = K::classify(K::load(in + 2 * W));
        K::pack(c, o + 2 * B);
        error = K::merge(error, c.error);
        const typename K::Classified d = K::classify(K::load(in + 3 * W));
        K::pack(d, o + 3 * B);
        if (!K::clean(K::merge(error, d.error)))
            break;
        in += 4 * W;
        o += 4 * B;
    }
    out = o;
    return in;
}

template <class K, class Char> PNGB64_KERNEL_FN void decode(DecodeCursor<Char>& cursor) {
    constexpr int W = K::Width, B = StepBytes<K>;
    constexpr std::int64_t OneStep = atLeast(W, charsForRoom(K::PackWrites));
    const Char* in = cursor.in;
    const Char* const end = cursor.end;
    std::uint8_t* out = cursor.out;
    const Char* lineStart = in;
    for (;;) {
        in = decodePlain<K>(in, end, out);
        if (end - in < OneStep)
            break;
        const typename K::Vec chars = K::load(in);
        const typename K::Classified c = K::classify(chars);
        // A whole step is stored even when fewer bytes are kept: its
        // characters are still unread, so the output has room for them.
        K::pack(c, out);
        const std::uint64_t bad = K::badMask(c);
        if (bad == 0) {
            in += W;
            out += B;
            continue;
        }
        const auto first = static_cast<unsigned>(__builtin_ctzll(bad));
        const unsigned whole = first & ~3u;
        in += whole;
        out += whole / 4 * 3;
        if (first != whole) {
            // A foreign character inside a group.
            const Char* before = in;
            in = decodeCompacting<K>(in, end, out);
            if (in == before)
                break; // "=" ahead: the slow path's job
            lineStart = in;
            continue;
        }
        // Skip the run of foreign characters between two groups (a line
        // break), stopping at "=" which the slow path handles.
        const std::uint64_t rest = ~(bad >> first);
        auto skip = rest == 0 ? 64u : static_cast<unsigned>(__builtin_ctzll(rest));
        if (skip > W - first)
            skip = W - first;
        const std::uint64_t pads = K::padMask(chars) >> first;
        if (pads != 0) {
            const auto firstPad = static_cast<unsigned>(__builtin_ctzll(pads));
            skip = firstPad < skip ? firstPad : skip;
        }
        if (skip == 0)
            break;
        const std::int64_t length = in - lineStart;
        in += skip;
        if (length >= W && length % 4 == 0)
            in = length == LineLength ? decodeLines<K, LineLength>(in, end, out, length, skip)
                                      : decodeLines<K, 0>(in, end, out, length, skip);
        lineStart = in;
    }
    cursor.in = in;
    cursor.out = out;
}

template <class K> const base64detail::Kernels* kernelsOf() {
    static const base64detail::Kernels kernels{&encodeLine<K>, &encodeLines<K>, &decode<K, char>,
                                               &decode<K, char16_t>};
    return &kernels;
}

} // namespace driver
} // namespace
