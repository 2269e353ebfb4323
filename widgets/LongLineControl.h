#pragma once

// The long line edit's control: everything of the field that is not a widget.
//
// It owns the text (LongLineEditText, one byte per character while the text is Latin-1), the
// caret and the selection anchor, the undo history with its merging of typing and deleting, the
// clipboard commands and the keys that move, select and edit. Every change passes through one
// place, finishChange(), which compares the state before and after and emits the change signals
// in one order: displayChanged (for the widget that shows the field), textChanged, textEdited,
// cursorPositionChanged and selectionChanged. LongLineEdit paints the visible slice and forwards
// its events here; tests drive the control on its own, and against QLineEdit as the oracle.

#include "LongLineEditText.h"

#include <QByteArray>
#include <QClipboard>
#include <QObject>
#include <QString>

#include <vector>

class QKeyEvent;
class QMimeData;

class LongLineControl : public QObject {
    Q_OBJECT
public:
    // What an edit was, for merging it into the undo step before it.
    enum class EditKind { Other, Typing, Backspace, Delete };

    explicit LongLineControl(QObject* parent = nullptr);
    ~LongLineControl() override;

    // ---- Text
    QString text() const { return m_text.toString(); }
    // A new text from the program: no undo history, the caret at 0 and nothing selected, as in
    // the classic edit control.
    void setText(const QString& text);
    void setLatin1Text(QByteArray text);
    qsizetype length() const { return m_text.size(); }
    char16_t at(qsizetype i) const { return m_text.at(i); }
    bool isLatin1() const { return m_text.isLatin1(); }
    QByteArrayView latin1View() const { return m_text.latin1View(); }
    QStringView utf16View() const { return m_text.utf16View(); }
    QString textSlice(qsizetype from, qsizetype count) const { return m_text.slice(from, count); }
    // Grows with every change of the text; a copy made earlier knows by it that it is stale.
    quint64 generation() const { return m_generation; }

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Which way the arrow keys move: Right moves back in right-to-left text.
    void setLayoutDirection(Qt::LayoutDirection direction) { m_direction = direction; }

    // ---- Caret and selection
    qsizetype cursorPosition() const { return m_cursor; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelectedText() const { return m_cursor != m_anchor; }
    qsizetype selectionStart() const { return qMin(m_cursor, m_anchor); }
    qsizetype selectionEnd() const { return qMax(m_cursor, m_anchor); }
    qsizetype selectionLength() const { return selectionEnd() - selectionStart(); }
    QString selectedText() const { return m_text.slice(selectionStart(), selectionLength()); }
    void setCursorPosition(qsizetype pos) { moveCursor(pos, false); }
    // Moves the caret; with mark, the anchor stays and the selection grows or shrinks.
    void moveCursor(qsizetype pos, bool mark);
    void setSelection(qsizetype start, qsizetype length);
    void setCursorAndAnchor(qsizetype cursor, qsizetype anchor);
    void deselect() { setCursorAndAnchor(m_cursor, m_cursor); }
    void selectAll() { setCursorAndAnchor(m_text.size(), 0); }

    // Boundaries: grapheme clusters, and words as runs of one character class.
    qsizetype nextCharacter(qsizetype pos) const;
    qsizetype previousCharacter(qsizetype pos) const;
    qsizetype nextWord(qsizetype pos) const;
    qsizetype previousWord(qsizetype pos) const;
    // 0: white space, 1: letters, digits and marks, 2: anything else.
    int characterClass(qsizetype pos) const;

    // ---- Editing and undo
    bool isUndoAvailable() const { return m_undoDone > 0; }
    bool isRedoAvailable() const { return m_undoDone < m_undo.size(); }
    void undo();
    void redo();
    void clear();
    // Replaces the selection with text as one undo step, as a paste does.
    void insert(const QString& text);
    void insert(const LongLineEditSource& text);
    void typeText(const QString& text);
    void backspace();
    void del();
    void removeSelection();
    // Replaces count characters at pos; merges into the last undo step where kind allows.
    void replace(qsizetype pos, qsizetype count, const LongLineEditSource& text, EditKind kind);
    // The next edit starts an undo step of its own.
    void separateUndo() { m_mergeOpen = false; }

    // ---- Clipboard
    void copy() const;
    void cut();
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);
    // The whole text as clipboard data, kept one byte per character where it can be.
    QMimeData* wholeTextMimeData() const;
    QMimeData* selectionMimeData() const;
    // Offers the selection to the X11 primary selection.
    void copySelectionToPrimary() const;

    // ---- Keys
    // Carries out a key that moves, selects or edits; false for keys the field leaves to others
    // (Return, Tab, Escape, function keys).
    bool processKeyEvent(QKeyEvent* event);
    // Whether the key is one of the field's own, to be kept from shortcuts.
    static bool isOwnKey(const QKeyEvent* event);

signals:
    // First of every change: what the field shows must follow.
    void displayChanged(bool textChanged, bool cursorMoved);
    void textChanged();
    void textEdited();
    void cursorPositionChanged(qsizetype oldPos, qsizetype newPos);
    void selectionChanged();
    // An edit of at most a few ten thousand characters, while accessibility is active.
    void textReplaced(qsizetype pos, const QString& removed, const QString& inserted);

private:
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
    // The state finishChange() compares: the caret, the selection (empty as [-1, -1)) and the
    // text's generation.
    struct Snapshot {
        qsizetype cursor;
        qsizetype start;
        qsizetype end;
        quint64 generation;
    };

    Snapshot snapshot() const;
    void finishChange(const Snapshot& before, bool userEdit);
    void replaceAll(QByteArray* latin1, const QString* text);
    void resetUndo();
    void removeSelection(EditKind kind);
    bool processMoveKey(QKeyEvent* event);
    bool processEditKey(QKeyEvent* event);

    LongLineEditText m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;
    bool m_readOnly = false;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    quint64 m_generation = 0;

    std::vector<Edit> m_undo;
    size_t m_undoDone = 0;
    bool m_mergeOpen = false;
};
