#pragma once

// Turns the IDAT data of a picture into unfiltered rows. Input arrives chunk
// by chunk through a callback (which checks each further IDAT chunk), and
// the inflater never produces more bytes than the header asks for.

#include "ByteBuffer.h"
#include "PngFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <zlib.h>

class PngInflater {
public:
    // Called when the current input is used up and more image data is needed;
    // sets the next input or throws.
    using Pull = std::function<void(std::span<const std::uint8_t>& input)>;

    explicit PngInflater(Pull pull);
    ~PngInflater();
    PngInflater(const PngInflater&) = delete;
    PngInflater& operator=(const PngInflater&) = delete;

    void setInput(std::span<const std::uint8_t> input) { input_ = input; }

    // The picture's rows, `1 + rowBytes` apart, each after one unused byte.
    ByteBuffer decode(const png::Header& h);

private:
    void fill(std::uint8_t* out, std::size_t size);
    void decodeProgressive(const png::Header& h, ByteBuffer& pixels, std::size_t stride);
    void decodeInterlaced(const png::Header& h, ByteBuffer& pixels, std::size_t stride);

    Pull pull_;
    std::span<const std::uint8_t> input_;
    z_stream stream_{};
};
