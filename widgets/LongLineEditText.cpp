/*
 * Stores one text either as Latin-1 bytes or as UTF-16 and edits it in place. Inserts and removals
 * go through openGapIn and removeFrom, which move the tail of whichever array m_wide selects; the
 * other array stays empty. An insert that does not fit in Latin-1 first converts everything
 * through widen, and only clear, which the setters call, returns to the narrow form. Chunks carry
 * text out through take and back in through insert, by moving whole buffers where possible.
 */
#include "LongLineEditText.h"

#include "LargeBuffer.h"

#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr auto HugePageWorthwhile = static_cast<qsizetype>(hugePageThreshold);

// ORs 32 characters together and tests the high bytes once, since a bit set in one of them
// survives the OR. For example 0x0041 | 0x20AC is 0x20ED, whose high byte is not zero, so the
// answer is false. Empty text fits.
bool fitsLatin1(QStringView text) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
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

// Narrows text known to fit in Latin-1.
void narrowInto(char* out, QStringView text) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        // The pack saturates instead of cutting: 0x00E9 becomes 0xE9, but 0x20AC would become
        // 0xFF. Callers therefore check with fitsLatin1 first.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<char>(s[i]);
}

void widenInto(char16_t* out, const char* in, qsizetype n) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    // The step through uchar matters where char is signed: 0xE9 would otherwise extend to 0xFFE9
    // instead of 0x00E9.
    for (; i < n; ++i)
        out[i] = static_cast<char16_t>(static_cast<uchar>(in[i]));
}

QString widened(const char* in, qsizetype n) {
    QString out(n, Qt::Uninitialized);
    char16_t* data = reinterpret_cast<char16_t*>(out.data());
    longLineEditAdviseHugePages(data, n * 2);
    widenInto(data, in, n);
    return out;
}

// Makes room for count elements at pos in a Qt array without ever reallocating it twice: the
// tail moves once, and a growing buffer is advised onto huge pages before its first touch.
template <typename Array, typename T> T* openGapIn(Array& array, qsizetype pos, qsizetype count) {
    const qsizetype old = array.size();
    array.resize(old + count);
    T* data = reinterpret_cast<T*>(array.data());
    if (count >= HugePageWorthwhile / qsizetype(sizeof(T)))
        longLineEditAdviseHugePages(data + old, count * qsizetype(sizeof(T)));
    // The regions may overlap, hence memmove. With 5 elements, pos 2 and count 3, elements 2 to 4
    // move to 5 to 7, and the caller must fill 2 to 4. At pos == old nothing moves.
    std::memmove(data + pos + count, data + pos, size_t(old - pos) * sizeof(T));
    return data + pos;
}

template <typename Array, typename T>
void removeFrom(Array& array, qsizetype pos, qsizetype count) {
    // The non-const data() detaches an array that is still shared, for example with a string
    // returned by toString, so the move below cannot change that copy.
    T* data = reinterpret_cast<T*>(array.data());
    const qsizetype old = array.size();
    // With 6 elements, pos 1 and count 2, the 3 elements from index 3 move to index 1. The range
    // must lie inside the array, because a negative remainder would turn into a huge size_t.
    std::memmove(data + pos, data + pos + count, size_t(old - pos - count) * sizeof(T));
    array.resize(old - count);
    // Give a large, mostly emptied buffer back instead of holding its peak size.
    if (array.capacity() >= HugePageWorthwhile && array.size() < array.capacity() / 4)
        array.squeeze();
}

} // namespace

void longLineEditAdviseHugePages(void* data, qsizetype bytes) {
    adviseHugePages(data, static_cast<std::size_t>(bytes));
}

QString longLineEditWiden(QByteArrayView latin1) {
    return widened(latin1.data(), latin1.size());
}

QString LongLineEditChunk::toString() const {
    return isWide ? wide : longLineEditWiden(narrow);
}

LongLineEditChunk LongLineEditText::copy(qsizetype from, qsizetype count) const {
    // from is clamped first so that size() - from cannot be negative. With size 10, from 8 and
    // count 5, two characters are copied; a negative count copies none.
    from = qBound(qsizetype(0), from, size());
    count = qBound(qsizetype(0), count, size() - from);
    LongLineEditChunk chunk;
    chunk.isWide = m_wide;
    if (m_wide) {
        chunk.wide = QString(m_utf16.constData() + from, count);
    } else {
        chunk.narrow = QByteArray(count, Qt::Uninitialized);
        longLineEditAdviseHugePages(chunk.narrow.data(), count);
        std::memcpy(chunk.narrow.data(), m_latin1.constData() + from, size_t(count));
    }
    return chunk;
}

void LongLineEditText::insert(qsizetype pos, const LongLineEditSource& text) {
    if (text.isWide)
        insert(pos, text.wide);
    else
        insertNarrow(pos, text.narrow);
}

QString LongLineEditText::slice(qsizetype from, qsizetype count) const {
    from = qBound(qsizetype(0), from, size());
    count = qBound(qsizetype(0), count, size() - from);
    if (m_wide)
        return QString(m_utf16.constData() + from, count);
    if (count >= HugePageWorthwhile / 2)
        return widened(m_latin1.constData() + from, count);
    return QString::fromLatin1(m_latin1.constData() + from, count);
}

QString LongLineEditText::toString() const {
    if (m_wide)
        return m_utf16;
    return slice(0, size());
}

// The clear comes first because it also resets m_wide; the bytes would otherwise be ignored by a
// storage that was wide.
void LongLineEditText::setLatin1(QByteArray&& text) {
    clear();
    m_latin1 = std::move(text);
}

void LongLineEditText::setText(QStringView text) {
    if (fitsLatin1(text)) {
        QByteArray narrow(text.size(), Qt::Uninitialized);
        longLineEditAdviseHugePages(narrow.data(), narrow.size());
        narrowInto(narrow.data(), text);
        setLatin1(std::move(narrow));
    } else {
        clear();
        m_utf16 = text.toString();
        m_wide = true;
    }
}

void LongLineEditText::clear() {
    // The capacities are read before the exchange, which leaves both arrays empty. They decide
    // whether a pool thread frees the buffer: from 4194304 bytes on, which is 2097152 UTF-16
    // characters.
    const qsizetype narrowBytes = m_latin1.capacity();
    const qsizetype wideBytes = m_utf16.capacity() * 2;
    longLineEditRelease(std::exchange(m_latin1, QByteArray()), narrowBytes);
    longLineEditRelease(std::exchange(m_utf16, QString()), wideBytes);
    m_wide = false;
}

// One byte becomes one UTF-16 unit, so positions taken before the call stay valid after it.
void LongLineEditText::widen() {
    m_utf16 = widened(m_latin1.constData(), m_latin1.size());
    m_latin1 = QByteArray();
    m_wide = true;
}

// The text must not be a view of this storage, since opening the gap can reallocate the array it
// would point into. pos must lie between 0 and size().
void LongLineEditText::insert(qsizetype pos, QStringView text) {
    if (text.isEmpty())
        return;
    // Widening has to happen before the gap is opened, because it decides which array receives the
    // text. A wide storage takes any text, so the scan is skipped there.
    if (!m_wide && !fitsLatin1(text))
        widen();
    if (m_wide) {
        char16_t* gap = openGapIn<QString, char16_t>(m_utf16, pos, text.size());
        std::memcpy(gap, text.utf16(), size_t(text.size()) * 2);
    } else {
        narrowInto(openGapIn<QByteArray, char>(m_latin1, pos, text.size()), text);
    }
}

// Latin-1 bytes fit both forms, so this path never changes the storage's form.
void LongLineEditText::insertNarrow(qsizetype pos, QByteArrayView text) {
    if (text.isEmpty())
        return;
    if (m_wide) {
        widenInto(openGapIn<QString, char16_t>(m_utf16, pos, text.size()), text.data(),
                  text.size());
    } else {
        std::memcpy(openGapIn<QByteArray, char>(m_latin1, pos, text.size()), text.data(),
                    size_t(text.size()));
    }
}

void LongLineEditText::insert(qsizetype pos, LongLineEditChunk&& chunk) {
    if (size() == 0) {
        // Adopt the buffer: undoing or redoing a whole-text edit costs no copy.
        if (chunk.isWide) {
            m_utf16 = std::move(chunk.wide);
            m_latin1 = QByteArray();
            m_wide = true;
        } else if (!m_wide) {
            m_latin1 = std::move(chunk.narrow);
        } else {
            // An empty storage can still be wide, for instance after take removed everything. The
            // bytes are then widened into it, and it stays wide.
            insertNarrow(pos, chunk.narrow);
        }
    } else if (chunk.isWide) {
        insert(pos, QStringView(chunk.wide));
    } else {
        insertNarrow(pos, chunk.narrow);
    }
    chunk = LongLineEditChunk();
}

LongLineEditChunk LongLineEditText::take(qsizetype pos, qsizetype count) {
    LongLineEditChunk chunk;
    chunk.isWide = m_wide;
    if (count <= 0)
        return chunk;
    // Taking everything moves the buffer out without a copy. m_wide is left as it was, so the
    // emptied storage keeps its form.
    if (pos == 0 && count == size()) {
        chunk.narrow = std::exchange(m_latin1, QByteArray());
        chunk.wide = std::exchange(m_utf16, QString());
        return chunk;
    }
    if (m_wide)
        chunk.wide = QString(m_utf16.constData() + pos, count);
    else
        chunk.narrow = QByteArray(m_latin1.constData() + pos, count);
    // The piece is copied out before this call, which moves the tail over it.
    remove(pos, count);
    return chunk;
}

// Unlike copy and slice, this does not clamp: pos + count must not exceed size().
void LongLineEditText::remove(qsizetype pos, qsizetype count) {
    if (count <= 0)
        return;
    if (m_wide)
        removeFrom<QString, char16_t>(m_utf16, pos, count);
    else
        removeFrom<QByteArray, char>(m_latin1, pos, count);
}
