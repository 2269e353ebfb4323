#include "LongLineControl.h"

#include "BusyCursor.h"
#include "LongLineEditMimeData.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <optional>
#include <utility>

namespace {

// Selections above this size reach the X11 primary selection on request only, so that selecting a
// whole long text with the mouse or Ctrl+A does not convert it on every selection change.
constexpr qsizetype EagerPrimaryLimit = 64 * 1024;
// Pasting our own text of more characters than this shows the busy cursor.
constexpr qsizetype BusyPasteLimit = 1024 * 1024;
// A grapheme cluster longer than this is treated as several.
constexpr qsizetype GraphemeWindow = 32;

// Judged on the first code point, so that a character outside the BMP typed in one event counts.
bool startsPrintable(const QString& text) {
    if (text.isEmpty())
        return false;
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::isPrint(QChar::surrogateToUcs4(text.at(0), text.at(1)));
    return text.at(0).isPrint();
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c < 0xe000;
}

LongLineEditChunk joined(LongLineEditChunk first, const LongLineEditChunk& second) {
    if (!first.isWide && !second.isWide) {
        first.narrow += second.narrow;
        return first;
    }
    LongLineEditChunk out;
    out.isWide = true;
    out.wide = first.toString() + second.toString();
    return out;
}

LongLineEditSource sourceOf(const LongLineEditChunk& chunk) {
    return chunk.isWide ? LongLineEditSource(chunk.wide) : LongLineEditSource::latin1(chunk.narrow);
}

// Serves a large selection to the X11 primary selection only when another program asks for
// it, and only while the field still holds the text that was selected.
class SelectionOnRequest : public QMimeData {
public:
    SelectionOnRequest(const LongLineControl* control, qsizetype start, qsizetype length)
        : m_control(const_cast<LongLineControl*>(control))
        , m_generation(control->generation())
        , m_start(start)
        , m_length(length) {}

    bool hasFormat(const QString& mimeType) const override {
        return mimeType.startsWith(QLatin1String("text/plain"));
    }
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        Q_UNUSED(type);
        if (!hasFormat(mimeType))
            return {};
        if (!m_control || m_control->generation() != m_generation)
            return QString();
        return m_control->textSlice(m_start, m_length);
    }

private:
    QPointer<LongLineControl> m_control;
    quint64 m_generation;
    qsizetype m_start;
    qsizetype m_length;
};

} // namespace

LongLineControl::LongLineControl(QObject* parent)
    : QObject(parent) {}

LongLineControl::~LongLineControl() = default;

// ---- The one place that reports changes -------------------------------------------------------

LongLineControl::Snapshot LongLineControl::snapshot() const {
    const bool selected = hasSelectedText();
    return {m_cursor, selected ? selectionStart() : -1, selected ? selectionEnd() : -1,
            m_generation};
}

void LongLineControl::finishChange(const Snapshot& before, bool userEdit) {
    const Snapshot after = snapshot();
    const bool textChanged = after.generation != before.generation;
    const bool cursorMoved = after.cursor != before.cursor;
    const bool selectionMoved = after.start != before.start || after.end != before.end;
    if (!textChanged && !cursorMoved && !selectionMoved)
        return;
    emit displayChanged(textChanged, cursorMoved);
    if (textChanged) {
        emit this->textChanged();
        if (userEdit)
            emit textEdited();
    }
    if (cursorMoved)
        emit cursorPositionChanged(before.cursor, after.cursor);
    if (selectionMoved)
        emit selectionChanged();
}

// ---- Text --------------------------------------------------------------------------------------

void LongLineControl::setText(const QString& text) {
    replaceAll(nullptr, &text);
}

void LongLineControl::setLatin1Text(QByteArray text) {
    replaceAll(&text, nullptr);
}

void LongLineControl::replaceAll(QByteArray* latin1, const QString* text) {
    const Snapshot before = snapshot();
    if (latin1)
        m_text.setLatin1(std::move(*latin1));
    else
        m_text.setText(*text);
    resetUndo();
    m_cursor = m_anchor = 0;
    ++m_generation;
    finishChange(before, false);
}

void LongLineControl::resetUndo() {
    qsizetype bytes = 0;
    for (const Edit& edit : m_undo)
        bytes += edit.removed.narrow.size() + edit.removed.wide.size() * 2 +
                 edit.inserted.narrow.size() + edit.inserted.wide.size() * 2;
    longLineEditRelease(std::exchange(m_undo, {}), bytes);
    m_undoDone = 0;
    m_mergeOpen = false;
}

// ---- Caret and selection -----------------------------------------------------------------------

void LongLineControl::moveCursor(qsizetype pos, bool mark) {
    separateUndo();
    setCursorAndAnchor(pos, mark ? m_anchor : pos);
}

void LongLineControl::setSelection(qsizetype start, qsizetype length) {
    start = qBound(qsizetype(0), start, m_text.size());
    const qsizetype end = qBound(qsizetype(0), start + length, m_text.size());
    setCursorAndAnchor(end, start);
}

void LongLineControl::setCursorAndAnchor(qsizetype cursor, qsizetype anchor) {
    const Snapshot before = snapshot();
    m_cursor = qBound(qsizetype(0), cursor, m_text.size());
    m_anchor = qBound(qsizetype(0), anchor, m_text.size());
    finishChange(before, false);
}

qsizetype LongLineControl::nextCharacter(qsizetype pos) const {
    if (pos >= m_text.size())
        return m_text.size();
    const QString window = m_text.slice(pos, GraphemeWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(0);
    const qsizetype step = finder.toNextBoundary();
    return pos + (step > 0 ? step : 1);
}

qsizetype LongLineControl::previousCharacter(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    const qsizetype from = qMax<qsizetype>(0, pos - GraphemeWindow);
    const QString window = m_text.slice(from, pos - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(window.size());
    const qsizetype back = finder.toPreviousBoundary();
    return back >= 0 ? from + back : pos - 1;
}

int LongLineControl::characterClass(qsizetype pos) const {
    const QChar c(m_text.at(pos));
    if (c.isSpace())
        return 0;
    if (c.isLetterOrNumber() || c.isMark() || c == u'_' || c.isSurrogate())
        return 1;
    return 2;
}

qsizetype LongLineControl::nextWord(qsizetype pos) const {
    const qsizetype n = m_text.size();
    if (pos >= n)
        return n;
    const int cls = characterClass(pos);
    if (cls != 0) {
        while (pos < n && characterClass(pos) == cls)
            ++pos;
    }
    while (pos < n && characterClass(pos) == 0)
        ++pos;
    return pos;
}

qsizetype LongLineControl::previousWord(qsizetype pos) const {
    while (pos > 0 && characterClass(pos - 1) == 0)
        --pos;
    if (pos == 0)
        return 0;
    const int cls = characterClass(pos - 1);
    while (pos > 0 && characterClass(pos - 1) == cls)
        --pos;
    return pos;
}

// ---- Editing and undo --------------------------------------------------------------------------

// Storage, undo merging and the report for accessibility; the signals come from finishChange().
void LongLineControl::replace(qsizetype pos, qsizetype count, const LongLineEditSource& text,
                              EditKind kind) {
    if (count == 0 && text.isEmpty())
        return;
    const Snapshot before = snapshot();
    const bool canMerge =
        m_mergeOpen && m_undoDone > 0 && m_undoDone == m_undo.size() && m_undo.back().kind == kind;
    const Edit* last = canMerge ? &m_undo.back() : nullptr;
    bool merge = false;
    if (last && kind == EditKind::Typing)
        merge = count == 0 && last->pos + last->insertedLength == pos;
    else if (last && kind == EditKind::Backspace)
        merge = text.isEmpty() && last->insertedLength == 0 && pos + count == last->pos;
    else if (last && kind == EditKind::Delete)
        merge = text.isEmpty() && last->insertedLength == 0 && pos == last->pos;

    const bool report = QAccessible::isActive() && count + text.size() <= EagerPrimaryLimit;
    LongLineEditChunk removed = m_text.take(pos, count);
    const QString removedText = report ? removed.toString() : QString();
    m_text.insert(pos, text);
    const qsizetype cursorAfter = pos + text.size();

    if (merge) {
        Edit& top = m_undo.back();
        if (kind == EditKind::Typing) {
            top.insertedLength += text.size();
        } else if (kind == EditKind::Backspace) {
            top.removed = joined(std::move(removed), top.removed);
            top.pos = pos;
            top.removedLength += count;
        } else {
            top.removed = joined(std::move(top.removed), removed);
            top.removedLength += count;
        }
        top.cursorAfter = cursorAfter;
    } else {
        m_undo.resize(m_undoDone);
        Edit edit;
        edit.pos = pos;
        edit.removedLength = count;
        edit.insertedLength = text.size();
        edit.removed = std::move(removed);
        edit.cursorBefore = m_cursor;
        edit.anchorBefore = m_anchor;
        edit.cursorAfter = cursorAfter;
        edit.kind = kind;
        m_undo.push_back(std::move(edit));
        m_undoDone = m_undo.size();
    }
    m_mergeOpen = kind != EditKind::Other;

    m_cursor = m_anchor = cursorAfter;
    ++m_generation;
    if (report)
        emit textReplaced(pos, removedText, text.toString());
    finishChange(before, true);
}

void LongLineControl::removeSelection(EditKind kind) {
    if (hasSelectedText())
        replace(selectionStart(), selectionLength(), {}, kind);
}

void LongLineControl::removeSelection() {
    separateUndo();
    removeSelection(EditKind::Other);
}

void LongLineControl::clear() {
    separateUndo();
    replace(0, m_text.size(), {}, EditKind::Other);
    separateUndo();
}

void LongLineControl::typeText(const QString& text) {
    if (hasSelectedText()) {
        separateUndo();
        replace(selectionStart(), selectionLength(), text, EditKind::Typing);
    } else {
        replace(m_cursor, 0, text, EditKind::Typing);
    }
}

void LongLineControl::insert(const QString& text) {
    insert(LongLineEditSource(text));
}

void LongLineControl::insert(const LongLineEditSource& text) {
    separateUndo();
    replace(selectionStart(), selectionLength(), text, EditKind::Other);
    separateUndo();
}

void LongLineControl::backspace() {
    if (hasSelectedText()) {
        removeSelection();
        return;
    }
    if (m_cursor == 0)
        return;
    // Backspace takes back one code point, so a combining mark can be removed on its own.
    qsizetype from = m_cursor - 1;
    if (from > 0 && isLowSurrogate(m_text.at(from)) && isHighSurrogate(m_text.at(from - 1)))
        --from;
    replace(from, m_cursor - from, {}, EditKind::Backspace);
}

void LongLineControl::del() {
    if (hasSelectedText()) {
        removeSelection();
        return;
    }
    if (m_cursor < m_text.size())
        replace(m_cursor, nextCharacter(m_cursor) - m_cursor, {}, EditKind::Delete);
}

void LongLineControl::undo() {
    if (!isUndoAvailable())
        return;
    separateUndo();
    const Snapshot before = snapshot();
    Edit& edit = m_undo[--m_undoDone];
    edit.inserted = m_text.take(edit.pos, edit.insertedLength);
    m_text.insert(edit.pos, std::move(edit.removed));
    m_cursor = edit.cursorBefore;
    m_anchor = edit.anchorBefore;
    ++m_generation;
    finishChange(before, true);
}

void LongLineControl::redo() {
    if (!isRedoAvailable())
        return;
    separateUndo();
    const Snapshot before = snapshot();
    Edit& edit = m_undo[m_undoDone++];
    edit.removed = m_text.take(edit.pos, edit.removedLength);
    m_text.insert(edit.pos, std::move(edit.inserted));
    m_cursor = m_anchor = edit.cursorAfter;
    ++m_generation;
    finishChange(before, true);
}

// ---- Clipboard ---------------------------------------------------------------------------------

QMimeData* LongLineControl::wholeTextMimeData() const {
    return new LongLineEditMimeData(m_text.copy(0, m_text.size()));
}

QMimeData* LongLineControl::selectionMimeData() const {
    if (selectionLength() > EagerPrimaryLimit)
        return new LongLineEditMimeData(m_text.copy(selectionStart(), selectionLength()));
    auto* mime = new QMimeData;
    mime->setText(selectedText());
    return mime;
}

void LongLineControl::copy() const {
    if (hasSelectedText())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData(), QClipboard::Clipboard);
}

void LongLineControl::cut() {
    if (m_readOnly || !hasSelectedText())
        return;
    copy();
    removeSelection();
}

void LongLineControl::copySelectionToPrimary() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !hasSelectedText())
        return;
    if (selectionLength() <= EagerPrimaryLimit)
        clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
    else
        clipboard->setMimeData(new SelectionOnRequest(this, selectionStart(), selectionLength()),
                               QClipboard::Selection);
}

void LongLineControl::paste(QClipboard::Mode mode) {
    if (m_readOnly)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Our own copy goes back in byte for byte, without passing through UTF-16.
    if (const auto* ours = dynamic_cast<const LongLineEditMimeData*>(clipboard->mimeData(mode))) {
        const LongLineEditChunk& chunk = ours->chunk();
        if (chunk.isEmpty() && !hasSelectedText())
            return;
        std::optional<BusyCursor> busy;
        if (chunk.size() > BusyPasteLimit)
            busy.emplace();
        insert(sourceOf(chunk));
        return;
    }
    // Another program's text of tens of millions of characters takes seconds to
    // arrive and to be stored; how long it is shows only once it is here.
    const BusyCursor busy;
    const QString clip = clipboard->text(mode);
    if (clip.isEmpty() && !hasSelectedText())
        return;
    insert(clip);
}

// ---- Keys --------------------------------------------------------------------------------------

bool LongLineControl::isOwnKey(const QKeyEvent* key) {
    const bool printable =
        startsPrintable(key->text()) && !(key->modifiers() & Qt::ControlModifier);
    static constexpr QKeySequence::StandardKey Ours[] = {QKeySequence::Copy,
                                                         QKeySequence::Paste,
                                                         QKeySequence::Cut,
                                                         QKeySequence::Undo,
                                                         QKeySequence::Redo,
                                                         QKeySequence::SelectAll,
                                                         QKeySequence::Delete,
                                                         QKeySequence::DeleteStartOfWord,
                                                         QKeySequence::DeleteEndOfWord,
                                                         QKeySequence::MoveToNextWord,
                                                         QKeySequence::MoveToPreviousWord,
                                                         QKeySequence::SelectNextWord,
                                                         QKeySequence::SelectPreviousWord,
                                                         QKeySequence::MoveToStartOfLine,
                                                         QKeySequence::MoveToEndOfLine,
                                                         QKeySequence::SelectStartOfLine,
                                                         QKeySequence::SelectEndOfLine,
                                                         QKeySequence::MoveToStartOfDocument,
                                                         QKeySequence::MoveToEndOfDocument,
                                                         QKeySequence::SelectStartOfDocument,
                                                         QKeySequence::SelectEndOfDocument};
    bool ours = printable || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                key->key() == Qt::Key_Backspace;
    for (QKeySequence::StandardKey k : Ours)
        ours = ours || key->matches(k);
    return ours;
}

bool LongLineControl::processKeyEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return false;
    const bool selectionKey =
        e->modifiers() & Qt::ShiftModifier || e->matches(QKeySequence::SelectAll);
    if (!processMoveKey(e) && !processEditKey(e))
        return false;
    if (selectionKey)
        copySelectionToPrimary();
    return true;
}

bool LongLineControl::processMoveKey(QKeyEvent* e) {
    using K = QKeySequence;
    const bool rtl = m_direction == Qt::RightToLeft;
    if (e->matches(K::SelectAll)) {
        selectAll();
    } else if (e->matches(K::MoveToNextChar)) {
        moveCursor(hasSelectedText() ? (rtl ? selectionStart() : selectionEnd())
                   : rtl             ? previousCharacter(m_cursor)
                                     : nextCharacter(m_cursor),
                   false);
    } else if (e->matches(K::MoveToPreviousChar)) {
        moveCursor(hasSelectedText() ? (rtl ? selectionEnd() : selectionStart())
                   : rtl             ? nextCharacter(m_cursor)
                                     : previousCharacter(m_cursor),
                   false);
    } else if (e->matches(K::SelectNextChar)) {
        moveCursor(rtl ? previousCharacter(m_cursor) : nextCharacter(m_cursor), true);
    } else if (e->matches(K::SelectPreviousChar)) {
        moveCursor(rtl ? nextCharacter(m_cursor) : previousCharacter(m_cursor), true);
    } else if (e->matches(K::MoveToNextWord)) {
        moveCursor(rtl ? previousWord(m_cursor) : nextWord(m_cursor), false);
    } else if (e->matches(K::MoveToPreviousWord)) {
        moveCursor(rtl ? nextWord(m_cursor) : previousWord(m_cursor), false);
    } else if (e->matches(K::SelectNextWord)) {
        moveCursor(rtl ? previousWord(m_cursor) : nextWord(m_cursor), true);
    } else if (e->matches(K::SelectPreviousWord)) {
        moveCursor(rtl ? nextWord(m_cursor) : previousWord(m_cursor), true);
    } else if (e->matches(K::MoveToStartOfLine) || e->matches(K::MoveToStartOfBlock) ||
               e->matches(K::MoveToStartOfDocument)) {
        moveCursor(0, false);
    } else if (e->matches(K::MoveToEndOfLine) || e->matches(K::MoveToEndOfBlock) ||
               e->matches(K::MoveToEndOfDocument)) {
        moveCursor(m_text.size(), false);
    } else if (e->matches(K::SelectStartOfLine) || e->matches(K::SelectStartOfBlock) ||
               e->matches(K::SelectStartOfDocument)) {
        moveCursor(0, true);
    } else if (e->matches(K::SelectEndOfLine) || e->matches(K::SelectEndOfBlock) ||
               e->matches(K::SelectEndOfDocument)) {
        moveCursor(m_text.size(), true);
    } else {
        return false;
    }
    return true;
}

bool LongLineControl::processEditKey(QKeyEvent* e) {
    using K = QKeySequence;
    if (e->matches(K::Copy)) {
        copy();
        return true;
    }
    if (e->matches(K::Undo) || e->matches(K::Redo) || e->matches(K::Cut) || e->matches(K::Paste) ||
        e->matches(K::Delete) || e->matches(K::DeleteStartOfWord) ||
        e->matches(K::DeleteEndOfWord) || e->key() == Qt::Key_Backspace) {
        if (m_readOnly)
            return true;
        if (e->matches(K::Undo)) {
            undo();
        } else if (e->matches(K::Redo)) {
            redo();
        } else if (e->matches(K::Cut)) {
            cut();
        } else if (e->matches(K::Paste)) {
            paste();
        } else if (e->matches(K::Delete)) {
            del();
        } else if (e->matches(K::DeleteStartOfWord)) {
            if (!hasSelectedText())
                setCursorAndAnchor(previousWord(m_cursor), m_cursor);
            removeSelection();
        } else if (e->matches(K::DeleteEndOfWord)) {
            if (!hasSelectedText())
                setCursorAndAnchor(nextWord(m_cursor), m_cursor);
            removeSelection();
        } else {
            const auto mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
            if (mods != Qt::NoModifier)
                return false;
            backspace();
        }
        return true;
    }
    const QString text = e->text();
    const bool control = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (startsPrintable(text) && !control) {
        if (!m_readOnly)
            typeText(text);
        return true;
    }
    return false;
}
