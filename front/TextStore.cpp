#include "TextStore.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The least capacity a growing store takes, in characters.
constexpr std::size_t minimumCapacity = 64;

void copyBytes(std::uint8_t* to, const void* from, std::size_t bytes) {
    if (bytes != 0)
        std::memcpy(to, from, bytes);
}

void moveBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
    if (bytes != 0)
        std::memmove(to, from, bytes);
}

// Another library's large block can take tens of milliseconds to give back
// (plain pages unmapped one by one); a thread of its own does that, so that
// replacing a long text does not wait for the old one to go.
void letGo(std::shared_ptr<void> owner, std::size_t bytes) {
    if (owner == nullptr)
        return;
    if (bytes < hugePageThreshold)
        return;
    std::thread([held = std::move(owner)]() mutable { held.reset(); }).detach();
}

} // namespace

bool fitsLatin1(std::u16string_view text) {
    const char16_t* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xff00));
    for (; i + 32 <= n; i += 32) {
        __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8)));
        acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16)));
        acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 24)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(acc, high), _mm_setzero_si128())) !=
            0xffff)
            return false;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] > 0xff)
            return false;
    }
    return true;
}

void narrowInto(std::uint8_t* out, std::u16string_view text) {
    const char16_t* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(s[i]);
}

void widenInto(char16_t* out, std::string_view latin1) {
    const char* in = latin1.data();
    const std::size_t n = latin1.size();
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(in[i]));
}

std::u16string toUtf16(TextView text) {
    if (!text.isLatin1)
        return std::u16string(text.utf16);
    std::u16string out(text.latin1.size(), u'\0');
    widenInto(out.data(), text.latin1);
    return out;
}

// ---- Construction ------------------------------------------------------------------------------

TextStore::~TextStore() {
    letGo(std::move(adopted_), capacityBytes_);
}

TextStore::TextStore(TextStore&& other) noexcept
    : block_(std::move(other.block_))
    , adopted_(std::move(other.adopted_))
    , data_(std::exchange(other.data_, nullptr))
    , capacityBytes_(std::exchange(other.capacityBytes_, 0))
    , size_(std::exchange(other.size_, 0))
    , wide_(std::exchange(other.wide_, false)) {}

TextStore& TextStore::operator=(TextStore&& other) noexcept {
    if (this != &other) {
        TextStore old(std::move(*this));
        block_ = std::move(other.block_);
        adopted_ = std::move(other.adopted_);
        data_ = std::exchange(other.data_, nullptr);
        capacityBytes_ = std::exchange(other.capacityBytes_, 0);
        size_ = std::exchange(other.size_, 0);
        wide_ = std::exchange(other.wide_, false);
    }
    return *this;
}

TextStore TextStore::fromLatin1(LargeBuffer bytes) {
    TextStore store;
    store.size_ = bytes.size();
    store.moveTo(std::move(bytes));
    return store;
}

TextStore TextStore::adoptLatin1(std::uint8_t* data, std::size_t size,
                                 std::shared_ptr<void> owner) {
    TextStore store;
    store.adopted_ = std::move(owner);
    store.data_ = data;
    store.capacityBytes_ = store.size_ = size;
    return store;
}

TextStore TextStore::copyOf(TextView text) {
    TextStore store;
    store.insert(0, text);
    return store;
}

TextStore TextStore::fromChunk(TextChunk&& chunk) {
    if (!chunk.isWide)
        return fromLatin1(std::move(chunk.narrow));
    TextStore store = copyOf(chunk.view());
    chunk.wide = std::u16string();
    return store;
}

TextView TextStore::view() const {
    if (wide_)
        return {{}, {reinterpret_cast<const char16_t*>(data_), size_}, false};
    return {{reinterpret_cast<const char*>(data_), size_}, {}, true};
}

// ---- Reading -----------------------------------------------------------------------------------

std::u16string TextStore::slice(std::size_t from, std::size_t count) const {
    from = std::min(from, size_);
    count = std::min(count, size_ - from);
    const TextView whole = view();
    if (wide_)
        return std::u16string(whole.utf16.substr(from, count));
    return toUtf16({whole.latin1.substr(from, count), {}, true});
}

TextChunk TextStore::chunk(std::size_t from, std::size_t count) const {
    from = std::min(from, size_);
    count = std::min(count, size_ - from);
    TextChunk out;
    out.isWide = wide_;
    if (wide_) {
        out.wide.assign(reinterpret_cast<const char16_t*>(data_) + from, count);
    } else {
        out.narrow = LargeBuffer(count);
        copyBytes(out.narrow.data(), data_ + from, count);
    }
    return out;
}

// ---- Editing -----------------------------------------------------------------------------------

void TextStore::moveTo(LargeBuffer block) {
    // The old block goes when this function returns, after the new one is in.
    const LargeBuffer old = std::exchange(block_, std::move(block));
    letGo(std::move(adopted_), capacityBytes_);
    adopted_.reset();
    data_ = block_.data();
    capacityBytes_ = block_.size();
}

std::uint8_t* TextStore::openGap(std::size_t pos, std::size_t count) {
    const std::size_t u = unit();
    const std::size_t need = size_ + count;
    if (need <= capacity()) {
        moveBytes(data_ + (pos + count) * u, data_ + pos * u, (size_ - pos) * u);
    } else {
        const std::size_t grown = size_ == 0 ? need : std::max({need, 2 * size_, minimumCapacity});
        LargeBuffer block(grown * u);
        copyBytes(block.data(), data_, pos * u);
        copyBytes(block.data() + (pos + count) * u, data_ + pos * u, (size_ - pos) * u);
        moveTo(std::move(block));
    }
    size_ = need;
    return data_ + pos * u;
}

void TextStore::widen() {
    LargeBuffer block(std::max(2 * size_, minimumCapacity) * 2);
    widenInto(reinterpret_cast<char16_t*>(block.data()), view().latin1);
    wide_ = true;
    moveTo(std::move(block));
}

void TextStore::insert(std::size_t pos, TextView text) {
    if (text.empty())
        return;
    if (text.isLatin1) {
        std::uint8_t* gap = openGap(pos, text.size());
        if (wide_)
            widenInto(reinterpret_cast<char16_t*>(gap), text.latin1);
        else
            copyBytes(gap, text.latin1.data(), text.size());
        return;
    }
    if (!wide_ && fitsLatin1(text.utf16)) {
        narrowInto(openGap(pos, text.size()), text.utf16);
        return;
    }
    if (!wide_)
        widen();
    copyBytes(openGap(pos, text.size()), text.utf16.data(), text.size() * 2);
}

void TextStore::insert(std::size_t pos, TextStore&& piece) {
    if (empty() && (piece.wide_ || !wide_)) {
        // The piece's block is taken over: undoing or redoing a whole-text
        // edit costs no copy.
        *this = std::move(piece);
        return;
    }
    insert(pos, piece.view());
    piece.clear();
}

TextStore TextStore::take(std::size_t pos, std::size_t count) {
    if (pos == 0 && count == size_ && count != 0) {
        const bool wide = wide_;
        TextStore whole(std::move(*this));
        wide_ = wide;
        return whole;
    }
    TextStore piece;
    piece.wide_ = wide_;
    if (count == 0)
        return piece;
    const std::size_t u = unit();
    piece.moveTo(LargeBuffer(count * u));
    copyBytes(piece.data_, data_ + pos * u, count * u);
    piece.size_ = count;
    remove(pos, count);
    return piece;
}

void TextStore::remove(std::size_t pos, std::size_t count) {
    if (count == 0)
        return;
    const std::size_t u = unit();
    moveBytes(data_ + pos * u, data_ + (pos + count) * u, (size_ - pos - count) * u);
    size_ -= count;
    // A large block that is mostly empty now goes back to the system.
    if (capacityBytes_ >= hugePageThreshold && size_ < capacity() / 4) {
        LargeBuffer block(size_ * u);
        copyBytes(block.data(), data_, size_ * u);
        moveTo(std::move(block));
    }
}

void TextStore::clear() {
    *this = TextStore();
}
