// Models 64-byte registers as plain byte arrays and builds a Base64 kernel from them as a struct
// of static functions, which driver::kernelsOf turns into a Kernels table. Encoding goes from
// encode to store. Decoding goes from load through classify, whose result carries both the values
// and the error marks, to pack, while compress closes the gaps left by dropped characters. No
// state is shared: each step takes arrays and returns or writes new ones. The macro stands before
// the includes so that the headers see it.
#define PNGB64_KERNEL_FN inline

#include "EmulatedAvx512.h"

#include <array>
#include <cstring>

namespace {

using base64detail::Avx512;
using Lanes = std::array<std::uint8_t, 64>;

// Reads 64 bytes whatever the caller needs, so all 64 must be readable at p; memcpy lets p have
// any alignment.
Lanes lanesAt(const void* p) {
    Lanes lanes;
    std::memcpy(lanes.data(), p, 64);
    return lanes;
}

// vpermb: each byte is the table byte at its index's low 6 bits.
Lanes permuteBytes(const Lanes& indices, const Lanes& table) {
    Lanes out;
    for (std::size_t i = 0; i < 64; ++i)
        out[i] = table[indices[i] & 63];
    return out;
}

// vpermi2b: the low 7 bits index the 128 bytes of low then high.
Lanes permuteTwo(const Lanes& low, const Lanes& indices, const Lanes& high) {
    Lanes out;
    for (std::size_t i = 0; i < 64; ++i) {
        const unsigned at = indices[i] & 127;
        out[i] = at < 64 ? low[at] : high[at - 64];
    }
    return out;
}

// vpmultishiftqb: each byte is the 8 bits of its 64-bit lane that start at
// its control's bit offset, wrapping around the lane.
Lanes multishift(const Lanes& controls, const Lanes& data) {
    Lanes out;
    for (std::size_t q = 0; q < 8; ++q) {
        std::uint64_t word;
        std::memcpy(&word, &data[8 * q], 8);
        for (std::size_t j = 0; j < 8; ++j) {
            const unsigned shift = controls[8 * q + j] & 63;
            // A shift of 0 is taken apart because word << 64 is undefined in C++.
            const std::uint64_t rotated = shift ? (word >> shift) | (word << (64 - shift)) : word;
            // The cast keeps the low 8 bits: a lane of 0xABCDEF with control 4 rotates to 0xABCDE
            // here and gives 0xDE.
            out[8 * q + j] = static_cast<std::uint8_t>(rotated);
        }
    }
    return out;
}

// vpshufb on 16 bytes: a set top bit gives 0, else the byte at the low 4 bits.
void shuffle16(const std::uint8_t* v, std::uint64_t indicesLow, std::uint64_t indicesHigh,
               std::uint8_t* out) {
    for (std::size_t i = 0; i < 16; ++i) {
        // Each 64-bit word holds eight indices, the lowest byte first: i = 9 takes bits 8 to 15 of
        // indicesHigh.
        const auto index =
            static_cast<std::uint8_t>((i < 8 ? indicesLow : indicesHigh) >> (8 * (i % 8)));
        out[i] = (index & 0x80) ? 0 : v[index & 15];
    }
}

// Vbmi2 changes only compress; the other steps are the same in both kernels.
template <bool Vbmi2> struct EmulatedAvx512 {
    static constexpr int Width = 64;
    // 48 bytes are 384 bits, which make 64 characters of 6 bits; encode reads exactly this many.
    static constexpr int EncodeReads = 48;
    // 64 characters carry only 48 bytes, but pack stores a whole register, so its output needs
    // room for 16 bytes past the result.
    static constexpr int PackWrites = 64;

    using Vec = Lanes;
    using Error = Lanes;
    // A character is bad where the top bit of its error byte is set; its entry in values means
    // nothing then.
    struct Classified {
        Lanes values;
        Error error;
    };

    static Vec encode(const std::uint8_t* in) {
        Lanes data{}; // the masked load: 48 bytes, zeros after
        std::memcpy(data.data(), in, 48);
        const Lanes lanes = permuteBytes(Avx512.spread, data);
        const Lanes fields = multishift(Avx512.fields, lanes);
        // The fields need no masking first: multishift leaves two neighbouring bits above each
        // 6-bit field, and permuteBytes ignores them.
        return permuteBytes(fields, lanesAt(EncodeTable.data()));
    }

    static void store(char* out, const Vec& v) { std::memcpy(out, v.data(), 64); }

    static Vec load(const char* in) { return lanesAt(in); }

    // vpackuswb per 128-bit lane (units as signed 16-bit, saturated to 0-255),
    // then vpermq with 0, 2, 4, 6, 1, 3, 5, 7.
    static Vec load(const char16_t* in) {
        // Saturating keeps wide units from passing as ASCII: 0x0141 becomes 255, where a plain
        // cast would give 0x41, 'A'. 0xAC00 is negative as a signed value and becomes 0.
        auto saturate = [](char16_t unit) {
            const auto value = static_cast<std::int16_t>(unit);
            return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
        };
        Lanes packed;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            for (std::size_t j = 0; j < 8; ++j) {
                // Each lane takes eight units from the first half of the input and eight from the
                // second, so lane 0 holds units 0-7 and 32-39.
                packed[16 * lane + j] = saturate(in[8 * lane + j]);
                packed[16 * lane + 8 + j] = saturate(in[32 + 8 * lane + j]);
            }
        }
        // Undoes that interleaving: even quadwords of packed hold units 0-31 and odd ones 32-63,
        // so output quadword 1 comes from packed quadword 2, units 8-15.
        constexpr std::size_t order[8] = {0, 2, 4, 6, 1, 3, 5, 7};
        Lanes out;
        for (std::size_t q = 0; q < 8; ++q)
            std::memcpy(&out[8 * q], &packed[8 * order[q]], 8);
        return out;
    }

    // The lookup sees only 7 bits, so 0xC1 would pass as 0x41, 'A'. Or-ing in the character itself
    // keeps its top bit and marks it as an error.
    static Classified classify(const Vec& c) {
        const Lanes values =
            permuteTwo(lanesAt(Avx512.values.data()), c, lanesAt(Avx512.values.data() + 64));
        Lanes error;
        for (std::size_t i = 0; i < 64; ++i)
            error[i] = values[i] | c[i];
        return {values, error};
    }

    static Error noError() { return Lanes{}; }
    static Error merge(const Error& a, const Error& b) {
        Lanes out;
        for (std::size_t i = 0; i < 64; ++i)
            out[i] = a[i] | b[i];
        return out;
    }
    // Only top bits count: the lower bits of an error byte are leftovers of characters and values,
    // and are often set in good input.
    static bool clean(const Error& e) { return signBits(e) == 0; }

    static std::uint64_t signBits(const Lanes& v) { // vpmovb2m
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < 64; ++i)
            mask |= std::uint64_t(v[i] >> 7) << i;
        return mask;
    }

    static std::uint64_t badMask(const Classified& c) { return signBits(c.error); }

    static std::uint64_t padMask(const Vec& c) {
        std::uint64_t mask = 0;
        for (std::size_t i = 0; i < 64; ++i)
            mask |= std::uint64_t(c[i] == '=') << i;
        return mask;
    }

    // vpblendmb: the byte of b where the mask bit is set, else of a.
    static Vec joinAt(const Vec& a, const Vec& b, std::uint64_t fromB) {
        Vec out;
        for (std::size_t i = 0; i < 64; ++i)
            out[i] = (fromB >> i) & 1 ? b[i] : a[i];
        return out;
    }

    static Vec valuesOf(const Classified& c) { return c.values; }
    // The caller vouches for the values: nothing is marked bad, and pack does not mask them, so a
    // value above 63 would spill into its neighbour's bits.
    static Classified fromValues(const Vec& values) { return {values, noError()}; }

    // vpmaddubsw by 0x40, 0x01; vpmaddwd by 0x1000, 0x0001; vpermb by gather.
    static void pack(const Classified& c, std::uint8_t* out) {
        Lanes lanes;
        for (std::size_t g = 0; g < 16; ++g) {
            // Four values join into 24 bits. For 19, 22, 5, 46 high is 1238, low is 366 and bits
            // is 0x4D616E, the bytes of "Man". In little-endian memory they lie reversed with a
            // zero after them, which the permutation by gather has to put right.
            const std::int32_t high = c.values[4 * g] * 0x40 + c.values[4 * g + 1];
            const std::int32_t low = c.values[4 * g + 2] * 0x40 + c.values[4 * g + 3];
            const auto bits = static_cast<std::uint32_t>(high * 0x1000 + low);
            std::memcpy(&lanes[4 * g], &bits, 4);
        }
        const Lanes bytes = permuteBytes(lanesAt(Avx512.gather.data()), lanes);
        std::memcpy(out, bytes.data(), 64);
    }

    // Returns how many bytes were kept. Both branches may write up to 64 bytes at dst however few
    // are kept, so dst needs that room, and what lies past the returned count is filler.
    static unsigned compress(const Vec& v, std::uint64_t keep, char* dst) {
        if constexpr (Vbmi2) {
            // vpcompressb with zeros after the kept bytes, stored whole.
            Lanes out{};
            unsigned n = 0;
            for (std::size_t i = 0; i < 64; ++i)
                if ((keep >> i) & 1)
                    out[n++] = v[i];
            std::memcpy(dst, out.data(), 64);
            return n;
        } else {
            // compress16 on each 128-bit lane.
            using base64detail::Compress;
            unsigned n = 0;
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const unsigned m0 = (keep >> (16 * lane)) & 0xff;
                const unsigned m1 = (keep >> (16 * lane + 8)) & 0xff;
                std::uint8_t packed[16];
                // Adding 8 to each index byte points the second half's indices at bytes 8-15 of
                // the lane: 3 becomes 11. An index with its top bit set, such as 0x80, becomes
                // 0x88 and still gives 0.
                shuffle16(&v[16 * lane], Compress.shuffle[m0],
                          Compress.shuffle[m1] + 0x0808080808080808u, packed);
                // Stores all 8 bytes but advances only by the kept ones, so the next store
                // overwrites the filler. With m0 = 0x05 two bytes stay and the second half starts
                // at dst + n + 2.
                std::memcpy(dst + n, packed, 8);
                n += Compress.count[m0];
                std::memcpy(dst + n, packed + 8, 8);
                n += Compress.count[m1];
            }
            return n;
        }
    }
};

} // namespace

#include "Base64Driver.h"

// The flag is known only at run time and the template argument at compile time, so both kernels
// are built and the flag picks one.
const base64detail::Kernels* emulatedAvx512Kernels(bool vbmi2) {
    return vbmi2 ? driver::kernelsOf<EmulatedAvx512<true>>()
                 : driver::kernelsOf<EmulatedAvx512<false>>();
}
