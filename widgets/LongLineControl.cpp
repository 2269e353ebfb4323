/*
 * Connects the toolkit-free LineEditModel to Qt's events, signals and clipboard. A key event
 * becomes a command for the model's run() or printable text for typeText(), and the model answers
 * through fieldChanged(), which sends the signals. Text leaves through mimeDataFor(), or through a
 * SelectionOnRequest that reads the field when another program asks; it comes in through
 * Clipboard::get(), whose result keeps its storage alive in Held. The model points back at this
 * object and at its clipboard, so the constructor ties the three together and the destructor
 * unties them.
 */
#include "LongLineControl.h"

#include "BusyCursor.h"
#include "UnicodeProperties.h"
#include "X11TextSelection.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>

#include <optional>
#include <utility>

namespace {

// Selections above this size reach the X11 primary selection on request only, so that selecting a
// whole long text with the mouse or Ctrl+A does not convert it on every selection change.
constexpr qsizetype EagerPrimaryLimit = 64 * 1024;
// Pasting our own text of more characters than this shows the busy cursor.
constexpr qsizetype BusyPasteLimit = 1024 * 1024;

// Judged on the first code point, so that a character outside the BMP typed in one event counts.
bool startsPrintable(const QString& text) {
    // Keys such as a bare Shift carry no text, so there is no first code point to judge.
    if (text.isEmpty())
        return false;
    return unicode::isPrintable(unicode::firstCodePoint(LongLineControl::viewOf(text).utf16));
}

QClipboard::Mode modeOf(ClipboardKind kind) {
    return kind == ClipboardKind::Selection ? QClipboard::Selection : QClipboard::Clipboard;
}

// Small texts go as plain text; long ones in the field's own form, converted when asked.
QMimeData* mimeDataFor(TextView text) {
    // The limit itself still counts as small: 65536 characters go as a plain string, 65537 in the
    // field's own form. The caller, or the clipboard or drag it hands the result to, owns the new
    // object.
    if (qsizetype(text.size()) > EagerPrimaryLimit)
        return new LongLineEditMimeData(longLineEditChunk(text));
    auto* mime = new QMimeData;
    mime->setText(longLineEditString(text));
    return mime;
}

// Serves a large selection to the X11 primary selection only when another program asks for
// it, and only while the field still holds the text that was selected.
class SelectionOnRequest : public QMimeData {
public:
    // The const_cast lets a const control fit the QPointer; what is called through it,
    // generation() and textSlice(), is const. The range is fixed here, so moving the caret later
    // does not change what is offered.
    SelectionOnRequest(const LongLineControl* control, qsizetype start, qsizetype length)
        : m_control(const_cast<LongLineControl*>(control))
        , m_generation(control->generation())
        , m_start(start)
        , m_length(length) {}

    // The prefix test also lets through names with a parameter, such as text/plain;charset=utf-8;
    // retrieveData() answers those with the same string.
    bool hasFormat(const QString& mimeType) const override {
        return mimeType.startsWith(QLatin1String("text/plain"));
    }
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        Q_UNUSED(type);
        if (!hasFormat(mimeType))
            return {};
        // The range means something just for the text it was taken from. Once the control is gone
        // or its generation has moved on, the answer is an empty string rather than whatever now
        // stands at those positions.
        if (!m_control || m_control->generation() != m_generation)
            return QString();
        return m_control->textSlice(m_start, m_length);
    }

private:
    // Becomes null when the control is destroyed, since the clipboard can keep this object longer
    // than the field lives.
    QPointer<LongLineControl> m_control;
    quint64 m_generation;
    qsizetype m_start;
    qsizetype m_length;
};

// The keys that move and select, in the order they are tried.
struct KeyCommand {
    QKeySequence::StandardKey key;
    FieldCommand command;
};

// In a one-line field the start of the line, of the block and of the document are the same place,
// so three standard keys lead to one command, and likewise at the end.
constexpr KeyCommand moveKeys[] = {
    {QKeySequence::SelectAll, FieldCommand::SelectAll},
    {QKeySequence::MoveToNextChar, FieldCommand::MoveRight},
    {QKeySequence::MoveToPreviousChar, FieldCommand::MoveLeft},
    {QKeySequence::SelectNextChar, FieldCommand::SelectRight},
    {QKeySequence::SelectPreviousChar, FieldCommand::SelectLeft},
    {QKeySequence::MoveToNextWord, FieldCommand::MoveWordRight},
    {QKeySequence::MoveToPreviousWord, FieldCommand::MoveWordLeft},
    {QKeySequence::SelectNextWord, FieldCommand::SelectWordRight},
    {QKeySequence::SelectPreviousWord, FieldCommand::SelectWordLeft},
    {QKeySequence::MoveToStartOfLine, FieldCommand::MoveToStart},
    {QKeySequence::MoveToStartOfBlock, FieldCommand::MoveToStart},
    {QKeySequence::MoveToStartOfDocument, FieldCommand::MoveToStart},
    {QKeySequence::MoveToEndOfLine, FieldCommand::MoveToEnd},
    {QKeySequence::MoveToEndOfBlock, FieldCommand::MoveToEnd},
    {QKeySequence::MoveToEndOfDocument, FieldCommand::MoveToEnd},
    {QKeySequence::SelectStartOfLine, FieldCommand::SelectToStart},
    {QKeySequence::SelectStartOfBlock, FieldCommand::SelectToStart},
    {QKeySequence::SelectStartOfDocument, FieldCommand::SelectToStart},
    {QKeySequence::SelectEndOfLine, FieldCommand::SelectToEnd},
    {QKeySequence::SelectEndOfBlock, FieldCommand::SelectToEnd},
    {QKeySequence::SelectEndOfDocument, FieldCommand::SelectToEnd},
};

// The keys that edit (or copy), in the order they are tried; Backspace comes after them.
constexpr KeyCommand editKeys[] = {
    {QKeySequence::Copy, FieldCommand::Copy},
    {QKeySequence::Undo, FieldCommand::Undo},
    {QKeySequence::Redo, FieldCommand::Redo},
    {QKeySequence::Cut, FieldCommand::Cut},
    {QKeySequence::Paste, FieldCommand::Paste},
    {QKeySequence::Delete, FieldCommand::Delete},
    {QKeySequence::DeleteStartOfWord, FieldCommand::DeleteWordBack},
    {QKeySequence::DeleteEndOfWord, FieldCommand::DeleteWordForward},
};

// The first match wins, moving keys before editing keys. An empty result does not mean the key is
// foreign: processKeyEvent() still tries Backspace and printable text.
std::optional<FieldCommand> commandOf(const QKeyEvent* e) {
    for (const KeyCommand& k : moveKeys) {
        if (e->matches(k.key))
            return k.command;
    }
    for (const KeyCommand& k : editKeys) {
        if (e->matches(k.key))
            return k.command;
    }
    return std::nullopt;
}

} // namespace

// The system clipboard as the model sees it.
class LongLineControl::Clipboard : public FieldClipboard {
public:
    // The clipboard takes ownership of the data object and drops the one it held before.
    void put(TextView text, ClipboardKind kind) override {
        QGuiApplication::clipboard()->setMimeData(mimeDataFor(text), modeOf(kind));
    }

    // Tries three sources in turn: our own data object, the direct X11 read, then Qt's clipboard.
    // The returned view points into Held, so the shared pointer travels with it, and the chunk or
    // buffer has to be in its final place before the view is taken.
    Text get(ClipboardKind kind) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Our own copy goes back in byte for byte, without passing through UTF-16.
        if (const auto* ours =
                dynamic_cast<const LongLineEditMimeData*>(clipboard->mimeData(modeOf(kind)))) {
            auto held = std::make_shared<Held>();
            held->chunk = ours->chunk();
            // The size of our own text is known at once, so the busy cursor can wait for the
            // limit: 1048576 characters paste without it, one more shows it.
            if (held->chunk.size() > BusyPasteLimit)
                held->busy.emplace();
            return {held->chunk.view(), held};
        }
        // Another program's text of tens of millions of characters takes seconds to arrive
        // and to be stored; how long it is shows only once it is here.
        auto held = std::make_shared<Held>();
        // Set before the read, because the wait for the other program is part of what the cursor
        // covers.
        held->busy.emplace();
        X11TextRead read = readTextOnX11(modeOf(kind));
        switch (read.outcome) {
        case X11TextRead::Outcome::Interrupted:
            // An empty view with the flag set tells an interrupted read from a clipboard that is
            // merely empty.
            return {{}, held, true};
        case X11TextRead::Outcome::Read:
            // ASCII text stays in the buffer it arrived in and is viewed as one byte per
            // character; it returns here, so the wide flag below is not set for it.
            if (read.isAscii) {
                held->ascii = std::move(read.ascii);
                return {{asText(held->ascii), {}, true}, held};
            }
            held->chunk.wide = std::move(read.other);
            break;
        case X11TextRead::Outcome::NotTaken:
            // The direct read did not take this case, so Qt fetches and converts the text.
            held->chunk.wide = clipboard->text(modeOf(kind));
            break;
        }
        // Both ways of getting here have filled the wide text, and the flag has to say so before
        // view() is asked for.
        held->chunk.isWide = true;
        return {held->chunk.view(), held};
    }

private:
    // Keeps a pasted text and its busy cursor together until the last user of the result lets go.
    // Members are destroyed in reverse order, so the cursor, declared first, outlasts the freeing
    // of a large text.
    struct Held {
        std::optional<BusyCursor> busy;
        LongLineEditChunk chunk;
        LargeBuffer ascii; // another program's ASCII text, as it arrived
    };
};

LongLineControl::LongLineControl(QObject* parent)
    : QObject(parent)
    , m_clipboard(std::make_unique<Clipboard>()) {
    // From here on the model reports to this object and reaches the system clipboard through
    // m_clipboard; it holds plain pointers to both.
    m_model.setListener(this);
    m_model.setClipboard(m_clipboard.get());
}

LongLineControl::~LongLineControl() {
    // m_clipboard is declared after m_model and so is destroyed before it. Clearing both pointers
    // first keeps the model from calling into a clipboard or listener that is already gone.
    m_model.setListener(nullptr);
    m_model.setClipboard(nullptr);
}

// ---- The model's changes as signals ------------------------------------------------------------

bool LongLineControl::wantsEditReport() const {
    // Here the report feeds nothing but accessibility events, and it carries copies of the removed
    // and inserted text, so it is wanted just while accessibility is active.
    return QAccessible::isActive();
}

// Turns one change of the model into signals in a fixed order. Receivers run inside this call when
// connected directly, so by the time textChanged arrives the widget has already adjusted its
// scroll position and layout.
void LongLineControl::fieldChanged(const FieldChange& change) {
    if (change.edit) {
        const auto toQString = [](const std::u16string& s) {
            return QString::fromUtf16(s.data(), qsizetype(s.size()));
        };
        // Goes out ahead of displayChanged, so assistive tools hear of the replaced text before
        // the widget reports the caret's new place.
        emit textReplaced(qsizetype(change.edit->pos), toQString(change.edit->removed),
                          toQString(change.edit->inserted));
    }
    emit displayChanged(change.textChanged, change.cursorMoved);
    if (change.textChanged) {
        emit textChanged();
        // Nested in the text check: textEdited follows a textChanged and does not come alone, and
        // a text set by the program gives textChanged without it.
        if (change.byUser)
            emit textEdited();
    }
    if (change.cursorMoved)
        emit cursorPositionChanged(qsizetype(change.oldCursor), qsizetype(change.newCursor));
    if (change.selectionChanged)
        emit selectionChanged();
}

// ---- Text --------------------------------------------------------------------------------------

void LongLineControl::setText(const QString& text) {
    m_model.setText(viewOf(text));
}

void LongLineControl::setLatin1Text(QByteArray text) {
    // The byte array moves into a shared owner first and the pointer is taken afterwards. The
    // non-const data() detaches an array that someone else still shares, so the pointer refers to
    // bytes held by this owner alone.
    auto owner = std::make_shared<QByteArray>(std::move(text));
    auto* data = reinterpret_cast<std::uint8_t*>(owner->data());
    const auto size = std::size_t(owner->size());
    // Pointer and size were read beforehand because this call gives the owner away; the model
    // keeps the bytes alive through it.
    m_model.setLatin1(data, size, std::move(owner));
}

QByteArrayView LongLineControl::latin1View() const {
    // Meant for text held as one byte per character, so ask isLatin1() first. The result borrows
    // the model's storage; textSlice() gives a copy that outlives a change.
    const TextView text = m_model.view();
    return {text.latin1.data(), qsizetype(text.latin1.size())};
}

QStringView LongLineControl::utf16View() const {
    const TextView text = m_model.view();
    return {text.utf16.data(), qsizetype(text.utf16.size())};
}

QString LongLineControl::textSlice(qsizetype from, qsizetype count) const {
    const TextView text = m_model.view();
    // Clamping the start first keeps the subtraction below from wrapping. With 10 characters, from
    // 8 and count 5 give start 8 and 2 characters; from 20 gives start 10 and an empty string. A
    // negative from becomes 0 and leaves count as it was.
    const std::size_t start = std::min(index(from), text.size());
    const std::size_t n = std::min(index(count), text.size() - start);
    if (text.isLatin1)
        return longLineEditString({text.latin1.substr(start, n), {}, true});
    return longLineEditString({{}, text.utf16.substr(start, n), false});
}

void LongLineControl::setLayoutDirection(Qt::LayoutDirection direction) {
    // Anything but right-to-left, the automatic direction included, counts as left-to-right.
    m_model.setDirection(direction == Qt::RightToLeft ? TextDirection::RightToLeft
                                                      : TextDirection::LeftToRight);
}

void LongLineControl::setSelection(qsizetype start, qsizetype length) {
    // The start is clamped before the length is added. With 10 characters, start 6 and length 9
    // end at 10; start 6 and length -4 end at 2, which puts the caret at 2 and the anchor at 6.
    start = qBound(qsizetype(0), start, this->length());
    const qsizetype end = qBound(qsizetype(0), start + length, this->length());
    setCursorAndAnchor(end, start);
}

// ---- Clipboard ---------------------------------------------------------------------------------

QMimeData* LongLineControl::wholeTextMimeData() const {
    return new LongLineEditMimeData(longLineEditChunk(m_model.view()));
}

QMimeData* LongLineControl::selectionMimeData() const {
    const TextView text = m_model.view();
    // Cuts the selection out in the form the text is stored in; whether it is converted is left to
    // mimeDataFor(). The caller owns the result.
    const std::size_t start = m_model.selectionStart();
    const std::size_t n = m_model.selectionLength();
    if (text.isLatin1)
        return mimeDataFor({text.latin1.substr(start, n), {}, true});
    return mimeDataFor({{}, text.utf16.substr(start, n), false});
}

void LongLineControl::copySelectionToPrimary() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With nothing selected the primary selection is left alone, so what was selected earlier,
    // here or in another program, can still be pasted.
    if (!clipboard->supportsSelection() || !hasSelectedText())
        return;
    // Up to 65536 characters are handed over now and survive later edits. A longer selection is a
    // promise that SelectionOnRequest keeps while the text stays unchanged.
    if (selectionLength() <= EagerPrimaryLimit)
        clipboard->setMimeData(selectionMimeData(), QClipboard::Selection);
    else
        clipboard->setMimeData(new SelectionOnRequest(this, selectionStart(), selectionLength()),
                               QClipboard::Selection);
}

void LongLineControl::paste(QClipboard::Mode mode) {
    m_model.paste(mode == QClipboard::Selection ? ClipboardKind::Selection
                                                : ClipboardKind::Clipboard);
}

// ---- Keys --------------------------------------------------------------------------------------

bool LongLineControl::isOwnKey(const QKeyEvent* key) {
    // Ctrl with a letter may carry text too, but it belongs to shortcuts unless one of the
    // standard keys below claims it.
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
    // Home, End and Backspace are claimed by key code whatever modifiers are held; the standard
    // keys follow the platform's bindings.
    bool ours = printable || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                key->key() == Qt::Key_Backspace;
    for (QKeySequence::StandardKey k : Ours)
        ours = ours || key->matches(k);
    return ours;
}

bool LongLineControl::processKeyEvent(QKeyEvent* e) {
    // Left to the widget, which turns these keys into returnPressed and editingFinished.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return false;
    // Shift stands for a possible selection. It is also held for a capital letter, but then
    // copySelectionToPrimary() finds nothing selected and does nothing.
    const bool selectionKey =
        e->modifiers() & Qt::ShiftModifier || e->matches(QKeySequence::SelectAll);
    if (const std::optional<FieldCommand> command = commandOf(e)) {
        m_model.run(*command);
    } else if (e->key() == Qt::Key_Backspace) {
        // Shift and the keypad flag do not change what Backspace does. With another modifier an
        // editable field leaves the key to others, while a read-only one still consumes it.
        // Bindings such as delete-word-back were already caught by commandOf().
        const auto mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (mods != Qt::NoModifier && !m_model.isReadOnly())
            return false;
        m_model.run(FieldCommand::Backspace);
    } else {
        const QString text = e->text();
        const bool control = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        if (!startsPrintable(text) || control)
            return false;
        // A read-only field swallows the character without typing it: the key still counts as
        // handled and does not travel on to the parent.
        if (!m_model.isReadOnly())
            typeText(text);
    }
    if (selectionKey)
        copySelectionToPrimary();
    return true;
}
