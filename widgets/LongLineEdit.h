#pragma once

// A one-line text field for texts of tens of millions of characters.
//
// It looks and behaves like the style's QLineEdit, but its cost does not grow with the text:
// Latin-1 text is stored one byte per character (see LongLineEditText.h for what happens to other
// characters), only the visible slice is laid out and painted, the horizontal scroll position is a
// character index, and no keystroke, read or change notification copies the whole text.
// There is no length limit.
//
// Clipboard: selections above 64 Ki characters reach the clipboard in the storage's own form
// (LongLineEditMimeData) and become UTF-16 only when another program or widget asks for them. On
// X11 such a selection is offered to the primary selection by reference and is withdrawn (reads
// as empty) once the text changes, where QLineEdit would have copied it.

#include <QBasicTimer>
#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "LongLineEditText.h"

class QMenu;
class QStyleOptionFrame;

class LongLineEdit : public QWidget {
    Q_OBJECT
public:
    explicit LongLineEdit(QWidget* parent = nullptr);
    ~LongLineEdit() override;

    QString text() const;
    // A new text from the program: the undo history is cleared and, as in the classic edit
    // control, the caret goes to position 0 with the start of the text in view.
    void setText(const QString& text);
    void setLatin1Text(QByteArray text);
    qsizetype length() const { return m_text.size(); }
    bool isLatin1() const { return m_text.isLatin1(); }
    QByteArrayView latin1View() const { return m_text.latin1View(); }
    QStringView utf16View() const { return m_text.utf16View(); }
    // A copy of at most count characters from position from.
    QString textSlice(qsizetype from, qsizetype count) const { return m_text.slice(from, count); }

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    qsizetype cursorPosition() const { return m_cursor; }
    void setCursorPosition(qsizetype pos);
    bool hasSelectedText() const { return m_cursor != m_anchor; }
    qsizetype selectionStart() const { return qMin(m_cursor, m_anchor); }
    qsizetype selectionEnd() const { return qMax(m_cursor, m_anchor); }
    qsizetype selectionLength() const { return selectionEnd() - selectionStart(); }
    QString selectedText() const;
    void setSelection(qsizetype start, qsizetype length);
    void deselect();

    bool isUndoAvailable() const { return m_undoDone > 0; }
    bool isRedoAvailable() const { return m_undoDone < m_undo.size(); }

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
    void clear();
    void selectAll();
    void undo();
    void redo();
    void cut();
    void copy() const;
    // Puts the whole text on the clipboard without a UTF-16 copy of it (see LongLineEditMimeData).
    void copyAll() const;
    // The whole text as clipboard data, kept one byte per character where it can be.
    QMimeData* wholeTextMimeData() const;
    void paste();
    // Replaces the selection with text as one undo step, as a paste does.
    void insert(const QString& text);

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
    enum class EditKind { Other, Typing, Backspace, Delete };
    struct Edit {
        qsizetype pos = 0;
        qsizetype removedLength = 0;
        qsizetype insertedLength = 0;
        // Exactly one of the two texts is held at any time: the one not in the field.
        LongLineEditChunk removed;
        LongLineEditChunk inserted;
        qsizetype cursorBefore = 0;
        qsizetype anchorBefore = 0;
        qsizetype cursorAfter = 0;
        EditKind kind = EditKind::Other;
    };

    friend class LongLineEditAccessible;
    friend class LongLineEditSelectionData;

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

    void moveCursor(qsizetype pos, bool mark);
    void setCursorAndAnchor(qsizetype cursor, qsizetype anchor);
    qsizetype nextCharacter(qsizetype pos) const;
    qsizetype previousCharacter(qsizetype pos) const;
    qsizetype nextWord(qsizetype pos) const;
    qsizetype previousWord(qsizetype pos) const;
    int characterClass(qsizetype pos) const;

    void replace(qsizetype pos, qsizetype count, const LongLineEditSource& text, EditKind kind);
    void removeSelection(EditKind kind);
    void typeText(const QString& text);
    void backspace();
    void del();
    void separateUndo() { m_mergeOpen = false; }
    void resetUndo();
    void replaceAll(const std::function<void()>& store);
    void textChangedBy(bool userEdit);
    void copyTo(QClipboard::Mode mode) const;
    void pasteFrom(QClipboard::Mode mode);
    void copySelectionToPrimary() const;
    QMimeData* selectionMimeData() const;
    void startDrag();

    bool handleEditKey(QKeyEvent* e);
    bool handleMoveKey(QKeyEvent* e);
    void restartBlink();
    void updateInputMethodEnabled();

    LongLineEditText m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    qsizetype m_scroll = 0;
    bool m_readOnly = false;
    quint64 m_generation = 0;

    std::vector<Edit> m_undo;
    size_t m_undoDone = 0;
    bool m_mergeOpen = false;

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
