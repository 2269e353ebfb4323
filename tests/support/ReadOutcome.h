#pragma once

// For tests that hold two ways of reading PNG bytes against each other: what
// one read gave (the message of a refusal, or the pixels as 16-bit RGBA with
// the chunks kept and the image data's size), and damaged copies of a file
// to read both ways.

#include "PngErrors.h"
#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pngtest {

struct ReadOutcome {
    std::string message;
    std::vector<std::uint16_t> pixels;
    std::vector<std::string> chunks;
    std::uint64_t imageDataBytes = 0;
    bool operator==(const ReadOutcome&) const = default;
};

// Runs `read`, which returns a TPngImage or throws PngError.
template <class Read> ReadOutcome readOutcome(Read read) {
    ReadOutcome o;
    try {
        const TPngImage image = read();
        o.pixels = image.toRgba16();
        for (const auto& c : image.chunks())
            o.chunks.push_back(c.type + ":" + std::to_string(c.data.size()));
        o.imageDataBytes = image.imageDataBytes();
    } catch (const PngError& e) {
        o.message = e.what();
    }
    return o;
}

// `count` damaged copies of `original`, a PNG file, each given to `use`: in
// turn one bit flipped, the file cut short, one byte replaced, anywhere past
// the signature.
template <class Use>
void forEachMutation(const std::vector<std::uint8_t>& original, std::mt19937& random, int count,
                     Use use) {
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> mutated = original;
        const std::size_t at = 8 + random() % (mutated.size() - 8);
        switch (i % 3) {
        case 0:
            mutated[at] = static_cast<std::uint8_t>(mutated[at] ^ (1u << (random() % 8)));
            break;
        case 1:
            mutated.resize(at);
            break;
        default:
            mutated[at] = static_cast<std::uint8_t>(random());
            break;
        }
        use(mutated);
    }
}

} // namespace pngtest
