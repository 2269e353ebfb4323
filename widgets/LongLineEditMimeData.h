#pragma once

// The clipboard's copy of a long selection, kept in the field's own form: one byte per character
// for Latin-1 text, half the memory of a UTF-16 copy and half the fresh pages to fill. Other
// programs and other widgets get plain Unicode text, converted when they ask for it; a
// LongLineEdit pasting it takes the bytes directly. Text that is all ASCII (Base64 is) is the
// same bytes in UTF-8, so a program that asks for it as bytes (X11 hands text over as UTF-8)
// gets the held bytes themselves, shared, not converted twice through UTF-16.

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include "FieldText.h"

// Text in one of the field's two forms, in Qt's own arrays so that Qt can share them.
struct LongLineEditChunk {
    QByteArray narrow; // Latin-1, one byte a character, when !isWide
    QString wide;
    bool isWide = false;

    qsizetype size() const { return isWide ? wide.size() : narrow.size(); }
    bool isEmpty() const { return size() == 0; }
    TextView view() const;
    // Large Latin-1 chunks are widened into huge pages.
    QString toString() const;
};

// A copy of text in the same form; large copies are written into huge pages.
LongLineEditChunk longLineEditChunk(TextView text);
// A copy of text as UTF-16; likewise.
QString longLineEditString(TextView text);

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
