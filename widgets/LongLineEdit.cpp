#include "LongLineEdit.h"

#include "BusyCursor.h"
#include "ClassicPaint.h"
#include "LongLineEditAccessible.h"
#include "LongLineEditMimeData.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>

#include <limits>
#include <optional>
#include <utility>

namespace {

// The text margins QLineEdit keeps inside its contents rectangle.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;
// Selections above this size reach the X11 primary selection on request only, so that selecting a
// whole long text with the mouse or Ctrl+A does not convert it on every selection change.
constexpr qsizetype EagerPrimaryLimit = 64 * 1024;
// Pasting our own text of more characters than this shows the busy cursor.
constexpr qsizetype BusyPasteLimit = 1024 * 1024;
// How many characters around the caret input methods see.
constexpr qsizetype SurroundingRadius = 512;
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

QString withShortcut(const char* text, QKeySequence::StandardKey key) {
    QString label = QCoreApplication::translate("QLineEdit", text);
    const QKeySequence sequence(key);
    if (!sequence.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
        label += u'\t' + sequence.toString(QKeySequence::NativeText);
    return label;
}

} // namespace

// Serves a large selection to the X11 primary selection only when another program asks for
// it, and only while the field still holds the text that was selected.
class LongLineEditSelectionData : public QMimeData {
public:
    LongLineEditSelectionData(const LongLineEdit* edit, qsizetype start, qsizetype length)
        : m_edit(const_cast<LongLineEdit*>(edit))
        , m_generation(edit->m_generation)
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
        if (!m_edit || m_edit->m_generation != m_generation)
            return QString();
        return m_edit->m_text.slice(m_start, m_length);
    }

private:
    QPointer<LongLineEdit> m_edit;
    quint64 m_generation;
    qsizetype m_start;
    qsizetype m_length;
};

LongLineEdit::LongLineEdit(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setInputMethodHints(Qt::ImhNone);
    setAcceptDrops(true);
    installLongLineEditAccessibility();
}

LongLineEdit::~LongLineEdit() = default;

// ---- Text --------------------------------------------------------------------------------------

QString LongLineEdit::text() const {
    return m_text.toString();
}

void LongLineEdit::setText(const QString& text) {
    replaceAll([&] { m_text.setText(text); });
}

void LongLineEdit::setLatin1Text(QByteArray text) {
    replaceAll([&] { m_text.setLatin1(std::move(text)); });
}

// A new text from the program, not the user: no undo history, and, as the
// classic edit control does when its text is set, the caret at the start with
// the start of the text in view.
void LongLineEdit::replaceAll(const std::function<void()>& store) {
    const qsizetype oldCursor = m_cursor;
    const bool hadSelection = hasSelectedText();
    store();
    resetUndo();
    m_cursor = m_anchor = 0;
    m_scroll = 0;
    textChangedBy(false);
    if (oldCursor != m_cursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    if (hadSelection)
        emit selectionChanged();
}

void LongLineEdit::resetUndo() {
    qsizetype bytes = 0;
    for (const Edit& edit : m_undo)
        bytes += edit.removed.narrow.size() + edit.removed.wide.size() * 2 +
                 edit.inserted.narrow.size() + edit.inserted.wide.size() * 2;
    longLineEditRelease(std::exchange(m_undo, {}), bytes);
    m_undoDone = 0;
    m_mergeOpen = false;
}

void LongLineEdit::clear() {
    separateUndo();
    replace(0, m_text.size(), {}, EditKind::Other);
    separateUndo();
}

void LongLineEdit::setReadOnly(bool readOnly) {
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    updateInputMethodEnabled();
    restartBlink();
    update();
}

void LongLineEdit::updateInputMethodEnabled() {
    setAttribute(Qt::WA_InputMethodEnabled, !m_readOnly);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
}

QString LongLineEdit::selectedText() const {
    return m_text.slice(selectionStart(), selectionLength());
}

// ---- Cursor and selection ----------------------------------------------------------------------

void LongLineEdit::setCursorPosition(qsizetype pos) {
    moveCursor(pos, false);
}

void LongLineEdit::setSelection(qsizetype start, qsizetype length) {
    start = qBound(qsizetype(0), start, m_text.size());
    const qsizetype end = qBound(qsizetype(0), start + length, m_text.size());
    setCursorAndAnchor(end, start);
}

void LongLineEdit::deselect() {
    setCursorAndAnchor(m_cursor, m_cursor);
}

void LongLineEdit::selectAll() {
    setCursorAndAnchor(m_text.size(), 0);
}

void LongLineEdit::moveCursor(qsizetype pos, bool mark) {
    separateUndo();
    setCursorAndAnchor(pos, mark ? m_anchor : pos);
}

void LongLineEdit::setCursorAndAnchor(qsizetype cursor, qsizetype anchor) {
    cursor = qBound(qsizetype(0), cursor, m_text.size());
    anchor = qBound(qsizetype(0), anchor, m_text.size());
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    m_cursor = cursor;
    m_anchor = anchor;
    ensureCursorVisible();
    restartBlink();
    update();
    if (oldCursor != m_cursor) {
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent event(this, int(qMin<qsizetype>(m_cursor, INT_MAX)));
            QAccessible::updateAccessibility(&event);
        }
        emit cursorPositionChanged(oldCursor, m_cursor);
    }
    if (oldStart != selectionStart() || oldEnd != selectionEnd())
        emit selectionChanged();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                               Qt::ImAnchorPosition | Qt::ImSurroundingText |
                                               Qt::ImCurrentSelection);
}

qsizetype LongLineEdit::nextCharacter(qsizetype pos) const {
    if (pos >= m_text.size())
        return m_text.size();
    const QString window = m_text.slice(pos, GraphemeWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(0);
    const qsizetype step = finder.toNextBoundary();
    return pos + (step > 0 ? step : 1);
}

qsizetype LongLineEdit::previousCharacter(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    const qsizetype from = qMax<qsizetype>(0, pos - GraphemeWindow);
    const QString window = m_text.slice(from, pos - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(window.size());
    const qsizetype back = finder.toPreviousBoundary();
    return back >= 0 ? from + back : pos - 1;
}

// 0: white space, 1: letters, digits and marks, 2: anything else. Words are runs of one class.
int LongLineEdit::characterClass(qsizetype pos) const {
    const QChar c(m_text.at(pos));
    if (c.isSpace())
        return 0;
    if (c.isLetterOrNumber() || c.isMark() || c == u'_' || c.isSurrogate())
        return 1;
    return 2;
}

qsizetype LongLineEdit::nextWord(qsizetype pos) const {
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

qsizetype LongLineEdit::previousWord(qsizetype pos) const {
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

void LongLineEdit::replace(qsizetype pos, qsizetype count, const LongLineEditSource& text,
                           EditKind kind) {
    if (count == 0 && text.isEmpty())
        return;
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

    LongLineEditChunk removed = m_text.take(pos, count);
    const QString removedText =
        QAccessible::isActive() && count <= EagerPrimaryLimit ? removed.toString() : QString();
    m_text.insert(pos, text);
    const qsizetype cursorAfter = pos + text.size();
    if (QAccessible::isActive() && count + text.size() <= EagerPrimaryLimit) {
        if (count > 0) {
            QAccessibleTextRemoveEvent event(this, int(pos), removedText);
            QAccessible::updateAccessibility(&event);
        }
        if (!text.isEmpty()) {
            QAccessibleTextInsertEvent event(this, int(pos), text.toString());
            QAccessible::updateAccessibility(&event);
        }
    }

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

    const qsizetype oldCursor = m_cursor;
    const bool hadSelection = hasSelectedText();
    m_cursor = m_anchor = cursorAfter;
    textChangedBy(true);
    if (oldCursor != m_cursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    if (hadSelection)
        emit selectionChanged();
}

void LongLineEdit::textChangedBy(bool userEdit) {
    ++m_generation;
    m_scroll = qMin(m_scroll, m_text.size());
    invalidateLayout();
    ensureCursorVisible();
    restartBlink();
    update();
    emit textChanged();
    if (userEdit)
        emit textEdited();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void LongLineEdit::removeSelection(EditKind kind) {
    if (hasSelectedText())
        replace(selectionStart(), selectionLength(), {}, kind);
}

void LongLineEdit::typeText(const QString& text) {
    if (hasSelectedText()) {
        separateUndo();
        replace(selectionStart(), selectionLength(), text, EditKind::Typing);
    } else {
        replace(m_cursor, 0, text, EditKind::Typing);
    }
}

void LongLineEdit::insert(const QString& text) {
    separateUndo();
    replace(selectionStart(), selectionLength(), text, EditKind::Other);
    separateUndo();
}

void LongLineEdit::backspace() {
    if (hasSelectedText()) {
        separateUndo();
        removeSelection(EditKind::Other);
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

void LongLineEdit::del() {
    if (hasSelectedText()) {
        separateUndo();
        removeSelection(EditKind::Other);
        return;
    }
    if (m_cursor < m_text.size())
        replace(m_cursor, nextCharacter(m_cursor) - m_cursor, {}, EditKind::Delete);
}

void LongLineEdit::undo() {
    if (!isUndoAvailable())
        return;
    separateUndo();
    Edit& edit = m_undo[--m_undoDone];
    edit.inserted = m_text.take(edit.pos, edit.insertedLength);
    m_text.insert(edit.pos, std::move(edit.removed));
    const qsizetype oldCursor = m_cursor;
    m_cursor = edit.cursorBefore;
    m_anchor = edit.anchorBefore;
    textChangedBy(true);
    if (oldCursor != m_cursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    emit selectionChanged();
}

void LongLineEdit::redo() {
    if (!isRedoAvailable())
        return;
    separateUndo();
    Edit& edit = m_undo[m_undoDone++];
    edit.removed = m_text.take(edit.pos, edit.removedLength);
    m_text.insert(edit.pos, std::move(edit.inserted));
    const qsizetype oldCursor = m_cursor;
    const bool hadSelection = hasSelectedText();
    m_cursor = m_anchor = edit.cursorAfter;
    textChangedBy(true);
    if (oldCursor != m_cursor)
        emit cursorPositionChanged(oldCursor, m_cursor);
    if (hadSelection)
        emit selectionChanged();
}

// ---- Clipboard ---------------------------------------------------------------------------------

void LongLineEdit::copy() const {
    copyTo(QClipboard::Clipboard);
}

void LongLineEdit::cut() {
    if (m_readOnly || !hasSelectedText())
        return;
    copy();
    separateUndo();
    removeSelection(EditKind::Other);
}

void LongLineEdit::paste() {
    pasteFrom(QClipboard::Clipboard);
}

void LongLineEdit::copyAll() const {
    QGuiApplication::clipboard()->setMimeData(wholeTextMimeData());
}

QMimeData* LongLineEdit::wholeTextMimeData() const {
    return new LongLineEditMimeData(m_text.copy(0, m_text.size()));
}

QMimeData* LongLineEdit::selectionMimeData() const {
    if (selectionLength() > EagerPrimaryLimit)
        return new LongLineEditMimeData(m_text.copy(selectionStart(), selectionLength()));
    auto* mime = new QMimeData;
    mime->setText(selectedText());
    return mime;
}

void LongLineEdit::copyTo(QClipboard::Mode mode) const {
    if (hasSelectedText())
        QGuiApplication::clipboard()->setMimeData(selectionMimeData(), mode);
}

void LongLineEdit::copySelectionToPrimary() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !hasSelectedText())
        return;
    if (selectionLength() <= EagerPrimaryLimit)
        copyTo(QClipboard::Selection);
    else
        clipboard->setMimeData(
            new LongLineEditSelectionData(this, selectionStart(), selectionLength()),
            QClipboard::Selection);
}

void LongLineEdit::pasteFrom(QClipboard::Mode mode) {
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
        separateUndo();
        replace(selectionStart(), selectionLength(),
                chunk.isWide ? LongLineEditSource(chunk.wide)
                             : LongLineEditSource::latin1(chunk.narrow),
                EditKind::Other);
        separateUndo();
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

// ---- Layout of the visible slice ---------------------------------------------------------------

void LongLineEdit::initStyleOption(QStyleOptionFrame* option) const {
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_readOnly)
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QRect LongLineEdit::textRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.adjusted(HorizontalMargin, 0, -HorizontalMargin, 0);
}

// The text cell stands at the top of the field, one pixel below the frame, as in the classic
// edit control, with the baseline where the classic cell has it (classicTextCell); a label
// placed three pixels below the field's top shares that baseline. Returns the top of Qt's line,
// which is drawn from there.
int LongLineEdit::textBaselineTop() const {
    return textRect().y() + VerticalMargin + classicTextCell(font()).ascent -
           fontMetrics().ascent();
}

int LongLineEdit::caretWidth() const {
    return style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
}

void LongLineEdit::invalidateLayout() {
    m_layout.reset();
}

QTextLayout* LongLineEdit::layoutFrom(qsizetype start, qsizetype count) const {
    // Never end the slice between the two halves of a surrogate pair.
    qsizetype end = qMin(start + count, m_text.size());
    if (end < m_text.size() && end > start && isHighSurrogate(m_text.at(end - 1)))
        ++end;
    // Shown as QLineEdit shows them: control characters and line or paragraph separators (a
    // pasted CR LF, say) appear as spaces; the stored text keeps them.
    QString shown = m_text.slice(start, end - start);
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    auto* layout = new QTextLayout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    return layout;
}

const QTextLayout& LongLineEdit::layout() const {
    if (m_layout)
        return *m_layout;
    const int width = qMax(1, textRect().width());
    const bool preeditHere = !m_preedit.isEmpty() && m_cursor >= m_scroll;
    qsizetype count = width / 2 + 16;
    for (;;) {
        std::unique_ptr<QTextLayout> layout(layoutFrom(m_scroll, count));
        const qsizetype length = layout->text().size();
        const bool preedit = preeditHere && m_cursor <= m_scroll + length;
        if (preedit) {
            const int at = int(m_cursor - m_scroll);
            layout->setPreeditArea(at, m_preedit);
            QList<QTextLayout::FormatRange> formats = m_preeditFormats;
            for (QTextLayout::FormatRange& range : formats)
                range.start += at;
            layout->setFormats(formats);
        }
        layout->beginLayout();
        QTextLine line = layout->createLine();
        layout->endLayout();
        const bool filled = line.naturalTextWidth() >= width;
        if (filled || m_scroll + length >= m_text.size() || count > (qsizetype(1) << 24)) {
            m_layout = std::move(layout);
            m_layoutLength = length;
            return *m_layout;
        }
        count *= 2;
    }
}

qsizetype LongLineEdit::visibleLength() const {
    layout();
    return m_layoutLength;
}

int LongLineEdit::textToLayout(qsizetype pos) const {
    const QTextLayout& l = layout();
    qsizetype at = pos - m_scroll;
    if (!l.preeditAreaText().isEmpty() && pos > m_cursor)
        at += l.preeditAreaText().size();
    return int(qBound<qsizetype>(0, at, l.text().size() + l.preeditAreaText().size()));
}

qsizetype LongLineEdit::layoutToText(int layoutPos) const {
    const QTextLayout& l = layout();
    const qsizetype preedit = l.preeditAreaText().size();
    const qsizetype at = l.preeditAreaPosition();
    if (preedit == 0 || layoutPos <= at)
        return m_scroll + layoutPos;
    if (layoutPos < at + preedit)
        return m_cursor;
    return m_scroll + layoutPos - preedit;
}

// The smallest start from which the text up to end fits into width pixels.
qsizetype LongLineEdit::firstStartFitting(qsizetype end, int width) const {
    qsizetype count = width / 2 + 16;
    for (;;) {
        const qsizetype from = qMax<qsizetype>(0, end - count);
        std::unique_ptr<QTextLayout> layout(layoutFrom(from, end - from));
        layout->beginLayout();
        QTextLine line = layout->createLine();
        layout->endLayout();
        const int last = int(end - from);
        const qreal right = line.cursorToX(last);
        if (right - line.cursorToX(0) <= width) {
            if (from == 0)
                return 0;
            count *= 2;
            continue;
        }
        for (int i = 1; i <= last; ++i) {
            if (layout->isValidCursorPosition(i) && right - line.cursorToX(i) <= width)
                return from + i;
        }
        return end;
    }
}

void LongLineEdit::ensureCursorVisible() {
    const int width = qMax(1, textRect().width() - caretWidth());
    const qsizetype old = m_scroll;
    if (m_cursor < m_scroll) {
        m_scroll = m_cursor;
        invalidateLayout();
    } else {
        const QTextLayout& l = layout();
        const qsizetype shown = m_layoutLength;
        const int caret =
            textToLayout(m_cursor) + (l.preeditAreaText().isEmpty() ? 0 : m_preeditCursor);
        if (m_cursor - m_scroll > shown || l.lineAt(0).cursorToX(caret) > width) {
            m_scroll = firstStartFitting(m_cursor, width);
            invalidateLayout();
        }
    }
    // Keep the field filled up to its right edge when the end of the text comes into view.
    if (m_scroll > 0) {
        const qsizetype fill = firstStartFitting(m_text.size(), width);
        if (fill < m_scroll)
            m_scroll = fill;
    }
    if (m_scroll != old)
        invalidateLayout();
}

qsizetype LongLineEdit::positionAt(int x) const {
    const QTextLayout& l = layout();
    const int at = l.lineAt(0).xToCursor(x - textRect().left(), QTextLine::CursorBetweenCharacters);
    return qBound<qsizetype>(0, layoutToText(at), m_text.size());
}

int LongLineEdit::xForPosition(qsizetype pos) const {
    const QTextLayout& l = layout();
    return textRect().left() + qRound(l.lineAt(0).cursorToX(textToLayout(pos)));
}

QRect LongLineEdit::cursorRect() const {
    const QTextLayout& l = layout();
    const int caret =
        textToLayout(m_cursor) + (l.preeditAreaText().isEmpty() ? 0 : m_preeditCursor);
    const int x = textRect().left() + qRound(l.lineAt(0).cursorToX(caret));
    return QRect(x - 1, textBaselineTop(), caretWidth() + 2, fontMetrics().height());
}

// ---- Painting ----------------------------------------------------------------------------------

QSize LongLineEdit::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int h = qMax(fm.height(), qMax(14, iconSize - 2)) + 2 * VerticalMargin;
    const int w = fm.horizontalAdvance(u'x') * 17 + 2 * HorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize LongLineEdit::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    const int h = fm.height() + qMax(2 * VerticalMargin, fm.leading());
    const int w = fm.maxWidth() + 2 * HorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

void LongLineEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The classic sunken two-line frame, in whole device pixels at every scale.
    const QPalette& pal = palette();
    drawEdge(painter, rect(),
             {{pal.color(QPalette::Dark), pal.color(QPalette::Light)},
              {pal.color(QPalette::Shadow), pal.color(QPalette::Midlight)}});
    fillInsideEdge(painter, rect(), 2,
                   pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));

    const QRect r = textRect();
    painter.setClipRect(r);
    const QTextLayout& l = layout();
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));

    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText() && l.preeditAreaText().isEmpty()) {
        const qsizetype from = qMax(selectionStart(), m_scroll);
        const qsizetype to = qMin(selectionEnd(), m_scroll + m_layoutLength);
        if (to > from) {
            QTextLayout::FormatRange range;
            range.start = int(from - m_scroll);
            range.length = int(to - from);
            range.format.setBackground(palette().brush(group, QPalette::Highlight));
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            selections.append(range);
        }
    }
    const QPointF origin(r.left(), textBaselineTop());
    l.draw(&painter, origin, selections);

    const bool caretVisible = l.preeditAreaText().isEmpty() || m_preeditCursorVisible;
    if (hasFocus() && m_caretShown && !m_readOnly && caretVisible) {
        const int caret =
            textToLayout(m_cursor) + (l.preeditAreaText().isEmpty() ? 0 : m_preeditCursor);
        l.drawCursor(&painter, origin, caret, caretWidth());
    }
}

void LongLineEdit::resizeEvent(QResizeEvent*) {
    invalidateLayout();
    ensureCursorVisible();
}

void LongLineEdit::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        invalidateLayout();
        updateGeometry();
        ensureCursorVisible();
        update();
        break;
    case QEvent::EnabledChange:
        restartBlink();
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(e);
}

void LongLineEdit::restartBlink() {
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && !m_readOnly && isEnabled() && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void LongLineEdit::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        update(cursorRect());
    } else if (e->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(e);
    }
}

// ---- Keyboard ----------------------------------------------------------------------------------

bool LongLineEdit::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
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
        if (ours) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

bool LongLineEdit::handleMoveKey(QKeyEvent* e) {
    using K = QKeySequence;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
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

bool LongLineEdit::handleEditKey(QKeyEvent* e) {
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
            separateUndo();
            removeSelection(EditKind::Other);
        } else if (e->matches(K::DeleteEndOfWord)) {
            if (!hasSelectedText())
                setCursorAndAnchor(nextWord(m_cursor), m_cursor);
            separateUndo();
            removeSelection(EditKind::Other);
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

void LongLineEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit returnPressed();
        emit editingFinished();
        e->ignore();
        return;
    }
    const bool selectionKey =
        e->modifiers() & Qt::ShiftModifier || e->matches(QKeySequence::SelectAll);
    if (handleMoveKey(e) || handleEditKey(e)) {
        if (selectionKey)
            copySelectionToPrimary();
        e->accept();
        return;
    }
    e->ignore();
}

// ---- Mouse -------------------------------------------------------------------------------------

void LongLineEdit::mousePressEvent(QMouseEvent* e) {
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (e->button() == Qt::RightButton)
        return;
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton && m_tripleClickTimer.isActive() &&
        (at - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        copySelectionToPrimary();
        return;
    }
    const bool mark = e->modifiers() & Qt::ShiftModifier;
    const qsizetype pos = positionAt(at.x());
    // A press inside the selection may start dragging it; the caret moves on release instead.
    if (e->button() == Qt::LeftButton && !mark && hasSelectedText() && pos > selectionStart() &&
        pos < selectionEnd()) {
        m_dragCandidate = true;
        m_dragStart = at;
        return;
    }
    moveCursor(pos, mark);
    m_selectingByMouse = e->button() == Qt::LeftButton;
}

void LongLineEdit::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragCandidate && (e->buttons() & Qt::LeftButton)) {
        if ((e->position().toPoint() - m_dragStart).manhattanLength() >
            QApplication::startDragDistance()) {
            m_dragCandidate = false;
            startDrag();
        }
        return;
    }
    if (m_selectingByMouse && (e->buttons() & Qt::LeftButton))
        moveCursor(positionAt(e->position().toPoint().x()), true);
}

void LongLineEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_dragCandidate) {
        m_dragCandidate = false;
        moveCursor(positionAt(e->position().toPoint().x()), false);
    } else if (e->button() == Qt::LeftButton) {
        m_selectingByMouse = false;
        copySelectionToPrimary();
    } else if (e->button() == Qt::MiddleButton && !m_readOnly &&
               QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteFrom(QClipboard::Selection);
    }
}

void LongLineEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const qsizetype n = m_text.size();
    if (n == 0)
        return;
    qsizetype pos = qMin(positionAt(e->position().toPoint().x()), n - 1);
    const int cls = characterClass(pos);
    qsizetype start = pos;
    qsizetype end = pos + 1;
    while (start > 0 && characterClass(start - 1) == cls)
        --start;
    while (end < n && characterClass(end) == cls)
        ++end;
    separateUndo();
    setCursorAndAnchor(end, start);
    copySelectionToPrimary();
    m_tripleClickPoint = e->position().toPoint();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
}

// ---- Drag and drop -----------------------------------------------------------------------------

void LongLineEdit::startDrag() {
    auto* drag = new QDrag(this);
    drag->setMimeData(selectionMimeData());
    const Qt::DropActions actions = m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction done = drag->exec(actions, Qt::MoveAction);
    // A move onto this field was carried out by dropEvent.
    if (done == Qt::MoveAction && drag->target() != this && !m_readOnly) {
        separateUndo();
        removeSelection(EditKind::Other);
    }
}

void LongLineEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_readOnly && e->mimeData()->hasText())
        e->acceptProposedAction();
}

void LongLineEdit::dragMoveEvent(QDragMoveEvent* e) {
    if (!m_readOnly && e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void LongLineEdit::dropEvent(QDropEvent* e) {
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    qsizetype pos = positionAt(e->position().toPoint().x());
    const bool moveHere = e->source() == this && e->dropAction() == Qt::MoveAction;
    if (moveHere && pos >= selectionStart() && pos <= selectionEnd()) {
        e->ignore();
        return;
    }
    const auto* ours = dynamic_cast<const LongLineEditMimeData*>(e->mimeData());
    const QString text = ours ? QString() : e->mimeData()->text();
    separateUndo();
    if (moveHere) {
        const qsizetype start = selectionStart();
        const qsizetype length = selectionLength();
        replace(start, length, {}, EditKind::Other);
        if (pos > start)
            pos -= length;
    }
    setCursorAndAnchor(pos, pos);
    if (ours)
        replace(pos, 0,
                ours->chunk().isWide ? LongLineEditSource(ours->chunk().wide)
                                     : LongLineEditSource::latin1(ours->chunk().narrow),
                EditKind::Other);
    else
        replace(pos, 0, text, EditKind::Other);
    separateUndo();
    setCursorAndAnchor(m_cursor, pos);
    e->acceptProposedAction();
}

// ---- Focus and context menu --------------------------------------------------------------------

void LongLineEdit::focusInEvent(QFocusEvent* e) {
    const Qt::FocusReason reason = e->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !hasSelectedText())
        selectAll();
    restartBlink();
    update();
    QWidget::focusInEvent(e);
}

void LongLineEdit::focusOutEvent(QFocusEvent* e) {
    const Qt::FocusReason reason = e->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    update();
    if (reason != Qt::PopupFocusReason)
        emit editingFinished();
    QWidget::focusOutEvent(e);
}

QMenu* LongLineEdit::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    QAction* action = nullptr;
    if (!m_readOnly) {
        action =
            menu->addAction(withShortcut("&Undo", QKeySequence::Undo), this, &LongLineEdit::undo);
        action->setEnabled(isUndoAvailable());
        action->setObjectName(QStringLiteral("edit-undo"));
        action =
            menu->addAction(withShortcut("&Redo", QKeySequence::Redo), this, &LongLineEdit::redo);
        action->setEnabled(isRedoAvailable());
        action->setObjectName(QStringLiteral("edit-redo"));
        menu->addSeparator();
        action = menu->addAction(withShortcut("Cu&t", QKeySequence::Cut), this, &LongLineEdit::cut);
        action->setEnabled(hasSelectedText());
        action->setObjectName(QStringLiteral("edit-cut"));
    }
    action = menu->addAction(withShortcut("&Copy", QKeySequence::Copy), this, &LongLineEdit::copy);
    action->setEnabled(hasSelectedText());
    action->setObjectName(QStringLiteral("edit-copy"));
    if (!m_readOnly) {
        action = menu->addAction(withShortcut("&Paste", QKeySequence::Paste), this,
                                 &LongLineEdit::paste);
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        action->setEnabled(clip && clip->hasText());
        action->setObjectName(QStringLiteral("edit-paste"));
        action = menu->addAction(QCoreApplication::translate("QLineEdit", "Delete"), this, [this] {
            separateUndo();
            removeSelection(EditKind::Other);
        });
        action->setEnabled(hasSelectedText());
        action->setObjectName(QStringLiteral("edit-delete"));
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    action = menu->addAction(withShortcut("Select All", QKeySequence::SelectAll), this,
                             &LongLineEdit::selectAll);
    action->setEnabled(m_text.size() > 0 && selectionLength() < m_text.size());
    action->setObjectName(QStringLiteral("select-all"));
    return menu;
}

void LongLineEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---- Input methods -----------------------------------------------------------------------------

void LongLineEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (m_readOnly) {
        e->ignore();
        return;
    }
    // Positions in the event count from the start of the surrounding text we reported.
    const qsizetype base = qMax<qsizetype>(0, m_cursor - SurroundingRadius);
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        qsizetype pos = m_cursor;
        qsizetype count = 0;
        if (e->replacementLength() > 0 || e->replacementStart() != 0) {
            pos = qBound<qsizetype>(0, m_cursor + e->replacementStart(), m_text.size());
            count = qMin<qsizetype>(e->replacementLength(), m_text.size() - pos);
        } else if (hasSelectedText()) {
            pos = selectionStart();
            count = selectionLength();
        }
        replace(pos, count, e->commitString(), EditKind::Typing);
    }
    m_preedit = e->preeditString();
    m_preeditFormats.clear();
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorVisible = true;
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = a.start;
            m_preeditCursorVisible = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({a.start, a.length, format});
        } else if (a.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            setSelection(base + a.start, a.length);
        }
    }
    invalidateLayout();
    ensureCursorVisible();
    update();
    e->accept();
}

QVariant LongLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    return inputMethodQuery(query, QVariant());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature Qt declares
QVariant LongLineEdit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    const qsizetype base = qMax<qsizetype>(0, m_cursor - SurroundingRadius);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled() && !m_readOnly;
    case Qt::ImReadOnly:
        return m_readOnly;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        if (argument.isValid())
            return int(positionAt(argument.toPointF().toPoint().x()) - base);
        return int(m_cursor - base);
    case Qt::ImAnchorPosition:
        return int(qBound<qsizetype>(0, m_anchor - base, 2 * SurroundingRadius));
    case Qt::ImSurroundingText:
        return m_text.slice(base, 2 * SurroundingRadius);
    case Qt::ImCurrentSelection: {
        const qsizetype from = qMax(selectionStart(), base);
        return m_text.slice(from, qMin(selectionEnd(), base + 2 * SurroundingRadius) - from);
    }
    case Qt::ImTextBeforeCursor:
        return m_text.slice(base, m_cursor - base);
    case Qt::ImTextAfterCursor:
        return m_text.slice(m_cursor, SurroundingRadius);
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}
