// ISA-L's inflate, whole and in steps (ZlibBackends.h). It is only ever a
// shortcut: any doubt returns false and zlib decides (PngReader.h).

#include "IsalInflate.h"
#include "ZlibBackends.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The largest window code of a zlib header that zlib takes (32 KiB); ISA-L
// would take larger ones, so they are turned down before it starts.
constexpr unsigned maxWindowCode = 7;

bool windowTooLarge(std::uint8_t firstHeaderByte) {
    return (firstHeaderByte >> 4) > maxWindowCode;
}

using zlibstream::isal::maxSlice;

// Hands ISA-L the next slice of input or output whenever it has used up the
// last one: its counts are 32-bit.
void refill(inflate_state& s, const std::uint8_t* inEnd, std::uint8_t* outEnd) {
    if (s.avail_in == 0)
        s.avail_in = static_cast<std::uint32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(inEnd - s.next_in), maxSlice));
    if (s.avail_out == 0)
        s.avail_out = static_cast<std::uint32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(outEnd - s.next_out), maxSlice));
}

// Whether a call changed nothing the caller can see: ISA-L wants more input
// than it was given (or the stream runs on past the output).
struct Position {
    const std::uint8_t* in;
    const std::uint8_t* out;
    isal_block_state state;
    explicit Position(const inflate_state& s)
        : in(s.next_in)
        , out(s.next_out)
        , state(s.block_state) {}
    bool operator==(const Position&) const = default;
};

// Hands ISA-L its input: a boundary between two pieces costs ISA-L a slow
// path and us a call, which adds up over chunks as small as libpng's 8 KiB, so
// small pieces are gathered into a buffer of a few hundred KiB first (kept
// in cache, unlike one copy of the whole stream). It still knows which
// pieces the stream reached into.
class Feeder {
public:
    explicit Feeder(std::span<const std::span<const std::uint8_t>> pieces)
        : pieces_(pieces) {
        gathered_.reserve(gather);
    }

    bool more() const { return next_ < pieces_.size(); }

    // The next batch of pieces, set as ISA-L's input.
    void handOver(inflate_state& s) {
        first_ = next_;
        ends_.clear();
        const std::span<const std::uint8_t> piece = pieces_[next_];
        std::span<const std::uint8_t> batch = piece;
        if (piece.size() >= alone) {
            ends_.push_back(piece.size());
            ++next_;
        } else {
            gathered_.clear();
            while (next_ < pieces_.size() && pieces_[next_].size() < alone &&
                   gathered_.size() + pieces_[next_].size() <= gather) {
                gathered_.insert(gathered_.end(), pieces_[next_].begin(), pieces_[next_].end());
                ends_.push_back(gathered_.size());
                ++next_;
            }
            batch = gathered_;
        }
        s.next_in = const_cast<std::uint8_t*>(batch.data()); // ISA-L only reads through it
        s.avail_in = static_cast<std::uint32_t>(batch.size());
        start_ = batch.data();
    }

    // How many pieces the stream reached into, once it has ended: ISA-L
    // reads ahead into its bit buffer, whose whole bytes it has not used.
    std::size_t reached(const inflate_state& s) const {
        const auto used = static_cast<std::size_t>(s.next_in - start_) -
                          static_cast<std::size_t>(std::max(0, s.read_in_length) / 8);
        const auto in = std::lower_bound(ends_.begin(), ends_.end(), used);
        return first_ + static_cast<std::size_t>(in - ends_.begin()) + 1;
    }

private:
    static constexpr std::size_t alone = std::size_t{64} << 10;
    static constexpr std::size_t gather = std::size_t{256} << 10;
    std::span<const std::span<const std::uint8_t>> pieces_;
    std::size_t next_ = 0;
    std::size_t first_ = 0;
    const std::uint8_t* start_ = nullptr;
    std::vector<std::size_t> ends_; // of each piece of the batch, from its start
    std::vector<std::uint8_t> gathered_;
};

} // namespace

inflate_state* zlibstream::isal::threadState() {
    thread_local const std::unique_ptr<inflate_state> state(new (std::nothrow) inflate_state);
    return state.get();
}

// A call returns when the input or the output is used up or the stream
// ends. With the output full, one more call still reads an end-of-block code
// and the checksum that may follow; a call that takes no input and gives no
// output means the stream runs on past `size` (or is cut short).
bool zlibstream::isal::finish(inflate_state& s, std::span<const std::uint8_t> input,
                              std::uint8_t* out, std::size_t size, std::size_t& usedIn) {
    const std::uint8_t* inEnd = input.data() + input.size();
    std::uint8_t* outEnd = out + size;
    while (s.block_state != ISAL_BLOCK_FINISH) {
        refill(s, inEnd, outEnd);
        const std::uint8_t* inBefore = s.next_in;
        const std::uint8_t* outBefore = s.next_out;
        const auto stateBefore = s.block_state;
        if (isal_inflate(&s) != ISAL_DECOMP_OK)
            return false;
        if (s.block_state != ISAL_BLOCK_FINISH && s.next_in == inBefore &&
            s.next_out == outBefore && s.block_state == stateBefore)
            return false;
    }
    // Every byte taken from the input counts as used, including any still
    // waiting unread in ISA-L's bit buffer: the reader then checks the CRC of
    // a chunk too many at worst, never one too few.
    usedIn = static_cast<std::size_t>(s.next_in - input.data());
    return s.next_out == outEnd;
}

bool zlibstream::isal::inflate(std::span<const std::uint8_t> input, std::uint8_t* out,
                               std::size_t size, std::size_t& usedIn) {
    inflate_state* s = threadState();
    if (s == nullptr || input.size() < 2 || windowTooLarge(input[0]))
        return false;
    isal_inflate_init(s);
    s->crc_flag = ISAL_ZLIB; // reads the header and checks the Adler-32 after the data
    // ISA-L only reads through next_in.
    s->next_in = const_cast<std::uint8_t*>(input.data());
    s->avail_in = 0;
    s->next_out = out;
    s->avail_out = 0;
    return finish(*s, input, out, size, usedIn);
}

// The output is one buffer throughout: ISA-L copies its back-references from
// the bytes before next_out (or from its own copy of the last window), so
// each call's output follows the last one's. More input is handed over only
// when a call is stuck without it, so that the pieces counted as reached are
// the ones the stream needed.
bool zlibstream::isal::inflateInSteps(std::span<const std::span<const std::uint8_t>> pieces,
                                      std::uint8_t* out, std::size_t size, std::size_t step,
                                      MadeSoFar& made, std::size_t& piecesReached) {
    inflate_state* s = threadState();
    if (s == nullptr || step == 0 || pieces.empty())
        return false;
    isal_inflate_init(s);
    s->crc_flag = ISAL_ZLIB;
    s->next_out = out;
    s->avail_out = 0;
    std::uint8_t* outEnd = out + size;
    const std::size_t slice = std::min(step, maxSlice);
    Feeder feeder(pieces);
    bool started = false;
    for (;;) {
        if (s->avail_out == 0 && s->next_out != outEnd) {
            if (s->next_out != out && !made.made(static_cast<std::size_t>(s->next_out - out)))
                return false;
            s->avail_out = static_cast<std::uint32_t>(
                std::min<std::size_t>(slice, static_cast<std::size_t>(outEnd - s->next_out)));
        }
        if (s->avail_in == 0 && !started) { // the first input, or empty pieces so far
            if (!feeder.more())
                return false;
            feeder.handOver(*s);
            if (s->avail_in == 0)
                continue;
            started = true;
            if (windowTooLarge(s->next_in[0]))
                return false;
        }
        const Position before(*s);
        if (isal_inflate(s) != ISAL_DECOMP_OK)
            return false;
        if (s->block_state == ISAL_BLOCK_FINISH)
            break;
        if (Position(*s) != before)
            continue;
        // Stuck: with input left, the stream runs on past `size`.
        if (s->avail_in != 0 || !feeder.more())
            return false;
        feeder.handOver(*s);
    }
    piecesReached = feeder.reached(*s);
    return s->next_out == outEnd;
}
