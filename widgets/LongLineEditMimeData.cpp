#include "LongLineEditMimeData.h"

bool LongLineEditMimeData::hasFormat(const QString& mimeType) const {
    return mimeType.startsWith(QLatin1String("text/plain"));
}

QStringList LongLineEditMimeData::formats() const {
    return {QStringLiteral("text/plain")};
}

bool LongLineEditMimeData::isAscii() const {
    if (m_ascii < 0) {
        unsigned char any = 0;
        for (const char c : m_chunk.narrow)
            any |= static_cast<unsigned char>(c);
        m_ascii = m_chunk.isWide || (any & 0x80) != 0 ? 0 : 1;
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
