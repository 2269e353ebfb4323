#pragma once

// A one-line text field for texts of tens of millions of characters.
//
// It looks and behaves like the style's QLineEdit, but its cost does not grow with the text:
// Latin-1 text is stored one byte per character (see front/TextStore.h for what happens to other
// characters), only the visible slice is laid out and painted, the horizontal scroll position is a
// character index, and no keystroke, read or change notification copies the whole text.
// There is no length limit.
//
// The text, caret, selection, undo and editing commands live in LineEditModel (front/, no
// toolkit), which LongLineControl connects to Qt's keys, clipboard and signals; this class paints
// the visible slice, scrolls, blinks the caret and forwards mouse, keyboard, focus, drag-and-drop
// and input-method events to it.
//
// Clipboard: selections above 64 Ki characters reach the clipboard in the storage's own form
// (LongLineEditMimeData) and become UTF-16 only when another program or widget asks for them. On
// X11 such a selection is offered to the primary selection by reference and is withdrawn (reads
// as empty) once the text changes, where QLineEdit would have copied it. Another X11 program's
// text is read over a connection of our own straight into one buffer, ASCII kept one byte a
// character (readTextOnX11 in X11TextSelection.h); Qt's clipboard reads the rest.

#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "LongLineControl.h"

class QMenu;
class QStyleOptionFrame;

class LongLineEdit : public QWidget {
    Q_OBJECT
public:
    explicit LongLineEdit(QWidget* parent = nullptr);
    ~LongLineEdit() override;

    // The control that holds the text, caret, selection and undo.
    LongLineControl& control() { return m_control; }
    const LongLineControl& control() const { return m_control; }

    // The field's model, for reading the text, caret and selection without Qt's types.
    const LineEditModel& model() const { return m_control.model(); }

    QString text() const { return m_control.text(); }
    // The whole text in its own form, valid until the text changes.
    TextView textView() const { return m_control.textView(); }
    // A copy of the whole text in its own form, as the clipboard keeps it.
    TextChunk textChunk() const { return m_control.model().copyAll(); }
    // A new text from the program: the undo history is cleared and, as in the classic edit
    // control, the caret goes to position 0 with the start of the text in view. Latin-1 bytes
    // are taken over, not copied.
    void setText(const QString& text) { m_control.setText(text); }
    void setText(TextChunk&& text) { m_control.setText(std::move(text)); }
    void setLatin1Text(QByteArray text) { m_control.setLatin1Text(std::move(text)); }
    void setLatin1Text(LargeBuffer text) { m_control.setLatin1Text(std::move(text)); }
    qsizetype length() const { return m_control.length(); }
    bool isLatin1() const { return m_control.isLatin1(); }
    QByteArrayView latin1View() const { return m_control.latin1View(); }
    QStringView utf16View() const { return m_control.utf16View(); }
    // A copy of at most count characters from position from.
    QString textSlice(qsizetype from, qsizetype count) const {
        return m_control.textSlice(from, count);
    }

    bool isReadOnly() const { return m_control.isReadOnly(); }
    void setReadOnly(bool readOnly);

    qsizetype cursorPosition() const { return m_control.cursorPosition(); }
    void setCursorPosition(qsizetype pos) { m_control.setCursorPosition(pos); }
    bool hasSelectedText() const { return m_control.hasSelectedText(); }
    qsizetype selectionStart() const { return m_control.selectionStart(); }
    qsizetype selectionEnd() const { return m_control.selectionEnd(); }
    qsizetype selectionLength() const { return m_control.selectionLength(); }
    QString selectedText() const { return m_control.selectedText(); }
    void setSelection(qsizetype start, qsizetype length) { m_control.setSelection(start, length); }
    void deselect() { m_control.deselect(); }

    bool isUndoAvailable() const { return m_control.isUndoAvailable(); }
    bool isRedoAvailable() const { return m_control.isRedoAvailable(); }

    // The first character shown at the left edge.
    qsizetype scrollPosition() const { return m_scroll; }
    // The character boundary nearest to x in widget coordinates.
    qsizetype positionAt(int x) const;
    // The x coordinate in widget coordinates of the boundary before pos, within the visible slice.
    int xForPosition(qsizetype pos) const;
    // The caret's rectangle in widget coordinates, slightly widened for repainting.
    QRect cursorRect() const;
    // The characters the last paint laid out: [first, first + count).
    qsizetype visibleStart() const { return m_scroll; }
    qsizetype visibleLength() const;

    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

public slots:
    void clear() { m_control.clear(); }
    void selectAll() { m_control.selectAll(); }
    void undo() { m_control.undo(); }
    void redo() { m_control.redo(); }
    void cut() { m_control.cut(); }
    void copy() const { m_control.copy(); }
    // Puts the whole text on the clipboard without a UTF-16 copy of it (see LongLineEditMimeData).
    void copyAll() const;
    // The whole text as clipboard data, kept one byte per character where it can be.
    QMimeData* wholeTextMimeData() const { return m_control.wholeTextMimeData(); }
    void paste() { m_control.paste(); }
    // Replaces the selection with text as one undo step, as a paste does.
    void insert(const QString& text) { m_control.insert(text); }

signals:
    void textChanged();
    void textEdited();
    void cursorPositionChanged(qsizetype oldPos, qsizetype newPos);
    void selectionChanged();
    void returnPressed();
    void editingFinished();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void changeEvent(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    // What the field shows follows a change of the control.
    void followControl(bool textChanged, bool cursorMoved);
    void reportReplaced(qsizetype pos, const QString& removed, const QString& inserted);

    void initStyleOption(QStyleOptionFrame* option) const;
    QRect textRect() const;
    int textBaselineTop() const;
    int caretWidth() const;
    const QTextLayout& layout() const;
    QTextLayout* layoutFrom(qsizetype start, qsizetype count) const;
    qsizetype firstStartFitting(qsizetype end, int width) const;
    void invalidateLayout();
    void ensureCursorVisible();
    qsizetype layoutToText(int layoutPos) const;
    int textToLayout(qsizetype pos) const;

    void startDrag();
    void restartBlink();
    void updateInputMethodEnabled();

    LongLineControl m_control;
    qsizetype m_scroll = 0;

    QBasicTimer m_blinkTimer;
    bool m_caretShown = true;
    QBasicTimer m_tripleClickTimer;
    QPoint m_tripleClickPoint;
    bool m_selectingByMouse = false;
    bool m_dragCandidate = false;
    QPoint m_dragStart;

    QString m_preedit;
    QList<QTextLayout::FormatRange> m_preeditFormats;
    int m_preeditCursor = 0;
    bool m_preeditCursorVisible = true;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qsizetype m_layoutLength = 0;
};
