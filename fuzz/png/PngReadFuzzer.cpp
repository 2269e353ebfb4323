// Reader, then writer and reader again: any input either is refused with a
// PngError or loads, and what we write from it loads with the same pixels.
// The fast path (as set by default, forced onto two threads, and joining
// in place in scratch bytes with any stream that hardly packs inflated in
// two halves, with so little slack, and waiting for the other half, that
// streams of a few kilobytes split) and the zlib path must agree on every
// input: same pixels, or same message. Anything else is a find.
//
// Most mutations break a chunk's CRC and stop there. An input whose last
// byte is odd has every chunk's CRC made right before it is read, so that
// mutations reach inflating, unfiltering and the writer. (PNG files end in
// IEND's CRC, AE 42 60 82: the seeds start in the plain mode.)

#include "PngFormat.h"
#include "PngReader.h"
#include "SysError.h"
#include "TPngImage.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::string message;
    TPngImage image;
};

enum class Read { Fast, TwoThreads, InScratch, ZlibOnly };

TPngImage read(std::span<const std::uint8_t> bytes, Read how) {
    switch (how) {
    case Read::TwoThreads:
        return PngReader(bytes, PngReaderSettings{.twoThreadsFrom = 0, .step = 1000}).read();
    case Read::InScratch: {
        std::vector<std::uint8_t> scratch(bytes.begin(), bytes.end());
        return PngReader(scratch, PngReader::Scratch{},
                         {.twoThreadsFrom = SIZE_MAX,
                          .splitFrom = 0,
                          .splitSlackFloor = 512,
                          .splitWaitsForOther = true})
            .read();
    }
    case Read::ZlibOnly:
        return PngReader(bytes, InflatePath::ZlibOnly).read();
    default:
        return PngReader(bytes).read();
    }
}

Outcome decode(std::span<const std::uint8_t> bytes, Read how) {
    Outcome o;
    try {
        o.image = read(bytes, how);
    } catch (const PngError& e) {
        o.message = e.what();
    } catch (const SysError& e) { // out of memory: a refusal like the others
        o.message = e.what();
    }
    return o;
}

} // namespace

// Walks the chunks as far as they fit and writes each one's right CRC.
std::vector<std::uint8_t> withRightCrcs(std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> bytes(in.begin(), in.end());
    std::size_t pos = png::signature.size();
    while (pos + 12 <= bytes.size()) {
        const std::uint32_t length = png::readBe32(bytes.data() + pos);
        if (length > bytes.size() - pos - 12)
            break;
        const std::uint8_t* type = bytes.data() + pos + 4;
        png::writeBe32(bytes.data() + pos + 8 + length, png::chunkCrc(type, type + 4, length));
        pos += 12 + std::size_t{length};
    }
    return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool fixCrcs = size > 0 && (data[size - 1] & 1) != 0;
    const std::vector<std::uint8_t> fixed =
        fixCrcs ? withRightCrcs({data, size}) : std::vector<std::uint8_t>();
    const std::span<const std::uint8_t> bytes =
        fixCrcs ? std::span<const std::uint8_t>(fixed) : std::span<const std::uint8_t>(data, size);
    const Outcome zlib = decode(bytes, Read::ZlibOnly);
    for (const Read how : {Read::TwoThreads, Read::InScratch}) {
        const Outcome other = decode(bytes, how);
        if (other.message != zlib.message ||
            (other.message.empty() && other.image.toRgba16() != zlib.image.toRgba16()))
            std::abort();
    }
    const Outcome fast = decode(bytes, Read::Fast);
    if (fast.message != zlib.message)
        std::abort();
    if (!fast.message.empty())
        return 0;
    const TPngImage& image = fast.image;
    if (image.toRgba16() != zlib.image.toRgba16())
        std::abort();
    TPngImage again;
    again.loadFromMemory(image.saveToMemory());
    if (again.width() != image.width() || again.height() != image.height() ||
        again.colorType() != image.colorType() ||
        again.interlaceMethod() != image.interlaceMethod() || again.toRgba16() != image.toRgba16())
        std::abort();
    return 0;
}
