#include "PngWriter.h"

#include "PngErrors.h"
#include "PngFilters.h"
#include "SysError.h"
#include "ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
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
    ByteBuffer packed;
    uLong adler = 0;           // of its plain bytes
    std::size_t plainSize = 0; // at most maxPieceSize
};

// Runs the deflate of the pieces on several threads and hands each finished
// piece on, in order, on the calling thread, which works on pieces too while
// it waits for the next one. At most `window` pieces are between started and
// handed on at a time: what a save holds besides the picture.
template <class PlainOf, class Take> class PieceLine {
public:
    PieceLine(std::size_t count, std::size_t window, const PlainOf& plainOf, const Take& take)
        : count_(count)
        , window_(std::max<std::size_t>(1, window))
        , plainOf_(plainOf)
        , take_(take)
        , pieces_(count)
        , done_(count, false) {}

    void run(unsigned threads) {
        std::vector<std::jthread> helpers;
        const StopOnExit stop{*this}; // before the helpers are joined, on every way out
        try {
            for (unsigned t = 1; t < std::min<std::size_t>(threads, count_); ++t)
                helpers.emplace_back([this, t] { help(t); });
        } catch (const std::system_error&) {
            // No more threads to be had: those running and this one do the work.
        }
        std::unique_lock lock(mutex_);
        while (handedOn_ < count_) {
            if (failure_)
                std::rethrow_exception(failure_);
            if (done_[handedOn_]) {
                const Piece piece = std::move(pieces_[handedOn_++]);
                lock.unlock();
                changed_.notify_all(); // the window moved on
                take_(piece);
                lock.lock();
            } else if (mayStart()) {
                makeUnlocked(next_++, 0, lock);
            } else {
                changed_.wait(lock);
            }
        }
    }

private:
    struct StopOnExit {
        PieceLine& line;
        explicit StopOnExit(PieceLine& l)
            : line(l) {}
        StopOnExit(const StopOnExit&) = delete;
        StopOnExit& operator=(const StopOnExit&) = delete;
        ~StopOnExit() {
            {
                const std::lock_guard lock(line.mutex_);
                line.stopped_ = true;
            }
            line.changed_.notify_all();
        }
    };

    bool mayStart() const { return !stopped_ && next_ < count_ && next_ < handedOn_ + window_; }

    void help(unsigned thread) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopped_ || next_ >= count_ || mayStart(); });
            if (stopped_ || next_ >= count_)
                return;
            makeUnlocked(next_++, thread, lock);
        }
    }

    // Makes piece i with the lock let go meanwhile.
    void makeUnlocked(std::size_t i, unsigned thread, std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        Piece piece;
        std::exception_ptr failure;
        try {
            const std::span<const std::uint8_t> plain = plainOf_(i, thread);
            piece.packed =
                zlibstream::deflatePiece(plain, PngWriter::compressionLevel, i + 1 == count_);
            piece.adler = zlibstream::adler32(plain);
            piece.plainSize = plain.size();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            if (!failure_)
                failure_ = failure;
            stopped_ = true;
        } else {
            pieces_[i] = std::move(piece);
            done_[i] = true;
        }
        changed_.notify_all();
    }

    const std::size_t count_;
    const std::size_t window_;
    const PlainOf& plainOf_;
    const Take& take_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Piece> pieces_; // each let go once handed on
    std::vector<bool> done_;
    std::size_t next_ = 0;     // the first piece not started
    std::size_t handedOn_ = 0; // the first piece not handed on
    bool stopped_ = false;
    std::exception_ptr failure_;
};

struct PieceCut {
    std::size_t count = 1;
    std::size_t size = 1;
};

// Pieces of equal size (the last may be a little shorter) of at most
// `largest` bytes, so that the threads finish together. Where there are
// several, as many as a multiple of four while they stay above a minimum
// size, so that two or four threads get the same share (23 pieces on 2
// threads take the time of 24). The cut depends on the size alone, never on
// the number of threads.
PieceCut cutIntoPieces(std::uint64_t total, std::size_t largest) {
    constexpr std::uint64_t share = 4;
    constexpr std::uint64_t smallest = std::uint64_t{128} << 10;
    std::uint64_t count = std::max<std::uint64_t>(1, (total + largest - 1) / largest);
    if (count > 1) {
        const std::uint64_t even = (count + share - 1) / share * share;
        count = std::max(count, std::min(even, total / smallest));
    }
    const std::uint64_t size = std::max<std::uint64_t>(1, (total + count - 1) / count);
    return {static_cast<std::size_t>(std::max<std::uint64_t>(1, (total + size - 1) / size)),
            static_cast<std::size_t>(size)};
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
    plan_ = png::passPlan(out_);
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

// One filtered row: its filter byte (Sub) and its samples, into `out`.
void PngWriter::filterRow(const png::SubImage& s, std::uint32_t r, std::uint8_t* out,
                          std::uint8_t* gathered) const {
    const std::uint8_t* plain =
        gatherRow(s.pass.y0 + r * s.pass.dy, s.pass.x0, s.pass.dx, s.width, gathered);
    out[0] = 1; // Sub
    png::filterSub(plain, out + 1, static_cast<std::size_t>(s.rowBytes), png::filterStep(out_));
}

// Bytes [at, at + size) of the filtered image data, pass by pass for
// interlaced pictures. The Sub filter reads only the picture's own samples,
// never a filtered row, so any stretch can be made on its own; a row cut by
// either end is made whole in `cut` and the part inside copied.
void PngWriter::filterStretch(std::uint64_t at, std::size_t size, std::uint8_t* out,
                              Workspace& ws) const {
    const std::uint64_t end = at + size;
    for (const png::SubImage& s : plan_) {
        const std::uint64_t rowSize = s.rowBytes + 1;
        if (s.empty() || s.offset + s.filteredBytes() <= at)
            continue;
        for (std::uint64_t r = at > s.offset ? (at - s.offset) / rowSize : 0; r < s.rows; ++r) {
            const std::uint64_t rowAt = s.offset + r * rowSize;
            if (rowAt >= end)
                return;
            const auto row = static_cast<std::uint32_t>(r);
            if (rowAt >= at && rowAt + rowSize <= end) {
                filterRow(s, row, out + (rowAt - at), ws.gathered.data());
                continue;
            }
            filterRow(s, row, ws.cut.data(), ws.gathered.data());
            const std::uint64_t from = std::max(rowAt, at);
            const std::uint64_t to = std::min(rowAt + rowSize, end);
            std::memcpy(out + (from - at), ws.cut.data() + (from - rowAt),
                        static_cast<std::size_t>(to - from));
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

// The filtered image data are cut into pieces every so many bytes of the
// whole; each piece is filtered and deflated on one of several threads, in
// that thread's own buffers, and written out in order as soon as it and
// those before it are done, so that nothing but the writing of the chunks
// waits on one thread. Up to the streaming threshold any number of pieces
// may be done ahead of the writing; above it, two for each thread, so that
// a save holds the pixels and little more. The pieces, and so the file, are
// the same either way.
void PngWriter::writeImageData() {
    const std::uint64_t filteredSize = plan_.total;
    const PieceCut cut = cutIntoPieces(filteredSize, settings_.pieceSize);
    const std::size_t pieceCount = cut.count;
    const std::size_t pieceSize = cut.size;
    const auto threads =
        static_cast<unsigned>(std::min<std::size_t>(threadsToUse(settings_.threads), pieceCount));
    const std::size_t window =
        filteredSize <= settings_.streamingThreshold ? pieceCount : std::size_t{2} * threads;
    std::vector<Workspace> spaces(threads);
    const auto plainOf = [&](std::size_t i, unsigned thread) {
        Workspace& ws = spaces[thread];
        if (ws.plain.empty()) {
            ws.plain = ByteBuffer(pieceSize);
            ws.gathered.resize(static_cast<std::size_t>(plan_.maxRowBytes));
            ws.cut.resize(static_cast<std::size_t>(plan_.maxRowBytes + 1));
        }
        const std::uint64_t at = std::uint64_t{i} * pieceSize;
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, filteredSize - at));
        filterStretch(at, size, ws.plain.data(), ws);
        return std::span<const std::uint8_t>(ws.plain.data(), size);
    };
    uLong adler = 1; // of no bytes
    idat_.reserve(maxIdatBytes);
    addImageData(zlibstream::zlibHeader, sizeof zlibstream::zlibHeader);
    const auto take = [&](const Piece& piece) {
        addImageData(piece.packed.data(), piece.packed.size());
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.plainSize));
    };
    PieceLine(pieceCount, window, plainOf, take).run(threads);
    std::uint8_t trailer[4];
    png::writeBe32(trailer, static_cast<std::uint32_t>(adler));
    addImageData(trailer, sizeof trailer);
    endImageData();
}
