#pragma once

// What the long one-line text field decides, without a toolkit: its text
// (TextStore, one byte a character while the text is Latin-1), the caret and
// the selection anchor, the undo history with its merging of typing and
// deleting, the boundaries the caret moves by, and the editing and clipboard
// commands. A window translates its key events into FieldCommand values,
// paints the text around the caret and implements FieldClipboard; every
// change reaches it through FieldListener::fieldChanged, once per change.
//
// The shape follows Scintilla's split of a document, its undo history and
// its selection from the platform layers that show them.

#include "FieldText.h"
#include "TextStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which of the system's clipboards: the ordinary one, or the primary
// selection X11 has (a system without it ignores it).
enum class ClipboardKind { Clipboard, Selection };

// What the model asks of the window's system clipboard.
class FieldClipboard {
public:
    // Text the clipboard holds, and what keeps it alive while the model reads
    // it (the clipboard's own storage, a busy cursor while it is inserted).
    struct Text {
        TextView view;
        std::shared_ptr<const void> keep;
        // The owner stopped handing it over midway: a paste changes nothing.
        bool interrupted = false;
    };

    virtual ~FieldClipboard() = default;
    // Puts a copy of text on the clipboard.
    virtual void put(TextView text, ClipboardKind kind) = 0;
    // The clipboard's text; empty when it holds none.
    virtual Text get(ClipboardKind kind) = 0;
};

// A change of text, caret or selection, reported once it is complete.
struct FieldChange {
    // A small edit as a screen reader wants it: at pos, removed was replaced
    // by inserted. Only when the listener asks for it and the edit is short.
    struct Edit {
        std::size_t pos = 0;
        std::u16string removed;
        std::u16string inserted;
    };

    bool textChanged = false;
    bool byUser = false; // an edit, not a text set by the program
    bool cursorMoved = false;
    std::size_t oldCursor = 0;
    std::size_t newCursor = 0;
    bool selectionChanged = false;
    std::optional<Edit> edit;
};

class FieldListener {
public:
    virtual ~FieldListener() = default;
    virtual void fieldChanged(const FieldChange& change) = 0;
    // Whether changes should carry FieldChange::edit (copies of the text).
    virtual bool wantsEditReport() const { return false; }
};

enum class TextDirection { LeftToRight, RightToLeft };

// The commands keys stand for. Left and right are as the user sees them: in
// right-to-left text, Right moves back.
enum class FieldCommand {
    MoveRight,
    MoveLeft,
    SelectRight,
    SelectLeft,
    MoveWordRight,
    MoveWordLeft,
    SelectWordRight,
    SelectWordLeft,
    MoveToStart,
    MoveToEnd,
    SelectToStart,
    SelectToEnd,
    SelectAll,
    Backspace,
    Delete,
    DeleteWordBack,
    DeleteWordForward,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
};

// Words are runs of one class of characters.
enum class CharacterClass { Space, Word, Other };

class LineEditModel {
public:
    // What an edit was, for merging it into the undo step before it.
    enum class EditKind { Other, Typing, Backspace, Delete };

    LineEditModel();
    ~LineEditModel();
    LineEditModel(const LineEditModel&) = delete;
    LineEditModel& operator=(const LineEditModel&) = delete;

    void setListener(FieldListener* listener) { listener_ = listener; }
    void setClipboard(FieldClipboard* clipboard) { clipboard_ = clipboard; }

    // ---- Text
    TextView view() const { return text_.view(); }
    std::size_t length() const { return text_.size(); }
    bool isLatin1() const { return text_.isLatin1(); }
    char16_t at(std::size_t i) const { return text_.at(i); }
    // At most count characters from position from, as UTF-16.
    std::u16string slice(std::size_t from, std::size_t count) const {
        return text_.slice(from, count);
    }
    // A copy of [from, from + count) in the text's own form; the whole text.
    TextChunk copy(std::size_t from, std::size_t count) const { return text_.chunk(from, count); }
    TextChunk copyAll() const { return text_.chunk(0, text_.size()); }
    // Grows with every change of the text; a copy made earlier knows by it
    // that it is stale.
    std::uint64_t generation() const { return generation_; }

    // A new text from the program: no undo history, the caret at 0 and
    // nothing selected, as in the classic edit control. The chunk's Latin-1
    // bytes are taken over, not copied.
    void setText(TextView text);
    void setText(TextChunk&& text);
    void setLatin1(LargeBuffer bytes);
    // Latin-1 bytes another library allocated; owner keeps them alive.
    void setLatin1(std::uint8_t* data, std::size_t size, std::shared_ptr<void> owner);

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    TextDirection direction() const { return direction_; }
    void setDirection(TextDirection direction) { direction_ = direction; }

    // ---- Caret and selection
    std::size_t cursor() const { return cursor_; }
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return cursor_ != anchor_; }
    std::size_t selectionStart() const { return cursor_ < anchor_ ? cursor_ : anchor_; }
    std::size_t selectionEnd() const { return cursor_ < anchor_ ? anchor_ : cursor_; }
    std::size_t selectionLength() const { return selectionEnd() - selectionStart(); }
    std::u16string selectedText() const { return slice(selectionStart(), selectionLength()); }
    // Moves the caret and ends the undo step; with mark, the anchor stays.
    void moveCursor(std::size_t pos, bool mark);
    void setSelection(std::size_t start, std::size_t length);
    void setCursorAndAnchor(std::size_t cursor, std::size_t anchor);
    void deselect() { setCursorAndAnchor(cursor_, cursor_); }
    void selectAll() { setCursorAndAnchor(length(), 0); }
    // Selects the run of one character class at pos, as a double click does.
    void selectWordAt(std::size_t pos);

    // Boundaries: grapheme clusters, and words as runs of one character class.
    std::size_t nextCharacter(std::size_t pos) const;
    std::size_t previousCharacter(std::size_t pos) const;
    std::size_t nextWord(std::size_t pos) const;
    std::size_t previousWord(std::size_t pos) const;
    // Of the UTF-16 unit at pos; '_' and surrogates count as word characters.
    CharacterClass characterClass(std::size_t pos) const;

    // ---- Editing and undo
    bool isUndoAvailable() const { return undoDone_ > 0; }
    bool isRedoAvailable() const { return undoDone_ < undo_.size(); }
    void undo();
    void redo();
    // Removes the whole text as one undo step.
    void clear();
    // Replaces the selection with text as one undo step, as a paste does.
    void insert(TextView text);
    // Replaces the selection with typed text; typing merges into one step.
    void typeText(TextView text);
    void backspace();
    void del();
    void removeSelection();
    // Replaces count characters at pos (clamped to the text) and leaves the
    // caret after the new text; merges into the last undo step where kind
    // allows. text must not look into this model's own text.
    void replace(std::size_t pos, std::size_t count, TextView text, EditKind kind);
    // The next edit starts an undo step of its own.
    void separateUndo() { mergeOpen_ = false; }

    // ---- Clipboard
    void copy() const;
    void cut();
    void paste(ClipboardKind kind = ClipboardKind::Clipboard);

    // Carries out a command. Editing commands do nothing in a read-only field.
    void run(FieldCommand command);

private:
    struct Edit {
        std::size_t pos = 0;
        std::size_t removedLength = 0;
        std::size_t insertedLength = 0;
        // Exactly one of the two texts is held at any time: the one not in
        // the field.
        TextStore removed;
        TextStore inserted;
        std::size_t cursorBefore = 0;
        std::size_t anchorBefore = 0;
        std::size_t cursorAfter = 0;
        EditKind kind = EditKind::Other;
    };
    // The state finishChange() compares: the caret, the selection (empty as
    // start == end == npos) and the text's generation.
    struct Snapshot {
        std::size_t cursor;
        std::size_t start;
        std::size_t end;
        std::uint64_t generation;
    };

    Snapshot snapshot() const;
    void finishChange(const Snapshot& before, bool byUser, std::optional<FieldChange::Edit> edit);
    void replaceAll(TextStore text);
    void resetUndo();
    bool mergesWithLast(std::size_t pos, std::size_t count, const TextView& text,
                        EditKind kind) const;
    void moveBy(FieldCommand command);
    void deleteWord(bool back);

    TextStore text_;
    std::size_t cursor_ = 0;
    std::size_t anchor_ = 0;
    bool readOnly_ = false;
    TextDirection direction_ = TextDirection::LeftToRight;
    std::uint64_t generation_ = 0;

    std::vector<Edit> undo_;
    std::size_t undoDone_ = 0;
    bool mergeOpen_ = false;

    FieldListener* listener_ = nullptr;
    FieldClipboard* clipboard_ = nullptr;
};
