#pragma once

// The clipboard's copy of a long selection, kept in the field's own form: one byte per character
// for Latin-1 text, half the memory of a UTF-16 copy and half the fresh pages to fill. Other
// programs and other widgets get plain Unicode text, converted when they ask for it; a
// LongLineEdit pasting it takes the bytes directly. Text that is all ASCII (Base64 is) is the
// same bytes in UTF-8, so a program that asks for it as bytes (X11 hands text over as UTF-8)
// gets the held bytes themselves, shared, not converted twice through UTF-16.

#include <QMimeData>

#include "LongLineEditText.h"

class LongLineEditMimeData : public QMimeData {
public:
    explicit LongLineEditMimeData(LongLineEditChunk chunk);

    const LongLineEditChunk& chunk() const { return m_chunk; }
    // The held bytes when the text is all ASCII (then they are its UTF-8 too).
    const QByteArray* asciiBytes() const { return isAscii() ? &m_chunk.narrow : nullptr; }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    bool isAscii() const;

    LongLineEditChunk m_chunk;
    mutable int m_ascii = -1; // unknown until first asked
};
