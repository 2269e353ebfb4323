/*
 * Holds a text field's text, caret, selection and undo history, and tells a listener what changed.
 * Edits go through replace(), which alters the store, writes or extends an undo record and places
 * the caret; undo() and redo() swap text between the store and those records, while a whole new
 * text goes through replaceAll() and drops them. Methods that change text or caret take a snapshot
 * first and end in finishChange(), which compares it with the new state. run() maps the field's
 * commands onto these methods and holds back the editing ones while the field is read-only.
 */
#include "LineEditModel.h"

#include "UnicodeProperties.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Edits of more characters than this reach a screen reader as a change of
// text without the text itself.
constexpr std::size_t editReportLimit = 64 * 1024;
// A grapheme cluster longer than this is treated as several.
constexpr std::size_t graphemeWindow = 32;
// Stands for "no selection" in a snapshot. With a caret position there instead, each plain caret
// move would also count as a change of selection.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c < 0xe000;
}

// `from` must not be past the end, or substr() throws; a `count` that reaches too far is cut at
// the end.
TextView sub(const TextView& text, std::size_t from, std::size_t count) {
    if (text.isLatin1)
        return {text.latin1.substr(from, count), {}, true};
    return {{}, text.utf16.substr(from, count), false};
}

} // namespace

LineEditModel::LineEditModel() = default;
LineEditModel::~LineEditModel() = default;

// ---- The one place that reports changes ---------------------------------------------------------

LineEditModel::Snapshot LineEditModel::snapshot() const {
    const bool selected = hasSelection();
    return {cursor_, selected ? selectionStart() : none, selected ? selectionEnd() : none,
            generation_};
}

// Text counts as changed when generation_ differs, without comparing characters, so a new text
// equal to the old one is still reported. A caret set to where it already stands reports nothing.
void LineEditModel::finishChange(const Snapshot& before, bool byUser,
                                 std::optional<FieldChange::Edit> edit) {
    const Snapshot after = snapshot();
    FieldChange change;
    change.textChanged = after.generation != before.generation;
    change.byUser = byUser && change.textChanged;
    change.cursorMoved = after.cursor != before.cursor;
    change.oldCursor = before.cursor;
    change.newCursor = after.cursor;
    change.selectionChanged = after.start != before.start || after.end != before.end;
    change.edit = std::move(edit);
    if (!change.textChanged && !change.cursorMoved && !change.selectionChanged)
        return;
    if (listener_ != nullptr)
        listener_->fieldChanged(change);
}

// ---- Text ---------------------------------------------------------------------------------------

void LineEditModel::setText(TextView text) {
    replaceAll(TextStore::copyOf(text));
}

void LineEditModel::setText(TextChunk&& text) {
    replaceAll(TextStore::fromChunk(std::move(text)));
}

void LineEditModel::setLatin1(LargeBuffer bytes) {
    replaceAll(TextStore::fromLatin1(std::move(bytes)));
}

void LineEditModel::setLatin1(std::uint8_t* data, std::size_t size, std::shared_ptr<void> owner) {
    replaceAll(TextStore::adoptLatin1(data, size, std::move(owner)));
}

// The setters above differ in how the store gets its text; from here on they share one path. The
// change is reported as not the user's.
void LineEditModel::replaceAll(TextStore text) {
    const Snapshot before = snapshot();
    // The old text goes after the new one is in, so no moment holds both
    // beside a third copy.
    const TextStore old = std::exchange(text_, std::move(text));
    resetUndo();
    cursor_ = anchor_ = 0;
    ++generation_;
    finishChange(before, false, std::nullopt);
}

// Undo records hold positions and lengths that fit only the text they were made in, so they cannot
// outlive it.
void LineEditModel::resetUndo() {
    undo_.clear();
    undoDone_ = 0;
    mergeOpen_ = false;
}

// ---- Caret and selection ------------------------------------------------------------------------

void LineEditModel::moveCursor(std::size_t pos, bool mark) {
    separateUndo();
    setCursorAndAnchor(pos, mark ? anchor_ : pos);
}

void LineEditModel::setSelection(std::size_t start, std::size_t length) {
    start = std::min(start, text_.size());
    // The length is cut to what is left before it is added, so a huge one cannot wrap round: with
    // 10 characters, start 4 and the largest length, the end is 10.
    const std::size_t end = start + std::min(length, text_.size() - start);
    setCursorAndAnchor(end, start);
}

// Both ends are clamped to the text, so callers may pass positions past it. generation_ stays as
// it is, which makes this a caret change and not a text change.
void LineEditModel::setCursorAndAnchor(std::size_t cursor, std::size_t anchor) {
    const Snapshot before = snapshot();
    cursor_ = std::min(cursor, text_.size());
    anchor_ = std::min(anchor, text_.size());
    finishChange(before, false, std::nullopt);
}

// Selects the run of one character class around `pos`: in "ab  cd" position 2 selects the two
// spaces, 2 to 4. A position past the end counts as the last character.
void LineEditModel::selectWordAt(std::size_t pos) {
    const std::size_t n = text_.size();
    if (n == 0)
        return;
    pos = std::min(pos, n - 1);
    const CharacterClass cls = characterClass(pos);
    std::size_t start = pos;
    std::size_t end = pos + 1;
    while (start > 0 && characterClass(start - 1) == cls)
        --start;
    while (end < n && characterClass(end) == cls)
        ++end;
    separateUndo();
    setCursorAndAnchor(end, start);
}

std::size_t LineEditModel::nextCharacter(std::size_t pos) const {
    if (pos >= text_.size())
        return text_.size();
    // The text may be in either form, so a short stretch is copied out as UTF-16 for the boundary
    // search.
    char16_t window[graphemeWindow];
    const std::size_t n = std::min(graphemeWindow, text_.size() - pos);
    for (std::size_t i = 0; i < n; ++i)
        window[i] = text_.at(pos + i);
    const std::size_t step = unicode::nextGraphemeBoundary({window, n}, 0);
    // At least one unit forward, so that a caller stepping through the text cannot get stuck.
    return pos + (step > 0 ? step : 1);
}

std::size_t LineEditModel::previousCharacter(std::size_t pos) const {
    if (pos == 0)
        return 0;
    pos = std::min(pos, text_.size());
    // The window ends at `pos`: for 40 it covers 8 to 39, and the boundary found inside it is
    // counted from 8.
    const std::size_t from = pos > graphemeWindow ? pos - graphemeWindow : 0;
    char16_t window[graphemeWindow];
    const std::size_t n = pos - from;
    for (std::size_t i = 0; i < n; ++i)
        window[i] = text_.at(from + i);
    return from + unicode::previousGraphemeBoundary({window, n}, n);
}

CharacterClass LineEditModel::characterClass(std::size_t pos) const {
    const char16_t c = text_.at(pos);
    if (unicode::isSpace(c))
        return CharacterClass::Space;
    // Both halves of a surrogate pair count as Word, so no run of one class ends between them.
    if (unicode::isLetterNumberOrMark(c) || c == u'_' || (c >= 0xd800 && c < 0xe000))
        return CharacterClass::Word;
    return CharacterClass::Other;
}

// Skips the rest of the run at `pos`, then the spaces after it: in "foo  bar" 0 leads to 5, and so
// does 3, which is already on a space. Punctuation is a run of its own.
std::size_t LineEditModel::nextWord(std::size_t pos) const {
    const std::size_t n = text_.size();
    if (pos >= n)
        return n;
    const CharacterClass cls = characterClass(pos);
    if (cls != CharacterClass::Space) {
        while (pos < n && characterClass(pos) == cls)
            ++pos;
    }
    while (pos < n && characterClass(pos) == CharacterClass::Space)
        ++pos;
    return pos;
}

// The mirror of nextWord(): spaces first, then the run before them, so the caret lands on a run's
// first character. In "foo  bar" 5 leads to 0.
std::size_t LineEditModel::previousWord(std::size_t pos) const {
    pos = std::min(pos, text_.size());
    while (pos > 0 && characterClass(pos - 1) == CharacterClass::Space)
        --pos;
    if (pos == 0)
        return 0;
    const CharacterClass cls = characterClass(pos - 1);
    while (pos > 0 && characterClass(pos - 1) == cls)
        --pos;
    return pos;
}

// ---- Editing and undo ---------------------------------------------------------------------------

bool LineEditModel::mergesWithLast(std::size_t pos, std::size_t count, const TextView& text,
                                   EditKind kind) const {
    // Undone records still waiting for redo() also rule out merging, since the last record is then
    // not the last edit made.
    if (!mergeOpen_ || undoDone_ == 0 || undoDone_ != undo_.size() || undo_.back().kind != kind)
        return false;
    const Edit& last = undo_.back();
    switch (kind) {
    case EditKind::Typing:
        // Typing must go on exactly where the last insertion ended: 3 characters put in at 5 are
        // continued at 8. Replacing something (count not 0) starts a new record.
        return count == 0 && last.pos + last.insertedLength == pos;
    case EditKind::Backspace:
        // Backspace works leftwards, so the piece removed now must end where the last one began:
        // after one at 7, removing 6 to 7 fits.
        return text.empty() && last.insertedLength == 0 && pos + count == last.pos;
    case EditKind::Delete:
        // Delete leaves the caret in place while the text moves up to it, so the position repeats.
        return text.empty() && last.insertedLength == 0 && pos == last.pos;
    case EditKind::Other:
        break;
    }
    return false;
}

// Storage, undo merging and the report for screen readers; the listener
// hears of it from finishChange().
void LineEditModel::replace(std::size_t pos, std::size_t count, TextView text, EditKind kind) {
    // `text` must not be a view of this field's own text, because the removal below changes the
    // store before `text` is inserted.
    pos = std::min(pos, text_.size());
    count = std::min(count, text_.size() - pos);
    if (count == 0 && text.empty())
        return;
    const Snapshot before = snapshot();
    const bool merge = mergesWithLast(pos, count, text, kind);

    // Has to be built before take(), while the characters to be removed are still in the store.
    std::optional<FieldChange::Edit> report;
    if (listener_ != nullptr && listener_->wantsEditReport() &&
        count + text.size() <= editReportLimit)
        report = FieldChange::Edit{pos, text_.slice(pos, count), toUtf16(text)};
    TextStore removed = text_.take(pos, count);
    text_.insert(pos, text);
    const std::size_t cursorAfter = pos + text.size();

    if (merge) {
        Edit& top = undo_.back();
        if (kind == EditKind::Typing) {
            // Only the length is kept, as the typed characters are in the store; undo() takes them
            // from there.
            top.insertedLength += text.size();
        } else if (kind == EditKind::Backspace) {
            // The newly removed piece stands before the earlier ones: after "c" and then "b" are
            // taken from "abc", the record holds "bc" at position 1.
            removed.insert(removed.size(), std::move(top.removed));
            top.removed = std::move(removed);
            top.pos = pos;
            top.removedLength += count;
        } else {
            top.removed.insert(top.removed.size(), std::move(removed));
            top.removedLength += count;
        }
        top.cursorAfter = cursorAfter;
    } else {
        // A new edit drops the undone records, whose positions no longer fit the text.
        undo_.resize(undoDone_);
        Edit edit;
        edit.pos = pos;
        edit.removedLength = count;
        edit.insertedLength = text.size();
        edit.removed = std::move(removed);
        // cursor_ and anchor_ still hold their values from before the edit here. A merged edit
        // leaves these fields alone, so undo returns to where the run of edits began.
        edit.cursorBefore = cursor_;
        edit.anchorBefore = anchor_;
        edit.cursorAfter = cursorAfter;
        edit.kind = kind;
        undo_.push_back(std::move(edit));
        undoDone_ = undo_.size();
    }
    mergeOpen_ = kind != EditKind::Other;

    cursor_ = anchor_ = cursorAfter;
    ++generation_;
    finishChange(before, true, std::move(report));
}

void LineEditModel::removeSelection() {
    separateUndo();
    if (hasSelection())
        replace(selectionStart(), selectionLength(), {}, EditKind::Other);
}

void LineEditModel::clear() {
    separateUndo();
    replace(0, text_.size(), {}, EditKind::Other);
    separateUndo();
}

void LineEditModel::typeText(TextView text) {
    if (hasSelection()) {
        separateUndo();
        // The kind is Typing, so characters typed next join this record, and one undo takes them
        // all out and brings the replaced text back.
        replace(selectionStart(), selectionLength(), text, EditKind::Typing);
    } else {
        replace(cursor_, 0, text, EditKind::Typing);
    }
}

// Kind Other neither merges with an earlier record nor lets a later edit join, so an insertion is
// undone on its own.
void LineEditModel::insert(TextView text) {
    separateUndo();
    replace(selectionStart(), selectionLength(), text, EditKind::Other);
    separateUndo();
}

void LineEditModel::backspace() {
    if (hasSelection()) {
        removeSelection();
        return;
    }
    if (cursor_ == 0)
        return;
    // Backspace takes back one code point, so a combining mark can be
    // removed on its own.
    std::size_t from = cursor_ - 1;
    // Without this step the high half of a surrogate pair would be left behind alone.
    if (from > 0 && isLowSurrogate(text_.at(from)) && isHighSurrogate(text_.at(from - 1)))
        --from;
    replace(from, cursor_ - from, {}, EditKind::Backspace);
}

void LineEditModel::del() {
    if (hasSelection()) {
        removeSelection();
        return;
    }
    // Takes a whole grapheme cluster, unlike backspace(): before an "e" with a combining accent,
    // both go at once.
    if (cursor_ < text_.size())
        replace(cursor_, nextCharacter(cursor_) - cursor_, {}, EditKind::Delete);
}

void LineEditModel::undo() {
    if (!isUndoAvailable())
        return;
    separateUndo();
    const Snapshot before = snapshot();
    // Records are undone last first, so each one's position fits the text as it then stands. A
    // record holds just the side that is not in the field: with "xy" typed over "abc", undo moves
    // "xy" into the record and "abc" back into the text.
    Edit& edit = undo_[--undoDone_];
    edit.inserted = text_.take(edit.pos, edit.insertedLength);
    text_.insert(edit.pos, std::move(edit.removed));
    cursor_ = edit.cursorBefore;
    anchor_ = edit.anchorBefore;
    ++generation_;
    finishChange(before, true, std::nullopt);
}

void LineEditModel::redo() {
    if (!isRedoAvailable())
        return;
    separateUndo();
    const Snapshot before = snapshot();
    Edit& edit = undo_[undoDone_++];
    edit.removed = text_.take(edit.pos, edit.removedLength);
    text_.insert(edit.pos, std::move(edit.inserted));
    cursor_ = anchor_ = edit.cursorAfter;
    ++generation_;
    finishChange(before, true, std::nullopt);
}

// ---- Clipboard ----------------------------------------------------------------------------------

void LineEditModel::copy() const {
    if (hasSelection() && clipboard_ != nullptr)
        clipboard_->put(sub(view(), selectionStart(), selectionLength()), ClipboardKind::Clipboard);
}

void LineEditModel::cut() {
    if (readOnly_ || !hasSelection())
        return;
    // Must come before the removal, which takes away the selection that copy() reads.
    copy();
    removeSelection();
}

void LineEditModel::paste(ClipboardKind kind) {
    if (readOnly_ || clipboard_ == nullptr)
        return;
    const FieldClipboard::Text clip = clipboard_->get(kind);
    // An interrupted read leaves the selection as it was. An empty text goes on when something is
    // selected, and then deletes it.
    if (clip.interrupted || (clip.view.empty() && !hasSelection()))
        return;
    insert(clip.view);
}

// ---- Commands -----------------------------------------------------------------------------------

void LineEditModel::moveBy(FieldCommand command) {
    using C = FieldCommand;
    // Left and right are directions on the screen: in right-to-left text, moving right goes
    // towards the start. A selection from 3 to 7 collapses on MoveRight to 7, or to 3 when
    // right-to-left.
    const bool rtl = direction_ == TextDirection::RightToLeft;
    const std::size_t forward = rtl ? previousCharacter(cursor_) : nextCharacter(cursor_);
    const std::size_t backward = rtl ? nextCharacter(cursor_) : previousCharacter(cursor_);
    switch (command) {
    case C::MoveRight:
        // A selection collapses to its end on that side, as in the classic
        // edit control.
        moveCursor(hasSelection() ? (rtl ? selectionStart() : selectionEnd()) : forward, false);
        break;
    case C::MoveLeft:
        moveCursor(hasSelection() ? (rtl ? selectionEnd() : selectionStart()) : backward, false);
        break;
    case C::SelectRight:
        moveCursor(forward, true);
        break;
    case C::SelectLeft:
        moveCursor(backward, true);
        break;
    case C::MoveWordRight:
    case C::SelectWordRight:
        moveCursor(rtl ? previousWord(cursor_) : nextWord(cursor_), command == C::SelectWordRight);
        break;
    case C::MoveWordLeft:
    case C::SelectWordLeft:
        moveCursor(rtl ? nextWord(cursor_) : previousWord(cursor_), command == C::SelectWordLeft);
        break;
    case C::MoveToStart:
    case C::SelectToStart:
        moveCursor(0, command == C::SelectToStart);
        break;
    case C::MoveToEnd:
    case C::SelectToEnd:
        moveCursor(text_.size(), command == C::SelectToEnd);
        break;
    default:
        break;
    }
}

// Selects the word first and then removes it, so the listener may hear of two changes, and undo
// brings the word back selected. At the end of the text in that direction nothing is selected or
// removed.
void LineEditModel::deleteWord(bool back) {
    if (!hasSelection())
        setCursorAndAnchor(back ? previousWord(cursor_) : nextWord(cursor_), cursor_);
    removeSelection();
}

void LineEditModel::run(FieldCommand command) {
    using C = FieldCommand;
    // Sorts the commands: those that leave the text alone finish here, the editing ones go on to
    // the read-only check. A new editing command needs a case in both switches; missing here, it
    // would end in moveBy(), which ignores what it does not know.
    switch (command) {
    case C::SelectAll:
        selectAll();
        return;
    case C::Copy:
        copy();
        return;
    case C::Undo:
    case C::Redo:
    case C::Cut:
    case C::Paste:
    case C::Backspace:
    case C::Delete:
    case C::DeleteWordBack:
    case C::DeleteWordForward:
        break;
    default:
        moveBy(command);
        return;
    }
    // undo(), redo(), backspace(), del() and deleteWord() do not look at readOnly_ themselves, so
    // this check is what stops them.
    if (readOnly_)
        return;
    switch (command) {
    case C::Undo:
        undo();
        break;
    case C::Redo:
        redo();
        break;
    case C::Cut:
        cut();
        break;
    case C::Paste:
        paste();
        break;
    case C::Backspace:
        backspace();
        break;
    case C::Delete:
        del();
        break;
    case C::DeleteWordBack:
        deleteWord(true);
        break;
    case C::DeleteWordForward:
        deleteWord(false);
        break;
    default:
        break;
    }
}
