#include "PngWriter.h"

#include "PngErrors.h"
#include "SysError.h"
#include "ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

namespace {

static_assert(PngWriter::compressionLevel >= 7, "zlibstream::zlibHeader names levels 7 to 9");

// adler32_combine takes the second part's length as a z_off_t, 32 bits on
// Windows.
constexpr std::size_t maxPieceSize = std::size_t{1} << 30;

struct Piece {
    PixelBuffer packed;
    uLong adler = 0;           // of its plain bytes
    std::size_t plainSize = 0; // at most maxPieceSize
};

// Deflates `data` cut into pieces of `pieceSize` bytes, taken in turn by
// `threads` threads (this one among them). The last piece ends the stream
// where `endsStream`.
std::vector<Piece> deflatePieces(std::span<const std::uint8_t> data, std::size_t pieceSize,
                                 unsigned threads, bool endsStream) {
    const std::size_t count = std::max<std::size_t>(1, (data.size() + pieceSize - 1) / pieceSize);
    std::vector<Piece> pieces(count);
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                const std::size_t at = i * pieceSize;
                const auto part = data.subspan(at, std::min(pieceSize, data.size() - at));
                pieces[i].packed = zlibstream::deflatePiece(part, PngWriter::compressionLevel,
                                                            endsStream && i + 1 == count);
                pieces[i].adler = zlibstream::adler32(part);
                pieces[i].plainSize = part.size();
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            for (std::size_t t = 1; t < std::min<std::size_t>(threads, count); ++t)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those running and this one do the work.
        }
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
    return pieces;
}

unsigned threadsToUse(unsigned asked) {
    return asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
}

// Raises a 2-bit gray sample to 4 bits with the same brightness (0..3 become 0, 5, 10, 15).
inline unsigned widenGray(unsigned v) {
    return v * 5;
}

} // namespace

PngWriter::PngWriter(const TPngImage& image, PngWriterSettings settings)
    : image_(image)
    , in_(image.header_)
    , out_(image.header_)
    , settings_(settings) {
    settings_.pieceSize = std::clamp<std::size_t>(settings_.pieceSize, 1, maxPieceSize);
    out_.compression = 0;
    out_.filter = 0;
    if (out_.bitDepth == 2)
        out_.bitDepth = 4;
}

void PngWriter::write(const Sink& sink) {
    sink_ = &sink;
    sink(png::signature.data(), png::signature.size());
    writeHeader();
    bool wroteImage = false;
    for (const TPngImage::Chunk& c : image_.chunks_) {
        if (c.type == "IHDR" || c.type == "IEND" || c.type == "cHRM" || c.type.size() != 4)
            continue;
        if (c.type == "IDAT") {
            if (!wroteImage)
                writeImageData();
            wroteImage = true;
        } else if (in_.bitDepth != out_.bitDepth && (c.type == "tRNS" || c.type == "bKGD")) {
            const std::vector<std::uint8_t> data = widenedSamples(c);
            writeChunk(c.type.c_str(), data.data(), data.size());
        } else {
            writeChunk(c.type.c_str(), c.data.data(), c.data.size());
        }
    }
    if (!wroteImage)
        writeImageData();
    writeChunk("IEND", nullptr, 0);
}

void PngWriter::writeChunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    png::writeBe32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint8_t tail[4];
    png::writeBe32(tail, png::chunkCrc(head + 4, data, size));
    (*sink_)(head, 8);
    if (size > 0)
        (*sink_)(data, size);
    (*sink_)(tail, 4);
}

void PngWriter::writeHeader() {
    std::uint8_t d[13];
    png::writeBe32(d, out_.width);
    png::writeBe32(d + 4, out_.height);
    d[8] = static_cast<std::uint8_t>(out_.bitDepth);
    d[9] = static_cast<std::uint8_t>(out_.colorType);
    d[10] = 0;
    d[11] = 0;
    d[12] = static_cast<std::uint8_t>(out_.interlace);
    writeChunk("IHDR", d, sizeof d);
}

// tRNS and bKGD of a gray picture hold sample values, which move with the
// samples when the depth grows; a palette picture's indices stay. sBIT needs
// no change: the widened samples repeat their bits, so the same top bits
// carry the information.
std::vector<std::uint8_t> PngWriter::widenedSamples(const TPngImage::Chunk& chunk) const {
    std::vector<std::uint8_t> data = chunk.data;
    if (in_.colorType == png::Gray && data.size() >= 2) {
        const unsigned v = widenGray(data[1] & 3u); // compared within the depth, like the reader
        data[0] = 0;
        data[1] = static_cast<std::uint8_t>(v);
    }
    return data;
}

// The samples of one row of a sub-image as they are written: the picture's
// row itself where nothing changes, else gathered into `scratch`.
const std::uint8_t* PngWriter::gatherRow(std::uint32_t y, std::uint32_t x0, std::uint32_t dx,
                                         std::uint32_t width, std::uint8_t* scratch) const {
    const std::uint8_t* src = image_.row(y);
    const int inBits = png::bitsPerPixel(in_);
    const int outBits = png::bitsPerPixel(out_);
    std::uint8_t* out = scratch;
    if (inBits >= 8) {
        const std::size_t size = static_cast<std::size_t>(inBits / 8);
        if (dx == 1)
            return src;
        for (std::uint32_t i = 0; i < width; ++i)
            std::memcpy(out + i * size, src + std::size_t{x0 + i * dx} * size, size);
        return out;
    }
    const bool gray = in_.colorType == png::Gray;
    const unsigned mask = (1u << inBits) - 1;
    std::memset(out, 0, static_cast<std::size_t>(png::rowBytes(width, outBits)));
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::size_t inBit = std::size_t{x0 + i * dx} * inBits;
        unsigned v = (src[inBit / 8] >> (8 - inBits - inBit % 8)) & mask;
        if (inBits != outBits && gray)
            v = widenGray(v);
        const std::size_t outBit = std::size_t{i} * outBits;
        out[outBit / 8] |= static_cast<std::uint8_t>(v << (8 - outBits - outBit % 8));
    }
    return out;
}

// Filters each row as it goes into the zlib stream, pass by pass for
// interlaced pictures: `slot(size)` gives where its filter byte (Sub) and
// filtered samples go, `done(at, size)` takes them.
template <class Slot, class Done> void PngWriter::forEachFilteredRow(Slot slot, Done done) const {
    const int outBits = png::bitsPerPixel(out_);
    const unsigned step = png::filterStep(out_);
    const auto fullRow = static_cast<std::size_t>(png::rowBytes(out_.width, outBits));
    std::vector<std::uint8_t> scratch(fullRow);
    for (const png::SubImage& s : png::passPlan(out_)) {
        const auto size = static_cast<std::size_t>(s.rowBytes);
        for (std::uint32_t r = 0; r < s.rows; ++r) {
            const std::uint8_t* plain =
                gatherRow(s.pass.y0 + r * s.pass.dy, s.pass.x0, s.pass.dx, s.width, scratch.data());
            std::uint8_t* at = slot(size + 1);
            at[0] = 1; // Sub
            png::filterSub(plain, at + 1, size, step);
            done(at, size + 1);
        }
    }
}

// The IDAT chunks are filled to their largest size but the last, wherever
// the pieces of the zlib stream end.
void PngWriter::addImageData(const std::uint8_t* data, std::size_t size) {
    for (; idat_.empty() && size >= maxIdatBytes; data += maxIdatBytes, size -= maxIdatBytes)
        writeChunk("IDAT", data, maxIdatBytes); // straight from the data, no copy
    while (size > 0) {
        const std::size_t take = std::min(size, maxIdatBytes - idat_.size());
        idat_.insert(idat_.end(), data, data + take);
        data += take;
        size -= take;
        if (idat_.size() == maxIdatBytes) {
            writeChunk("IDAT", idat_.data(), idat_.size());
            idat_.clear();
        }
    }
}

void PngWriter::endImageData() {
    if (!idat_.empty())
        writeChunk("IDAT", idat_.data(), idat_.size());
    idat_.clear();
}

// The filtered rows are gathered into a buffer and deflated in pieces cut
// every so many bytes of the whole, on several threads where there are
// several pieces. Up to the streaming threshold the buffer holds the whole
// image; above it, one piece for each thread, deflated each time it is full,
// so that a save holds the pixels and little more. The pieces, and so the
// file, are the same either way.
void PngWriter::writeImageData() {
    const auto filteredSize = static_cast<std::size_t>(png::filteredSize(out_));
    // Pieces of equal size (the last may be a little shorter), so that the
    // threads finish together.
    const std::size_t pieceCount =
        std::max<std::size_t>(1, (filteredSize + settings_.pieceSize - 1) / settings_.pieceSize);
    const std::size_t pieceSize =
        std::max<std::size_t>(1, (filteredSize + pieceCount - 1) / pieceCount);
    const unsigned threads = threadsToUse(settings_.threads);
    const std::size_t bufferSize = filteredSize <= settings_.streamingThreshold
                                       ? filteredSize
                                       : pieceSize * std::clamp(threads, 1u, 64u);
    PixelBuffer buffer(bufferSize);
    std::size_t used = 0;
    uLong adler = 1; // of no bytes
    idat_.reserve(maxIdatBytes);
    addImageData(zlibstream::zlibHeader, sizeof zlibstream::zlibHeader);
    const auto deflateBuffer = [&](bool endsStream) {
        for (const Piece& piece :
             deflatePieces({buffer.data(), used}, pieceSize, threads, endsStream)) {
            addImageData(piece.packed.data(), piece.packed.size());
            adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.plainSize));
        }
        used = 0;
    };
    // A full buffer is deflated only once more bytes come, so that the last
    // piece, which ends the stream, is never an empty one.
    std::vector<std::uint8_t> straddling;
    const auto slot = [&](std::size_t size) {
        if (used == bufferSize)
            deflateBuffer(false);
        if (used + size <= bufferSize)
            return buffer.data() + used;
        straddling.resize(size);
        return straddling.data();
    };
    const auto done = [&](const std::uint8_t* row, std::size_t size) {
        if (row == buffer.data() + used) {
            used += size;
            return;
        }
        while (size > 0) { // a row across the end of the buffer
            if (used == bufferSize)
                deflateBuffer(false);
            const std::size_t take = std::min(size, bufferSize - used);
            std::memcpy(buffer.data() + used, row, take);
            used += take;
            row += take;
            size -= take;
        }
    };
    forEachFilteredRow(slot, done);
    deflateBuffer(true);
    std::uint8_t trailer[4];
    png::writeBe32(trailer, static_cast<std::uint32_t>(adler));
    addImageData(trailer, sizeof trailer);
    endImageData();
}
