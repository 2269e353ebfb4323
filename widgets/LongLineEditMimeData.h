#pragma once

// The clipboard's copy of a long selection, kept in the field's own form: one byte per character
// for Latin-1 text, half the memory of a UTF-16 copy and half the fresh pages to fill. Other
// programs and other widgets get plain Unicode text, converted when they ask for it; a
// LongLineEdit pasting it takes the bytes directly.

#include <QMimeData>

#include "LongLineEditText.h"

class LongLineEditMimeData : public QMimeData {
public:
    explicit LongLineEditMimeData(LongLineEditChunk chunk)
        : m_chunk(std::move(chunk)) {}

    const LongLineEditChunk& chunk() const { return m_chunk; }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    LongLineEditChunk m_chunk;
};
