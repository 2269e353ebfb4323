#include "LongLineEditMimeData.h"

bool LongLineEditMimeData::hasFormat(const QString& mimeType) const {
    return mimeType.startsWith(QLatin1String("text/plain"));
}

QStringList LongLineEditMimeData::formats() const {
    return {QStringLiteral("text/plain")};
}

QVariant LongLineEditMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    Q_UNUSED(type);
    if (!hasFormat(mimeType))
        return {};
    return m_chunk.toString();
}
