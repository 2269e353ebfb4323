// Throughput of our Base64 codec on every code path the processor has, next to
// memcpy and to other Base64 libraries (peers), all measured in the same run.
// Figures are GB/s of binary payload (the bytes encoded, or the bytes a decode
// produces), best of several runs.
//
// Each peer is optional: aklomp/base64, simdutf and Turbo-Base64 when the
// build was pointed at them, OpenSSL's libcrypto when installed, Qt Core with
// the GUI. A peer that is missing leaves its column empty.
//
// Before any timing, every output (ours on each path, each peer's) is compared
// with the expected text or bytes; the bench exits with 1 when one differs.

#include "Base64.h"
#include "LargeBuffer.h"

#ifdef PNGB64_BENCH_AKLOMP_BASE64
#include <libbase64.h>
#endif
#ifdef PNGB64_BENCH_SIMDUTF
#include <simdutf.h>
#endif
#ifdef PNGB64_BENCH_TURBOBASE64
#include <turbob64.h>
#endif
#ifdef PNGB64_BENCH_OPENSSL
#include <openssl/evp.h>
#endif
#ifdef PNGB64_BENCH_QT
#include <QByteArray>
#endif
#ifdef __unix__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = std::size_t{1} << 20;

// Out-of-cache cells rotate among copies of their buffers until the copies
// span this much. The L3 a core reaches is its core complex's (32 MiB on the
// Zen machines this runs on, where sysconf reports the whole socket's), so
// this is several times what any one core can keep.
constexpr std::size_t outOfCacheSpan = 256 * MiB;

// Sizes up to this stay in cache: one set of buffers, reused by every run.
constexpr std::size_t inCacheLimit = 1 * MiB;

// Time a cell may take before it stops at two runs.
constexpr double cellSeconds = 0.3;

// Peers that cannot write or read line breaks work on blocks of this many
// lines through a scratch buffer small enough to stay in L1/L2.
constexpr std::size_t linesPerBlock = 256;
constexpr std::size_t blockBytes = linesPerBlock * LineBytes;
constexpr std::size_t blockChars = linesPerBlock * LineLength;

// What a peer's decode returns for text it rejects.
constexpr std::size_t rejected = static_cast<std::size_t>(-1);

volatile std::uint8_t sink;
bool outputsDiffer = false;

// --- Buffers ----------------------------------------------------------------

LargeBuffer bufferOf(std::string_view text) {
    LargeBuffer buffer(text.size());
    std::memcpy(buffer.data(), text.data(), text.size());
    return buffer;
}

// Every input and output one cell needs. Outputs are written once on
// creation, so the runs pay for no fresh page.
struct BufferSet {
    LargeBuffer data, line, wrapped, noisy, text, bytes;
};

std::string withNoise(std::string_view line) {
    // A foreign character every 10 characters.
    std::string text;
    text.reserve(line.size() + line.size() / 9 + 1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i % 9 == 4)
            text += '.';
        text += line[i];
    }
    return text;
}

BufferSet makeFirstSet(std::size_t size) {
    std::mt19937_64 rng(1);
    BufferSet set;
    set.data = LargeBuffer(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = rng();
        std::memcpy(set.data.data() + i, &word, std::min<std::size_t>(8, size - i));
    }
    const auto n = static_cast<std::int64_t>(size);
    const std::string line(asText(encodeBase64Line(set.data.data(), n)));
    set.line = bufferOf(line);
    set.wrapped = EncodeBase64(set.data.data(), n);
    set.noisy = bufferOf(withNoise(line));
    set.text = LargeBuffer(set.wrapped.size() + 1);
    set.bytes = LargeBuffer(
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(set.noisy.size()))) +
        1);
    std::memset(set.text.data(), 'x', set.text.size());
    std::memset(set.bytes.data(), 1, set.bytes.size());
    return set;
}

BufferSet copyOf(const BufferSet& set) {
    return {set.data.clone(),  set.line.clone(), set.wrapped.clone(),
            set.noisy.clone(), set.text.clone(), set.bytes.clone()};
}

std::size_t footprint(const BufferSet& set) {
    return set.data.size() + set.line.size() + set.wrapped.size() + set.noisy.size() +
           set.text.size() + set.bytes.size();
}

// What one cell times: `run`, after the untimed `prepare` (if any).
struct Contender {
    std::function<void()> prepare;
    std::function<void(BufferSet&)> run;
};

// The buffers of one size and the order in which runs take them.
class Workload {
public:
    explicit Workload(std::size_t size)
        : size_(size)
        , runs_(size <= inCacheLimit ? 200 : (size <= 16 * MiB ? 40 : 20)) {
        sets_.push_back(makeFirstSet(size));
        if (size > inCacheLimit) {
            while (sets_.size() * footprint(sets_.front()) < outOfCacheSpan)
                sets_.push_back(copyOf(sets_.front()));
        }
        // Room past the block for a terminating NUL (OpenSSL) and for SIMD
        // stores that run past the text's end.
        scratch_.assign(blockChars + 256, 'x');
    }

    std::size_t size() const { return size_; }
    bool inCache() const { return size_ <= inCacheLimit; }
    std::size_t setCount() const { return sets_.size(); }
    std::size_t span() const { return sets_.size() * footprint(sets_.front()); }
    int runs() const { return runs_; }
    char* scratch() { return scratch_.data(); }

    // The set least recently used: in out-of-cache cells, the others were
    // touched since, which evicted it. The check before a cell's runs takes
    // its set from here too, so the first run does not find it in cache.
    BufferSet& next() {
        BufferSet& set = sets_[next_];
        next_ = (next_ + 1) % sets_.size();
        return set;
    }

    // Payload GB/s of the best run of each contender. Rounds take every
    // contender once, so a change in the machine's load between rounds falls
    // on all of them alike. A slow contender (an allocating peer on a large
    // size) stops early, so the whole bench stays near a minute.
    std::vector<double> rates(const std::vector<Contender>& contenders) {
        const std::size_t count = contenders.size();
        std::vector<double> best(count, 1e9), spent(count, 0);
        std::vector<int> done(count, 0);
        // Each round takes the contenders in a new random order. A fixed
        // rotation gives each one the same predecessor, and, when the
        // contenders are a multiple of the sets, the same set in every
        // round; sets differ in speed by how their pages are backed, and
        // codecs that stream their stores feel it more than others.
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::mt19937 shuffler(1);
        for (std::size_t ran = 1; ran != 0;) {
            ran = 0;
            std::shuffle(order.begin(), order.end(), shuffler);
            for (const std::size_t k : order) {
                if (done[k] >= runs_ || (done[k] >= 2 && spent[k] >= cellSeconds))
                    continue;
                if (contenders[k].prepare)
                    contenders[k].prepare();
                // Every timed run follows an untimed one of the same
                // contender, on the set before when there are several. In
                // cache, the run before would otherwise leave its own
                // buffers, not this contender's, in the nearest levels. Out
                // of cache, after a slow contender or any other stretch
                // without heavy memory traffic, the memory system starts
                // slower, for every codec alike.
                contenders[k].run(next());
                BufferSet& set = next();
                const auto start = Clock::now();
                contenders[k].run(set);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                best[k] = std::min(best[k], seconds);
                spent[k] += seconds;
                ++done[k];
                ++ran;
            }
        }
        std::vector<double> gbps;
        for (const double seconds : best)
            gbps.push_back(static_cast<double>(size_) / 1e9 / seconds);
        return gbps;
    }

    double rate(const std::function<void(BufferSet&)>& op) { return rates({{{}, op}}).front(); }

private:
    std::size_t size_;
    int runs_;
    std::vector<BufferSet> sets_;
    std::size_t next_ = 0;
    std::vector<char> scratch_;
};

// --- memcpy -----------------------------------------------------------------

double warmMemcpy(Workload& work) {
    return work.rate([&](BufferSet& set) {
        std::memcpy(set.bytes.data(), set.data.data(), work.size());
        sink = set.bytes.data()[work.size() / 2];
    });
}

// Into pages the process never touched: every page costs a fault.
std::optional<double> freshMemcpy(Workload& work) {
#ifdef __unix__
    bool mapped = true;
    const double rate = work.rate([&](BufferSet& set) {
        void* pages =
            mmap(nullptr, work.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            mapped = false;
            return;
        }
        std::memcpy(pages, set.data.data(), work.size());
        sink = static_cast<std::uint8_t*>(pages)[work.size() / 2];
        munmap(pages, work.size());
    });
    return mapped ? std::optional<double>(rate) : std::nullopt;
#else
    (void)work;
    return std::nullopt;
#endif
}

// --- Peers ------------------------------------------------------------------

using EncodeFunction = std::function<std::size_t(const std::uint8_t*, std::size_t, char*)>;
using DecodeFunction = std::function<std::size_t(const char*, std::size_t, std::uint8_t*)>;

struct Peer {
    const char* name;
    std::string how; // the code path it chose, or how it is called
    EncodeFunction encode;
    DecodeFunction decode;
    bool skipsLineBreaks = false; // decodes CR LF text as it stands
    bool skipsForeign = false;    // decodes text with any foreign character
};

// Made for peers with no line breaks: one-line text of a block of whole lines
// into the scratch buffer, then copied out as 76-column lines with CR LF.
std::size_t encodeWrappedByBlocks(const Peer& peer, const std::uint8_t* in, std::size_t size,
                                  char* out, char* scratch) {
    char* const start = out;
    for (std::size_t pos = 0; pos < size; pos += blockBytes) {
        const std::size_t chars = peer.encode(in + pos, std::min(blockBytes, size - pos), scratch);
        std::size_t c = 0;
        // A copy of constant size, as a caller who knows the layout writes it.
        for (; c + LineLength <= chars; c += LineLength) {
            std::memcpy(out, scratch + c, LineLength);
            out += LineLength;
            *out++ = '\r';
            *out++ = '\n';
        }
        std::memcpy(out, scratch + c, chars - c);
        out += chars - c;
    }
    return static_cast<std::size_t>(out - start);
}

// Made for peers that reject line breaks: the lines of a block copied without
// their CR LF into the scratch buffer, then decoded. Blocks hold whole lines,
// so every block but the last is whole groups without padding.
std::size_t decodeWrappedByBlocks(const Peer& peer, std::string_view text, std::uint8_t* out,
                                  char* scratch) {
    std::size_t written = 0;
    std::size_t filled = 0;
    auto flush = [&] {
        const std::size_t got = peer.decode(scratch, filled, out + written);
        filled = 0;
        if (got == rejected)
            return false;
        written += got;
        return true;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (filled + LineLength > blockChars && !flush())
            return rejected;
        // Full lines are copied with a copy of constant size, as a caller
        // who knows the layout writes it; the last line is searched for.
        if (pos + LineLength < text.size() && text[pos + LineLength] == '\r') {
            std::memcpy(scratch + filled, text.data() + pos, LineLength);
            filled += LineLength;
            pos += LineLength + 2;
            continue;
        }
        const std::size_t end = std::min(text.find('\r', pos), text.size());
        if (end - pos > blockChars - filled)
            return rejected; // not a text this bench writes
        std::memcpy(scratch + filled, text.data() + pos, end - pos);
        filled += end - pos;
        pos = end + 2;
    }
    if (filled != 0 && !flush())
        return rejected;
    return written;
}

#ifdef PNGB64_BENCH_OPENSSL
// EVP_DecodeBlock counts 3 bytes for every group, padding included.
std::size_t opensslDecode(const char* in, std::size_t length, std::uint8_t* out) {
    const int got =
        EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(in), static_cast<int>(length));
    if (got < 0)
        return rejected;
    std::size_t pad = 0;
    while (pad < 2 && pad < length && in[length - 1 - pad] == PadChar)
        ++pad;
    return static_cast<std::size_t>(got) - pad;
}
#endif

#ifdef PNGB64_BENCH_QT
// Qt returns a new array; the copy into the bench's buffer is part of its
// figure, as the first touch of that array's fresh memory is.
std::size_t copyOut(const QByteArray& result, void* out) {
    std::memcpy(out, result.constData(), static_cast<std::size_t>(result.size()));
    return static_cast<std::size_t>(result.size());
}
#endif

#ifdef PNGB64_BENCH_TURBOBASE64
// The functions tb64ini chose for tb64enc and tb64dec.
std::string turboPath() {
    if (_tb64e == tb64v512enc)
        return "tb64v512 (AVX-512 VBMI)";
    if (_tb64e == tb64v256enc)
        return "tb64v256 (AVX2)";
    return std::string("its choice for ") + cpustr(cpuini(0));
}
#endif

std::vector<Peer> availablePeers() {
    std::vector<Peer> peers;
#ifdef PNGB64_BENCH_AKLOMP_BASE64
    peers.push_back(
        {"aklomp", "its own choice (AVX-512 where VL and VBMI exist; decodes with its AVX2 loop)",
         [](const std::uint8_t* in, std::size_t n, char* out) {
             std::size_t length = 0;
             base64_encode(reinterpret_cast<const char*>(in), n, out, &length, 0);
             return length;
         },
         [](const char* in, std::size_t n, std::uint8_t* out) {
             std::size_t length = 0;
             return base64_decode(in, n, reinterpret_cast<char*>(out), &length, 0) == 1 ? length
                                                                                        : rejected;
         }});
#endif
#ifdef PNGB64_BENCH_SIMDUTF
    peers.push_back(
        {"simdutf", "implementation " + std::string(simdutf::get_active_implementation()->name()),
         [](const std::uint8_t* in, std::size_t n, char* out) {
             return simdutf::binary_to_base64(reinterpret_cast<const char*>(in), n, out);
         },
         [](const char* in, std::size_t n, std::uint8_t* out) {
             const simdutf::result result =
                 simdutf::base64_to_binary(in, n, reinterpret_cast<char*>(out));
             return result.error == simdutf::error_code::SUCCESS ? result.count : rejected;
         },
         true});
#endif
#ifdef PNGB64_BENCH_TURBOBASE64
    tb64ini(0, 0);
    peers.push_back({"turbo", turboPath(),
                     [](const std::uint8_t* in, std::size_t n, char* out) {
                         return tb64enc(in, n, reinterpret_cast<unsigned char*>(out));
                     },
                     [](const char* in, std::size_t n, std::uint8_t* out) {
                         const std::size_t got =
                             tb64dec(reinterpret_cast<const unsigned char*>(in), n, out);
                         return got == 0 && n != 0 ? rejected : got;
                     }});
#endif
#ifdef PNGB64_BENCH_OPENSSL
    peers.push_back({"openssl", "EVP_EncodeBlock, EVP_DecodeBlock",
                     [](const std::uint8_t* in, std::size_t n, char* out) {
                         return static_cast<std::size_t>(EVP_EncodeBlock(
                             reinterpret_cast<unsigned char*>(out), in, static_cast<int>(n)));
                     },
                     opensslDecode});
#endif
#ifdef PNGB64_BENCH_QT
    peers.push_back({"qt", "QByteArray::toBase64, fromBase64 (new arrays)",
                     [](const std::uint8_t* in, std::size_t n, char* out) {
                         return copyOut(QByteArray::fromRawData(reinterpret_cast<const char*>(in),
                                                                static_cast<qsizetype>(n))
                                            .toBase64(),
                                        out);
                     },
                     [](const char* in, std::size_t n, std::uint8_t* out) {
                         return copyOut(QByteArray::fromBase64(
                                            QByteArray::fromRawData(in, static_cast<qsizetype>(n))),
                                        out);
                     },
                     true, true});
#endif
    return peers;
}

// Column order of the table; a peer that was not built keeps its column.
constexpr std::array<const char*, 5> peerColumns = {"aklomp", "simdutf", "turbo", "openssl", "qt"};

// --- Cells ------------------------------------------------------------------

enum class Operation {
    EncodeLine,
    EncodeWrapped,
    DecodeLine,
    DecodeWrapped,
    DecodeNoisy,
    EncodeFresh,
    DecodeFresh
};

struct OperationInfo {
    Operation operation;
    const char* name;
};

constexpr std::array<OperationInfo, 7> operations = {{
    {Operation::EncodeLine, "encode, one line"},
    {Operation::EncodeWrapped, "encode, 76 columns CR LF"},
    {Operation::DecodeLine, "decode, one line"},
    {Operation::DecodeWrapped, "decode, 76 columns CR LF"},
    {Operation::DecodeNoisy, "decode, foreign every 10th"},
    {Operation::EncodeFresh, "EncodeBase64 (new buffer)"},
    {Operation::DecodeFresh, "DecodeBase64 (new buffer)"},
}};

bool isEncode(Operation op) {
    return op == Operation::EncodeLine || op == Operation::EncodeWrapped ||
           op == Operation::EncodeFresh;
}

std::string_view decodeInput(const BufferSet& set, Operation op) {
    if (op == Operation::DecodeLine)
        return asText(set.line);
    return asText(op == Operation::DecodeWrapped ? set.wrapped : set.noisy);
}

// Ours on the selected path; returns the output's length (text or bytes).
// The functions that allocate their result copy it into the set's buffers
// only when asked to keep it, for the check.
std::size_t runOurs(BufferSet& set, Operation op, bool keep) {
    const auto n = static_cast<std::int64_t>(set.data.size());
    char* text = reinterpret_cast<char*>(set.text.data());
    switch (op) {
    case Operation::EncodeLine:
        encodeBase64LineInto(set.data.data(), n, text);
        return static_cast<std::size_t>(encodedLength(n, false));
    case Operation::EncodeWrapped:
        encodeBase64WrappedInto(set.data.data(), n, text);
        return static_cast<std::size_t>(encodedLength(n, true));
    case Operation::EncodeFresh: {
        const LargeBuffer result = EncodeBase64(set.data.data(), n);
        sink = result.data()[3];
        if (keep)
            std::memcpy(text, result.data(), result.size());
        return result.size();
    }
    case Operation::DecodeFresh: {
        const LargeBuffer result = DecodeBase64(asText(set.wrapped));
        sink = result.data()[3];
        if (keep)
            std::memcpy(set.bytes.data(), result.data(), result.size());
        return result.size();
    }
    default:
        return static_cast<std::size_t>(decodeBase64Into(decodeInput(set, op), set.bytes.data()));
    }
}

// How a peer does an operation: natively, made from its one-line functions
// (marked in the table), or not at all.
enum class PeerWay { Native, Made, None };

PeerWay peerWay(const Peer& peer, Operation op) {
    switch (op) {
    case Operation::EncodeLine:
    case Operation::DecodeLine:
        return PeerWay::Native;
    case Operation::EncodeWrapped:
        return PeerWay::Made;
    case Operation::DecodeWrapped:
        return peer.skipsLineBreaks ? PeerWay::Native : PeerWay::Made;
    case Operation::DecodeNoisy:
        return peer.skipsForeign ? PeerWay::Native : PeerWay::None;
    default:
        return PeerWay::None;
    }
}

std::size_t runPeer(const Peer& peer, Workload& work, BufferSet& set, Operation op) {
    const std::size_t n = set.data.size();
    char* text = reinterpret_cast<char*>(set.text.data());
    if (op == Operation::EncodeLine)
        return peer.encode(set.data.data(), n, text);
    if (op == Operation::EncodeWrapped)
        return encodeWrappedByBlocks(peer, set.data.data(), n, text, work.scratch());
    const std::string_view in = decodeInput(set, op);
    if (peerWay(peer, op) == PeerWay::Made)
        return decodeWrappedByBlocks(peer, in, set.bytes.data(), work.scratch());
    return peer.decode(in.data(), in.size(), set.bytes.data());
}

// Compares an output with what the operation must give; says so when it
// differs, and the bench will fail.
bool verify(const char* who, BufferSet& set, Operation op, std::size_t length) {
    bool same = true;
    if (isEncode(op)) {
        const LargeBuffer& expected = op == Operation::EncodeLine ? set.line : set.wrapped;
        same =
            length == expected.size() && std::memcmp(set.text.data(), expected.data(), length) == 0;
    } else {
        same = length == set.data.size() &&
               std::memcmp(set.bytes.data(), set.data.data(), length) == 0;
    }
    if (!same) {
        std::printf("!! %s: %s differs from the expected output\n", who,
                    operations[static_cast<std::size_t>(op)].name);
        outputsDiffer = true;
    }
    return same;
}

// --- Table ------------------------------------------------------------------

struct Cell {
    std::optional<double> gbps;
    bool made = false;
    bool wrong = false;
};

struct Row {
    const char* name;
    std::vector<Cell> ours; // one per path
    std::array<Cell, peerColumns.size()> peers{};
};

std::string format(const Cell& cell) {
    char text[32];
    if (cell.wrong)
        std::snprintf(text, sizeof text, "%8s ", "WRONG");
    else if (!cell.gbps)
        std::snprintf(text, sizeof text, "%8s ", "-");
    else
        std::snprintf(text, sizeof text, "%8.2f%c", *cell.gbps, cell.made ? '*' : ' ');
    return text;
}

std::string ratioToBestPeer(const Row& row, std::size_t ourColumn) {
    const Cell* best = nullptr;
    std::size_t bestColumn = 0;
    for (std::size_t i = 0; i < row.peers.size(); ++i) {
        const Cell& cell = row.peers[i];
        if (cell.gbps && !cell.wrong && (best == nullptr || *cell.gbps > *best->gbps)) {
            best = &cell;
            bestColumn = i;
        }
    }
    const Cell& ours = row.ours[ourColumn];
    if (best == nullptr || !ours.gbps)
        return "";
    char text[48];
    std::snprintf(text, sizeof text, "%5.2fx (%s)", *ours.gbps / *best->gbps,
                  peerColumns[bestColumn]);
    return text;
}

void printTable(const Workload& work, const std::vector<Base64Path>& paths, std::size_t ourColumn,
                const std::vector<Row>& rows, double warm, std::optional<double> fresh) {
    std::printf("\n%zu MiB of random bytes, ", work.size() / MiB);
    if (work.inCache())
        std::printf("in cache (one set of buffers), best of up to %d runs\n", work.runs());
    else
        std::printf("out of cache (%zu set%s of buffers in turn, %zu MiB), best of up to %d runs\n",
                    work.setCount(), work.setCount() == 1 ? "" : "s", work.span() / MiB,
                    work.runs());
    std::printf("memcpy of the same size: %.2f GB/s warm", warm);
    if (fresh)
        std::printf(", %.2f GB/s into fresh pages", *fresh);
    std::printf("\n%-27s", "GB/s");
    for (Base64Path path : paths)
        std::printf("%9s", base64PathName(path));
    std::printf(" |");
    for (const char* name : peerColumns)
        std::printf("%9s", name);
    std::printf(" | ours (%s) / best peer\n", base64PathName(paths[ourColumn]));
    for (const Row& row : rows) {
        std::printf("%-27s", row.name);
        for (const Cell& cell : row.ours)
            std::printf("%s", format(cell).c_str());
        std::printf(" |");
        for (const Cell& cell : row.peers)
            std::printf("%s", format(cell).c_str());
        std::printf(" | %s\n", ratioToBestPeer(row, ourColumn).c_str());
    }
}

std::size_t columnOf(const char* peerName) {
    for (std::size_t i = 0; i < peerColumns.size(); ++i) {
        if (std::string_view(peerColumns[i]) == peerName)
            return i;
    }
    return 0;
}

Row measureRow(Workload& work, OperationInfo info, const std::vector<Base64Path>& paths,
               Base64Path defaultPath, const std::vector<Peer>& peers) {
    Row row{info.name, std::vector<Cell>(paths.size()), {}};
    // Every contender whose output is right, and the cell its figure goes to.
    std::vector<Contender> contenders;
    std::vector<Cell*> cells;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const Base64Path path = paths[i];
        selectBase64Path(path);
        BufferSet& checked = work.next();
        row.ours[i].wrong = !verify(base64PathName(path), checked, info.operation,
                                    runOurs(checked, info.operation, true));
        if (row.ours[i].wrong)
            continue;
        contenders.push_back({[path] { selectBase64Path(path); },
                              [op = info.operation](BufferSet& set) {
                                  runOurs(set, op, false);
                              }});
        cells.push_back(&row.ours[i]);
    }
    for (const Peer& peer : peers) {
        const PeerWay way = peerWay(peer, info.operation);
        if (way == PeerWay::None)
            continue;
        Cell& cell = row.peers[columnOf(peer.name)];
        cell.made = way == PeerWay::Made;
        BufferSet& checked = work.next();
        cell.wrong = !verify(peer.name, checked, info.operation,
                             runPeer(peer, work, checked, info.operation));
        if (cell.wrong)
            continue;
        contenders.push_back({{}, [&peer, &work, op = info.operation](BufferSet& set) {
                                  runPeer(peer, work, set, op);
                              }});
        cells.push_back(&cell);
    }
    const std::vector<double> gbps = work.rates(contenders);
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k]->gbps = gbps[k];
    selectBase64Path(defaultPath);
    return row;
}

void benchSize(std::size_t size, const std::vector<Base64Path>& paths, Base64Path defaultPath,
               const std::vector<Peer>& peers) {
    Workload work(size);
    const double warm = warmMemcpy(work);
    const std::optional<double> fresh = freshMemcpy(work);
    std::vector<Row> rows;
    rows.reserve(operations.size());
    for (const OperationInfo& info : operations)
        rows.push_back(measureRow(work, info, paths, defaultPath, peers));
    const auto ourColumn = static_cast<std::size_t>(
        std::find(paths.begin(), paths.end(), defaultPath) - paths.begin());
    printTable(work, paths, ourColumn < paths.size() ? ourColumn : paths.size() - 1, rows, warm,
               fresh);
}

void printLegend(Base64Path defaultPath, const std::vector<Peer>& peers) {
    std::printf("Base64 throughput in GB/s of binary payload. Ours on every code path; "
                "this processor's default is %s.\n",
                base64PathName(defaultPath));
    for (const char* name : peerColumns) {
        const auto peer = std::find_if(peers.begin(), peers.end(), [&](const Peer& p) {
            return std::string_view(p.name) == name;
        });
        if (peer == peers.end())
            std::printf("  %-8s not built (see bench/codec/CMakeLists.txt)\n", name);
        else
            std::printf("  %-8s %s\n", name, peer->how.c_str());
    }
    std::printf(
        "* made from the peer's one-line functions, in blocks of %zu lines through a scratch\n"
        "  buffer that stays in cache: to encode, one-line text copied out as 76-column lines\n"
        "  with CR LF (no peer writes CR LF lines); to decode, the lines copied without their\n"
        "  CR LF, then decoded (simdutf and Qt skip line breaks themselves).\n"
        "Only ours and Qt skip characters outside the alphabet; the others reject such text.\n"
        "The last two rows allocate their result, as the window and the command line do.\n",
        linesPerBlock);
}

} // namespace

// With no argument, every code path the processor has at every size; with a
// path's name ("scalar", "ssse3", "avx2", "avx512"), only that one, and with a
// size in MiB after it (1, 16, 64), only that size.
int main(int argc, char** argv) {
    const Base64Path defaultPath = activeBase64Path();
    std::vector<Base64Path> paths;
    for (auto path :
         {Base64Path::Scalar, Base64Path::Ssse3, Base64Path::Avx2, Base64Path::Avx512}) {
        if (argc > 1 && argv[1] != std::string(base64PathName(path)))
            continue;
        if (base64PathSupported(path))
            paths.push_back(path);
        else
            std::printf("path %s: not supported by this processor, skipped\n",
                        base64PathName(path));
    }
    if (paths.empty()) {
        std::printf("no path to run (known: scalar, ssse3, avx2, avx512)\n");
        return 1;
    }
    const std::vector<Peer> peers = availablePeers();
    printLegend(defaultPath, peers);
    for (std::size_t size : {1 * MiB, 16 * MiB, 64 * MiB}) {
        if (argc > 2 && std::strtoull(argv[2], nullptr, 10) * MiB != size)
            continue;
        benchSize(size, paths, defaultPath, peers);
    }
    if (outputsDiffer) {
        std::printf("\nSome output differs from the expected one (marked WRONG).\n");
        return 1;
    }
}
