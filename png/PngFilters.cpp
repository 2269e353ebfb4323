// The row filters: the format's five, undone per row for the reader (SSE2,
// SSE4.1 where the processor has it, and a portable form to test them
// against), and Sub applied for the writer.

#include "PngFilters.h"

#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

namespace png {

namespace {

// Branch-free: the predictor's choice depends on the data, so branches mispredict.
inline std::uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - c - c);
    const int nearer = pb < pa ? b : a;
    const int least = pb < pa ? pb : pa;
    return static_cast<std::uint8_t>(pc < least ? c : nearer);
}

// Pixels of 2 to 8 bytes: the bytes of one pixel are independent, so one
// SSE2 register does a pixel's channels at once; pixels stay serial.
// Pixels of 3 and 6 bytes are put together in a register: a narrow memcpy
// goes through the stack, and the wide reload after narrow stores stalls on
// every pixel.
template <unsigned Step> inline __m128i loadPixel(const std::uint8_t* p) {
    if constexpr (Step == 8)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    std::uint32_t v;
    if constexpr (Step == 4 || Step == 6)
        std::memcpy(&v, p, 4);
    else if constexpr (Step == 3)
        v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    else
        v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
    const __m128i low = _mm_cvtsi32_si128(static_cast<int>(v));
    if constexpr (Step == 6)
        return _mm_insert_epi16(low, p[4] | p[5] << 8, 2);
    return low;
}

template <unsigned Step> inline void storePixel(std::uint8_t* p, __m128i v) {
    if constexpr (Step == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
        return;
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    if constexpr (Step == 4 || Step == 6) {
        std::memcpy(p, &bits, 4);
    } else {
        p[0] = static_cast<std::uint8_t>(bits);
        p[1] = static_cast<std::uint8_t>(bits >> 8);
        if constexpr (Step == 3)
            p[2] = static_cast<std::uint8_t>(bits >> 16);
    }
    if constexpr (Step == 6) {
        const int high = _mm_extract_epi16(v, 2);
        p[4] = static_cast<std::uint8_t>(high);
        p[5] = static_cast<std::uint8_t>(high >> 8);
    }
}

// Sub is a running sum along the row, one sum per byte of the pixel: within
// a register of whole pixels, log2 shifted adds make the sums of the bytes
// before each one, and the carry (the last pixel so far, copied to every
// pixel of the register) links one register to the next. The carry grows by
// each register's own last pixel, taken before the carry is added, so one
// add is all that waits from one register to the next. A register
// holds 16 bytes of 1, 2, 4 and 8-byte pixels, 15 of 3-byte and 12 of
// 6-byte ones; the bytes after those keep their filtered value on store,
// and the next block is loaded before this one is stored.
template <unsigned Step> inline __m128i runningSum(__m128i v) {
    v = _mm_add_epi8(v, _mm_slli_si128(v, Step));
    if constexpr (Step <= 4)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * Step));
    if constexpr (Step <= 3)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * Step));
    if constexpr (Step == 1)
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
    return v;
}

// The last whole pixel of a block, copied to every pixel position.
template <unsigned Step> inline __m128i lastPixelEverywhere(__m128i v) {
    if constexpr (Step == 8) {
        return _mm_unpackhi_epi64(v, v);
    } else if constexpr (Step == 4) {
        return _mm_shuffle_epi32(v, 0xff);
    } else if constexpr (Step == 2) {
        return _mm_shuffle_epi32(_mm_shufflehi_epi16(v, 0xff), 0xff);
    } else if constexpr (Step == 1) {
        const __m128i pairs = _mm_unpackhi_epi8(v, v);
        return _mm_shuffle_epi32(_mm_shufflehi_epi16(pairs, 0xff), 0xff);
    } else {
        constexpr int block = Step == 3 ? 15 : 12;
        const __m128i pixelBytes = _mm_srli_si128(_mm_set1_epi8(-1), 16 - static_cast<int>(Step));
        __m128i c = _mm_and_si128(_mm_srli_si128(v, block - static_cast<int>(Step)), pixelBytes);
        c = _mm_or_si128(c, _mm_slli_si128(c, Step));
        if constexpr (Step == 3) {
            c = _mm_or_si128(c, _mm_slli_si128(c, 6));
            c = _mm_or_si128(c, _mm_slli_si128(c, 12));
        }
        return c;
    }
}

template <unsigned Step> void unfilterSubSimd(std::uint8_t* row, std::size_t size) {
    constexpr std::size_t block = Step == 3 ? 15 : Step == 6 ? 12 : 16;
    // Bytes past the block, in the same register, keep what was loaded.
    const __m128i keep = _mm_slli_si128(_mm_set1_epi8(-1), static_cast<int>(block));
    __m128i carry = _mm_setzero_si128();
    std::size_t i = 0;
    if (size >= 16) {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        for (; i + 16 <= size; i += block) {
            const __m128i raw = next;
            if (i + block + 16 <= size)
                next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + block));
            const __m128i local = runningSum<Step>(raw);
            const __m128i sum = _mm_add_epi8(local, carry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                             _mm_or_si128(_mm_and_si128(keep, raw), _mm_andnot_si128(keep, sum)));
            carry = _mm_add_epi8(carry, lastPixelEverywhere<Step>(local));
        }
    }
    const std::size_t start = i == 0 ? Step : i;
    for (i = start; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - Step]);
}

// Up: no chain at all.
void unfilterUpSimd(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
    for (; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
}

// Average in complements: the complement of the filter's average (rounded
// down) is _mm_avg_epu8 of the complements (rounded up), and the complement
// of raw + that average is the complements' average minus raw. So the chain
// from one pixel to the next is an average and a subtraction; the
// complements of the row above and of the result stay off it.
template <unsigned Step>
void unfilterAverageSimd(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i notA = ones; // no pixel before the first: a = 0
    for (std::size_t i = 0; i + Step <= size; i += Step) {
        const __m128i notB = _mm_xor_si128(loadPixel<Step>(prev + i), ones);
        notA = _mm_sub_epi8(_mm_avg_epu8(notA, notB), loadPixel<Step>(row + i));
        storePixel<Step>(row + i, _mm_xor_si128(notA, ones));
    }
}

// Average on 3-byte pixels, in complements as above: five pixels (15 bytes)
// of the row and of the row above come in one load each and go out in one
// store, the pixels taken in turn by byte shifts (a pixel at a time through
// memory costs twice as much).
template <int K>
inline void averagePixelOfBlock(__m128i raw, __m128i notUp, __m128i& notA, __m128i& notOut) {
    const __m128i pixel = _mm_srli_si128(_mm_set1_epi8(-1), 13);
    notA =
        _mm_sub_epi8(_mm_avg_epu8(notA, _mm_srli_si128(notUp, 3 * K)), _mm_srli_si128(raw, 3 * K));
    notOut = _mm_or_si128(notOut, _mm_slli_si128(_mm_and_si128(notA, pixel), 3 * K));
}

void unfilterAverage3(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i keep = _mm_slli_si128(ones, 15);
    __m128i notA = ones;
    std::size_t i = 0;
    if (size >= 16) {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        for (; i + 16 <= size; i += 15) {
            const __m128i raw = next;
            const __m128i notUp =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i)), ones);
            if (i + 15 + 16 <= size)
                next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i + 15));
            // Byte 15 belongs to the next block: it goes out as loaded.
            __m128i notOut = _mm_andnot_si128(raw, keep);
            averagePixelOfBlock<0>(raw, notUp, notA, notOut);
            averagePixelOfBlock<1>(raw, notUp, notA, notOut);
            averagePixelOfBlock<2>(raw, notUp, notA, notOut);
            averagePixelOfBlock<3>(raw, notUp, notA, notOut);
            averagePixelOfBlock<4>(raw, notUp, notA, notOut);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_xor_si128(notOut, ones));
        }
    }
    for (; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (((i >= 3 ? row[i - 3] : 0) + prev[i]) >> 1));
}

inline __m128i abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <unsigned Step>
void unfilterPaethSimd(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i a = zero, c = zero; // 16-bit lanes
    for (std::size_t i = 0; i + Step <= size; i += Step) {
        const __m128i b = _mm_unpacklo_epi8(loadPixel<Step>(prev + i), zero);
        const __m128i raw = _mm_unpacklo_epi8(loadPixel<Step>(row + i), zero);
        const __m128i pa = abs16(_mm_sub_epi16(b, c));
        const __m128i pb = abs16(_mm_sub_epi16(a, c));
        const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        // The sums with each candidate are made before the choice, so that
        // the choice is the last step from one pixel to the next.
        const __m128i withA = _mm_and_si128(_mm_add_epi16(raw, a), low);
        const __m128i withB = _mm_and_si128(_mm_add_epi16(raw, b), low);
        const __m128i withC = _mm_and_si128(_mm_add_epi16(raw, c), low);
        const __m128i nearer = select(_mm_cmplt_epi16(pb, pa), withB, withA);
        const __m128i least = _mm_min_epi16(pa, pb);
        a = select(_mm_cmplt_epi16(pc, least), withC, nearer);
        storePixel<Step>(row + i, _mm_packus_epi16(a, zero));
        c = b;
    }
}

// The same with SSE4.1 (and SSSE3's abs): one instruction for each abs and
// each choice shortens the chain from one pixel to the next again.
template <unsigned Step>
__attribute__((target("sse4.1"))) void
unfilterPaethSse41(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i a = _mm_setzero_si128(), c = a; // 16-bit lanes
    for (std::size_t i = 0; i + Step <= size; i += Step) {
        const __m128i b = _mm_cvtepu8_epi16(loadPixel<Step>(prev + i));
        const __m128i raw = _mm_cvtepu8_epi16(loadPixel<Step>(row + i));
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = _mm_abs_epi16(bc);
        const __m128i pb = _mm_abs_epi16(ac);
        const __m128i pc = _mm_abs_epi16(_mm_add_epi16(ac, bc));
        const __m128i withA = _mm_and_si128(_mm_add_epi16(raw, a), low);
        const __m128i withB = _mm_and_si128(_mm_add_epi16(raw, b), low);
        const __m128i withC = _mm_and_si128(_mm_add_epi16(raw, c), low);
        const __m128i nearer = _mm_blendv_epi8(withA, withB, _mm_cmplt_epi16(pb, pa));
        const __m128i least = _mm_min_epi16(pa, pb);
        a = _mm_blendv_epi8(nearer, withC, _mm_cmplt_epi16(pc, least));
        storePixel<Step>(row + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

bool haveSse41() {
    static const bool have = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    return have;
}

// The step is a template argument so that the serial loops of Sub, Average
// and Paeth unroll for each pixel size.
template <unsigned Step> void unfilterSub(std::uint8_t* row, std::size_t size) {
    for (std::size_t i = Step; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - Step]);
}

template <unsigned Step>
void unfilterAverage(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const std::size_t head = size < Step ? size : Step;
    for (std::size_t i = 0; i < head; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
    for (std::size_t i = Step; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - Step] + prev[i]) >> 1));
}

template <unsigned Step>
void unfilterPaeth(std::uint8_t* row, const std::uint8_t* prev, std::size_t size) {
    const std::size_t head = size < Step ? size : Step;
    for (std::size_t i = 0; i < head; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
    for (std::size_t i = Step; i < size; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - Step], prev[i], prev[i - Step]));
}

template <unsigned Step, FilterPath Path>
void unfilterStepWith(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                      std::size_t size) {
    constexpr bool vector = Path != FilterPath::Portable;
    // Average and Paeth have vector loops for pixels of 3 bytes and more.
    constexpr bool vectorPixels = vector && Step >= 3;
    switch (type) {
    case 1:
        if constexpr (vector)
            unfilterSubSimd<Step>(row, size);
        else
            unfilterSub<Step>(row, size);
        break;
    case 3:
        if constexpr (vectorPixels && Step == 3)
            unfilterAverage3(row, prev, size);
        else if constexpr (vectorPixels)
            unfilterAverageSimd<Step>(row, prev, size);
        else
            unfilterAverage<Step>(row, prev, size);
        break;
    case 4:
        if constexpr (vectorPixels && Path == FilterPath::Sse41)
            unfilterPaethSse41<Step>(row, prev, size);
        else if constexpr (vectorPixels)
            unfilterPaethSimd<Step>(row, prev, size);
        else
            unfilterPaeth<Step>(row, prev, size);
        break;
    default:
        break;
    }
}

// Average and Paeth on pixels of 1 or 2 bytes wait, byte after byte, on the
// byte just made: one row keeps one chain of work going and leaves most of
// the processor idle. Two rows done together keep two chains going; the
// second row's bytes need only the first row's bytes at the same place and
// a pixel before, which are made one step ahead in the same loop.
template <unsigned Step, std::uint8_t Type> inline int predicted(int a, int b, int c) {
    if constexpr (Type == 3)
        return (a + b) >> 1;
    else
        return paeth(a, b, c);
}

template <unsigned Step, std::uint8_t Type0, std::uint8_t Type1>
void unfilterPair(std::uint8_t* row0, std::uint8_t* row1, const std::uint8_t* prev,
                  std::size_t size) {
    // The bytes of the pixel before, in registers rather than read back from
    // where they were just stored; rows hold whole pixels.
    int a0[Step], a1[Step];
    for (unsigned j = 0; j < Step && j < size; ++j) {
        a0[j] = (row0[j] + predicted<Step, Type0>(0, prev[j], 0)) & 0xff;
        a1[j] = (row1[j] + predicted<Step, Type1>(0, a0[j], 0)) & 0xff;
        row0[j] = static_cast<std::uint8_t>(a0[j]);
        row1[j] = static_cast<std::uint8_t>(a1[j]);
    }
    for (std::size_t i = Step; i + Step <= size; i += Step)
        for (unsigned j = 0; j < Step; ++j) {
            const std::size_t k = i + j;
            const int c1 = a0[j]; // row0's byte a pixel before
            a0[j] = (row0[k] + predicted<Step, Type0>(a0[j], prev[k], prev[k - Step])) & 0xff;
            a1[j] = (row1[k] + predicted<Step, Type1>(a1[j], a0[j], c1)) & 0xff;
            row0[k] = static_cast<std::uint8_t>(a0[j]);
            row1[k] = static_cast<std::uint8_t>(a1[j]);
        }
}

template <unsigned Step>
bool unfilterPairWithStep(std::uint8_t type0, std::uint8_t* row0, std::uint8_t type1,
                          std::uint8_t* row1, const std::uint8_t* prev, std::size_t size) {
    switch (type0 * 8 + type1) {
    case 3 * 8 + 3:
        unfilterPair<Step, 3, 3>(row0, row1, prev, size);
        return true;
    case 3 * 8 + 4:
        unfilterPair<Step, 3, 4>(row0, row1, prev, size);
        return true;
    case 4 * 8 + 3:
        unfilterPair<Step, 4, 3>(row0, row1, prev, size);
        return true;
    case 4 * 8 + 4:
        unfilterPair<Step, 4, 4>(row0, row1, prev, size);
        return true;
    default:
        return false;
    }
}

} // namespace

bool unfilterRowPair(std::uint8_t type0, std::uint8_t* row0, std::uint8_t type1, std::uint8_t* row1,
                     const std::uint8_t* prev, std::size_t size, unsigned step) {
    // With 2-byte pixels one row already keeps two chains going: pairs
    // only add work there.
    return step == 1 && unfilterPairWithStep<1>(type0, row0, type1, row1, prev, size);
}

template <FilterPath Path>
bool unfilterRowWith(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                     std::size_t size, unsigned step) {
    constexpr bool vector = Path != FilterPath::Portable;
    switch (type) {
    case 0:
        return true;
    case 2:
        if constexpr (vector) {
            unfilterUpSimd(row, prev, size);
        } else {
            for (std::size_t i = 0; i < size; ++i)
                row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
        }
        return true;
    case 1:
    case 3:
    case 4:
        break;
    default:
        return false;
    }
    switch (step) {
    case 1:
        unfilterStepWith<1, Path>(type, row, prev, size);
        break;
    case 2:
        unfilterStepWith<2, Path>(type, row, prev, size);
        break;
    case 3:
        unfilterStepWith<3, Path>(type, row, prev, size);
        break;
    case 4:
        unfilterStepWith<4, Path>(type, row, prev, size);
        break;
    case 6:
        unfilterStepWith<6, Path>(type, row, prev, size);
        break;
    default:
        unfilterStepWith<8, Path>(type, row, prev, size);
        break;
    }
    return true;
}

bool haveFilterPath(FilterPath path) {
    return path != FilterPath::Sse41 || haveSse41();
}

bool unfilterRow(FilterPath path, std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                 std::size_t size, unsigned step) {
    switch (path) {
    case FilterPath::Portable:
        return unfilterRowWith<FilterPath::Portable>(type, row, prev, size, step);
    case FilterPath::Sse2:
        return unfilterRowWith<FilterPath::Sse2>(type, row, prev, size, step);
    case FilterPath::Sse41:
        return unfilterRowWith<FilterPath::Sse41>(type, row, prev, size, step);
    default:
        return unfilterRow(type, row, prev, size, step);
    }
}

bool unfilterRow(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t size,
                 unsigned step) {
    if (type == 4 && haveSse41())
        return unfilterRowWith<FilterPath::Sse41>(type, row, prev, size, step);
    return unfilterRowWith<FilterPath::Sse2>(type, row, prev, size, step);
}

bool unfilterRowPortable(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev,
                         std::size_t size, unsigned step) {
    return unfilterRowWith<FilterPath::Portable>(type, row, prev, size, step);
}

void filterSubPortable(const std::uint8_t* row, std::uint8_t* out, std::size_t size,
                       unsigned step) {
    for (std::size_t i = 0; i < step && i < size; ++i)
        out[i] = row[i];
    for (std::size_t i = step; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
}

void filterSub(const std::uint8_t* row, std::uint8_t* out, std::size_t size, unsigned step) {
    std::size_t i = 0;
    for (; i < step && i < size; ++i)
        out[i] = row[i];
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - step));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, a));
    }
    for (; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
}

} // namespace png
