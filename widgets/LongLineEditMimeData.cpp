/*
 * Copies text views into chunks that own their memory and offers such a chunk to Qt as plain text.
 * A view becomes a chunk in longLineEditChunk, the chunk moves into the mime object, and
 * retrieveData later hands out either the held bytes or a string. The choice between them rests on
 * isAscii, which scans the bytes once and keeps its answer in m_ascii.
 */
#include "LongLineEditMimeData.h"

#include "LargeBuffer.h"
#include "TextStore.h"

#include <cstring>

// The view borrows the chunk's memory, so it is valid only while the chunk lives unchanged.
TextView LongLineEditChunk::view() const {
    if (isWide)
        return {
            {}, {reinterpret_cast<const char16_t*>(wide.utf16()), std::size_t(wide.size())}, false};
    return {{narrow.constData(), std::size_t(narrow.size())}, {}, true};
}

QString LongLineEditChunk::toString() const {
    return isWide ? wide : longLineEditString(view());
}

QString longLineEditString(TextView text) {
    if (!text.isLatin1)
        return QString::fromUtf16(text.utf16.data(), qsizetype(text.utf16.size()));
    const auto n = qsizetype(text.latin1.size());
    // The result takes two bytes a character, so half the threshold in characters already fills a
    // block of the threshold's size.
    if (text.latin1.size() < hugePageThreshold / 2)
        return QString::fromLatin1(text.latin1.data(), n);
    QString out(n, Qt::Uninitialized);
    auto* data = reinterpret_cast<char16_t*>(out.data());
    adviseHugePages(data, text.latin1.size() * 2);
    widenInto(data, text.latin1);
    return out;
}

LongLineEditChunk longLineEditChunk(TextView text) {
    LongLineEditChunk chunk;
    chunk.isWide = !text.isLatin1;
    if (chunk.isWide) {
        chunk.wide = QString::fromUtf16(text.utf16.data(), qsizetype(text.utf16.size()));
    } else {
        chunk.narrow = QByteArray(qsizetype(text.latin1.size()), Qt::Uninitialized);
        adviseHugePages(chunk.narrow.data(), text.latin1.size());
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!text.latin1.empty())
            std::memcpy(chunk.narrow.data(), text.latin1.data(), text.latin1.size());
    }
    return chunk;
}

LongLineEditMimeData::LongLineEditMimeData(LongLineEditChunk chunk)
    : m_chunk(std::move(chunk)) {}

bool LongLineEditMimeData::hasFormat(const QString& mimeType) const {
    return mimeType.startsWith(QLatin1String("text/plain"));
}

QStringList LongLineEditMimeData::formats() const {
    return {QStringLiteral("text/plain")};
}

bool LongLineEditMimeData::isAscii() const {
    if (m_ascii < 0) {
        // Eight bytes at a time: a text of 67 MB is asked about once per copy.
        const char* p = m_chunk.narrow.constData();
        const qsizetype size = m_chunk.narrow.size();
        std::uint64_t any = 0;
        qsizetype i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        for (; i < size; ++i)
            any |= static_cast<unsigned char>(p[i]);
        // The mask tests the top bit of each byte: 0x41 passes, 0xE9 does not. A wide chunk has an
        // empty narrow array, which would pass as ASCII without the isWide test.
        m_ascii = m_chunk.isWide || (any & 0x8080808080808080u) != 0 ? 0 : 1;
    }
    return m_ascii == 1;
}

QVariant LongLineEditMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!hasFormat(mimeType))
        return {};
    // Plain text and UTF-8 both: ASCII bytes are the text in either.
    const bool asBytes = type.id() == QMetaType::QByteArray;
    const bool charsetFree = mimeType == QLatin1String("text/plain") ||
                             mimeType.endsWith(QLatin1String("charset=utf-8"), Qt::CaseInsensitive);
    if (asBytes && charsetFree && isAscii())
        return m_chunk.narrow;
    return m_chunk.toString();
}
