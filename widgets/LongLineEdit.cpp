/*
 * A one-line edit widget that lays out just the slice of text starting at m_scroll, so that
 * drawing a very long text costs about as much as a short one. Keys, mouse, drops and input
 * methods act on m_control; its displayChanged comes back to followControl(), which corrects the
 * scroll position, restarts the caret and repaints. layout() builds the slice on demand and keeps
 * it until invalidateLayout(), which has to follow a change of text, scroll position, width, font
 * or preedit. Text and layout positions differ by m_scroll and the preedit text; textToLayout()
 * and layoutToText() convert between them.
 */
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

#include <limits>
#include <optional>
#include <utility>

namespace {

// The text margins QLineEdit keeps inside its contents rectangle.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;
// How many characters around the caret input methods see.
constexpr qsizetype SurroundingRadius = 512;

// Covers D800 to DBFF, the first half of a pair. A slice ending on such a unit would cut the
// character in two.
bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}

QString withShortcut(const char* text, QKeySequence::StandardKey key) {
    // Using QLineEdit as the context picks up Qt's own translations of these menu texts.
    QString label = QCoreApplication::translate("QLineEdit", text);
    const QKeySequence sequence(key);
    // QMenu shows what follows the tab in its shortcut column. It is left off when the platform
    // hides shortcuts in context menus or has no key for the command.
    if (!sequence.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
        label += u'\t' + sequence.toString(QKeySequence::NativeText);
    return label;
}

} // namespace

LongLineEdit::LongLineEdit(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    // Naming LineEdit as the control type lets the style space this widget in layouts as it does a
    // QLineEdit.
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setInputMethodHints(Qt::ImhNone);
    setAcceptDrops(true);
    installLongLineEditAccessibility();
    m_control.setLayoutDirection(layoutDirection());
    // The display follows first; then the control's signals are the field's.
    connect(&m_control, &LongLineControl::displayChanged, this, &LongLineEdit::followControl);
    // textReplaced ends in accessibility events; the four signals after it are passed on unchanged
    // as this widget's own.
    connect(&m_control, &LongLineControl::textReplaced, this, &LongLineEdit::reportReplaced);
    connect(&m_control, &LongLineControl::textChanged, this, &LongLineEdit::textChanged);
    connect(&m_control, &LongLineControl::textEdited, this, &LongLineEdit::textEdited);
    connect(&m_control, &LongLineControl::cursorPositionChanged, this,
            &LongLineEdit::cursorPositionChanged);
    connect(&m_control, &LongLineControl::selectionChanged, this, &LongLineEdit::selectionChanged);
}

LongLineEdit::~LongLineEdit() = default;

// ---- Following the control ---------------------------------------------------------------------

void LongLineEdit::followControl(bool textChanged, bool cursorMoved) {
    if (textChanged) {
        // The new text may be shorter than the old scroll position. With m_scroll at 500 and 20
        // characters left it drops to 20, which keeps layoutFrom() from getting a start behind the
        // end; ensureCursorVisible() then moves it back to fill the field.
        m_scroll = qMin(m_scroll, m_control.length());
        invalidateLayout();
    }
    // Scrolling comes before the reports below, since the input method may ask for the caret
    // rectangle at once.
    ensureCursorVisible();
    restartBlink();
    update();
    // Accessibility counts positions in int, so a caret beyond INT_MAX is reported as INT_MAX.
    if (cursorMoved && QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this,
                                         int(qMin<qsizetype>(m_control.cursorPosition(), INT_MAX)));
        QAccessible::updateAccessibility(&event);
    }
    // The input method serves the focused widget. A changed text makes it ask for everything
    // again, a moved caret just for what depends on caret and selection.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(
            textChanged ? Qt::ImQueryAll
                        : Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                              Qt::ImSurroundingText | Qt::ImCurrentSelection);
}

void LongLineEdit::reportReplaced(qsizetype pos, const QString& removed, const QString& inserted) {
    // A replacement is told as a removal followed by an insertion at the same position, which is
    // the order in which a listener can replay it.
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(pos), removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(pos), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void LongLineEdit::setReadOnly(bool readOnly) {
    if (m_control.isReadOnly() == readOnly)
        return;
    // The control has to know first: both the input method state and the blinking caret below are
    // worked out from its flag.
    m_control.setReadOnly(readOnly);
    updateInputMethodEnabled();
    restartBlink();
    update();
}

void LongLineEdit::updateInputMethodEnabled() {
    // A read-only field switches input methods off for itself; if it has the focus, the running
    // one is told to ask again.
    setAttribute(Qt::WA_InputMethodEnabled, !m_control.isReadOnly());
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
}

void LongLineEdit::copyAll() const {
    // The clipboard takes over the data object. Selection and caret stay as they are.
    QGuiApplication::clipboard()->setMimeData(m_control.wholeTextMimeData());
}

// ---- Layout of the visible slice ---------------------------------------------------------------

void LongLineEdit::initStyleOption(QStyleOptionFrame* option) const {
    // textRect() and the size hints measure with this option, so the style reserves the room it
    // would for a sunken line edit. The visible frame is drawn by paintEvent() itself.
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_control.isReadOnly())
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QRect LongLineEdit::textRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The horizontal margins come off here; the vertical one is added in textBaselineTop().
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.adjusted(HorizontalMargin, 0, -HorizontalMargin, 0);
}

// The text cell stands at the top of the field, one pixel below the frame, as in the classic
// edit control, with the baseline where the classic cell has it (classicTextCell); a label
// placed three pixels below the field's top shares that baseline. Returns the top of Qt's line,
// which is drawn from there.
int LongLineEdit::textBaselineTop() const {
    // Puts the two baselines together. With the rectangle at y 2, a classic ascent of 11 and a Qt
    // ascent of 13, the line's top is 2 + 1 + 11 - 13 = 1, and its baseline 1 + 13 = 14, the same
    // as 2 + 1 + 11.
    return textRect().y() + VerticalMargin + classicTextCell(font()).ascent -
           fontMetrics().ascent();
}

int LongLineEdit::caretWidth() const {
    return style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
}

void LongLineEdit::invalidateLayout() {
    // Frees the cached layout, so a reference obtained from layout() must not be used after this
    // call. The next layout() builds a new one from the current state.
    m_layout.reset();
}

QTextLayout* LongLineEdit::layoutFrom(qsizetype start, qsizetype count) const {
    // Never end the slice between the two halves of a surrogate pair.
    qsizetype end = qMin(start + count, m_control.length());
    if (end < m_control.length() && end > start && isHighSurrogate(m_control.at(end - 1)))
        ++end;
    // Shown as QLineEdit shows them: control characters and line or paragraph separators (a
    // pasted CR LF, say) appear as spaces; the stored text keeps them.
    QString shown = m_control.textSlice(start, end - start);
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    // The caller owns the result and still has to create its line: layout() needs to put in the
    // preedit text first.
    auto* layout = new QTextLayout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    return layout;
}

// Grows the slice until it fills the field, then caches it. Being const, it can be called from
// queries and painting alike.
const QTextLayout& LongLineEdit::layout() const {
    if (m_layout)
        return *m_layout;
    const int width = qMax(1, textRect().width());
    // A preedit text stands at the caret, so it is shown if the caret lies in the slice. The lower
    // bound is known now, the upper one once the slice's length is.
    const bool preeditHere = !m_preedit.isEmpty() && m_control.cursorPosition() >= m_scroll;
    // A first guess at how many characters fill the width: 200 pixels start with 116, and narrow
    // text goes on to 232 and 464.
    qsizetype count = width / 2 + 16;
    for (;;) {
        std::unique_ptr<QTextLayout> layout(layoutFrom(m_scroll, count));
        const qsizetype length = layout->text().size();
        const bool preedit = preeditHere && m_control.cursorPosition() <= m_scroll + length;
        if (preedit) {
            const int at = int(m_control.cursorPosition() - m_scroll);
            layout->setPreeditArea(at, m_preedit);
            QList<QTextLayout::FormatRange> formats = m_preeditFormats;
            // The input method counts its formats from the start of the preedit text, the layout
            // from the start of the slice.
            for (QTextLayout::FormatRange& range : formats)
                range.start += at;
            layout->setFormats(formats);
        }
        layout->beginLayout();
        QTextLine line = layout->createLine();
        layout->endLayout();
        const bool filled = line.naturalTextWidth() >= width;
        // Three ways to be done: the line is wide enough, the text has ended, or the slice has
        // passed 16777216 characters, which stops the growth for text that takes up no width.
        if (filled || m_scroll + length >= m_control.length() || count > (qsizetype(1) << 24)) {
            m_layout = std::move(layout);
            // The length without the preedit text, since text() leaves that out. It may be one
            // more than was asked for when a surrogate pair was completed.
            m_layoutLength = length;
            return *m_layout;
        }
        count *= 2;
    }
}

qsizetype LongLineEdit::visibleLength() const {
    // Called for its effect: m_layoutLength is valid just while a layout is cached.
    layout();
    return m_layoutLength;
}

int LongLineEdit::textToLayout(qsizetype pos) const {
    const QTextLayout& l = layout();
    qsizetype at = pos - m_scroll;
    // The preedit text is inserted at the caret, so positions behind the caret move right by its
    // length. With m_scroll 100, the caret at 105 and 3 preedit characters, 105 maps to 5 and 106
    // to 9. Positions outside the slice end up at its nearer end.
    if (!l.preeditAreaText().isEmpty() && pos > m_control.cursorPosition())
        at += l.preeditAreaText().size();
    return int(qBound<qsizetype>(0, at, l.text().size() + l.preeditAreaText().size()));
}

qsizetype LongLineEdit::layoutToText(int layoutPos) const {
    const QTextLayout& l = layout();
    const qsizetype preedit = l.preeditAreaText().size();
    const qsizetype at = l.preeditAreaPosition();
    // The way back from textToLayout(). In the same example layout positions 0 to 5 give 100 to
    // 105, 6 and 7 lie inside the preedit text and give the caret, 105, and 9 gives 106.
    if (preedit == 0 || layoutPos <= at)
        return m_scroll + layoutPos;
    if (layoutPos < at + preedit)
        return m_control.cursorPosition();
    return m_scroll + layoutPos - preedit;
}

// The smallest start from which the text up to end fits into width pixels.
qsizetype LongLineEdit::firstStartFitting(qsizetype end, int width) const {
    // Measures backwards from end in growing slices, so the cost follows the width and not the
    // length of the text in front.
    qsizetype count = width / 2 + 16;
    for (;;) {
        const qsizetype from = qMax<qsizetype>(0, end - count);
        std::unique_ptr<QTextLayout> layout(layoutFrom(from, end - from));
        layout->beginLayout();
        QTextLine line = layout->createLine();
        layout->endLayout();
        const int last = int(end - from);
        const qreal right = line.cursorToX(last);
        // The whole slice fits, so the answer lies further left, unless the text begins here.
        if (right - line.cursorToX(0) <= width) {
            if (from == 0)
                return 0;
            count *= 2;
            continue;
        }
        // Steps right until the rest fits, skipping places where a caret cannot stand, such as
        // between a letter and its combining mark. With left-to-right characters of 10 pixels,
        // width 95 and end 1000, the slice starts at 937 and i stops at 54: from 991 on, nine
        // characters take 90 pixels.
        for (int i = 1; i <= last; ++i) {
            if (layout->isValidCursorPosition(i) && right - line.cursorToX(i) <= width)
                return from + i;
        }
        return end;
    }
}

void LongLineEdit::ensureCursorVisible() {
    // Keeps room for the caret itself behind the last character. The lower bound of 1 covers a
    // field too narrow for its margins.
    const int width = qMax(1, textRect().width() - caretWidth());
    const qsizetype old = m_scroll;
    // A caret left of the slice becomes its first character.
    if (m_control.cursorPosition() < m_scroll) {
        m_scroll = m_control.cursorPosition();
        invalidateLayout();
    } else {
        const QTextLayout& l = layout();
        const qsizetype shown = m_layoutLength;
        // During composition the caret that has to be seen stands inside the preedit text,
        // m_preeditCursor characters after the text's caret.
        const int caret = textToLayout(m_control.cursorPosition()) +
                          (l.preeditAreaText().isEmpty() ? 0 : m_preeditCursor);
        // The distance is tested first because textToLayout() clamps a caret beyond the slice to
        // its end, where its x would say nothing about the real place.
        if (m_control.cursorPosition() - m_scroll > shown || l.lineAt(0).cursorToX(caret) > width) {
            m_scroll = firstStartFitting(m_control.cursorPosition(), width);
            invalidateLayout();
        }
    }
    // Keep the field filled up to its right edge when the end of the text comes into view.
    if (m_scroll > 0) {
        // The start at which the text's end just fits. Scrolling beyond it would leave a gap on
        // the right: if 991 is that start and m_scroll is 995, the field goes back to 991. The
        // caret stays visible, as everything from there to the end fits.
        const qsizetype fill = firstStartFitting(m_control.length(), width);
        if (fill < m_scroll)
            m_scroll = fill;
    }
    // Covers the step above, which moves m_scroll without dropping the layout.
    if (m_scroll != old)
        invalidateLayout();
}

qsizetype LongLineEdit::positionAt(int x) const {
    const QTextLayout& l = layout();
    // Picks the gap between characters nearest to the point, so a click on the right half of a
    // letter puts the caret behind it.
    const int at = l.lineAt(0).xToCursor(x - textRect().left(), QTextLine::CursorBetweenCharacters);
    return qBound<qsizetype>(0, layoutToText(at), m_control.length());
}

int LongLineEdit::xForPosition(qsizetype pos) const {
    const QTextLayout& l = layout();
    // In widget coordinates, as positionAt() takes them. A position outside the slice gives the x
    // of the slice's nearer end.
    return textRect().left() + qRound(l.lineAt(0).cursorToX(textToLayout(pos)));
}

QRect LongLineEdit::cursorRect() const {
    const QTextLayout& l = layout();
    const int caret = textToLayout(m_control.cursorPosition()) +
                      (l.preeditAreaText().isEmpty() ? 0 : m_preeditCursor);
    const int x = textRect().left() + qRound(l.lineAt(0).cursorToX(caret));
    // One pixel wider than the caret on both sides, because x was rounded; the blink timer
    // repaints just this rectangle.
    return QRect(x - 1, textBaselineTop(), caretWidth() + 2, fontMetrics().height());
}

// ---- Painting ----------------------------------------------------------------------------------

QSize LongLineEdit::sizeHint() const {
    // Font and style may not be final before the widget is polished, and both decide the size.
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // The height leaves room for a small icon: with a font height of 15 and icons of 16 it is 15 +
    // 2 = 17. The width is that of seventeen x; the style then adds its frame.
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
    // Room for one character of the font's widest kind.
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
    // Starts inside the two frame lines just drawn, so the fill does not cover them.
    fillInsideEdge(painter, rect(), 2,
                   pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));

    const QRect r = textRect();
    // The slice usually runs a little past the right edge; without the clip its last characters
    // would be drawn over the frame.
    painter.setClipRect(r);
    const QTextLayout& l = layout();
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));

    QList<QTextLayout::FormatRange> selections;
    // The selection is not shown during composition, which also means its range needs no shift for
    // the preedit text.
    if (m_control.hasSelectedText() && l.preeditAreaText().isEmpty()) {
        // Cuts the selection down to the slice and counts from its start. With m_scroll 100, 60
        // characters shown and 90 to 120 selected, the range starts at 0 and is 20 long.
        const qsizetype from = qMax(m_control.selectionStart(), m_scroll);
        const qsizetype to = qMin(m_control.selectionEnd(), m_scroll + m_layoutLength);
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

    // The input method can ask for its caret to be hidden while it composes.
    const bool caretVisible = l.preeditAreaText().isEmpty() || m_preeditCursorVisible;
    if (hasFocus() && m_caretShown && !m_control.isReadOnly() && caretVisible) {
        const int caret = textToLayout(m_control.cursorPosition()) +
                          (l.preeditAreaText().isEmpty() ? 0 : m_preeditCursor);
        l.drawCursor(&painter, origin, caret, caretWidth());
    }
}

void LongLineEdit::resizeEvent(QResizeEvent*) {
    // The number of characters in the slice was chosen for the old width.
    invalidateLayout();
    ensureCursorVisible();
}

void LongLineEdit::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        // These three change how wide the text runs or where it starts, so the slice is rebuilt;
        // updateGeometry() makes the parent layout ask for the size hints again.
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
    // Shown at once after a change, so the caret does not vanish while the user types or moves it.
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers on and off: 1000 ms toggles the caret each 500 ms. Below 2 the half
    // would be 0, and the caret stands still instead.
    if (hasFocus() && !m_control.isReadOnly() && isEnabled() && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void LongLineEdit::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        update(cursorRect());
    } else if (e->timerId() == m_tripleClickTimer.timerId()) {
        // One shot: once the double-click interval is over, the next press is an ordinary one
        // again.
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(e);
    }
}

// ---- Keyboard ----------------------------------------------------------------------------------

bool LongLineEdit::event(QEvent* e) {
    // Accepting the override makes Qt deliver the key as a normal key press instead of triggering
    // a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride &&
        LongLineControl::isOwnKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void LongLineEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit returnPressed();
        emit editingFinished();
        // Ignored on purpose after the signals, so that the key goes on to the parent, where a
        // dialog can press its default button.
        e->ignore();
        return;
    }
    if (m_control.processKeyEvent(e))
        e->accept();
    else
        e->ignore();
}

// ---- Mouse -------------------------------------------------------------------------------------

void LongLineEdit::mousePressEvent(QMouseEvent* e) {
    // Ends a running composition first: the commit changes the text, and the position of the click
    // has to be found in the new layout.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    // The selection has to survive for the context menu's commands.
    if (e->button() == Qt::RightButton)
        return;
    const QPoint at = e->position().toPoint();
    // A press soon after a double click and close to it is a triple click and takes the whole
    // text. Returning here leaves m_selectingByMouse unset, so moving the mouse afterwards does
    // not shrink the selection.
    if (e->button() == Qt::LeftButton && m_tripleClickTimer.isActive() &&
        (at - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_control.selectAll();
        m_control.copySelectionToPrimary();
        return;
    }
    const bool mark = e->modifiers() & Qt::ShiftModifier;
    const qsizetype pos = positionAt(at.x());
    // A press inside the selection may start dragging it; the caret moves on release instead.
    if (e->button() == Qt::LeftButton && !mark && m_control.hasSelectedText() &&
        pos > m_control.selectionStart() && pos < m_control.selectionEnd()) {
        // Holds strictly inside the selection; a press on either edge places the caret and can
        // start a new selection.
        m_dragCandidate = true;
        m_dragStart = at;
        return;
    }
    // The middle button gets here too, which puts the caret where the release will paste.
    m_control.moveCursor(pos, mark);
    m_selectingByMouse = e->button() == Qt::LeftButton;
}

void LongLineEdit::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragCandidate && (e->buttons() & Qt::LeftButton)) {
        // Small movements leave the candidate standing, so an unsteady click still ends as a click
        // in mouseReleaseEvent().
        if ((e->position().toPoint() - m_dragStart).manhattanLength() >
            QApplication::startDragDistance()) {
            // Cleared first, because the drag runs its own event loop until the drop.
            m_dragCandidate = false;
            startDrag();
        }
        return;
    }
    if (m_selectingByMouse && (e->buttons() & Qt::LeftButton))
        m_control.moveCursor(positionAt(e->position().toPoint().x()), true);
}

void LongLineEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_dragCandidate) {
        m_dragCandidate = false;
        // The press inside the selection did not become a drag, so it counts as a click now: the
        // caret moves and the selection goes.
        m_control.moveCursor(positionAt(e->position().toPoint().x()), false);
    } else if (e->button() == Qt::LeftButton) {
        m_selectingByMouse = false;
        // Offered once at the end of the selection and not on each mouse move.
        m_control.copySelectionToPrimary();
    } else if (e->button() == Qt::MiddleButton && !m_control.isReadOnly() &&
               QGuiApplication::clipboard()->supportsSelection()) {
        // A paste replaces the selection; dropping it first makes the text go in at the caret.
        m_control.deselect();
        m_control.paste(QClipboard::Selection);
    }
}

void LongLineEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    if (m_control.length() == 0)
        return;
    m_control.selectWordAt(positionAt(e->position().toPoint().x()));
    m_control.copySelectionToPrimary();
    // Point and timer are what mousePressEvent() checks to recognise a third click.
    m_tripleClickPoint = e->position().toPoint();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
}

// ---- Drag and drop -----------------------------------------------------------------------------

void LongLineEdit::startDrag() {
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, and Qt disposes of the drag object after exec().
    drag->setMimeData(m_control.selectionMimeData());
    const Qt::DropActions actions =
        m_control.isReadOnly() ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction done = drag->exec(actions, Qt::MoveAction);
    // A move onto this field was carried out by dropEvent.
    if (done == Qt::MoveAction && drag->target() != this && !m_control.isReadOnly()) {
        // The removal becomes an undo step of its own instead of joining the typing before it.
        m_control.separateUndo();
        m_control.removeSelection();
    }
}

void LongLineEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (!m_control.isReadOnly() && e->mimeData()->hasText())
        e->acceptProposedAction();
}

void LongLineEdit::dragMoveEvent(QDragMoveEvent* e) {
    if (!m_control.isReadOnly() && e->mimeData()->hasText())
        e->acceptProposedAction();
    else
        e->ignore();
}

void LongLineEdit::dropEvent(QDropEvent* e) {
    if (m_control.isReadOnly() || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    // Found before the text changes, while the layout still matches what the user sees.
    qsizetype pos = positionAt(e->position().toPoint().x());
    const bool moveHere = e->source() == this && e->dropAction() == Qt::MoveAction;
    // Moving the selection onto itself, its edges included, would change nothing, so the drop is
    // refused.
    if (moveHere && pos >= m_control.selectionStart() && pos <= m_control.selectionEnd()) {
        e->ignore();
        return;
    }
    const auto* ours = dynamic_cast<const LongLineEditMimeData*>(e->mimeData());
    // Our own data is inserted in its stored form below; asking it for text() would convert the
    // whole of it to a string.
    const QString text = ours ? QString() : e->mimeData()->text();
    m_control.separateUndo();
    if (moveHere) {
        const qsizetype start = m_control.selectionStart();
        const qsizetype length = m_control.selectionLength();
        m_control.replace(start, length, TextView{}, LongLineControl::EditKind::Other);
        // Removing the selection shifts what lies behind it: with 5 to 10 selected, a drop at 20
        // goes in at 15.
        if (pos > start)
            pos -= length;
    }
    m_control.setCursorAndAnchor(pos, pos);
    if (ours)
        m_control.replace(pos, 0, ours->chunk().view(), LongLineControl::EditKind::Other);
    else
        m_control.replace(pos, 0, text, LongLineControl::EditKind::Other);
    // Closes the step, so that typing right after the drop is undone apart from it.
    m_control.separateUndo();
    // Leaves the dropped text selected, from where it went in to the caret behind it.
    m_control.setCursorAndAnchor(m_control.cursorPosition(), pos);
    e->acceptProposedAction();
}

// ---- Focus and context menu --------------------------------------------------------------------

void LongLineEdit::focusInEvent(QFocusEvent* e) {
    const Qt::FocusReason reason = e->reason();
    // Arriving by keyboard selects the whole text, ready to be typed over, unless a selection was
    // kept from before. A mouse click is left out because the press sets the caret itself.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason) &&
        !m_control.hasSelectedText())
        m_control.selectAll();
    restartBlink();
    update();
    QWidget::focusInEvent(e);
}

void LongLineEdit::focusOutEvent(QFocusEvent* e) {
    const Qt::FocusReason reason = e->reason();
    // The selection stays when another window or a popup takes the focus; the context menu is such
    // a popup and its commands need it.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_control.deselect();
    m_blinkTimer.stop();
    update();
    // Opening a popup does not end the editing, but switching to another window does count.
    if (reason != Qt::PopupFocusReason)
        emit editingFinished();
    QWidget::focusOutEvent(e);
}

QMenu* LongLineEdit::createStandardContextMenu() {
    // The enabled states are worked out once, here, so the menu is meant to be shown right away. A
    // read-only field offers just Copy and Select All. The menu is a child of the field and goes
    // with it at the latest.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    QAction* action = nullptr;
    if (!m_control.isReadOnly()) {
        action =
            menu->addAction(withShortcut("&Undo", QKeySequence::Undo), this, &LongLineEdit::undo);
        action->setEnabled(m_control.isUndoAvailable());
        action->setObjectName(QStringLiteral("edit-undo"));
        action =
            menu->addAction(withShortcut("&Redo", QKeySequence::Redo), this, &LongLineEdit::redo);
        action->setEnabled(m_control.isRedoAvailable());
        action->setObjectName(QStringLiteral("edit-redo"));
        menu->addSeparator();
        action = menu->addAction(withShortcut("Cu&t", QKeySequence::Cut), this, &LongLineEdit::cut);
        action->setEnabled(m_control.hasSelectedText());
        action->setObjectName(QStringLiteral("edit-cut"));
    }
    action = menu->addAction(withShortcut("&Copy", QKeySequence::Copy), this, &LongLineEdit::copy);
    action->setEnabled(m_control.hasSelectedText());
    action->setObjectName(QStringLiteral("edit-copy"));
    if (!m_control.isReadOnly()) {
        action = menu->addAction(withShortcut("&Paste", QKeySequence::Paste), this,
                                 &LongLineEdit::paste);
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        // Guards against a clipboard that has no data object to offer.
        action->setEnabled(clip && clip->hasText());
        action->setObjectName(QStringLiteral("edit-paste"));
        action = menu->addAction(QCoreApplication::translate("QLineEdit", "Delete"), this, [this] {
            m_control.separateUndo();
            m_control.removeSelection();
        });
        action->setEnabled(m_control.hasSelectedText());
        action->setObjectName(QStringLiteral("edit-delete"));
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    action = menu->addAction(withShortcut("Select All", QKeySequence::SelectAll), this,
                             &LongLineEdit::selectAll);
    // Greyed out for an empty field and when the whole text is already selected.
    action->setEnabled(m_control.length() > 0 && m_control.selectionLength() < m_control.length());
    action->setObjectName(QStringLiteral("select-all"));
    return menu;
}

void LongLineEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---- Input methods -----------------------------------------------------------------------------

void LongLineEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (m_control.isReadOnly()) {
        e->ignore();
        return;
    }
    // Positions in the event count from the start of the surrounding text we reported.
    const qsizetype base = qMax<qsizetype>(0, m_control.cursorPosition() - SurroundingRadius);
    // A replacement length without a commit string is a plain deletion and goes the same way.
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        qsizetype pos = m_control.cursorPosition();
        qsizetype count = 0;
        // The replacement counts from the caret: with the caret at 10, start -2 and length 2
        // replace characters 8 and 9. Without one, a commit replaces the selection as typing does.
        if (e->replacementLength() > 0 || e->replacementStart() != 0) {
            pos = qBound<qsizetype>(0, m_control.cursorPosition() + e->replacementStart(),
                                    m_control.length());
            count = qMin<qsizetype>(e->replacementLength(), m_control.length() - pos);
        } else if (m_control.hasSelectedText()) {
            pos = m_control.selectionStart();
            count = m_control.selectionLength();
        }
        m_control.replace(pos, count, e->commitString(), LongLineControl::EditKind::Typing);
    }
    // The preedit text lives in the widget and its layout alone; the model, its undo history and
    // textChanged do not see it until it is committed.
    m_preedit = e->preeditString();
    m_preeditFormats.clear();
    // The caret stands behind the preedit text unless a Cursor attribute below says otherwise.
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorVisible = true;
    for (const QInputMethodEvent::Attribute& a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = a.start;
            // A Cursor attribute of length 0 asks for a hidden caret.
            m_preeditCursorVisible = a.length != 0;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({a.start, a.length, format});
        } else if (a.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            m_control.setSelection(base + a.start, a.length);
        }
    }
    // A change of the preedit text sends no signal from the control, so the steps of
    // followControl() that it needs are done here.
    invalidateLayout();
    ensureCursorVisible();
    update();
    e->accept();
}

QVariant LongLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An invalid variant stands for a query without an argument.
    return inputMethodQuery(query, QVariant());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature Qt declares
QVariant LongLineEdit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
    // Input methods see a window of up to 1024 characters, not the whole text, and positions count
    // from its start. With the caret at 2000 the window runs from 1488 and the caret is reported
    // as 512; with the caret at 100 it starts at 0 and the caret is 100.
    const qsizetype base = qMax<qsizetype>(0, m_control.cursorPosition() - SurroundingRadius);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled() && !m_control.isReadOnly();
    case Qt::ImReadOnly:
        return m_control.isReadOnly();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // With a point as argument the question is which character lies there, in the same
        // window-relative count.
        if (argument.isValid())
            return int(positionAt(argument.toPointF().toPoint().x()) - base);
        return int(m_control.cursorPosition() - base);
    case Qt::ImAnchorPosition:
        // The anchor can lie far outside the window; it is then reported at the window's nearer
        // end.
        return int(qBound<qsizetype>(0, m_control.anchor() - base, 2 * SurroundingRadius));
    case Qt::ImSurroundingText:
        return m_control.textSlice(base, 2 * SurroundingRadius);
    case Qt::ImCurrentSelection: {
        // Cut to the window as well, so that a long selection is not converted whole. The caret is
        // one end of the selection and lies in the window, so the count does not become negative.
        const qsizetype from = qMax(m_control.selectionStart(), base);
        return m_control.textSlice(
            from, qMin(m_control.selectionEnd(), base + 2 * SurroundingRadius) - from);
    }
    case Qt::ImTextBeforeCursor:
        return m_control.textSlice(base, m_control.cursorPosition() - base);
    case Qt::ImTextAfterCursor:
        return m_control.textSlice(m_control.cursorPosition(), SurroundingRadius);
    case Qt::ImMaximumTextLength:
        // An invalid variant says that there is no limit.
        return QVariant();
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}
