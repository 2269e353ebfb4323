#include "PngReader.h"

#include "LargeBuffer.h"
#include "PngInflater.h"
#include "PngRows.h"
#include "SysError.h"
#include "ZlibInflate.h"
#include "ZlibStream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

using png::readBe32;

bool PngReader::Frame::is(const char* name) const {
    return std::memcmp(type, name, 4) == 0;
}

namespace {

// Bit 5 of the first letter clear: the chunk is critical (an upper-case letter).
bool isCritical(const std::uint8_t* type) {
    return (type[0] & 0x20) == 0;
}

[[noreturn]] void fail(PngFailure failure) {
    throw PngError(failure);
}

} // namespace

PngReader::Frame PngReader::frameAt(std::size_t pos) const {
    if (bytes_.size() - pos < 8)
        fail(PngFailure::UnexpectedEnd);
    Frame f;
    f.length = readBe32(bytes_.data() + pos);
    f.type = bytes_.data() + pos + 4;
    f.data = bytes_.data() + pos + 8;
    f.next = pos + 12 + std::size_t{f.length};
    return f;
}

void PngReader::requireWhole(const Frame& f) const {
    const std::size_t left = static_cast<std::size_t>(bytes_.data() + bytes_.size() - f.data);
    if (left < 4 || f.length > left - 4)
        fail(PngFailure::UnexpectedEnd);
}

bool PngReader::crcMatches(const Frame& f) {
    return png::chunkCrcMatches(f.type, f.data, f.length);
}

void PngReader::checkCrc(const Frame& f) {
    if (!crcMatches(f))
        fail(PngFailure::CrcError);
}

TPngImage PngReader::read() {
    if (bytes_.size() < png::signature.size() ||
        !std::equal(png::signature.begin(), png::signature.end(), bytes_.begin()))
        fail(PngFailure::InvalidHeader);
    pos_ = png::signature.size();

    Frame first = frameAt(pos_);
    if (!first.is("IHDR"))
        fail(PngFailure::IhdrNotFirst);
    requireWhole(first);
    readHeader(first);
    pos_ = first.next;

    for (;;) {
        const Frame f = frameAt(pos_);
        requireWhole(f);
        pos_ = f.next;
        if (f.is("IDAT") && imageDone_)
            continue; // met after the image data was read: skipped unchecked
        if (!f.is("cHRM"))
            checkCrc(f);
        if (f.is("IEND")) {
            if (!imageDone_)
                fail(PngFailure::NoImageData);
            keep(f);
            break;
        }
        if (f.is("IDAT"))
            readImageData(f);
        else if (f.is("PLTE"))
            readPalette(f);
        else if (f.is("IHDR"))
            continue; // a repeated header changes nothing
        else if (isCritical(f.type))
            fail(PngFailure::UnknownCritical);
        else if (f.is("tRNS"))
            readTransparency(f);
        else
            keep(f);
    }
    return std::move(image_);
}

void PngReader::readHeader(const Frame& f) {
    if (f.length < 13)
        fail(PngFailure::IhdrCorrupted);
    png::Header h;
    h.width = readBe32(f.data);
    h.height = readBe32(f.data + 4);
    h.bitDepth = f.data[8];
    h.colorType = f.data[9];
    h.compression = f.data[10];
    h.filter = f.data[11];
    h.interlace = f.data[12];
    if (h.width > 65535 || h.height > 65535)
        fail(PngFailure::SizeTooLarge);
    if (h.compression != 0)
        fail(PngFailure::UnknownCompression);
    if (h.interlace > 1)
        fail(PngFailure::UnknownInterlace);
    // A picture without pixels, or a depth the colour type does not allow,
    // cannot be held or shown: refused as a corrupt header.
    if (h.width == 0 || h.height == 0 || !png::isAllowedDepth(h.colorType, h.bitDepth))
        fail(PngFailure::IhdrCorrupted);
    checkCrc(f);

    const std::uint64_t rowBytes = png::rowBytes(h.width, png::bitsPerPixel(h));
    const std::uint64_t samples = std::uint64_t{h.height} * rowBytes;
    const std::uint64_t rgba = std::uint64_t{h.width} * h.height * 4;
    if (samples > TPngImage::maxPixelBytes || rgba > TPngImage::maxPixelBytes)
        throw PngError(PngFailure::TooManyPixels);
    image_.header_ = h;
    image_.stride_ = static_cast<std::size_t>(rowBytes + 1);
    keep(f);
}

void PngReader::readPalette(const Frame& f) {
    if (f.length % 3 != 0 || f.length > 256 * 3)
        fail(PngFailure::InvalidPalette);
    if (seenPalette_ || imageDone_)
        return; // only the first palette before the image data counts
    seenPalette_ = true;
    image_.palette_.assign(f.data, f.data + f.length);
    keep(f);
}

void PngReader::readTransparency(const Frame& f) {
    if (f.length > 256)
        fail(PngFailure::InvalidPalette);
    keep(f);
    if (seenTransparency_ || imageDone_)
        return;
    seenTransparency_ = true;
    const png::Header& h = image_.header_;
    const auto mask =
        static_cast<std::uint16_t>(h.bitDepth == 16 ? 0xffffu : (1u << h.bitDepth) - 1);
    auto sample = [&](int i) {
        return static_cast<std::uint16_t>((f.data[2 * i] << 8 | f.data[2 * i + 1]) & mask);
    };
    if (h.colorType == png::Palette) {
        image_.paletteAlpha_.assign(f.data, f.data + f.length);
    } else if (h.colorType == png::Gray && f.length >= 2) {
        image_.hasTransparentColor_ = true;
        image_.transparent_[0] = sample(0);
    } else if (h.colorType == png::Rgb && f.length >= 6) {
        image_.hasTransparentColor_ = true;
        for (int i = 0; i < 3; ++i)
            image_.transparent_[i] = sample(i);
    }
}

void PngReader::readImageData(const Frame& first) {
    if (image_.header_.colorType == png::Palette && !seenPalette_)
        fail(PngFailure::InvalidPalette);
    // The run of whole IDAT chunks that starts here; it ends at any other
    // chunk, at the end of the data, or at an IDAT chunk cut short.
    std::vector<Frame> run{first};
    bool whole = true;
    for (std::size_t pos = first.next; bytes_.size() - pos >= 8;) {
        const Frame f = frameAt(pos);
        if (!f.is("IDAT"))
            break;
        const std::size_t left = bytes_.size() - pos - 8;
        if (left < 4 || f.length > left - 4) {
            whole = false;
            break;
        }
        run.push_back(f);
        pos = f.next;
    }
    image_.imageDataBytes_ = 0;
    for (const Frame& f : run)
        image_.imageDataBytes_ += f.length;

    splitInflate_ = false;
    tookFastPath_ = settings_.path == InflatePath::Fast && whole && inflateFast(run);
    if (tookFastPath_) {
        pos_ = run.back().next; // the rest of the run was met after the image data
    } else {
        PngInflater inflater([this](std::span<const std::uint8_t>& input) {
            const Frame f = frameAt(pos_);
            if (!f.is("IDAT"))
                fail(PngFailure::MissingImageParts);
            requireWhole(f);
            checkCrc(f);
            pos_ = f.next;
            input = {f.data, f.length};
        });
        inflater.setInput({first.data, first.length});
        image_.pixels_ = inflater.decode(image_.header_);
    }
    imageDone_ = true;
    image_.chunks_.push_back({"IDAT", {}});
}

namespace {

// The two-thread decode: what the inflating thread and the one that follows
// it share. The follower is detached, so that this thread never waits for it
// to be scheduled (on a busy machine that can take milliseconds): whatever
// work it has not taken when the inflate ends, this thread does itself. All
// its work (the CRCs, then rows in batches) happens between taking and giving
// back `busy` under the lock, and once `finished` is set it touches nothing
// more.
struct TwoThreadDecode final : zlibstream::MadeSoFar {
    struct Chunk {
        const std::uint8_t* type;
        const std::uint8_t* data;
        std::uint32_t length;
    };

    TwoThreadDecode(const png::Header& h, const png::PassPlan& p, std::uint8_t* filtered,
                    std::uint8_t* pixels, std::size_t stride, std::vector<Chunk> further)
        : header(h)
        , plan(p)
        , output(filtered)
        , rows(header, plan, filtered, pixels, stride)
        , chunks(std::move(further))
        , crcGood(chunks.size(), 0) {}

    bool made(std::size_t bytes) override {
        {
            const std::lock_guard hold(lock);
            if (rowsFailed)
                return false;
            ready = bytes;
        }
        wake.notify_all();
        return true;
    }

    void checkCrcs() {
        for (std::size_t i = 0; i < chunks.size(); ++i)
            crcGood[i] =
                png::chunkCrcMatches(chunks[i].type, chunks[i].data, chunks[i].length) ? 1 : 0;
    }

    // Runs `work` outside the lock, marked busy.
    template <class Work> void busyWith(std::unique_lock<std::mutex>& hold, Work work) {
        busy = true;
        hold.unlock();
        work();
        hold.lock();
        busy = false;
        wake.notify_all();
    }

    // Keeps the pages a few MiB past the inflate's output present, so that
    // the inflate (the slower of the two threads) does not stop for fresh
    // pages.
    // In steps of at least half that distance, and up to the end of the
    // output however short (all of a picture below 2 MiB at once).
    void prefaultAhead(std::uint64_t from) {
        constexpr std::uint64_t ahead = std::uint64_t{4} << 20;
        const std::uint64_t to = std::min(from + ahead, plan.total);
        if (to > prefaulted && (to == plan.total || to >= prefaulted + ahead / 2)) {
            prefault(output + prefaulted, static_cast<std::size_t>(to - prefaulted));
            prefaulted = to;
        }
    }

    // The follower: the CRCs first, cheap next to the inflate, then the rows
    // as their bytes fall a window behind the inflate, a batch at a time so
    // that this thread never waits long for it to give the work back.
    void follow() {
        constexpr std::uint64_t batch = std::uint64_t{256} << 10;
        std::unique_lock hold(lock);
        if (finished)
            return;
        busyWith(hold, [&] {
            prefaultAhead(0);
            checkCrcs();
        });
        crcsDone = true;
        for (std::uint64_t done = 0;;) {
            wake.wait(hold, [&] { return finished || ready > done + zlibstream::windowBytes; });
            if (finished)
                return;
            done = std::min(ready - zlibstream::windowBytes, done + batch);
            const std::uint64_t made = ready;
            bool good = true;
            busyWith(hold, [&] {
                prefaultAhead(made);
                good = rows.advance(done);
            });
            rowsFailed = !good;
            if (!good)
                return;
        }
    }

    // This thread, once the inflate has ended: takes back all the work.
    void finish() {
        std::unique_lock hold(lock);
        finished = true;
        wake.notify_all();
        wake.wait(hold, [&] { return !busy; });
    }

    const png::Header header;
    const png::PassPlan plan;
    std::uint8_t* const output;   // the inflate's output, filtered rows
    std::uint64_t prefaulted = 0; // bytes of it made present ahead of the inflate
    RowsBehind rows;
    const std::vector<Chunk> chunks;
    std::vector<char> crcGood;
    std::mutex lock;
    std::condition_variable wake;
    std::size_t ready = 0; // bytes the inflate has made
    bool busy = false;
    bool finished = false;
    bool crcsDone = false;
    bool rowsFailed = false;
};

} // namespace

// The image data of an IDAT run as one span, for the fast inflate, with the
// CRC of each chunk after the first checked on the way while its bytes are
// in the cache. The data are copied into a buffer of their own, or, in
// scratch bytes, moved down in place over the 12 bytes (CRC, length, type)
// between each chunk and the next: that saves a copy as large as the file
// into fresh memory. Those 12 bytes are kept, and unless keep() is called
// the destructor moves everything back, so the zlib path reads the chunks
// as they were.
class PngReader::JoinedImageData {
public:
    JoinedImageData(const std::vector<Frame>& run, std::size_t total, std::uint8_t* scratch,
                    const std::uint8_t* base)
        : run_(run)
        , crcGood_(run.size(), true)
        , scratch_(scratch)
        , base_(base) {
        if (run.size() == 1) {
            bytes_ = {run[0].data, run[0].length};
            return;
        }
        if (scratch != nullptr)
            between_.resize(12 * run.size());
        else
            copy_ = ByteBuffer(total);
        // Written whole just below: pages made present in one go cost half
        // as much where they are plain ones, past the last huge page.
        prefault(copy_.data(), copy_.size());
        std::uint8_t* const start = scratch != nullptr ? writable(run[0].data) : copy_.data();
        std::uint8_t* at = start;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const Frame& f = run[i];
            if (i > 0) {
                crcGood_[i] = crcMatches(f);
                if (scratch != nullptr)
                    std::memcpy(&between_[12 * i], f.data - 12, 12);
            }
            if (f.length != 0 && at != f.data)
                std::memmove(at, f.data, f.length);
            at += f.length;
        }
        bytes_ = {start, total};
    }

    ~JoinedImageData() {
        if (between_.empty() || kept_)
            return;
        // Last chunk first: each goes back up past where the ones before it lie.
        const std::uint8_t* at = bytes_.data() + bytes_.size();
        for (std::size_t i = run_.size() - 1; i > 0; --i) {
            const Frame& f = run_[i];
            at -= f.length;
            std::uint8_t* home = writable(f.data);
            if (f.length != 0)
                std::memmove(home, at, f.length);
            std::memcpy(home - 12, &between_[12 * i], 12);
        }
    }

    JoinedImageData(const JoinedImageData&) = delete;
    JoinedImageData& operator=(const JoinedImageData&) = delete;

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    bool crcGood(std::size_t chunk) const { return crcGood_[chunk]; }
    // The image was read: the scratch bytes may stay as they are.
    void keep() { kept_ = true; }

private:
    std::uint8_t* writable(const std::uint8_t* p) const { return scratch_ + (p - base_); }

    const std::vector<Frame>& run_;
    std::vector<bool> crcGood_;
    std::uint8_t* scratch_;    // null for a copy
    const std::uint8_t* base_; // where the scratch bytes start, read-only
    std::span<const std::uint8_t> bytes_;
    ByteBuffer copy_;
    std::vector<std::uint8_t> between_; // each chunk's 12 bytes before its data, in scratch bytes
    bool kept_ = false;
};

static_assert(PngReaderSettings{}.splitSlackFloor == zlibstream::splitSlackFloor);

// Succeeds only where the zlib path would accept the same bytes with the same
// pixels: the stream inflates to exactly the picture's size, every chunk the
// stream reaches into has a good CRC, and every row filter is known.
bool PngReader::inflateFast(const std::vector<Frame>& run) {
    if (!zlibstream::haveFastInflate())
        return false;
    const png::Header& h = image_.header_;
    const png::PassPlan plan = png::passPlan(h);
    const std::size_t size = static_cast<std::size_t>(plan.total);
    const std::size_t stride = image_.stride_;
    const bool hardlyPacks =
        zlibstream::hardlyPacks(static_cast<std::size_t>(image_.imageDataBytes_), size);
    const bool split = hardlyPacks && zlibstream::haveSplitInflate() &&
                       image_.imageDataBytes_ >= settings_.splitFrom;
    // Written to only by the split inflate, and only as far as it needs. Set
    // aside even where the stream will not split (it starts with a stored
    // block): untouched it costs address space only, and it puts the
    // picture's last bytes on a huge page.
    const std::size_t slack = split ? zlibstream::splitSlack(size, settings_.splitSlackFloor) : 0;
    ByteBuffer pixels(stride * h.height + (h.interlace == 0 ? slack : 0));
    ByteBuffer passes(h.interlace == 0 ? 0 : size + slack);
    std::uint8_t* out = h.interlace == 0 ? pixels.data() : passes.data();
    // A stream that hardly packs is mostly literals, where libdeflate in one
    // call outruns ISA-L's stepped inflate, and its rows (unfiltered palette
    // indices, noise) leave the unfiltering thread little to do. Such
    // streams are split in two halves instead (inflateOneThread).
    const bool twoThreads =
        zlibstream::haveSteppedInflate() && size >= settings_.twoThreadsFrom && !hardlyPacks;
    bool known = false;
    if (twoThreads) {
        known = inflateTwoThreads(run, out, plan, pixels.data());
    } else {
        JoinedImageData joined(run, static_cast<std::size_t>(image_.imageDataBytes_), scratch_,
                               bytes_.data());
        known = inflateOneThread(run, joined, out, size, split ? size + slack : 0) &&
                RowsBehind(h, plan, out, pixels.data(), stride).advance(plan.total);
        if (known)
            joined.keep();
    }
    if (!known)
        return false;
    pixels.shrink(stride * h.height);
    image_.pixels_ = std::move(pixels);
    return true;
}

// The whole stream in one call, or in two halves at once where there is
// room for that (`capacity` bytes at `out`, or 0), which wants it in one
// piece: most writers cut it into chunks.
bool PngReader::inflateOneThread(const std::vector<Frame>& run, const JoinedImageData& joined,
                                 std::uint8_t* out, std::size_t size, std::size_t capacity) {
    const std::span<const std::uint8_t> stream = joined.bytes();
    std::size_t usedIn = 0;
    if (capacity != 0
            ? !zlibstream::inflateSplit(stream, out, size, capacity, usedIn,
                                        {.searchFrom = zlibstream::splitSearchFrom(stream.size()),
                                         .waitForOther = settings_.splitWaitsForOther,
                                         .slackFloor = settings_.splitSlackFloor},
                                        &splitInflate_)
            : !zlibstream::inflateExactly(stream, out, size, usedIn))
        return false;
    std::size_t offset = 0;
    for (std::size_t i = 1; i < run.size(); ++i) { // the first chunk's CRC is checked already
        offset += run[i - 1].length;
        if (offset < usedIn && !joined.crcGood(i))
            return false;
    }
    return true;
}

bool PngReader::inflateTwoThreads(const std::vector<Frame>& run, std::uint8_t* out,
                                  const png::PassPlan& plan, std::uint8_t* pixels) {
    const auto size = static_cast<std::size_t>(plan.total);
    std::vector<std::span<const std::uint8_t>> pieces;
    std::vector<TwoThreadDecode::Chunk> further; // the first chunk's CRC is checked already
    for (const Frame& f : run) {
        pieces.emplace_back(f.data, f.length);
        if (&f != &run.front())
            further.push_back({f.type, f.data, f.length});
    }
    const auto decode = std::make_shared<TwoThreadDecode>(image_.header_, plan, out, pixels,
                                                          image_.stride_, std::move(further));
    try {
        std::thread([decode] { decode->follow(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: this one does it all, below.
    }
    std::size_t reached = 0;
    bool inflated = false;
    try {
        inflated = zlibstream::inflateInSteps(pieces, out, size, settings_.step, *decode, reached);
    } catch (...) {
        decode->finish();
        throw;
    }
    decode->finish(); // the follower's work is seen here, and it does no more
    if (!inflated || decode->rowsFailed)
        return false;
    if (!decode->crcsDone)
        decode->checkCrcs();
    return std::all_of(decode->crcGood.begin(),
                       decode->crcGood.begin() +
                           static_cast<std::ptrdiff_t>(reached > 0 ? reached - 1 : 0),
                       [](char good) { return good != 0; }) &&
           decode->rows.advance(plan.total);
}

void PngReader::keep(const Frame& f) {
    image_.chunks_.push_back(
        {std::string(reinterpret_cast<const char*>(f.type), 4), {f.data, f.data + f.length}});
}
