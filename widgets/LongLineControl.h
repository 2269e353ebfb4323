#pragma once

// The long line edit's control: the Qt side of the field's model that is not a widget.
//
// The text, caret, selection, undo history and editing commands live in LineEditModel (front/),
// which knows no toolkit. This class owns the model and translates for it: Qt's key events become
// FieldCommand values (the key tables are here), the system clipboard and the X11 primary
// selection serve the model's FieldClipboard with lazily converted QMimeData, and the model's one
// change notification becomes signals in one order: displayChanged (for the widget that shows the
// field), textChanged, textEdited, cursorPositionChanged and selectionChanged. LongLineEdit paints
// the visible slice and forwards its events here; tests drive the control on its own, and against
// QLineEdit as the oracle.

#include "LineEditModel.h"
#include "LongLineEditMimeData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QClipboard>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>

class QKeyEvent;
class QMimeData;

class LongLineControl : public QObject, private FieldListener {
    Q_OBJECT
public:
    using EditKind = LineEditModel::EditKind;

    explicit LongLineControl(QObject* parent = nullptr);
    ~LongLineControl() override;

    // The field's model: everything the control decides.
    LineEditModel& model() { return m_model; }
    const LineEditModel& model() const { return m_model; }

    // ---- Text
    QString text() const { return textSlice(0, length()); }
    TextView textView() const { return m_model.view(); }
    // A new text from the program: no undo history, the caret at 0 and nothing selected, as in
    // the classic edit control.
    void setText(const QString& text);
    void setText(TextChunk&& text) { m_model.setText(std::move(text)); }
    // The bytes are taken over, not copied.
    void setLatin1Text(QByteArray text);
    void setLatin1Text(LargeBuffer text) { m_model.setLatin1(std::move(text)); }
    qsizetype length() const { return qsizetype(m_model.length()); }
    char16_t at(qsizetype i) const { return m_model.at(std::size_t(i)); }
    bool isLatin1() const { return m_model.isLatin1(); }
    QByteArrayView latin1View() const;
    QStringView utf16View() const;
    // A copy of [from, from + count), clamped to the text.
    QString textSlice(qsizetype from, qsizetype count) const;
    // Grows with every change of the text; a copy made earlier knows by it that it is stale.
    quint64 generation() const { return m_model.generation(); }

    bool isReadOnly() const { return m_model.isReadOnly(); }
    void setReadOnly(bool readOnly) { m_model.setReadOnly(readOnly); }
    // Which way the arrow keys move: Right moves back in right-to-left text.
    void setLayoutDirection(Qt::LayoutDirection direction);

    // ---- Caret and selection
    qsizetype cursorPosition() const { return qsizetype(m_model.cursor()); }
    qsizetype anchor() const { return qsizetype(m_model.anchor()); }
    bool hasSelectedText() const { return m_model.hasSelection(); }
    qsizetype selectionStart() const { return qsizetype(m_model.selectionStart()); }
    qsizetype selectionEnd() const { return qsizetype(m_model.selectionEnd()); }
    qsizetype selectionLength() const { return qsizetype(m_model.selectionLength()); }
    QString selectedText() const { return textSlice(selectionStart(), selectionLength()); }
    void setCursorPosition(qsizetype pos) { moveCursor(pos, false); }
    // Moves the caret; with mark, the anchor stays and the selection grows or shrinks.
    void moveCursor(qsizetype pos, bool mark) { m_model.moveCursor(index(pos), mark); }
    // A negative length selects backwards from start.
    void setSelection(qsizetype start, qsizetype length);
    void setCursorAndAnchor(qsizetype cursor, qsizetype anchor) {
        m_model.setCursorAndAnchor(index(cursor), index(anchor));
    }
    void deselect() { m_model.deselect(); }
    void selectAll() { m_model.selectAll(); }
    void selectWordAt(qsizetype pos) { m_model.selectWordAt(index(pos)); }

    // ---- Editing and undo
    bool isUndoAvailable() const { return m_model.isUndoAvailable(); }
    bool isRedoAvailable() const { return m_model.isRedoAvailable(); }
    void undo() { m_model.undo(); }
    void redo() { m_model.redo(); }
    void clear() { m_model.clear(); }
    // Replaces the selection with text as one undo step, as a paste does.
    void insert(const QString& text) { m_model.insert(viewOf(text)); }
    void typeText(const QString& text) { m_model.typeText(viewOf(text)); }
    void backspace() { m_model.backspace(); }
    void del() { m_model.del(); }
    void removeSelection() { m_model.removeSelection(); }
    // Replaces count characters at pos; merges into the last undo step where kind allows.
    void replace(qsizetype pos, qsizetype count, TextView text, EditKind kind) {
        m_model.replace(index(pos), index(count), text, kind);
    }
    void replace(qsizetype pos, qsizetype count, const QString& text, EditKind kind) {
        replace(pos, count, viewOf(text), kind);
    }
    // The next edit starts an undo step of its own.
    void separateUndo() { m_model.separateUndo(); }

    // ---- Clipboard
    void copy() const { m_model.copy(); }
    void cut() { m_model.cut(); }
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

    static TextView viewOf(const QString& text) {
        return {
            {}, {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())}, false};
    }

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
    class Clipboard;

    static std::size_t index(qsizetype pos) { return pos < 0 ? 0 : std::size_t(pos); }
    void fieldChanged(const FieldChange& change) override;
    bool wantsEditReport() const override;

    LineEditModel m_model;
    std::unique_ptr<Clipboard> m_clipboard;
};
