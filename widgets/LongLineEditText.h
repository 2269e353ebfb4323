#pragma once

// Storage of the long line edit's text.
//
// Text whose characters all lie in Latin-1 (Base64 is ASCII) is kept one byte per character.
// The first edit that brings in a character outside Latin-1 widens the whole storage to UTF-16
// once; from then on every character is kept exactly as given. Setting a new text chooses the
// narrow form again whenever the new text allows it. No character is ever replaced or dropped.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <utility>

// A piece of text cut out of the storage, in the storage's form at that time.
struct LongLineEditChunk {
    QByteArray narrow;
    QString wide;
    bool isWide = false;

    qsizetype size() const { return isWide ? wide.size() : narrow.size(); }
    bool isEmpty() const { return size() == 0; }
    // Large Latin-1 chunks are widened into huge pages.
    QString toString() const;
};

// Text to insert: UTF-16, or Latin-1 bytes (one byte per character).
struct LongLineEditSource {
    QStringView wide;
    QByteArrayView narrow;
    bool isWide = true;

    LongLineEditSource() = default;
    LongLineEditSource(QStringView text)
        : wide(text) {}
    LongLineEditSource(const QString& text)
        : wide(text) {}
    static LongLineEditSource latin1(QByteArrayView text) {
        LongLineEditSource source;
        source.narrow = text;
        source.isWide = false;
        return source;
    }
    qsizetype size() const { return isWide ? wide.size() : narrow.size(); }
    bool isEmpty() const { return size() == 0; }
    QString toString() const { return isWide ? wide.toString() : QString::fromLatin1(narrow); }
};

class LongLineEditText {
public:
    qsizetype size() const { return m_wide ? m_utf16.size() : m_latin1.size(); }
    bool isLatin1() const { return !m_wide; }
    QByteArrayView latin1View() const { return m_latin1; }
    QStringView utf16View() const { return m_utf16; }

    char16_t at(qsizetype i) const {
        return m_wide ? m_utf16.at(i).unicode() : char16_t(uchar(m_latin1.at(i)));
    }
    // A small copy of [from, from + count), clamped to the text.
    QString slice(qsizetype from, qsizetype count) const;
    // The whole text as a new string; large results are written into huge pages.
    QString toString() const;
    // A copy of [from, from + count) in the storage's own form.
    LongLineEditChunk copy(qsizetype from, qsizetype count) const;

    void setLatin1(QByteArray&& text);
    void setText(QStringView text);
    void clear();

    void insert(qsizetype pos, QStringView text);
    void insert(qsizetype pos, const LongLineEditSource& text);
    // Moves the chunk's buffer in when the text is empty.
    void insert(qsizetype pos, LongLineEditChunk&& chunk);
    LongLineEditChunk take(qsizetype pos, qsizetype count);
    void remove(qsizetype pos, qsizetype count);

private:
    void widen();
    void insertNarrow(qsizetype pos, QByteArrayView text);

    QByteArray m_latin1;
    QString m_utf16;
    bool m_wide = false;
};

// Widens Latin-1 bytes to UTF-16; large results are written into huge pages.
QString longLineEditWiden(QByteArrayView latin1);

// The system layer's huge-page advice (adviseHugePages) for a large, not yet touched block of
// the field's storage, so that first writes run at memory speed.
void longLineEditAdviseHugePages(void* data, qsizetype bytes);

// Unmapping tens of megabytes costs milliseconds on the UI thread; a pool thread releases large
// buffers instead, so replacing a long text is not slowed by freeing the old one.
template <typename T> void longLineEditRelease(T&& value, qsizetype bytes) {
    if (bytes < (qsizetype(4) << 20))
        return;
    QThreadPool::globalInstance()->start([held = std::forward<T>(value)]() mutable {
        T released = std::move(held);
        Q_UNUSED(released);
    });
}
