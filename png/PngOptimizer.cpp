#include "PngOptimizer.h"

#include "PngErrors.h"
#include "SysError.h"

#include <zlib.h>

#if PNGB64_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- What the pixels allow ---------------------------------------------------------------------

// The fewest bits per sample that hold an 8-bit value exactly, as the reader
// scales low depths up (v * 255 / (2^bits - 1)).
int grayBitsFor(std::uint8_t v) {
    if (v == 0 || v == 255)
        return 1;
    if (v % 85 == 0)
        return 2;
    if (v % 17 == 0)
        return 4;
    return 8;
}

int paletteBitsFor(std::size_t colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 4)
        return 2;
    if (colours <= 16)
        return 4;
    return 8;
}

std::uint32_t packRgba(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The distinct colours of a picture, up to 257 of them (one more than a
// palette holds), each with its palette index once the palette is sorted.
class ColourTable {
public:
    static constexpr std::size_t slots = 1024; // a power of two, well above 257

    ColourTable() { keys_.fill(0); }
    // False once there are more colours than a palette holds.
    bool add(std::uint32_t colour) {
        std::size_t at = slotOf(colour);
        if (used_[at])
            return true;
        if (order_.size() == 256) {
            full_ = true;
            return false;
        }
        used_[at] = true;
        keys_[at] = colour;
        order_.push_back(colour);
        return true;
    }
    bool full() const { return full_; }
    const std::vector<std::uint32_t>& colours() const { return order_; }
    void sortForTransparency() {
        // Entries that are not opaque first, so that tRNS ends with the last
        // of them; the rest in order of first appearance.
        std::stable_sort(order_.begin(), order_.end(), [](std::uint32_t a, std::uint32_t b) {
            return (a >> 24) < 255 && (b >> 24) == 255;
        });
        for (std::size_t i = 0; i < order_.size(); ++i)
            index_[slotOf(order_[i])] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t indexOf(std::uint32_t colour) const { return index_[slotOf(colour)]; }

private:
    std::size_t slotOf(std::uint32_t colour) const {
        std::size_t at = (colour * 2654435761u) >> 22;
        while (used_[at] && keys_[at] != colour)
            at = (at + 1) & (slots - 1);
        return at;
    }

    std::array<std::uint32_t, slots> keys_;
    std::array<bool, slots> used_{};
    std::array<std::uint8_t, slots> index_{};
    std::vector<std::uint32_t> order_;
    bool full_ = false;
};

// One pass over 8-bit RGBA pixels: what each reduction needs to know.
struct Survey8 {
    bool opaque = true;
    bool gray = true;
    bool binaryAlpha = true; // alpha only 0 or 255
    bool oneClearColour = true;
    bool seenClear = false;
    std::uint32_t clear = 0; // the RGB of the transparent pixels, alpha 0
    int grayBits = 1;
    bool keyed = false; // a transparent colour describes the alpha exactly
    ColourTable table;
};

std::unique_ptr<Survey8> survey(const Bytes& rgba) {
    auto s = std::make_unique<Survey8>();
    std::uint32_t previous = 0;
    bool first = true;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const std::uint8_t* p = rgba.data() + i;
        const std::uint32_t c = packRgba(p);
        if (!first && c == previous)
            continue;
        first = false;
        previous = c;
        if (p[3] != 255) {
            s->opaque = false;
            if (p[3] != 0) {
                s->binaryAlpha = false;
            } else if (!s->seenClear) {
                s->seenClear = true;
                s->clear = c;
            } else if (c != s->clear) {
                s->oneClearColour = false;
            }
        }
        if (p[0] != p[1] || p[1] != p[2])
            s->gray = false;
        else
            s->grayBits = std::max(s->grayBits, grayBitsFor(p[0]));
        if (!s->table.full())
            s->table.add(c);
    }
    if (!s->opaque && s->binaryAlpha && s->oneClearColour) {
        // The transparent colour must not be the colour of an opaque pixel.
        const std::uint32_t clearOpaque = s->clear | 0xff000000u;
        s->keyed = true;
        for (std::size_t i = 0; i < rgba.size() && s->keyed; i += 4)
            s->keyed = packRgba(rgba.data() + i) != clearOpaque;
    }
    return s;
}

// ---- The candidate forms
// -------------------------------------------------------------------------

// The picture in one form the PNG format allows: its header, PLTE and tRNS
// contents and its rows of packed samples, not yet filtered.
struct Form {
    png::Header header;
    Bytes palette; // RGB triples
    Bytes transparency;
    Bytes rows;
    std::size_t rowBytes = 0;
    unsigned step = 1; // filterStep
};

Form emptyForm(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth) {
    Form f;
    f.header = {width, height, bitDepth, colorType, 0, 0, 0};
    f.rowBytes = static_cast<std::size_t>(png::rowBytes(width, png::bitsPerPixel(f.header)));
    f.step = png::filterStep(f.header);
    f.rows.assign(f.rowBytes * height, 0);
    return f;
}

// Puts a sample of `bits` bits (1, 2 or 4) at pixel x of a packed row.
void putPacked(std::uint8_t* row, std::uint32_t x, int bits, unsigned value) {
    const unsigned perByte = 8u / static_cast<unsigned>(bits);
    const unsigned shift = 8u - static_cast<unsigned>(bits) * (x % perByte + 1);
    row[x / perByte] |= static_cast<std::uint8_t>(value << shift);
}

void putSample(std::uint8_t* row, std::uint32_t x, int bits, unsigned value) {
    if (bits == 8)
        row[x] = static_cast<std::uint8_t>(value);
    else
        putPacked(row, x, bits, value);
}

Form grayForm(const Bytes& rgba, std::uint32_t w, std::uint32_t h, const Survey8& s) {
    int bits = s.grayBits;
    if (s.keyed)
        bits = std::max(bits, grayBitsFor(static_cast<std::uint8_t>(s.clear)));
    Form f = emptyForm(w, h, png::Gray, bits);
    const unsigned scale = 255u / ((1u << bits) - 1u);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = rgba.data() + std::size_t{y} * w * 4;
        std::uint8_t* out = f.rows.data() + y * f.rowBytes;
        for (std::uint32_t x = 0; x < w; ++x)
            putSample(out, x, bits, in[4 * x] / scale);
    }
    if (s.keyed)
        f.transparency = {0, static_cast<std::uint8_t>((s.clear & 0xff) / scale)};
    return f;
}

Form grayAlphaForm(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
    Form f = emptyForm(w, h, png::GrayAlpha, 8);
    for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 2) {
        f.rows[o] = rgba[i];
        f.rows[o + 1] = rgba[i + 3];
    }
    return f;
}

Form paletteForm(const Bytes& rgba, std::uint32_t w, std::uint32_t h, Survey8& s) {
    s.table.sortForTransparency();
    const std::vector<std::uint32_t>& colours = s.table.colours();
    const int bits = paletteBitsFor(colours.size());
    Form f = emptyForm(w, h, png::Palette, bits);
    for (const std::uint32_t c : colours) {
        f.palette.push_back(static_cast<std::uint8_t>(c));
        f.palette.push_back(static_cast<std::uint8_t>(c >> 8));
        f.palette.push_back(static_cast<std::uint8_t>(c >> 16));
        if (c >> 24 != 255)
            f.transparency.push_back(static_cast<std::uint8_t>(c >> 24));
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = rgba.data() + std::size_t{y} * w * 4;
        std::uint8_t* out = f.rows.data() + y * f.rowBytes;
        std::uint32_t previous = 0;
        std::uint8_t index = 0;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t c = packRgba(in + 4 * x);
            if (x == 0 || c != previous)
                index = s.table.indexOf(c);
            previous = c;
            putSample(out, x, bits, index);
        }
    }
    return f;
}

Form colourForm(const Bytes& rgba, std::uint32_t w, std::uint32_t h, const Survey8& s) {
    const bool alpha = !s.opaque && !s.keyed;
    Form f = emptyForm(w, h, alpha ? png::Rgba : png::Rgb, 8);
    if (alpha) {
        f.rows = rgba;
        return f;
    }
    for (std::size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) {
        f.rows[o] = rgba[i];
        f.rows[o + 1] = rgba[i + 1];
        f.rows[o + 2] = rgba[i + 2];
    }
    if (s.keyed)
        f.transparency = {0, static_cast<std::uint8_t>(s.clear),
                          0, static_cast<std::uint8_t>(s.clear >> 8),
                          0, static_cast<std::uint8_t>(s.clear >> 16)};
    return f;
}

// Pictures this small may do better without the palette's chunk: both forms
// are estimated.
constexpr std::uint64_t smallPicturePixels = 16384;

std::vector<Form> forms8(const Bytes& rgba, std::uint32_t w, std::uint32_t h, bool grayAllowed) {
    std::unique_ptr<Survey8> s = survey(rgba);
    std::vector<Form> forms;
    const bool palette = !s->table.full();
    const int paletteBits = palette ? paletteBitsFor(s->table.colours().size()) : 8;
    const bool small = std::uint64_t{w} * h <= smallPicturePixels;
    if (grayAllowed && s->gray && (s->opaque || s->keyed)) {
        Form g = grayForm(rgba, w, h, *s);
        const bool grayWins = g.header.bitDepth <= paletteBits;
        forms.push_back(std::move(g));
        if (grayWins && !small)
            return forms;
    } else if (grayAllowed && s->gray && !palette) {
        forms.push_back(grayAlphaForm(rgba, w, h));
        return forms;
    }
    if (palette)
        forms.push_back(paletteForm(rgba, w, h, *s));
    // A palette of many colours can lose to the samples themselves, which
    // the filters predict better on smooth pictures.
    if (forms.empty() || small || paletteBits == 8)
        forms.push_back(grayAllowed && s->gray && !s->keyed && !s->opaque
                            ? grayAlphaForm(rgba, w, h)
                            : colourForm(rgba, w, h, *s));
    return forms;
}

// The one colour of every transparent pixel, where alpha is only 0 or the
// full value and no opaque pixel has that colour: a tRNS colour then
// describes the alpha exactly.
template <class Sample>
std::optional<std::array<Sample, 3>> transparentColour(const std::vector<Sample>& rgba,
                                                       Sample full) {
    std::optional<std::array<Sample, 3>> key;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const Sample a = rgba[i + 3];
        if (a == full)
            continue;
        const std::array<Sample, 3> c{rgba[i], rgba[i + 1], rgba[i + 2]};
        if (a != 0 || (key && *key != c))
            return std::nullopt;
        key = c;
    }
    for (std::size_t i = 0; key && i < rgba.size(); i += 4)
        if (rgba[i + 3] == full && std::array<Sample, 3>{rgba[i], rgba[i + 1], rgba[i + 2]} == *key)
            return std::nullopt;
    return key;
}

// 16-bit samples that do not all fit 8 bits: only alpha and colour can go.
Form form16(const std::vector<std::uint16_t>& rgba, std::uint32_t w, std::uint32_t h,
            bool grayAllowed) {
    bool opaque = true, gray = grayAllowed;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        opaque = opaque && rgba[i + 3] == 65535;
        gray = gray && rgba[i] == rgba[i + 1] && rgba[i + 1] == rgba[i + 2];
    }
    const std::optional<std::array<std::uint16_t, 3>> key =
        opaque ? std::nullopt : transparentColour<std::uint16_t>(rgba, 65535);
    const bool alpha = !opaque && !key;
    const int type = gray ? (alpha ? png::GrayAlpha : png::Gray) : (alpha ? png::Rgba : png::Rgb);
    Form f = emptyForm(w, h, type, 16);
    const auto put = [](std::uint8_t*& out, std::uint16_t v) {
        *out++ = static_cast<std::uint8_t>(v >> 8);
        *out++ = static_cast<std::uint8_t>(v);
    };
    std::uint8_t* out = f.rows.data();
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        put(out, rgba[i]);
        if (!gray) {
            put(out, rgba[i + 1]);
            put(out, rgba[i + 2]);
        }
        if (alpha)
            put(out, rgba[i + 3]);
    }
    if (key) {
        f.transparency.resize(gray ? 2 : 6);
        std::uint8_t* t = f.transparency.data();
        for (std::size_t c = 0; c < (gray ? 1u : 3u); ++c)
            put(t, (*key)[c]);
    }
    return f;
}

bool isColour(int colorType) {
    return colorType == png::Rgb || colorType == png::Palette || colorType == png::Rgba;
}

bool hasChunk(const TPngImage& image, std::string_view type) {
    return std::ranges::any_of(image.chunks(),
                               [type](const TPngImage::Chunk& c) { return c.type == type; });
}

std::vector<Form> candidateForms(const TPngImage& image) {
    const std::uint32_t w = image.width(), h = image.height();
    // A colour ICC profile may not describe a gray picture.
    const bool grayAllowed = !(hasChunk(image, "iCCP") && isColour(image.colorType()));
    if (image.bitDepth() == 16) {
        std::vector<std::uint16_t> wide = image.toRgba16();
        const bool fits8 =
            std::ranges::all_of(wide, [](std::uint16_t v) { return (v >> 8) == (v & 0xff); });
        if (!fits8)
            return {form16(wide, w, h, grayAllowed)};
        Bytes narrow(wide.size());
        std::ranges::transform(wide, narrow.begin(),
                               [](std::uint16_t v) { return static_cast<std::uint8_t>(v); });
        wide = {};
        return forms8(narrow, w, h, grayAllowed);
    }
    return forms8(image.toRgba8(), w, h, grayAllowed);
}

// ---- Filters
// -------------------------------------------------------------------------------------

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Filters `size` bytes of `row` with `type` into `out`; `prev` is the row
// above (all zero for the first).
void filterRow(int type, const std::uint8_t* row, const std::uint8_t* prev, std::uint8_t* out,
               std::size_t size, unsigned step) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t a = i >= step ? row[i - step] : 0;
        const std::uint8_t b = prev[i];
        const std::uint8_t c = i >= step ? prev[i - step] : 0;
        std::uint8_t predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = static_cast<std::uint8_t>((a + b) / 2);
            break;
        case 4:
            predicted = paeth(a, b, c);
            break;
        default:
            break;
        }
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// The heuristic of the PNG book: the filtered row whose bytes, taken as
// signed, are smallest in sum.
std::uint64_t signedSum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i] < 128 ? data[i] : 256u - data[i];
    return sum;
}

constexpr int filterCount = 5;
constexpr int minimumSum = filterCount;     // the strategy after the fixed filters
constexpr int perRowTrial = minimumSum + 1; // brute force per row, for small pictures
constexpr int strategyCount = filterCount + 1;

// One row, its filter type byte first, with `strategy`; `trial` holds
// filterCount rows for the minimum-sum choice.
void filterRowBy(int strategy, const std::uint8_t* row, const std::uint8_t* prev, std::uint8_t* dst,
                 std::uint8_t* trial, std::size_t size, unsigned step) {
    if (strategy != minimumSum) {
        dst[0] = static_cast<std::uint8_t>(strategy);
        filterRow(strategy, row, prev, dst + 1, size, step);
        return;
    }
    int best = 0;
    std::uint64_t bestSum = UINT64_MAX;
    for (int type = 0; type < filterCount; ++type) {
        std::uint8_t* t = trial + type * size;
        filterRow(type, row, prev, t, size, step);
        const std::uint64_t sum = signedSum(t, size);
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    dst[0] = static_cast<std::uint8_t>(best);
    std::copy_n(trial + best * size, size, dst + 1);
}

// Rows of `form` filtered with one filter for every row (0 to 4) or the
// minimum-sum choice per row: the rows from `first` on, `count` of them, and
// the same for every band of them `every` rows apart after it.
struct RowBands {
    std::uint32_t first = 0;
    std::uint32_t count = UINT32_MAX;
    std::uint32_t every = UINT32_MAX;
};

// Pictures whose filtered data hold at most this many bytes also try every
// filter on every row, keeping the one that deflates smallest after the row
// before it.
constexpr std::size_t perRowTrialBytes = std::size_t{256} << 10;

bool triesEveryRow(const Form& form) {
    return std::uint64_t{form.rowBytes + 1} * form.header.height <= perRowTrialBytes;
}

// zlib's fastest level on a few bytes at a time, reusing its state.
class QuickDeflate {
public:
    QuickDeflate() {
        if (deflateInit2(&stream_, 1, Z_DEFLATED, MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            throw SysError(SysFailure::OutOfMemory);
    }
    ~QuickDeflate() { deflateEnd(&stream_); }
    QuickDeflate(const QuickDeflate&) = delete;
    QuickDeflate& operator=(const QuickDeflate&) = delete;

    std::size_t size(const Bytes& data) {
        deflateReset(&stream_);
        out_.resize(deflateBound(&stream_, static_cast<uLong>(data.size())));
        stream_.next_in = const_cast<Bytef*>(data.data());
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<uInt>(out_.size());
        deflate(&stream_, Z_FINISH);
        return stream_.total_out;
    }

private:
    z_stream stream_{};
    Bytes out_;
};

Bytes filteredByTrial(const Form& form) {
    const std::size_t rb = form.rowBytes;
    Bytes out((rb + 1) * form.header.height);
    const Bytes zero(rb + 1, 0);
    QuickDeflate quick;
    Bytes pair(2 * (rb + 1)); // the row before as filtered, then a candidate
    for (std::uint32_t y = 0; y < form.header.height; ++y) {
        const std::uint8_t* row = form.rows.data() + y * rb;
        const std::uint8_t* prev = y == 0 ? zero.data() : row - rb;
        std::uint8_t* dst = out.data() + y * (rb + 1);
        const std::uint8_t* before = y == 0 ? zero.data() : dst - (rb + 1);
        std::copy_n(before, rb + 1, pair.data());
        int best = 0;
        std::size_t bestSize = SIZE_MAX;
        for (int type = 0; type < filterCount; ++type) {
            pair[rb + 1] = static_cast<std::uint8_t>(type);
            filterRow(type, row, prev, pair.data() + rb + 2, rb, form.step);
            const std::size_t size = quick.size(pair);
            if (size < bestSize) {
                bestSize = size;
                best = type;
            }
        }
        dst[0] = static_cast<std::uint8_t>(best);
        filterRow(best, row, prev, dst + 1, rb, form.step);
    }
    return out;
}

Bytes filtered(const Form& form, int strategy, RowBands bands = {}) {
    if (strategy == perRowTrial)
        return filteredByTrial(form);
    const std::size_t rb = form.rowBytes;
    const std::uint32_t height = form.header.height;
    std::size_t rows = 0;
    for (std::uint32_t y = bands.first; y < height; y += std::min(bands.every, height))
        rows += std::min(bands.count, height - y);
    Bytes out((rb + 1) * rows);
    const Bytes zero(rb, 0);
    Bytes trial(strategy == minimumSum ? rb * filterCount : 0);
    std::uint8_t* dst = out.data();
    for (std::uint32_t start = bands.first; start < height; start += std::min(bands.every, height))
        for (std::uint32_t y = start; y < height && y - start < bands.count; ++y) {
            const std::uint8_t* row = form.rows.data() + y * rb;
            const std::uint8_t* prev = y == 0 ? zero.data() : row - rb;
            filterRowBy(strategy, row, prev, dst, trial.data(), rb, form.step);
            dst += rb + 1;
        }
    return out;
}

// Estimates look at bands of rows adding up to about this many bytes.
constexpr std::size_t sampleBytes = std::size_t{256} << 10;
constexpr std::uint32_t sampleBandRows = 16;

RowBands sampleBands(const Form& form) {
    const std::uint64_t total = std::uint64_t{form.rowBytes + 1} * form.header.height;
    if (total <= sampleBytes)
        return {};
    const std::uint64_t bandBytes = std::uint64_t{form.rowBytes + 1} * sampleBandRows;
    const std::uint64_t bands = std::max<std::uint64_t>(1, sampleBytes / bandBytes);
    const auto every = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(sampleBandRows, form.header.height / bands));
    return {every / 2 >= sampleBandRows ? every / 2 - sampleBandRows / 2 : 0, sampleBandRows,
            every};
}

// ---- Deflate
// -------------------------------------------------------------------------------------

enum class Deflater { Libdeflate, Zlib };

struct Method {
    Deflater deflater = Deflater::Zlib;
    int level = 9;
    int strategy = Z_DEFAULT_STRATEGY; // zlib's
};

Bytes zlibDeflate(std::span<const std::uint8_t> data, const Method& m) {
    z_stream stream{};
    if (deflateInit2(&stream, m.level, Z_DEFLATED, MAX_WBITS, MAX_MEM_LEVEL, m.strategy) != Z_OK)
        throw SysError(SysFailure::OutOfMemory);
    Bytes packed(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(packed.size(), UINT_MAX));
    const std::uint8_t* in = data.data();
    std::size_t left = data.size();
    int ret = Z_OK;
    while (ret == Z_OK) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = piece;
        ret = deflate(&stream, piece == left ? Z_FINISH : Z_NO_FLUSH);
        in += piece - stream.avail_in;
        left -= piece - stream.avail_in;
    }
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    if (ret != Z_STREAM_END) // cannot happen within the bound; never write a broken file
        throw PngError(PngFailure::InternalError);
    packed.resize(size);
    return packed;
}

#if PNGB64_HAVE_LIBDEFLATE
struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

Bytes libdeflateDeflate(std::span<const std::uint8_t> data, int level) {
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> c(
        libdeflate_alloc_compressor(level));
    if (!c)
        throw SysError(SysFailure::OutOfMemory);
    Bytes packed(libdeflate_zlib_compress_bound(c.get(), data.size()));
    const std::size_t size =
        libdeflate_zlib_compress(c.get(), data.data(), data.size(), packed.data(), packed.size());
    if (size == 0) // cannot happen within the bound
        throw PngError(PngFailure::InternalError);
    packed.resize(size);
    return packed;
}
#endif

Bytes deflateWith(std::span<const std::uint8_t> data, const Method& m) {
#if PNGB64_HAVE_LIBDEFLATE
    if (m.deflater == Deflater::Libdeflate)
        return libdeflateDeflate(data, m.level);
#endif
    return zlibDeflate(data, m);
}

#if PNGB64_HAVE_LIBDEFLATE
constexpr Method estimateMethod{Deflater::Libdeflate, 4};
#else
constexpr Method estimateMethod{Deflater::Zlib, 4};
#endif

// Streams this small are cheap enough for every strong method.
constexpr std::size_t smallStream = std::size_t{256} << 10;

#if PNGB64_HAVE_LIBDEFLATE
// libdeflate's strongest levels take much longer on large streams for
// little gain.
int strongLevel(std::size_t size) {
    if (size <= (std::size_t{512} << 10))
        return 12;
    return size <= (std::size_t{1} << 20) ? 11 : 10;
}
#endif

std::vector<Method> strongMethods(std::size_t size) {
    std::vector<Method> methods;
#if PNGB64_HAVE_LIBDEFLATE
    methods.push_back({Deflater::Libdeflate, strongLevel(size)});
    if (size > smallStream)
        return methods;
#else
    (void)size;
#endif
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE})
        methods.push_back({Deflater::Zlib, 9, strategy});
    return methods;
}

// Runs every job on `threads` threads, this one among them; rethrows the
// first failure.
void runJobs(const std::vector<std::function<void()>>& jobs, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            try {
                jobs[i]();
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::jthread> helpers;
    const std::size_t extra = std::min<std::size_t>(threads, jobs.size()) - 1;
    for (std::size_t i = 0; i < extra; ++i)
        helpers.emplace_back(work);
    work();
    helpers.clear();
    if (failure)
        std::rethrow_exception(failure);
}

// ---- The file
// ------------------------------------------------------------------------------------

void appendChunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    std::uint8_t word[4];
    png::writeBe32(word, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), word, word + 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    png::writeBe32(word, png::chunkCrc(reinterpret_cast<const std::uint8_t*>(type.data()),
                                       data.data(), data.size()));
    out.insert(out.end(), word, word + 4);
}

// The chunks that change what is shown.
bool keepsChunk(const std::string& type) {
    return type == "gAMA" || type == "cHRM" || type == "sRGB" || type == "iCCP";
}

// Chunks hold at most 2^31 - 1 bytes.
constexpr std::size_t maxChunkData = std::size_t{1} << 30;

Bytes pngFile(const TPngImage& image, const Form& form, const Bytes& stream) {
    Bytes out(png::signature.begin(), png::signature.end());
    const png::Header& h = form.header;
    std::uint8_t ihdr[13];
    png::writeBe32(ihdr, h.width);
    png::writeBe32(ihdr + 4, h.height);
    ihdr[8] = static_cast<std::uint8_t>(h.bitDepth);
    ihdr[9] = static_cast<std::uint8_t>(h.colorType);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    appendChunk(out, "IHDR", ihdr);
    for (const TPngImage::Chunk& c : image.chunks())
        if (keepsChunk(c.type))
            appendChunk(out, c.type, c.data);
    if (!form.palette.empty())
        appendChunk(out, "PLTE", form.palette);
    if (!form.transparency.empty())
        appendChunk(out, "tRNS", form.transparency);
    for (std::size_t at = 0; at < stream.size(); at += maxChunkData)
        appendChunk(out, "IDAT",
                    std::span(stream).subspan(at, std::min(maxChunkData, stream.size() - at)));
    appendChunk(out, "IEND", {});
    return out;
}

// One filtered stream of one form, and what it came to.
struct Trial {
    std::size_t form = 0;
    int strategy = 0;
    Bytes data;
    std::size_t estimate = 0;
};

} // namespace

OptimizedPng optimizePng(const TPngImage& image, PngOptimizerSettings settings) {
    if (image.empty())
        throw PngError(PngFailure::EmptyImage);
    const unsigned threads = settings.threads != 0
                                 ? settings.threads
                                 : std::max(1u, std::thread::hardware_concurrency());
    const std::vector<Form> forms = candidateForms(image);

    // Every form and strategy estimated on a sample of rows.
    std::vector<Trial> trials;
    for (std::size_t f = 0; f < forms.size(); ++f) {
        const int strategies = strategyCount + (triesEveryRow(forms[f]) ? 1 : 0);
        for (int strategy = 0; strategy < strategies; ++strategy)
            trials.push_back({f, strategy, {}, 0});
    }
    std::vector<std::function<void()>> jobs;
    jobs.reserve(trials.size());
    for (Trial& trial : trials)
        jobs.emplace_back([&forms, &trial] {
            const Form& form = forms[trial.form];
            const Bytes sample = filtered(form, trial.strategy, sampleBands(form));
            trial.estimate = deflateWith(sample, estimateMethod).size() + form.palette.size() +
                             form.transparency.size();
        });
    runJobs(jobs, threads);
    std::ranges::stable_sort(trials, {}, &Trial::estimate);
    trials.resize(std::min<std::size_t>(trials.size(), std::max(1, settings.strongTrials)));

    // The best few filtered whole, then deflated with every strong method.
    jobs.clear();
    for (Trial& t : trials)
        jobs.emplace_back([&forms, &t] { t.data = filtered(forms[t.form], t.strategy); });
    runJobs(jobs, threads);
    struct Attempt {
        const Trial* trial;
        Method method;
        Bytes stream;
    };
    std::vector<Attempt> attempts;
    for (const Trial& t : trials)
        for (const Method& m : strongMethods(t.data.size()))
            attempts.push_back({&t, m, {}});
    jobs.clear();
    for (Attempt& a : attempts)
        jobs.emplace_back([&a] { a.stream = deflateWith(a.trial->data, a.method); });
    runJobs(jobs, threads);

    const auto total = [&forms](const Attempt& a) {
        const Form& f = forms[a.trial->form];
        return a.stream.size() + f.palette.size() + f.transparency.size();
    };
    const Attempt& best = *std::ranges::min_element(
        attempts, [&](const Attempt& a, const Attempt& b) { return total(a) < total(b); });
    const Form& form = forms[best.trial->form];
    return {pngFile(image, form, best.stream), form.header};
}
