// One stream that hardly packs, inflated on two threads with ISA-L.
//
// This thread inflates from the start. The other looks for a block header
// past the middle of the input (DeflateHeader.h) and inflates from there to
// the end, into the same output a little further on than its bytes belong
// (where this thread stops short), to be moved down once both are done. It
// cannot know the 32 KiB of output before its start, so it runs with a
// made-up window and finds out which of its bytes came from it (MadeUpWindows
// below); those are filled in at the move. A block header can be mimicked by
// the bits of a block's data, so the start is only proven once this thread's
// inflate, fed input up to that bit, stands between two blocks exactly
// there. Nothing of the other thread's is used before that proof, and
// whatever fails or is not done in time, this thread inflates the rest
// itself: the outcome is always the one inflate from the start gives.

#include "DeflateHeader.h"
#include "IsalInflate.h"
#include "PngFormat.h"
#include "ZlibBackends.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using zlibstream::windowBytes;
namespace isal = zlibstream::isal;

// A stream with the full 32 KiB window (zlib's first header byte for it):
// the made-up windows below stand for exactly that much output.
constexpr std::uint8_t fullWindowHeader = 0x78;
// How far past the middle the other thread looks for a block header: zlib
// and libdeflate end a block every 16-300 KB of input.
constexpr std::size_t searchBytes = std::size_t{1} << 20;
// Bits looked through between two looks at whether to stop.
constexpr std::size_t searchStretch = std::size_t{1} << 14;
// The output of a trial inflate from a candidate header (findWindowBytes
// takes it further where needed).
constexpr std::size_t probeBytes = std::size_t{128} << 10;
// The furthest the probe goes to find where the window's bytes end.
constexpr std::size_t maxProbeBytes = std::size_t{2} << 20;
// The far half is moved into place and summed this much at a time.
constexpr std::size_t joinPiece = std::size_t{256} << 10;
// Input per call on the far half, between looks at whether to stop.
constexpr std::size_t stepBytes = std::size_t{1} << 20;

// Three windows to start the far half with. A byte of its output that copies
// from before its start shows the window byte it copies: the two `low`
// windows tell such bytes from the rest (they differ there and nowhere
// else), and `low` with `high` give the byte's place in the window.
struct MadeUpWindows {
    std::array<std::uint8_t, windowBytes> low{}, lowFlipped{}, high{};
    MadeUpWindows() {
        for (std::size_t i = 0; i < windowBytes; ++i) {
            low[i] = static_cast<std::uint8_t>(i);
            lowFlipped[i] = static_cast<std::uint8_t>(i ^ 0x80);
            high[i] = static_cast<std::uint8_t>(i >> 8);
        }
    }
};

const MadeUpWindows& madeUpWindows() {
    static const MadeUpWindows w;
    return w;
}

// A byte of the far half's output that copies from the window before it.
struct FromWindow {
    std::uint32_t at;    // in the far half's output
    std::uint16_t place; // in the window, 0 the oldest byte
};

// The far half, worked on by the other thread and read by this one once the
// other is done with it (or never started). The other thread is detached, so
// that this one never waits for it to be scheduled; this thread waits only
// while the other is busy with the input, which it must not outlive.
class FarHalf {
public:
    // The far half goes to `out`, at most `room` bytes.
    FarHalf(std::span<const std::uint8_t> input, std::size_t searchFrom, std::uint8_t* out,
            std::size_t room)
        : input_(input)
        , searchFrom_(searchFrom)
        , out_(out)
        , room_(room) {}

    // On the other thread.
    void run() noexcept {
        {
            const std::lock_guard hold(lock_);
            if (stage_ != Stage::Waiting)
                return;
            stage_ = Stage::Searching;
        }
        bool good = false;
        try {
            good = search() && inflateRest() && findWindowBytes();
        } catch (...) { // out of memory: this thread inflates the rest
        }
        {
            const std::lock_guard hold(lock_);
            stage_ = good ? Stage::Done : Stage::Failed;
        }
        wake_.notify_all();
    }

    // Where the far half starts, once it is found; none when the other
    // thread failed, or has not found it yet and `wait` is false. Normally it
    // has found it long before this thread gets there; a stream of stored
    // blocks has no header to find.
    std::optional<std::size_t> start(bool wait) {
        std::unique_lock hold(lock_);
        if (wait)
            wake_.wait(hold,
                       [&] { return stage_ != Stage::Waiting && stage_ != Stage::Searching; });
        if (stage_ != Stage::Inflating && stage_ != Stage::Done)
            return std::nullopt;
        return start_;
    }

    // Whether the far half was inflated to the end, waiting for it.
    bool done() {
        std::unique_lock hold(lock_);
        wake_.wait(hold, [&] { return stage_ == Stage::Done || stage_ == Stage::Failed; });
        return stage_ == Stage::Done;
    }

    // Stops the other thread and waits until it no longer reads the input.
    void stop() {
        stopping_ = true;
        std::unique_lock hold(lock_);
        if (stage_ == Stage::Waiting)
            stage_ = Stage::Failed;
        wake_.wait(hold, [&] { return stage_ != Stage::Searching && stage_ != Stage::Inflating; });
    }

    // Read once done().
    std::size_t made() const { return made_; }
    const std::vector<FromWindow>& fromWindow() const { return fromWindow_; }
    std::size_t usedIn() const { return usedIn_; }

private:
    enum class Stage { Waiting, Searching, Inflating, Done, Failed };

    bool search() {
        state_.reset(new inflate_state);
        probeState_.reset(new inflate_state);
        probe_.resize(probeBytes);
        const std::size_t end = std::min(input_.size(), searchFrom_ + searchBytes) * 8;
        for (std::size_t bit = searchFrom_ * 8; bit < end && !stopping_;) {
            // A stretch at a time, to look at whether to stop in between.
            const std::size_t stretch = std::min(end, bit + searchStretch);
            const std::optional<std::size_t> found =
                deflateblock::findDynamicHeader(input_, bit, stretch);
            if (!found) {
                bit = stretch;
                continue;
            }
            if (probe(*found)) {
                {
                    const std::lock_guard hold(lock_);
                    start_ = *found;
                    stage_ = Stage::Inflating;
                }
                wake_.notify_all();
                return true;
            }
            bit = *found + 1;
        }
        return false;
    }

    // Sets `s` going from bit `bit` of the input with `window`.
    void startAt(inflate_state& s, std::size_t bit,
                 const std::array<std::uint8_t, windowBytes>& window) const {
        isal_inflate_init(&s);
        s.crc_flag = ISAL_DEFLATE;
        // ISA-L copies the window, and only reads through next_in.
        isal_inflate_set_dict(&s, const_cast<std::uint8_t*>(window.data()), windowBytes);
        const std::size_t byte = bit / 8;
        s.read_in = input_[byte] >> (bit % 8);
        s.read_in_length = static_cast<std::int32_t>(8 - bit % 8);
        s.next_in = const_cast<std::uint8_t*>(input_.data() + byte + 1);
        s.avail_in = static_cast<std::uint32_t>(input_.size() - byte - 1);
    }

    // Inflates the first probeBytes from a candidate header (or up to the end
    // of the stream, if sooner) with the flipped window; false where the data
    // after the header do not inflate.
    bool probe(std::size_t bit) {
        startAt(*probeState_, bit, madeUpWindows().lowFlipped);
        probeMade_ = 0;
        return probeOn();
    }

    // The probe on to the end of probe_.
    bool probeOn() {
        inflate_state& s = *probeState_;
        s.next_out = probe_.data() + probeMade_;
        s.avail_out = static_cast<std::uint32_t>(probe_.size() - probeMade_);
        if (isal_inflate(&s) != ISAL_DECOMP_OK)
            return false;
        probeMade_ = probe_.size() - s.avail_out;
        return s.avail_out == 0 || s.block_state == ISAL_BLOCK_FINISH;
    }

    // From the start found to the end of the stream, which must come within
    // the room and be followed by the four bytes of the Adler-32.
    bool inflateRest() {
        startAt(*state_, start_, madeUpWindows().low);
        inflate_state& s = *state_;
        const std::uint8_t* end = input_.data() + input_.size();
        s.next_out = out_;
        s.avail_out = static_cast<std::uint32_t>(room_);
        while (s.block_state != ISAL_BLOCK_FINISH) {
            if (stopping_ || s.next_in == end)
                return false;
            s.avail_in = static_cast<std::uint32_t>(
                std::min(stepBytes, static_cast<std::size_t>(end - s.next_in)));
            if (isal_inflate(&s) != ISAL_DECOMP_OK)
                return false;
            if (s.block_state != ISAL_BLOCK_FINISH && s.avail_in != 0)
                return false; // out of room
        }
        made_ = static_cast<std::size_t>(s.next_out - out_);
        const std::size_t checksumAt = (isal::bitsTaken(s, input_) + 7) / 8;
        if (s.tmp_in_size != 0 || input_.size() - checksumAt < 4)
            return false;
        usedIn_ = checksumAt + 4;
        return true;
    }

    // The bytes that copy from the window: where the output differs from the
    // probe's. Chains of copies can carry them on for a while; the probe goes
    // on until a window's worth of bytes after the last of them is clean.
    bool findWindowBytes() {
        std::size_t compared = 0;
        for (;;) {
            const std::size_t checked = std::min(made_, probeMade_);
            for (std::size_t i = compared; i < checked; ++i)
                if (out_[i] != probe_[i])
                    fromWindow_.push_back({static_cast<std::uint32_t>(i), out_[i]});
            compared = checked;
            if (checked == made_ || fromWindow_.empty() ||
                fromWindow_.back().at + windowBytes < checked)
                break;
            if (probe_.size() >= maxProbeBytes)
                return false;
            probe_.resize(probe_.size() * 2); // the bytes before next_out stay as they were
            if (!probeOn() || probeMade_ == compared)
                return false;
        }
        if (fromWindow_.empty())
            return true;
        // Their places in the window.
        startAt(*state_, start_, madeUpWindows().high);
        inflate_state& s = *state_;
        probe_.resize(std::size_t{fromWindow_.back().at} + 1);
        s.next_out = probe_.data();
        s.avail_out = static_cast<std::uint32_t>(probe_.size());
        if (isal_inflate(&s) != ISAL_DECOMP_OK || s.avail_out != 0)
            return false;
        for (FromWindow& b : fromWindow_)
            b.place = static_cast<std::uint16_t>(probe_[b.at] << 8 | b.place);
        return true;
    }

    const std::span<const std::uint8_t> input_;
    const std::size_t searchFrom_;
    std::uint8_t* const out_;
    const std::size_t room_;
    std::mutex lock_;
    std::condition_variable wake_;
    Stage stage_ = Stage::Waiting;
    std::atomic<bool> stopping_{false};
    std::size_t start_ = 0; // the bit the far half starts at, once found
    // The other thread's alone until it is done.
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<inflate_state> probeState_;
    std::vector<std::uint8_t> probe_;
    std::size_t probeMade_ = 0;
    std::size_t made_ = 0; // once inflated to the end
    std::size_t usedIn_ = 0;
    std::vector<FromWindow> fromWindow_;
};

// Stops the other thread on every way out of inflateSplit: it must not read
// the input once the caller has it back.
class StopOnExit {
public:
    explicit StopOnExit(FarHalf& far)
        : far_(far) {}
    ~StopOnExit() { far_.stop(); }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

private:
    FarHalf& far_;
};

enum class Fed { Going, Ended, Broken };

// Feeds `s` the input up to byte `end`. Ended: the stream ended, or ran out
// of output, on the way (isal::finish tells which).
Fed inflateUpTo(inflate_state& s, std::span<const std::uint8_t> input, std::size_t end) {
    s.avail_in =
        static_cast<std::uint32_t>(end - static_cast<std::size_t>(s.next_in - input.data()));
    if (isal_inflate(&s) != ISAL_DECOMP_OK)
        return Fed::Broken;
    const bool going = s.block_state == ISAL_BLOCK_NEW_HDR || s.block_state == ISAL_BLOCK_HDR ||
                       s.block_state == ISAL_BLOCK_TYPE0 || s.block_state == ISAL_BLOCK_CODED;
    return going && s.avail_in == 0 ? Fed::Going : Fed::Ended;
}

// Whether `s` has ended a block at exactly bit `bit` of the input (and the
// stream goes on).
bool betweenBlocksAt(const inflate_state& s, std::span<const std::uint8_t> input, std::size_t bit) {
    return (s.block_state == ISAL_BLOCK_NEW_HDR || s.block_state == ISAL_BLOCK_HDR) &&
           s.tmp_in_size == 0 && isal::bitsTaken(s, input) == bit;
}

enum class Joined { Yes, Refused, FarFailed };

// Moves the far half down from `farAt` to just after this thread's output,
// with its window bytes filled in. Refused: the two do not make exactly
// `size` bytes with the stream's checksum.
Joined join(FarHalf& far, std::span<const std::uint8_t> input, std::uint8_t* out,
            std::size_t nearMade, std::size_t farAt, std::size_t size, std::size_t& usedIn) {
    // While the other thread is still at work, this one is free.
    const std::uint32_t nearAdler = zlibstream::adler32({out, nearMade});
    if (!far.done())
        return Joined::FarFailed;
    const std::size_t made = far.made();
    if (made != size - nearMade)
        return Joined::Refused;
    // A piece at a time, each summed while it is still in the cache. Every
    // piece moves down past where the later ones still lie.
    std::uint32_t adler = nearAdler;
    auto window = far.fromWindow().begin();
    const auto windowEnd = far.fromWindow().end();
    for (std::size_t at = 0; at < made; at += joinPiece) {
        const std::size_t n = std::min(joinPiece, made - at);
        std::uint8_t* piece = out + nearMade + at;
        std::memmove(piece, out + farAt + at, n);
        for (; window != windowEnd && window->at < at + n; ++window) {
            const std::size_t back = windowBytes - window->place;
            if (back > nearMade)
                return Joined::Refused; // copies from before the stream's start
            out[nearMade + window->at] = out[nearMade - back];
        }
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, zlibstream::adler32({piece, n}), static_cast<z_off_t>(n)));
    }
    usedIn = far.usedIn();
    return adler == png::readBe32(input.data() + usedIn - 4) ? Joined::Yes : Joined::Refused;
}

// The far half is put where the output of the near half would end if the
// whole stream packed alike, plus half the slack: this thread stops there,
// and the far half has room up to the end of the slack.
std::size_t farHalfAt(std::size_t inputSize, std::size_t searchFrom, std::size_t size,
                      std::size_t slackFloor) {
    const double part = static_cast<double>(searchFrom) / static_cast<double>(inputSize);
    return static_cast<std::size_t>(static_cast<double>(size) * part) +
           zlibstream::splitSlack(size, slackFloor) / 2;
}

// Not where the stream starts with a stored block: writers store noise that
// way, block after block, leaving no header to find, and libdeflate copies
// stored blocks at memory speed. The first block's type sits in bits 1 and 2
// of the byte after the stream's two-byte header; 0 is a stored block.
bool maySplit(std::span<const std::uint8_t> input) {
    return input.size() >= 3 && input[0] == fullWindowHeader && ((input[2] >> 1) & 3) != 0;
}

} // namespace

std::optional<bool> zlibstream::isal::inflateSplit(std::span<const std::uint8_t> input,
                                                   std::uint8_t* out, std::size_t size,
                                                   std::size_t capacity, std::size_t& usedIn,
                                                   const SplitSettings& settings, bool* split) {
    inflate_state* near = isal::threadState();
    if (near == nullptr || !maySplit(input) || input.size() > isal::maxSlice ||
        capacity > isal::maxSlice || settings.searchFrom < 2 ||
        settings.searchFrom >= input.size() ||
        capacity < size + splitSlack(size, settings.slackFloor))
        return std::nullopt;
    const std::size_t farAt =
        farHalfAt(input.size(), settings.searchFrom, size, settings.slackFloor);
    if (farAt >= size)
        return std::nullopt;
    isal_inflate_init(near);
    near->crc_flag = ISAL_ZLIB;
    near->next_in = const_cast<std::uint8_t*>(input.data()); // only read through
    near->avail_in = 0;
    near->next_out = out;
    near->avail_out = static_cast<std::uint32_t>(farAt);

    const auto far =
        std::make_shared<FarHalf>(input, settings.searchFrom, out + farAt, capacity - farAt);
    const StopOnExit stopFar(*far);
    try {
        std::thread([far] { far->run(); }).detach();
    } catch (const std::system_error&) {
        far->stop(); // no thread to be had: this one inflates it all
    }
    Fed fed = inflateUpTo(*near, input, settings.searchFrom);
    const std::optional<std::size_t> start =
        fed == Fed::Going ? far->start(settings.waitForOther) : std::nullopt;
    if (start)
        fed = inflateUpTo(*near, input, (*start + 7) / 8);
    if (fed == Fed::Broken)
        return false;
    if (!start || fed == Fed::Ended || !betweenBlocksAt(*near, input, *start)) {
        far->stop();
        return isal::finish(*near, input, out, size, usedIn);
    }
    switch (join(*far, input, out, static_cast<std::size_t>(near->next_out - out), farAt, size,
                 usedIn)) {
    case Joined::Yes:
        if (split != nullptr)
            *split = true;
        return true;
    case Joined::Refused:
        return false;
    case Joined::FarFailed:
        break;
    }
    // The other thread's half is no good: this one inflates it after all.
    return isal::finish(*near, input, out, size, usedIn);
}
