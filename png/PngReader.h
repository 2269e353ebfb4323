#pragma once

// Reads PNG bytes into a TPngImage: one pass over the chunks in file order,
// with every check and message of the reader in the order it applies them.

#include "TPngImage.h"

#include <cstddef>
#include <cstdint>
#include <span>

class PngReader {
public:
    explicit PngReader(std::span<const std::uint8_t> bytes)
        : bytes_(bytes) {}

    TPngImage read();

private:
    struct Frame {
        std::uint32_t length = 0;
        const std::uint8_t* type = nullptr;
        const std::uint8_t* data = nullptr;
        std::size_t next = 0;
        bool is(const char* name) const;
    };

    Frame frameAt(std::size_t pos) const;
    void requireWhole(const Frame& f) const;
    static void checkCrc(const Frame& f);

    void readHeader(const Frame& f);
    void readPalette(const Frame& f);
    void readTransparency(const Frame& f);
    void readImageData(const Frame& first);
    void keep(const Frame& f);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    TPngImage image_;
    bool seenPalette_ = false;
    bool seenTransparency_ = false;
    bool imageDone_ = false;
};
