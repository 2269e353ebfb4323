// Behaviour of the long one-line text field, driven through real key, mouse and input method
// events on Qt's offscreen platform.

#include "LongLineEdit.h"
#include "LongLineControl.h"
#include "LongLineEditAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// static. The instance is made on the first call, shared by the tests of the process and not
// deleted at exit.
QApplication& app() {
    static int argc = 1;
    static char name[] = "lineedit_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

class LongLineEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before a test builds its first widget or touches the
        // clipboard. The clipboard is shared by the whole process, so it is emptied to keep one
        // test's copy from reaching the next.
        app();
        QGuiApplication::clipboard()->clear();
    }
};

// A step is a key with modifiers, or text typed as one key event per character.
using Step = std::variant<QKeyCombination, const char16_t*>;

// Sends the steps in order to the widget itself, so they pass through its event handling and need
// neither focus nor a visible window.
void play(LongLineEdit& edit, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (const auto* key = std::get_if<QKeyCombination>(&step)) {
            QTest::keyClick(&edit, key->key(), key->keyboardModifiers());
        } else {
            // One event goes out per UTF-16 unit, so a character outside the basic plane would
            // arrive as two halves; such a character has to be sent in an event of its own.
            // Key_unknown leaves the event's text as the only thing to act on.
            for (QChar c : QString::fromUtf16(std::get<const char16_t*>(step))) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(&edit, &press);
            }
        }
    }
}

// One row of the key table: the state before the keys, the keys, and the state after them.
// Positions count UTF-16 units. Caret and anchor are equal when nothing is selected, and a caret
// below the anchor is a selection made backwards.
struct KeyCase {
    const char* name;
    const char16_t* text;
    qsizetype cursor;
    qsizetype anchor;
    const char16_t* clipboard;
    std::vector<Step> steps;
    const char16_t* expectText;
    qsizetype expectCursor;
    qsizetype expectAnchor;
};

// Combined with a Qt::Key by the | operator these give a QKeyCombination, the first alternative of
// Step.
constexpr Qt::KeyboardModifier Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifier Ctrl = Qt::ControlModifier;

// Each row runs three times: on the widget, on the control alone and on QLineEdit. In
// ShiftLeftTwiceThenType the caret goes from 4 to 2 while the anchor stays at 4, so X replaces
// "cd" and leaves "abX" with the caret at 3. In the surrogate pair rows the emoji takes offsets 1
// and 2, so one step right goes from 1 to 3.
const std::vector<KeyCase> keyCases = {
    {"TypeIntoEmpty", u"", 0, 0, u"", {u"abc"}, u"abc", 3, 3},
    {"BackspaceAtEnd", u"abc", 3, 3, u"", {Qt::Key_Backspace}, u"ab", 2, 2},
    {"BackspaceAtStartDoesNothing", u"abc", 0, 0, u"", {Qt::Key_Backspace}, u"abc", 0, 0},
    {"DeleteAtStart", u"abc", 0, 0, u"", {Qt::Key_Delete}, u"bc", 0, 0},
    {"DeleteAtEndDoesNothing", u"abc", 3, 3, u"", {Qt::Key_Delete}, u"abc", 3, 3},
    {"ShiftLeftTwiceThenType",
     u"abcd",
     4,
     4,
     u"",
     {Shift | Qt::Key_Left, Shift | Qt::Key_Left, u"X"},
     u"abX",
     3,
     3},
    {"HomeShiftEndDelete",
     u"hello",
     2,
     2,
     u"",
     {Qt::Key_Home, Shift | Qt::Key_End, Qt::Key_Delete},
     u"",
     0,
     0},
    {"CtrlAThenType", u"hello", 2, 2, u"", {Ctrl | Qt::Key_A, u"Z"}, u"Z", 1, 1},
    {"LeftCollapsesSelectionToItsStart", u"hello", 4, 1, u"", {Qt::Key_Left}, u"hello", 1, 1},
    {"RightCollapsesSelectionToItsEnd", u"hello", 1, 4, u"", {Qt::Key_Right}, u"hello", 4, 4},
    {"CtrlRightToNextWord", u"foo bar", 0, 0, u"", {Ctrl | Qt::Key_Right}, u"foo bar", 4, 4},
    {"CtrlLeftToWordStart", u"foo bar", 7, 7, u"", {Ctrl | Qt::Key_Left}, u"foo bar", 4, 4},
    {"CtrlShiftLeftSelectsWord",
     u"foo bar",
     7,
     7,
     u"",
     {Ctrl | Shift | Qt::Key_Left},
     u"foo bar",
     4,
     7},
    {"CtrlBackspaceDeletesWord", u"foo bar", 7, 7, u"", {Ctrl | Qt::Key_Backspace}, u"foo ", 4, 4},
    {"CtrlDeleteDeletesWord", u"foo bar", 0, 0, u"", {Ctrl | Qt::Key_Delete}, u"bar", 0, 0},
    {"Base64PunctuationEndsAWord",
     u"QUJD+/8=",
     0,
     0,
     u"",
     {Ctrl | Qt::Key_Right},
     u"QUJD+/8=",
     4,
     4},
    {"UndoTypingIsOneStep", u"x", 1, 1, u"", {u"abc", Ctrl | Qt::Key_Z}, u"x", 1, 1},
    {"RedoWithCtrlY", u"x", 1, 1, u"", {u"abc", Ctrl | Qt::Key_Z, Ctrl | Qt::Key_Y}, u"xabc", 4, 4},
    {"RedoWithCtrlShiftZ",
     u"x",
     1,
     1,
     u"",
     {u"abc", Ctrl | Qt::Key_Z, Ctrl | Shift | Qt::Key_Z},
     u"xabc",
     4,
     4},
    {"CursorMoveSeparatesTyping",
     u"",
     0,
     0,
     u"",
     {u"ab", Qt::Key_Left, Qt::Key_Right, u"c", Ctrl | Qt::Key_Z},
     u"ab",
     2,
     2},
    {"BackspacesMergeIntoOneStep",
     u"abcd",
     4,
     4,
     u"",
     {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Ctrl | Qt::Key_Z},
     u"abcd",
     4,
     4},
    {"UndoRestoresReplacedSelection",
     u"hello",
     4,
     1,
     u"",
     {u"i", Ctrl | Qt::Key_Z},
     u"hello",
     4,
     1},
    {"PasteAtCursor", u"ac", 1, 1, u"XYZ", {Ctrl | Qt::Key_V}, u"aXYZc", 4, 4},
    {"PasteReplacesSelection", u"hello", 1, 4, u"-", {Ctrl | Qt::Key_V}, u"h-o", 2, 2},
    {"PasteIsOneUndoStep",
     u"ac",
     1,
     1,
     u"XYZ",
     {u"q", Ctrl | Qt::Key_V, Ctrl | Qt::Key_Z},
     u"aqc",
     2,
     2},
    {"PasteKeepsLineBreaks", u"", 0, 0, u"AB\r\nCD", {Ctrl | Qt::Key_V}, u"AB\r\nCD", 6, 6},
    {"ShiftInsertPastes", u"", 0, 0, u"AB", {Shift | Qt::Key_Insert}, u"AB", 2, 2},
    {"CutRemovesSelection", u"hello", 1, 3, u"", {Ctrl | Qt::Key_X}, u"hlo", 1, 1},
    {"SurrogatePairIsOneStepRight",
     u"a\U0001F600b",
     1,
     1,
     u"",
     {Qt::Key_Right},
     u"a\U0001F600b",
     3,
     3},
    {"BackspaceRemovesWholeSurrogatePair",
     u"a\U0001F600b",
     3,
     3,
     u"",
     {Qt::Key_Backspace},
     u"ab",
     1,
     1},
    {"EnterLeavesTextAlone", u"abc", 3, 3, u"", {Qt::Key_Return}, u"abc", 3, 3},
};

// What a field holds after the keys: its text, caret and selection anchor.
struct Outcome {
    QString text;
    qsizetype cursor;
    qsizetype anchor;
    // Compares all three fields, so a right text with a wrong caret or anchor still fails.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// Outcome; otherwise a failure would show raw bytes instead of text and positions.
void PrintTo(const Outcome& o, std::ostream* out) {
    *out << '"' << o.text.toStdString() << "\" caret " << o.cursor << " anchor " << o.anchor;
}

Outcome expected(const KeyCase& c) {
    return {QString::fromUtf16(c.expectText), c.expectCursor, c.expectAnchor};
}

// The key event QTest would send for a key: printable keys carry their character.
QKeyEvent keyPress(QKeyCombination key) {
    // Qt's key codes for letters are those of the capitals, so Key_A gives "a" alone and "A" with
    // Shift. With Ctrl or Meta the text stays empty, and so it does for keys such as Backspace,
    // whose codes lie outside the printable range.
    QString text;
    const int code = key.key();
    if (!(key.keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
        code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde) {
        const QChar c(code);
        text = key.keyboardModifiers() & Qt::ShiftModifier ? QString(c) : QString(c.toLower());
    }
    // The event is built in the caller's variable, as Qt's event classes can't be copied from
    // outside; naming a local event and returning that would not compile.
    return QKeyEvent(QEvent::KeyPress, code, key.keyboardModifiers(), text);
}

// The steps on the control alone, each key as the widget would forward it.
Outcome playOnControl(const KeyCase& c) {
    LongLineControl control;
    control.setText(QString::fromUtf16(c.text));
    // The selection starts at the anchor and its signed length leads to the caret: anchor 1 and
    // caret 4 give length 3, anchor 4 and caret 1 give -3. It has to follow setText, which puts
    // the caret back at 0.
    control.setSelection(c.anchor, c.cursor - c.anchor);
    QGuiApplication::clipboard()->setText(QString::fromUtf16(c.clipboard));
    for (const Step& step : c.steps) {
        if (const auto* key = std::get_if<QKeyCombination>(&step)) {
            QKeyEvent press = keyPress(*key);
            // Handed straight to the control, with no widget and no event delivery in between, so
            // a difference from the widget's result points at the forwarding.
            control.processKeyEvent(&press);
        } else {
            for (QChar ch : QString::fromUtf16(std::get<const char16_t*>(step))) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                control.processKeyEvent(&press);
            }
        }
    }
    // The control tells its anchor directly; for the two widgets it has to be worked out from the
    // ends of the selection.
    return {control.text(), control.cursorPosition(), control.anchor()};
}

// The same steps on Qt's own QLineEdit, the oracle.
Outcome playOnQLineEdit(const KeyCase& c) {
    QLineEdit edit;
    edit.setText(QString::fromUtf16(c.text));
    // QLineEdit counts in int; the narrowing loses nothing on the short texts of the table.
    edit.setSelection(int(c.anchor), int(c.cursor - c.anchor));
    QGuiApplication::clipboard()->setText(QString::fromUtf16(c.clipboard));
    for (const Step& step : c.steps) {
        if (const auto* key = std::get_if<QKeyCombination>(&step)) {
            QTest::keyClick(&edit, key->key(), key->keyboardModifiers());
        } else {
            for (QChar ch : QString::fromUtf16(std::get<const char16_t*>(step))) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(&edit, &press);
            }
        }
    }
    const qsizetype cursor = edit.cursorPosition();
    // QLineEdit has no call for the anchor, so it is taken as the end of the selection where the
    // caret is not: with 4 to 7 selected and the caret at 4, it is 7. Without a selection
    // selectionStart gives -1, so the caret itself serves as the anchor then.
    qsizetype anchor = cursor;
    if (edit.hasSelectedText())
        anchor = cursor == edit.selectionStart() ? edit.selectionEnd() : edit.selectionStart();
    return {edit.text(), cursor, anchor};
}

// Joins the fixture with the table row, so SetUp clears the clipboard before each row as well.
class KeySequences : public LongLineEditTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySequences, GiveExpectedTextCaretAndSelection) {
    const KeyCase& c = GetParam();
    LongLineEdit edit;
    edit.setText(QString::fromUtf16(c.text));
    edit.setSelection(c.anchor, c.cursor - c.anchor);
    QGuiApplication::clipboard()->setText(QString::fromUtf16(c.clipboard));
    play(edit, c.steps);
    // There is no check for a selection here, so rows that end without one also require
    // selectionStart and selectionEnd to equal the caret.
    const qsizetype anchor =
        edit.cursorPosition() == edit.selectionEnd() ? edit.selectionStart() : edit.selectionEnd();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((Outcome{edit.text(), edit.cursorPosition(), anchor}), expected(c));
}

// The control without its widget gives the same results.
TEST_P(KeySequences, GiveTheSameResultsOnTheControlAlone) {
    EXPECT_EQ(playOnControl(GetParam()), expected(GetParam()));
}

// Where our field deliberately differs from QLineEdit, and what QLineEdit
// gives instead. An arrow key on a selection: the classic edit control
// collapses the selection to its near end; QLineEdit moves one character
// from the caret.
const std::map<std::string, Outcome> unlikeQLineEdit = {
    {"LeftCollapsesSelectionToItsStart", {QStringLiteral("hello"), 3, 3}},
    {"RightCollapsesSelectionToItsEnd", {QStringLiteral("hello"), 2, 2}},
};

// And so does Qt's own line edit, the oracle, on these short texts.
TEST_P(KeySequences, GiveWhatQLineEditGives) {
    // Looked up by the row's name, so renaming a row in the table means renaming it in the map
    // too. With the caret at 4 and the anchor at 1, Left gives 1 in our field and 3 in QLineEdit.
    // A listed difference is still compared, so the test also fails if Qt's behaviour changes.
    const auto differs = unlikeQLineEdit.find(GetParam().name);
    if (differs == unlikeQLineEdit.end())
        EXPECT_EQ(playOnQLineEdit(GetParam()), expected(GetParam()));
    else
        EXPECT_EQ(playOnQLineEdit(GetParam()), differs->second) << "a known difference";
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(LongLineEdit, KeySequences, ::testing::ValuesIn(keyCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LongLineEditTest, CopyAndCutPutTheSelectionOnTheClipboard) {
    LongLineEdit edit;
    edit.setText(QStringLiteral("hello world"));
    edit.setSelection(6, 5);
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("world"));
    // The range stops before the space, so the cut leaves " world" with its leading blank.
    edit.setSelection(0, 5);
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_EQ(edit.text(), QStringLiteral(" world"));
}

TEST_F(LongLineEditTest, DisabledFieldTakesNoInputMethod) {
    LongLineEdit edit;
    edit.setEnabled(false);
    EXPECT_FALSE(edit.inputMethodQuery(Qt::ImEnabled).toBool());
    // Grabbing renders the widget without showing it, so the painting of a disabled field is
    // exercised too.
    EXPECT_FALSE(edit.grab().isNull());
}

TEST_F(LongLineEditTest, ReadOnlyFieldMovesAndCopiesButNeverEdits) {
    LongLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.setReadOnly(true);
    // A marker that shows which key did what: a paste that got through would put "zz" into the
    // text. The first four steps must change nothing; then Home and Shift+Right select "a", and
    // the last copy replaces the marker with it.
    QGuiApplication::clipboard()->setText(QStringLiteral("zz"));
    play(edit, {u"x", Qt::Key_Backspace, Ctrl | Qt::Key_V, Ctrl | Qt::Key_X, Qt::Key_Home,
                Shift | Qt::Key_Right, Ctrl | Qt::Key_C});
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
    EXPECT_FALSE(edit.inputMethodQuery(Qt::ImEnabled).toBool());
}

TEST_F(LongLineEditTest, SignalsReportEditsWithoutText) {
    LongLineEdit edit;
    QSignalSpy changed(&edit, &LongLineEdit::textChanged);
    QSignalSpy edited(&edit, &LongLineEdit::textEdited);
    QSignalSpy moved(&edit, &LongLineEdit::cursorPositionChanged);
    // The spies are connected before this call, so its textChanged is counted, while textEdited
    // stays at 0 because no user made the change.
    edit.setText(QStringLiteral("ab"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(moved.count(), 0) << "a text set by the program leaves the caret at 0";
    // End moves the caret from 0 to 2 and Backspace from 2 to 1. That makes two moves, and the
    // second one carries 2 as the old position and 1 as the new.
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(edited.count(), 1);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved.at(1).at(0).value<qsizetype>(), 2);
    EXPECT_EQ(moved.at(1).at(1).value<qsizetype>(), 1);
}

// Every change of the control is reported from one place, in one order, and
// only what changed: a caret move without a selection is no selection change.
TEST_F(LongLineEditTest, ControlReportsEachChangeOnceInOneOrder) {
    LongLineControl control;
    QStringList heard;
    // The handlers all append to one list, so the order of different signals can be compared,
    // which separate spies would not show.
    QObject::connect(&control, &LongLineControl::displayChanged, [&](bool text, bool caret) {
        heard << QStringLiteral("display(%1,%2)").arg(int(text)).arg(int(caret));
    });
    QObject::connect(&control, &LongLineControl::textChanged, [&] { heard << "text"; });
    QObject::connect(&control, &LongLineControl::textEdited, [&] { heard << "edited"; });
    QObject::connect(&control, &LongLineControl::cursorPositionChanged,
                     [&](qsizetype from, qsizetype to) {
                         heard << QStringLiteral("caret(%1,%2)").arg(from).arg(to);
                     });
    QObject::connect(&control, &LongLineControl::selectionChanged, [&] { heard << "selection"; });
    // Empties the list, makes one change and returns what was heard, so each expectation covers
    // just its own change.
    const auto step = [&](const std::function<void()>& change) {
        heard.clear();
        change();
        return heard.join(u' ').toStdString();
    };
    EXPECT_EQ(step([&] { control.setText(QStringLiteral("hello")); }), "display(1,0) text");
    EXPECT_EQ(step([&] { control.setCursorPosition(2); }), "display(0,1) caret(0,2)");
    // Selecting 3 characters from 1 puts the caret at 4; it stood at 2, hence caret(2,4).
    EXPECT_EQ(step([&] { control.setSelection(1, 3); }), "display(0,1) caret(2,4) selection");
    // The typed letter replaces "ell", which gives "hio", and the caret falls from 4 to 2. One
    // keystroke is reported as a single display change with both flags set.
    EXPECT_EQ(step([&] { control.typeText(QStringLiteral("i")); }),
              "display(1,1) text edited caret(4,2) selection");
    EXPECT_EQ(step([&] { control.undo(); }), "display(1,1) text edited caret(2,4) selection");
    // Silent only because the undo before it brought back the selection from 1 to 4 along with the
    // text.
    EXPECT_EQ(step([&] { control.setSelection(1, 3); }), "") << "nothing changed";
    // The characters are the same as before, yet a set text is reported as a change and resets
    // caret and selection. There is no "edited", as it comes from the program.
    EXPECT_EQ(step([&] { control.setText(QStringLiteral("hello")); }),
              "display(1,1) text caret(4,0) selection")
        << "a new text: caret at 0, nothing selected";
}

TEST_F(LongLineEditTest, ClearIsUndoableLikeQLineEdit) {
    LongLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    // Unlike a text set by the program, clearing is kept as a step that undo can take back.
    edit.clear();
    EXPECT_EQ(edit.length(), 0);
    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
}

TEST_F(LongLineEditTest, SetLatin1TextKeepsTheCallersBuffer) {
    QByteArray bytes(1000, 'A');
    // The address is taken before the move, through constData so that the bytes are not detached.
    // Moving a QByteArray hands over its heap block, so an equal address later proves that nothing
    // was copied.
    const char* data = bytes.constData();
    LongLineEdit edit;
    edit.setLatin1Text(std::move(bytes));
    ASSERT_TRUE(edit.isLatin1());
    EXPECT_EQ(edit.latin1View().data(), data);
    EXPECT_EQ(edit.length(), 1000);
}

// The forms the window's commands hand over: a LargeBuffer of Latin-1 bytes is taken over as it
// is, a chunk of UTF-16 keeps every character, and the whole text comes back as a chunk of its own.
TEST_F(LongLineEditTest, TakesLargeBuffersAndChunksAsTheyAre) {
    LongLineEdit edit;
    QSignalSpy changed(&edit, &LongLineEdit::textChanged);
    LargeBuffer bytes(1000);
    std::memset(bytes.data(), 'B', bytes.size());
    // Remembered before the buffer is moved away; the field has to show the same address
    // afterwards.
    const std::uint8_t* data = bytes.data();
    edit.setLatin1Text(std::move(bytes));
    ASSERT_TRUE(edit.isLatin1());
    EXPECT_EQ(static_cast<const void*>(edit.textView().latin1.data()), data);
    // Taken while the field still holds the bytes, and compared by content, as the chunk has its
    // own copy.
    const TextChunk copy = edit.textChunk();
    EXPECT_EQ(copy.view().latin1, std::string(1000, 'B'));

    TextChunk chunk;
    // Tells that the characters are in the wide string. The Cyrillic letter doesn't fit Latin-1,
    // so the field has to change its storage.
    chunk.isWide = true;
    chunk.wide = u"\u0416x";
    edit.setText(std::move(chunk));
    EXPECT_FALSE(edit.isLatin1());
    EXPECT_EQ(edit.text(), QStringLiteral("\u0416x"));
    EXPECT_EQ(edit.model().length(), 2U);
    // One signal for each of the two texts; neither way of setting reports twice.
    EXPECT_EQ(changed.count(), 2);
}

// ---- Mouse
// ---------------------------------------------------------------------------------------

enum class Gesture { Click, ShiftClick, Drag, DoubleClick, TripleClick };

// One row of the mouse table. The two numbers of a gesture are text positions: where it starts
// and, for a drag, where it ends; the other gestures ignore the second.
struct MouseCase {
    const char* name;
    std::vector<std::pair<Gesture, std::pair<qsizetype, qsizetype>>> gestures;
    qsizetype expectCursor;
    qsizetype expectAnchor;
};

// Positions refer to "foo bar+baz", where "bar" covers 4 to 7 and the plus sign 7 to 8. A double
// click at 5 therefore selects 4 to 7, and one at 7 takes the sign alone. Dragging from 6 to 1
// leaves the caret at 1 and the anchor at 6.
const std::vector<MouseCase> mouseCases = {
    {"ClickPlacesCaret", {{Gesture::Click, {5, 0}}}, 5, 5},
    {"DragSelects", {{Gesture::Drag, {1, 6}}}, 6, 1},
    {"DragBackwardsSelects", {{Gesture::Drag, {6, 1}}}, 1, 6},
    {"ShiftClickExtends", {{Gesture::Click, {2, 0}}, {Gesture::ShiftClick, {9, 0}}}, 9, 2},
    {"DoubleClickSelectsWord", {{Gesture::DoubleClick, {5, 0}}}, 7, 4},
    {"DoubleClickOnPunctuation", {{Gesture::DoubleClick, {7, 0}}}, 8, 7},
    {"TripleClickSelectsAll", {{Gesture::TripleClick, {5, 0}}}, 11, 0},
};

class MouseGestures : public LongLineEditTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MouseGestures, SelectAsQLineEditDoes) {
    LongLineEdit edit;
    edit.resize(300, 24);
    edit.setText(QStringLiteral("foo bar+baz"));
    edit.show();
    // One pixel right of the character's left edge, so that the hit falls to this position and not
    // to the character before it; the height is that of the field's middle.
    auto at = [&](qsizetype pos) {
        return QPoint(edit.xForPosition(pos) + 1, edit.height() / 2);
    };
    for (const auto& [gesture, where] : GetParam().gestures) {
        switch (gesture) {
        case Gesture::Click:
            QTest::mouseClick(&edit, Qt::LeftButton, {}, at(where.first));
            break;
        case Gesture::ShiftClick:
            QTest::mouseClick(&edit, Qt::LeftButton, Qt::ShiftModifier, at(where.first));
            break;
        case Gesture::Drag:
            QTest::mousePress(&edit, Qt::LeftButton, {}, at(where.first));
            // The move has to come while the button is down; it is what carries the caret away
            // from the anchor set by the press.
            QTest::mouseMove(&edit, at(where.second));
            QTest::mouseRelease(&edit, Qt::LeftButton, {}, at(where.second));
            break;
        case Gesture::DoubleClick:
            QTest::mouseDClick(&edit, Qt::LeftButton, {}, at(where.first));
            break;
        case Gesture::TripleClick:
            // A triple click is a double click with one more click at the same spot right after
            // it, so the two calls must stay together and in this order.
            QTest::mouseDClick(&edit, Qt::LeftButton, {}, at(where.first));
            QTest::mouseClick(&edit, Qt::LeftButton, {}, at(where.first));
            break;
        }
    }
    EXPECT_EQ(edit.cursorPosition(), GetParam().expectCursor);
    const qsizetype anchor =
        edit.cursorPosition() == edit.selectionEnd() ? edit.selectionStart() : edit.selectionEnd();
    EXPECT_EQ(anchor, GetParam().expectAnchor);
}

INSTANTIATE_TEST_SUITE_P(LongLineEdit, MouseGestures, ::testing::ValuesIn(mouseCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Clipboard with long selections ------------------------------------------------------------

QByteArray base64Like(qsizetype n);

TEST_F(LongLineEditTest, LongCopyReachesOtherWidgetsAndComesBackByteForByte) {
    const QByteArray text = base64Like(200'000);
    LongLineEdit source;
    source.setLatin1Text(text);
    source.selectAll();
    source.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(text));

    QLineEdit other;
    // The default limit of QLineEdit is 32767 characters, which would cut the 200,000 pasted here.
    other.setMaxLength(std::numeric_limits<int>::max());
    other.paste();
    EXPECT_EQ(other.text().size(), text.size());

    LongLineEdit target;
    target.setText(QStringLiteral("<>"));
    // The caret stands between the two brackets, so the paste has to open a gap and keep a
    // character on either side.
    target.setCursorPosition(1);
    target.paste();
    ASSERT_TRUE(target.isLatin1());
    EXPECT_EQ(target.latin1View(), QByteArray('<' + text + '>'));
    // One undo is enough, however long the pasted text was.
    target.undo();
    EXPECT_EQ(target.text(), QStringLiteral("<>"));
}

TEST_F(LongLineEditTest, LongCopyOutsideLatin1KeepsEveryCharacter) {
    // The emoji adds two units, so the text has 100,002. It stands at the very end, where a copy
    // that stops short or splits a pair would show.
    const QString text = QString(100'000, QChar(0x0416)) + QStringLiteral("\U0001F600");
    LongLineEdit source;
    source.setText(text);
    source.selectAll();
    source.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    LongLineEdit target;
    target.paste();
    EXPECT_EQ(target.text(), text);
}

TEST_F(LongLineEditTest, CopyAllPutsTheWholeTextOnTheClipboard) {
    LongLineEdit edit;
    edit.setLatin1Text(base64Like(100'000));
    // A caret without a selection, so a plain copy would have nothing to take; copyAll must work
    // from the text and select nothing itself.
    edit.setCursorPosition(3);
    edit.copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(base64Like(100'000)));
    EXPECT_FALSE(edit.hasSelectedText());
    // Copying an empty text has to replace the 100,000 characters of the copy before, not leave
    // them on the clipboard.
    edit.setText(QString());
    edit.copyAll();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

// Another program asks for text as bytes (X11 hands text over as UTF-8): an
// ASCII text is handed the held bytes themselves, shared; a Latin-1 text with
// other characters is converted, never handed over as Latin-1 bytes.
TEST_F(LongLineEditTest, WholeTextServesAsciiBytesAsTheyAreAndConvertsTheRest) {
    LongLineEdit edit;
    edit.setLatin1Text(base64Like(100'000));
    // The caller owns the data object, hence the unique_ptr.
    const std::unique_ptr<QMimeData> ascii(edit.wholeTextMimeData());
    for (const char* type : {"text/plain", "text/plain;charset=utf-8"}) {
        const QByteArray bytes = ascii->data(QString::fromLatin1(type));
        EXPECT_EQ(bytes, base64Like(100'000)) << type;
        // The first array is still alive during the second call, so a fresh conversion would have
        // to lie at another address. Equal pointers therefore mean shared bytes.
        EXPECT_EQ(bytes.constData(), ascii->data(QString::fromLatin1(type)).constData())
            << type << ": the same bytes each time, not a new conversion";
    }
    EXPECT_EQ(ascii->text(), QString::fromLatin1(base64Like(100'000)));

    // The accented letter is one byte in Latin-1 but two in UTF-8, c3 a9, so handing over the held
    // bytes would give invalid UTF-8.
    edit.setText(QStringLiteral("caf\u00e9 AB"));
    ASSERT_TRUE(edit.isLatin1());
    const std::unique_ptr<QMimeData> latin1(edit.wholeTextMimeData());
    EXPECT_EQ(latin1->data(QStringLiteral("text/plain;charset=utf-8")),
              QByteArray("caf\xc3\xa9 AB"));
    EXPECT_EQ(latin1->text(), QStringLiteral("caf\u00e9 AB"));
}

TEST_F(LongLineEditTest, LineBreaksStayInTheTextAndShowAsSpaces) {
    LongLineEdit edit;
    edit.resize(300, 24);
    edit.setText(QStringLiteral("AB\r\nCD"));
    edit.show();
    // The carriage return and the line feed count as one character each: 2 + 2 + 2 = 6.
    EXPECT_EQ(edit.visibleLength(), 6);
    // Each position must lie further right than the one before, so the two break characters take
    // up width and the caret can stand between them.
    for (qsizetype pos = 1; pos <= 6; ++pos)
        EXPECT_GT(edit.xForPosition(pos), edit.xForPosition(pos - 1)) << "at " << pos;
    EXPECT_EQ(edit.text(), QStringLiteral("AB\r\nCD"));
}

TEST_F(LongLineEditTest, DroppedTextLandsWhereItIsDroppedAsOneStep) {
    LongLineEdit edit;
    edit.resize(300, 24);
    edit.setText(QStringLiteral("foo bar"));
    edit.show();
    QMimeData mime;
    mime.setText(QStringLiteral("XY"));
    // Position 4 lies between the space and the "b", so the dropped text has to land there and not
    // at the caret, which is still at 0.
    const QPoint at(edit.xForPosition(4) + 1, edit.height() / 2);
    // Both events are sent by hand, in the order a real drag gives: the field has to accept the
    // enter before the drop comes.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(edit.text(), QStringLiteral("foo XYbar"));
    // The dropped characters are left selected, and the single undo below takes them out again.
    EXPECT_EQ(edit.selectedText(), QStringLiteral("XY"));
    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("foo bar"));
}

TEST_F(LongLineEditTest, ClickInsideASelectionPlacesTheCaretOnRelease) {
    LongLineEdit edit;
    edit.resize(300, 24);
    edit.setText(QStringLiteral("foo bar"));
    edit.show();
    edit.setSelection(1, 5);
    // Position 3 lies within the selection, which runs from 1 to 6.
    const QPoint inside(edit.xForPosition(3) + 1, edit.height() / 2);
    QTest::mousePress(&edit, Qt::LeftButton, {}, inside);
    // The press alone leaves all five characters selected; the selection goes and the caret moves
    // to 3 only with the release.
    EXPECT_EQ(edit.selectionLength(), 5);
    QTest::mouseRelease(&edit, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(edit.hasSelectedText());
    EXPECT_EQ(edit.cursorPosition(), 3);
}

// ---- Input methods -----------------------------------------------------------------------------

struct ImeCase {
    // One row for an input method event. The replaced range is given relative to the caret: in
    // CommitReplacesBeforeCursor the caret is at 3, so start -2 and length 2 remove "bc" before
    // the new syllable goes in, and the caret ends at 2.
    const char* name;
    const char16_t* text;
    qsizetype cursor;
    const char16_t* preedit;
    const char16_t* commit;
    int replaceStart;
    int replaceLength;
    const char16_t* expectText;
    qsizetype expectCursor;
};

const std::vector<ImeCase> imeCases = {
    {"PreeditLeavesTextAlone", u"ab", 1, u"\u3131", u"", 0, 0, u"ab", 1},
    {"CommitInsertsAtCursor", u"ab", 1, u"", u"\uD55C", 0, 0, u"a\uD55Cb", 2},
    {"CommitReplacesBeforeCursor", u"abc", 3, u"", u"\uAC00", -2, 2, u"a\uAC00", 2},
    {"CommitWithNextPreedit", u"", 0, u"\u314E", u"\uD55C", 0, 0, u"\uD55C", 1},
};

class InputMethod : public LongLineEditTest, public ::testing::WithParamInterface<ImeCase> {};

TEST_P(InputMethod, CommitsAndPreeditsAsExpected) {
    const ImeCase& c = GetParam();
    LongLineEdit edit;
    edit.resize(200, 24);
    edit.setText(QString::fromUtf16(c.text));
    edit.setCursorPosition(c.cursor);
    // Measured before the event, so that a pre-edit text, which changes neither the text nor the
    // position, can be seen by the caret's shift to the right.
    const int caretBefore = edit.cursorRect().x();
    QInputMethodEvent event(QString::fromUtf16(c.preedit), {});
    event.setCommitString(QString::fromUtf16(c.commit), c.replaceStart, c.replaceLength);
    QApplication::sendEvent(&edit, &event);
    EXPECT_EQ(edit.text(), QString::fromUtf16(c.expectText));
    EXPECT_EQ(edit.cursorPosition(), c.expectCursor);
    if (*c.preedit && !*c.commit) { // the pre-edit text is drawn in place, before the caret
        EXPECT_GT(edit.cursorRect().x(), caretBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(LongLineEdit, InputMethod, ::testing::ValuesIn(imeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LongLineEditTest, InputMethodSeesOnlyASliceAroundTheCaret) {
    LongLineEdit edit;
    edit.setLatin1Text(QByteArray(10'000'000, 'Q'));
    edit.setCursorPosition(5'000'000);
    const QString surrounding = edit.inputMethodQuery(Qt::ImSurroundingText).toString();
    // The slice has 1024 characters with the caret in its middle. The caret is given relative to
    // the slice, 512 and not 5,000,000, so it begins at 4,999,488.
    EXPECT_EQ(surrounding.size(), 1024);
    EXPECT_EQ(edit.inputMethodQuery(Qt::ImCursorPosition).toInt(), 512);
}

// ---- Long texts: visible slice, caret, hit-testing ---------------------------------------------

QByteArray base64Like(qsizetype n) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out(n, Qt::Uninitialized);
    // Computed from the index alone, so two calls with the same length give equal bytes. Steps of
    // 7 reach all 64 letters in each block of 64, and i / 64 shifts the next block by one: 0, 1
    // and 2 give A, H and O, while 64 gives B. Text moved by a few places or by a block therefore
    // doesn't match.
    for (qsizetype i = 0; i < n; ++i)
        out[i] = alphabet[(i * 7 + i / 64) % 64];
    return out;
}

struct Place {
    const char* name;
    qsizetype cursor; // -1: the end
};

class LongText : public LongLineEditTest, public ::testing::WithParamInterface<Place> {};

TEST_P(LongText, ShowsTheSliceAroundTheCaretAndHitsTheCharacterClicked) {
    constexpr qsizetype N = 10'000'000;
    LongLineEdit edit;
    edit.resize(393, 21);
    edit.setLatin1Text(base64Like(N));
    edit.show();
    // A negative place means the position behind the last character, N itself.
    const qsizetype cursor = GetParam().cursor < 0 ? N : GetParam().cursor;
    edit.setCursorPosition(cursor);
    const QImage shot = edit.grab().toImage();
    ASSERT_FALSE(shot.isNull());

    // The visible slice must hold the caret. Its bounds show that the field is neither empty nor
    // counting the whole text: 400 characters in 393 pixels would be less than a pixel each.
    const qsizetype first = edit.visibleStart();
    const qsizetype shown = edit.visibleLength();
    EXPECT_LE(first, cursor);
    EXPECT_LE(cursor, first + shown);
    EXPECT_GT(shown, 20);
    EXPECT_LT(shown, 400);
    // With the caret at the end the slice has to stop exactly there, leaving no characters out on
    // the right.
    if (cursor == N) {
        EXPECT_EQ(first + shown, N);
    }
    EXPECT_TRUE(edit.rect().contains(edit.cursorRect().center()));

    // The caret's x positions agree with the font's own measure of the visible slice.
    const QString slice = edit.textSlice(first, shown);
    const QFontMetricsF metrics(edit.font());
    // Half way from the slice's start to the caret. For the place at the start this is 0, and both
    // widths are 0. One pixel of tolerance covers the rounding to whole pixels.
    const qsizetype k = (cursor - first) / 2;
    EXPECT_NEAR(edit.xForPosition(first + k) - edit.xForPosition(first),
                metrics.horizontalAdvance(slice.left(k)), 1.0);

    // A click just right of a character's left edge lands before it, just left of its right
    // edge after it.
    const qsizetype target = first + (cursor - first) / 2 + 1;
    const int left = edit.xForPosition(target);
    const int right = edit.xForPosition(target + 1);
    // In a character 2 pixels wide, left + 1 and right - 1 would be the same pixel; from 3 on, the
    // two clicks fall on different halves.
    ASSERT_GE(right - left, 3);
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(left + 1, edit.height() / 2));
    EXPECT_EQ(edit.cursorPosition(), target);
    // Uses the edge measured before the first click, so it also fails if that click scrolled the
    // slice.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(right - 1, edit.height() / 2));
    EXPECT_EQ(edit.cursorPosition(), target + 1);
    EXPECT_EQ(edit.length(), N);
}

INSTANTIATE_TEST_SUITE_P(LongLineEdit, LongText,
                         ::testing::Values(Place{"Start", 0}, Place{"Middle", 5'000'000},
                                           Place{"End", -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LongLineEditTest, TypingAtBothEndsOfALongTextEditsInPlace) {
    LongLineEdit edit;
    edit.resize(393, 21);
    edit.setLatin1Text(base64Like(10'000'000));
    // Goes to the end of the text opposite to the next insertion, so the two typed characters are
    // 10,000,000 places apart.
    QTest::keyClick(&edit, Qt::Key_Home);
    play(edit, {u"<"});
    QTest::keyClick(&edit, Qt::Key_End);
    play(edit, {u">"});
    EXPECT_EQ(edit.length(), 10'000'002);
    // The text is still read as Latin-1 bytes: typing two such characters must not change how it
    // is stored.
    EXPECT_EQ(edit.latin1View().front(), '<');
    EXPECT_EQ(edit.latin1View().back(), '>');
    // After typing at the end the slice has followed the caret to the new last character.
    EXPECT_EQ(edit.visibleStart() + edit.visibleLength(), 10'000'002);
}

// ---- Characters outside Latin-1 ----------------------------------------------------------------

TEST_F(LongLineEditTest, UnicodeRoundTripsThroughTypingPasteAndCopy) {
    LongLineEdit edit;
    edit.setText(QStringLiteral("abc\u00e9"));
    // Needed because setText leaves the caret at 0, and the typing below is meant to append.
    edit.setCursorPosition(edit.length());
    EXPECT_TRUE(edit.isLatin1());

    // The emoji goes out in one event with both of its units; play would send them as two separate
    // characters.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                    QStringLiteral("\U0001F600"));
    QApplication::sendEvent(&edit, &typed);
    play(edit, {u"\u03A9"});
    EXPECT_FALSE(edit.isLatin1());
    QGuiApplication::clipboard()->setText(QStringLiteral("\uD55C\uAE00\u0416"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);

    const QString expected = QStringLiteral("abc\u00e9\U0001F600\u03A9\uD55C\uAE00\u0416");
    EXPECT_EQ(edit.text(), expected);
    EXPECT_EQ(edit.utf16View(), expected);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    // Undoing every step gives back exactly the Latin-1 text, character for character.
    while (edit.isUndoAvailable())
        edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("abc\u00e9"));
    // A new text chooses its storage afresh, so the field returns to Latin-1 after having held
    // wide characters.
    edit.setText(QStringLiteral("plain"));
    EXPECT_TRUE(edit.isLatin1());
}

// ---- Look, menu and accessibility --------------------------------------------------------------

TEST_F(LongLineEditTest, SizeHintsMatchQLineEdit) {
    LongLineEdit edit;
    // Compared with a real QLineEdit instead of fixed numbers, since the sizes depend on the style
    // and font in use.
    QLineEdit reference;
    EXPECT_EQ(edit.sizeHint(), reference.sizeHint());
    EXPECT_EQ(edit.minimumSizeHint(), reference.minimumSizeHint());
    EXPECT_EQ(edit.sizePolicy(), reference.sizePolicy());
}

TEST_F(LongLineEditTest, ContextMenuOffersTheStandardActions) {
    LongLineEdit edit;
    edit.setText(QStringLiteral("abc"));
    // One of three characters is selected, so cutting, copying and deleting have something to act
    // on and selecting everything still makes a difference. Paste and undo are not among the
    // enabled entries: SetUp emptied the clipboard, and the text was set by the program.
    edit.setSelection(0, 1);
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList enabled;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isEnabled())
            enabled << a->objectName();
    }
    EXPECT_EQ(enabled, QStringList({"edit-cut", "edit-copy", "edit-delete", "select-all"}));

    edit.setReadOnly(true);
    std::unique_ptr<QMenu> readOnly(edit.createStandardContextMenu());
    // Collects disabled entries too, unlike the first list, so in a read-only field the editing
    // actions have to be absent, not merely greyed out.
    QStringList names;
    for (QAction* a : readOnly->actions()) {
        if (!a->isSeparator())
            names << a->objectName();
    }
    EXPECT_EQ(names, QStringList({"edit-copy", "select-all"}));
}

// The cursor the paste ran under, seen when the field's text changed.
std::optional<Qt::CursorShape> cursorWhilePasting(LongLineEdit& edit) {
    // Stays empty if the paste changes no text, and an empty optional equals no cursor shape, so a
    // paste that did nothing fails the comparison as well.
    std::optional<Qt::CursorShape> seen;
    const QMetaObject::Connection watch = QObject::connect(&edit, &LongLineEdit::textChanged, [&] {
        // Qt gives null when no override cursor is set; that is recorded as the arrow, to keep it
        // apart from no change at all.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen = cursor ? cursor->shape() : Qt::ArrowCursor;
    });
    edit.paste();
    // The handler writes to a local variable by reference, so it has to be disconnected before the
    // function returns; the field lives on and changes its text again.
    QObject::disconnect(watch);
    return seen;
}

// Another program's text takes time to arrive however long it is, so its
// paste always shows the busy cursor; our own copy comes back in place and
// shows it only when it is long. The cursor is back afterwards.
TEST_F(LongLineEditTest, PastingShowsTheBusyCursorWhileTheTextArrives) {
    LongLineEdit edit;
    // Text set straight on the clipboard doesn't come from one of our fields, so it stands in for
    // another program's, and it is short on purpose.
    QGuiApplication::clipboard()->setText(QStringLiteral("from another program"));
    EXPECT_EQ(cursorWhilePasting(edit), Qt::WaitCursor);
    // No override cursor is left behind, so the paste undid the one it had set.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    LongLineEdit source;
    source.setLatin1Text(base64Like(3'000'000));
    source.copyAll();
    // Empties the field first, so that the length checked below is that of the pasted text alone.
    edit.clear();
    EXPECT_EQ(cursorWhilePasting(edit), Qt::WaitCursor);
    EXPECT_EQ(edit.length(), 3'000'000);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    source.setLatin1Text(base64Like(100));
    source.copyAll();
    EXPECT_EQ(cursorWhilePasting(edit), Qt::ArrowCursor) << "a short copy of ours is instant";
}

TEST_F(LongLineEditTest, AccessibilityAnswersFromSlices) {
    LongLineEdit edit;
    edit.setLatin1Text(base64Like(10'000'000));
    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 10'000'000);
    // Four characters from the start, "AHOV", come back whole, as the range is short.
    EXPECT_EQ(text->text(0, 4), QString::fromLatin1(base64Like(4)));
    // A request for the full text is cut to MaxAnswer characters, while characterCount still tells
    // the real length.
    EXPECT_EQ(text->text(0, 10'000'000).size(), LongLineEditAccessible::MaxAnswer);
    EXPECT_LE(iface->text(QAccessible::Value).size(), LongLineEditAccessible::MaxAnswer);
    EXPECT_EQ(text->cursorPosition(), 0);
}

} // namespace
