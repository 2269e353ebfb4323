/*
 * Assembles PNG files in memory and takes them apart again. header and deflated make chunk
 * payloads, and PngBuilder frames each one with its length, type and CRC after the signature;
 * parseChunks and inflated undo those two steps. noisyRgbaPng runs the whole building path and
 * returns a complete file. The builder checks neither the order nor the content of chunks, so a
 * test can also make malformed files with it.
 */
#pragma once

// Builds PNG bytes chunk by chunk, so that each test states exactly which
// bytes it feeds the reader.

#include "PngFormat.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace pngtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes be32(std::uint32_t v) {
    Bytes b(4);
    png::writeBe32(b.data(), v);
    return b;
}

// Gives the 13 bytes of IHDR data: two big-endian sizes, then five single bytes. The filter method
// is fixed at 0. Arguments are narrowed to a byte unchecked, so a depth of 256 is written as 0.
inline Bytes header(std::uint32_t w, std::uint32_t h, int depth, int colorType, int interlace = 0,
                    int compression = 0) {
    Bytes d = be32(w);
    const Bytes hb = be32(h);
    d.insert(d.end(), hb.begin(), hb.end());
    d.push_back(static_cast<std::uint8_t>(depth));
    d.push_back(static_cast<std::uint8_t>(colorType));
    d.push_back(static_cast<std::uint8_t>(compression));
    d.push_back(0);
    d.push_back(static_cast<std::uint8_t>(interlace));
    return d;
}

inline Bytes deflated(const Bytes& raw, int level = 6) {
    // size goes into compress2 as the room available and comes back as the bytes used, hence the
    // resize afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

class PngBuilder {
public:
    PngBuilder()
        : bytes_(png::signature.begin(), png::signature.end()) {}

    PngBuilder& chunk(const std::string& type, const Bytes& data, bool goodCrc = true) {
        append(be32(static_cast<std::uint32_t>(data.size())));
        // An offset, not a pointer: the inserts that follow may reallocate bytes_.
        const std::size_t typeAt = bytes_.size();
        bytes_.insert(bytes_.end(), type.begin(), type.end());
        append(data);
        std::uint32_t crc = png::chunkCrc(bytes_.data() + typeAt, data.data(), data.size());
        // The CRC covers type and data but not the length. Flipping one bit guarantees a mismatch.
        append(be32(goodCrc ? crc : crc ^ 1));
        return *this;
    }
    PngBuilder& raw(const Bytes& data) {
        append(data);
        return *this;
    }
    PngBuilder& end() { return chunk("IEND", {}); }
    const Bytes& bytes() const { return bytes_; }

private:
    void append(const Bytes& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    Bytes bytes_;
};

} // namespace pngtest

namespace pngtest {

struct ParsedChunk {
    std::string type;
    Bytes data;
    bool crcOk;
};

// Splits well-formed PNG bytes into their chunks (the signature is skipped).
inline std::vector<ParsedChunk> parseChunks(const Bytes& bytes) {
    std::vector<ParsedChunk> chunks;
    // 8 skips the signature; 12 is the length, type and CRC around the data, so an empty IEND
    // advances pos by exactly 12.
    for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
        const std::uint32_t length = png::readBe32(bytes.data() + pos);
        const std::uint8_t* type = bytes.data() + pos + 4;
        const std::uint8_t* data = type + 4;
        const bool ok = png::chunkCrc(type, data, length) == png::readBe32(data + length);
        chunks.push_back({std::string(type, type + 4), Bytes(data, data + length), ok});
        pos += 12 + length;
    }
    return chunks;
}

// An 8-bit RGBA picture of noise: every pixel differs, alpha included.
inline Bytes noisyRgbaPng(std::uint32_t width, std::uint32_t height, unsigned seed, int level = 6) {
    std::mt19937 rng(seed);
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with filter type 0 (none), so a row of width 2 takes 1 + 8 bytes.
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width * 4; ++x)
            raw.push_back(static_cast<std::uint8_t>(rng()));
    }
    // bytes() refers into the temporary builder; returning by value copies the bytes before it is
    // destroyed.
    return PngBuilder()
        .chunk("IHDR", header(width, height, 8, 6))
        .chunk("IDAT", deflated(raw, level))
        .end()
        .bytes();
}

inline Bytes inflated(const Bytes& z, std::size_t size) {
    Bytes out(size);
    uLongf got = static_cast<uLongf>(size);
    uncompress(out.data(), &got, z.data(), static_cast<uLong>(z.size()));
    out.resize(got);
    return out;
}

} // namespace pngtest
