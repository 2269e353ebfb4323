#pragma once

// Writes a TPngImage as PNG: the signature, IHDR, the chunks the picture was
// read with in their order (cHRM left out, image data deflated anew at level 7
// with the Sub filter on every row, in IDAT chunks of at most 65,535 bytes),
// and IEND. Pictures with 2 bits per sample are written with 4 bits.
//
// The filtered image data are cut into pieces of a fixed size, each filtered
// and deflated on one of as many threads as the processor has: the pieces
// depend on the data alone, so the file is the same byte for byte whatever
// the number of threads.

#include "ByteBuffer.h"
#include "PngFormat.h"
#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct PngWriterSettings {
    // Above this size of filtered image data, no more than two pieces for
    // each thread are deflated ahead of the writing (see writeImageData),
    // rather than any number.
    std::size_t streamingThreshold = std::size_t{64} << 20;
    // The image data are cut into equal pieces of at most this size (at
    // most 1 GiB), a multiple of four of them where there are several.
    // Each piece loses the window of the one before (a few hundred bytes of
    // output at 1 MiB); smaller pieces share the work out more evenly.
    std::size_t pieceSize = std::size_t{1} << 20;
    // 0: as many as the processor runs at once.
    unsigned threads = 0;
};

class PngWriter {
public:
    using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

    static constexpr int compressionLevel = 7;
    static constexpr std::size_t maxIdatBytes = 65535;

    explicit PngWriter(const TPngImage& image, PngWriterSettings settings = {});
    void write(const Sink& sink);

private:
    void writeChunk(const char* type, const std::uint8_t* data, std::size_t size);
    void writeHeader();
    void writeImageData();
    void addImageData(const std::uint8_t* data, std::size_t size);
    void endImageData();
    // One thread's buffers: the piece's filtered bytes, a gathered row and a
    // filtered row cut by the piece's ends.
    struct Workspace {
        ByteBuffer plain;
        std::vector<std::uint8_t> gathered;
        std::vector<std::uint8_t> cut;
    };
    void filterStretch(std::uint64_t at, std::size_t size, std::uint8_t* out, Workspace& ws) const;
    void filterRow(const png::SubImage& s, std::uint32_t r, std::uint8_t* out,
                   std::uint8_t* gathered) const;
    std::vector<std::uint8_t> widenedSamples(const TPngImage::Chunk& chunk) const;
    const std::uint8_t* gatherRow(std::uint32_t y, std::uint32_t x0, std::uint32_t dx,
                                  std::uint32_t width, std::uint8_t* scratch) const;

    const TPngImage& image_;
    const png::Header& in_;
    png::Header out_;
    png::PassPlan plan_;
    const Sink* sink_ = nullptr;
    PngWriterSettings settings_;
    std::vector<std::uint8_t> idat_; // the IDAT chunk being filled
};
