/*
 * Exposes the long text field to assistive technology through Qt's accessibility interfaces. Once
 * the factory is installed, Qt asks it for an interface object, which holds no text of its own and
 * forwards reads and edits to the widget. Text leaves in slices of at most MaxAnswer characters,
 * so a query never copies a huge text whole. The widget counts in qsizetype while the interfaces
 * use int, so positions and lengths are clamped on the way out. Queries by word, character or line
 * go through unitAt, and partial edits go through replaceText.
 */
#include "LongLineEditAccessible.h"

#include "LongLineEdit.h"

#include <QGuiApplication>

namespace {

// Returning nullptr tells Qt that this factory does not handle the class. The name check is what
// makes the later downcast in edit() valid. Qt takes ownership of the returned interface.
QAccessibleInterface* createLongLineEditAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("LongLineEdit") && object && object->isWidgetType())
        return new LongLineEditAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Caps at the top only: 3,000,000,000 becomes 2,147,483,647, while smaller values pass unchanged.
int clampToInt(qsizetype value) {
    return int(qMin<qsizetype>(value, INT_MAX));
}

} // namespace

void installLongLineEditAccessibility() {
    // Kept across calls, so a repeated call does not register the factory again.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(createLongLineEditAccessible);
        installed = true;
    }
}

LongLineEditAccessible::LongLineEditAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::EditableText) {}

LongLineEdit* LongLineEditAccessible::edit() const {
    return static_cast<LongLineEdit*>(widget());
}

// Only Value is answered from the field; other kinds, such as name or description, come from the
// base class. Near the start the window begins at 0, and near the end the answer is shorter than
// MaxAnswer.
QString LongLineEditAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Value)
        return QAccessibleWidget::text(t);
    // The part a sighted user sees first: the text around the caret.
    const qsizetype from = qMax<qsizetype>(0, edit()->cursorPosition() - MaxAnswer / 2);
    return edit()->textSlice(from, MaxAnswer);
}

void LongLineEditAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    // This replaces the whole text, which also clears the undo history and puts the caret at 0,
    // unlike replaceText, which can be undone.
    if (!edit()->isReadOnly())
        edit()->setText(text);
}

QAccessible::State LongLineEditAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !edit()->isReadOnly();
    s.readOnly = edit()->isReadOnly();
    s.selectableText = true;
    return s;
}

// The casts must name the exact interface: the caller gets a bare void*, and each base class may
// lie at a different address within this object.
void* LongLineEditAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void LongLineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && edit()->hasSelectedText()) {
        *startOffset = clampToInt(edit()->selectionStart());
        *endOffset = clampToInt(edit()->selectionEnd());
    }
}

int LongLineEditAccessible::selectionCount() const {
    return edit()->hasSelectedText() ? 1 : 0;
}

void LongLineEditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void LongLineEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        edit()->deselect();
}

// The interface gives an end offset but the widget wants a length, so 3 and 8 become start 3,
// length 5. Only index 0 exists, since the field has a single selection.
void LongLineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        edit()->setSelection(startOffset, endOffset - startOffset);
}

int LongLineEditAccessible::cursorPosition() const {
    return clampToInt(edit()->cursorPosition());
}

void LongLineEditAccessible::setCursorPosition(int position) {
    edit()->setCursorPosition(position);
}

QString LongLineEditAccessible::text(int startOffset, int endOffset) const {
    if (endOffset < startOffset)
        return QString();
    // The limit applies from startOffset, so a longer range loses its tail.
    return edit()->textSlice(startOffset, qMin(endOffset - startOffset, MaxAnswer));
}

// The unit of the given kind around offset. Words are runs of letters and digits; a line,
// sentence or paragraph is the whole text, of which callers see at most MaxAnswer characters.
void LongLineEditAccessible::unitAt(int offset, QAccessible::TextBoundaryType boundaryType,
                                    int* start, int* end) const {
    const int n = characterCount();
    // An offset equal to n is allowed: it is the caret place after the last character, where a
    // character unit is empty.
    offset = qBound(0, offset, n);
    if (boundaryType == QAccessible::CharBoundary) {
        *start = offset;
        *end = qMin(offset + 1, n);
        return;
    }
    if (boundaryType == QAccessible::WordBoundary) {
        // The length is limited to offset as well, so the slice ends exactly at offset even near
        // the start, and its last character is the one just before it. Scanning at most MaxAnswer
        // characters each way bounds the cost, so a longer word is cut there.
        const QString before =
            edit()->textSlice(qMax(0, offset - MaxAnswer), qMin(offset, MaxAnswer));
        const QString after = edit()->textSlice(offset, MaxAnswer);
        auto isWord = [](QChar c) {
            return c.isLetterOrNumber() || c == u'_';
        };
        int s = offset;
        for (qsizetype i = before.size(); i > 0 && isWord(before.at(i - 1)); --i)
            --s;
        int e = offset;
        for (qsizetype i = 0; i < after.size() && isWord(after.at(i)); ++i)
            ++e;
        // No word character touches offset, so the unit is the single character there. In "a, b"
        // offset 2 gives 2 to 3; at the end of the text the range stays empty.
        if (s == e)
            e = qMin(offset + 1, n);
        *start = s;
        *end = e;
        return;
    }
    *start = 0;
    *end = n;
}

QString LongLineEditAccessible::textBeforeOffset(int offset,
                                                 QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const {
    int start = 0;
    int end = 0;
    unitAt(offset, boundaryType, &start, &end);
    // Nothing precedes a unit that starts at 0, which is always so for a line, sentence or
    // paragraph; -1 for both offsets reports that.
    if (start == 0) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    // The character before the unit belongs to the previous one. In "foo bar" offset 5 lies in 4
    // to 7, so offset 3 is looked up and gives 0 to 3, "foo".
    unitAt(start - 1, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString LongLineEditAccessible::textAfterOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const {
    int start = 0;
    int end = 0;
    unitAt(offset, boundaryType, &start, &end);
    if (end >= characterCount()) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    unitAt(end, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

// The offsets describe the full unit even when the returned string was cut to MaxAnswer, so the
// string can be shorter than their difference.
QString LongLineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    unitAt(offset, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

int LongLineEditAccessible::characterCount() const {
    return clampToInt(edit()->length());
}

QRect LongLineEditAccessible::characterRect(int offset) const {
    LongLineEdit* e = edit();
    // xForPosition is meaningful only within the visible slice, so an offset scrolled out of view
    // gets a null rectangle.
    if (offset < e->visibleStart() || offset >= e->visibleStart() + e->visibleLength())
        return QRect();
    // Measured on the painted slice, so the rectangle matches what is on screen.
    const int left = e->xForPosition(offset);
    const int right = e->xForPosition(offset + 1);
    // At least one pixel wide, so a character without width of its own still has a usable
    // rectangle: left 40 and right 40 give width 1.
    const QRect local(left, 0, qMax(1, right - left), e->height());
    return QRect(e->mapToGlobal(local.topLeft()), local.size());
}

// Only x matters, as the field has one line.
int LongLineEditAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = edit()->mapFromGlobal(point);
    return clampToInt(edit()->positionAt(local.x()));
}

// Works by moving the caret, first to the end and then to the start, so it finishes at startIndex.
void LongLineEditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    edit()->setCursorPosition(endIndex);
    edit()->setCursorPosition(startIndex);
}

// No formatting is reported: the range is empty and so is the string.
QString LongLineEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return QString();
}

void LongLineEditAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void LongLineEditAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

// Insertion arrives here as an empty range and deletion as an empty text. The read-only check
// comes first so that a refused edit leaves the user's selection alone. The selection must be set
// before insert, which replaces it as one undo step: 2, 5 and "x" put one character in place of
// three.
void LongLineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (edit()->isReadOnly())
        return;
    edit()->setSelection(startOffset, endOffset - startOffset);
    edit()->insert(text);
}
