// The portable kernel: two groups per step through lookup tables. It is the
// whole of the scalar path, and finishes the text that the SIMD kernels leave
// at the end of their input.

#define PNGB64_KERNEL_FN inline

#include "Base64Kernels.h"

#include <cstring>

namespace {

using base64detail::Pairs;
using base64detail::Quads;

// The loops over the 8 characters of a step are unrolled: at -O2 GCC keeps
// them as loops, with a branch per character.
struct ScalarKernel {
    static constexpr int Width = 8;
    static constexpr int EncodeReads = 6;
    static constexpr int PackWrites = 8;

    struct Vec {
        std::array<std::uint8_t, 8> c{};
    };
    using Error = std::uint32_t;
    struct Classified {
        Vec chars;
        std::uint32_t first, second; // the groups' 24 bits, with Invalid
        Error error;
    };

    // Each half of a group is one 16-bit lookup; the four make one word.
    static Vec encode(const std::uint8_t* in) {
        std::uint64_t word = 0;
#pragma GCC unroll 2
        for (std::size_t g = 0; g < 2; ++g) {
            const std::uint8_t* group = in + 3 * g;
            const std::uint32_t bits =
                (std::uint32_t(group[0]) << 16) | (std::uint32_t(group[1]) << 8) | group[2];
            std::uint16_t high, low;
            std::memcpy(&high, &Pairs.chars[2 * (bits >> 12)], 2);
            std::memcpy(&low, &Pairs.chars[2 * (bits & 0xfff)], 2);
            word |= (std::uint64_t(high) | (std::uint64_t(low) << 16)) << (32 * g);
        }
        Vec v;
        std::memcpy(v.c.data(), &word, 8);
        return v;
    }

    static void store(char* out, const Vec& v) {
        std::memcpy(out, v.c.data(), 8);
    }

    template <class Char> static Vec load(const Char* in) {
        Vec v;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i)
            v.c[i] = static_cast<std::uint8_t>(base64detail::unitOf(in[i]));
        return v;
    }

    static std::uint32_t group(const std::uint8_t* c) {
        return Quads.at[0][c[0]] | Quads.at[1][c[1]] | Quads.at[2][c[2]] | Quads.at[3][c[3]];
    }

    static Classified classify(const Vec& v) {
        const std::uint32_t first = group(v.c.data());
        const std::uint32_t second = group(v.c.data() + 4);
        return {v, first, second, (first | second) & base64detail::Invalid};
    }

    static Error noError() {
        return 0;
    }
    static Error merge(Error a, Error b) {
        return a | b;
    }
    static bool clean(Error e) {
        return e == 0;
    }

    static std::uint64_t badMask(const Classified& c) {
        std::uint64_t mask = 0;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i)
            mask |= std::uint64_t(DecodeTable[c.chars.c[i]] >= 64) << i;
        return mask;
    }

    static std::uint64_t padMask(const Vec& v) {
        std::uint64_t mask = 0;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i)
            mask |= std::uint64_t(v.c[i] == PadChar) << i;
        return mask;
    }

    static Vec valuesOf(const Classified& c) {
        Vec values;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i)
            values.c[i] = DecodeTable[c.chars.c[i]];
        return values;
    }

    // Eight values of 6 bits, one a byte, become the two groups' 24 bits:
    // first pairs of values into 12 bits, then pairs of pairs.
    static Classified fromValues(const Vec& values) {
        std::uint64_t v;
        std::memcpy(&v, values.c.data(), 8);
        constexpr std::uint64_t low6 = 0x003f003f003f003fu, low16 = 0x0000ffff0000ffffu;
        v = ((v & low6) << 6) | ((v >> 8) & low6);
        v = ((v & low16) << 12) | ((v >> 16) & low16);
        return {values, static_cast<std::uint32_t>(v & 0xffffff),
                static_cast<std::uint32_t>(v >> 32), 0};
    }

    // Both groups' 6 bytes in one 8-byte store, most significant byte first.
    static void pack(const Classified& c, std::uint8_t* out) {
        const std::uint64_t bits = ((std::uint64_t(c.first & 0xffffff) << 40) |
                                    (std::uint64_t(c.second & 0xffffff) << 16));
        const std::uint64_t bytes = __builtin_bswap64(bits);
        std::memcpy(out, &bytes, 8);
    }

    // Compaction in one pass over the characters: each value is looked up
    // once and written, and the position moves on past the alphabet ones; no
    // branch to mispredict on irregular text.
    template <class Char> static base64detail::Staged stage(const Char* in, char* dst) {
        unsigned n = 0;
        bool pad = false;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint8_t d = DecodeTable[base64detail::unitOf(in[i])];
            dst[n] = static_cast<char>(d);
            n += d < 64;
            pad |= d == PadValue;
        }
        return {n, n == 8, pad};
    }

    static unsigned compress(const Vec& v, std::uint64_t keep, char* dst) {
        // Every character is written, and the position moves on past the
        // kept ones: no branch to mispredict on irregular text.
        unsigned n = 0;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i) {
            dst[n] = static_cast<char>(v.c[i]);
            n += static_cast<unsigned>((keep >> i) & 1);
        }
        return n;
    }
};

} // namespace

#include "Base64Driver.h"

namespace base64detail {

const Kernels* scalarKernels() {
    return driver::kernelsOf<ScalarKernel>();
}

} // namespace base64detail
