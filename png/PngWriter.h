#pragma once

// Writes a TPngImage as PNG: the signature, IHDR, the chunks the picture was
// read with in their order (cHRM left out, image data deflated anew at level 7
// with the Sub filter on every row, in IDAT chunks of at most 65,535 bytes),
// and IEND. Pictures with 2 bits per sample are written with 4 bits.

#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class PngWriter {
public:
    using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

    static constexpr int compressionLevel = 7;
    static constexpr std::size_t maxIdatBytes = 65535;
    // Filtered image data above this size is deflated in pieces (see
    // writeImageData); below it, in one call.
    static constexpr std::size_t defaultStreamingThreshold = std::size_t{64} << 20;

    explicit PngWriter(const TPngImage& image,
                       std::size_t streamingThreshold = defaultStreamingThreshold);
    void write(const Sink& sink);

private:
    void writeChunk(const char* type, const std::uint8_t* data, std::size_t size);
    void writeHeader();
    void writeImageData();
    void writeImageDataInPieces();
    template <class Slot, class Done> void forEachFilteredRow(Slot slot, Done done) const;
    std::vector<std::uint8_t> widenedSamples(const TPngImage::Chunk& chunk) const;
    const std::uint8_t* gatherRow(std::uint32_t y, std::uint32_t x0, std::uint32_t dx,
                                  std::uint32_t width, std::uint8_t* scratch) const;

    const TPngImage& image_;
    const png::Header& in_;
    png::Header out_;
    const Sink* sink_ = nullptr;
    std::size_t streamingThreshold_;
};
