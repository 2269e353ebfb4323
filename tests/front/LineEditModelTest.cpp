// The long field's model without a toolkit: the text's two forms, undo and
// redo with their merging, grapheme and word boundaries, the commands keys
// stand for, the one change notification and the clipboard through a
// scripted implementation.

#include "LineEditModel.h"
#include "TextStore.h"
#include "UnicodeProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The view borrows the characters and copies nothing, so the text passed in must outlive the call
// that uses the result.
TextView wide(std::u16string_view text) {
    return {{}, text, false};
}

// Each char is taken as one Latin-1 character, not as UTF-8: the byte E9 alone is é.
TextView latin1(std::string_view text) {
    return {text, {}, true};
}

// Goes through `slice`, which gives UTF-16 whichever form the model stores, so tests can compare
// text without caring about the form.
std::u16string textOf(const LineEditModel& model) {
    return model.slice(0, model.length());
}

LargeBuffer bytesOf(std::string_view text) {
    LargeBuffer bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// A clipboard of its own for each test: what was put, and what to give.
class ScriptedClipboard : public FieldClipboard {
public:
    // Converts at once into a string of its own, because the view may point into the model's
    // storage, which a cut changes right afterwards.
    void put(TextView text, ClipboardKind kind) override {
        (kind == ClipboardKind::Clipboard ? clipboard : selection) = toUtf16(text);
        // Counts both kinds together. A test can thus tell "nothing was put" from "the same text
        // was put again", which the strings alone don't show.
        ++puts;
    }
    // Makes a fresh copy for each call and hands out the view together with its owner. The view is
    // valid as long as somebody holds that owner.
    Text get(ClipboardKind kind) override {
        auto held = std::make_shared<std::u16string>(kind == ClipboardKind::Clipboard ? clipboard
                                                                                      : selection);
        keptAlive = held;
        return {wide(*held), held};
    }

    std::u16string clipboard;
    std::u16string selection;
    int puts = 0;
    // Watches the last text given out without owning it. It expires once the model has dropped its
    // share, so a test can see whether the model held on to it.
    std::weak_ptr<const std::u16string> keptAlive;
};

// Every change as one line: what changed, in the order a window hears it.
class RecordingListener : public FieldListener {
public:
    // The parts come in a fixed order, each with a space after it, and `take` adds the bar.
    // Replacing a selection reads "edited caret(4,2) selection | ". Expected strings in the tests
    // depend on this exact spacing.
    void fieldChanged(const FieldChange& change) override {
        std::ostringstream line;
        if (change.textChanged)
            line << (change.byUser ? "edited " : "text ");
        if (change.cursorMoved)
            line << "caret(" << change.oldCursor << ',' << change.newCursor << ") ";
        if (change.selectionChanged)
            line << "selection ";
        // Only the position and the two lengths are written, not the text. "report(2,0,1)" means
        // that at position 2 nothing was removed and one character came in.
        if (change.edit) {
            line << "report(" << change.edit->pos << ',' << change.edit->removed.size() << ','
                 << change.edit->inserted.size() << ") ";
        }
        heard.push_back(line.str());
    }
    bool wantsEditReport() const override { return reports; }

    // Empties the record as it reads it, so each expectation covers just the calls since the
    // previous `take`. An empty result means that no notification came at all.
    std::string take() {
        std::string all;
        for (const std::string& line : heard)
            all += line + "| ";
        heard.clear();
        return all;
    }

    std::vector<std::string> heard;
    bool reports = false;
};

// GoogleTest builds a new fixture for each test, so history, clipboard and recorded lines start
// empty every time.
class LineEditModelTest : public ::testing::Test {
protected:
    // The listener is attached before any text is set, so a test's first `setText` is already
    // recorded.
    void SetUp() override {
        model.setClipboard(&clipboard);
        model.setListener(&listener);
    }

    // Calls `typeText` once per UTF-16 unit, as separate key presses would, which is what the
    // merging tests need. A character outside the basic plane must not go through here, because
    // its surrogate pair would be split over two calls.
    void type(std::u16string_view text) {
        for (char16_t c : text)
            model.typeText(wide({&c, 1}));
    }

    LineEditModel model;
    ScriptedClipboard clipboard;
    RecordingListener listener;
};

// ---- Storage -----------------------------------------------------------------------------------

TEST_F(LineEditModelTest, Latin1BytesAreTakenOverAndStayOneByteACharacter) {
    LargeBuffer bytes = bytesOf("QUJD+/8=");
    // Read before the move, since `bytes` no longer owns the block afterwards. Finding the same
    // address in the model's view proves that nothing was copied.
    const std::uint8_t* data = bytes.data();
    model.setLatin1(std::move(bytes));
    ASSERT_TRUE(model.isLatin1());
    EXPECT_EQ(static_cast<const void*>(model.view().latin1.data()), data);
    EXPECT_EQ(model.view().latin1, "QUJD+/8=");

    // Bytes another library owns are kept with their owner, and let go with it.
    auto owner = std::make_shared<std::string>("caf\xe9");
    // A weak reference, so that the test itself doesn't keep the string alive.
    const std::weak_ptr<std::string> watch = owner;
    // Pointer and size are taken first because `owner` is moved in the call below, and the order
    // in which arguments are evaluated is not fixed.
    auto* raw = reinterpret_cast<std::uint8_t*>(owner->data());
    const std::size_t size = owner->size();
    model.setLatin1(raw, size, std::move(owner));
    EXPECT_EQ(static_cast<const void*>(model.view().latin1.data()), raw);
    EXPECT_EQ(textOf(model), u"caf\u00e9");
    // A new text leaves the caret at 0, so the character lands in front. The string's owner was
    // moved into the model, so `watch` expires only when the model lets it go.
    model.typeText(latin1("!"));
    EXPECT_TRUE(watch.expired()) << "growing moves the text into a block of its own";
    EXPECT_EQ(textOf(model), u"!caf\u00e9");
}

TEST_F(LineEditModelTest, TheFirstCharacterOutsideLatin1WidensOnceAndKeepsEveryCharacter) {
    model.setText(wide(u"abc\u00e9"));
    EXPECT_TRUE(model.isLatin1()) << "UTF-16 that fits Latin-1 is kept narrow";
    // Moves behind the é, as `setText` leaves the caret at the start.
    model.moveCursor(4, false);
    // U+0416 is above U+00FF, the last character that fits in one byte, so this insertion forces
    // the change to UTF-16.
    type(u"\u0416");
    // Passed in one call to keep the surrogate pair together. It follows directly on the character
    // typed before, so both form one undo step and the single `undo` below removes them.
    model.typeText(wide(u"\U0001F600"));
    EXPECT_FALSE(model.isLatin1());
    EXPECT_EQ(model.view().utf16, u"abc\u00e9\u0416\U0001F600");
    model.undo();
    EXPECT_EQ(textOf(model), u"abc\u00e9") << "undo gives back every character";
    model.setText(wide(u"plain"));
    EXPECT_TRUE(model.isLatin1()) << "a new text is narrow again where it can be";

    TextChunk chunk;
    // The chunk is marked wide although both its characters fit in a byte. The model looks at the
    // characters and not at the flag, and stores the two bytes FF E9.
    chunk.isWide = true;
    chunk.wide = u"\u00ff\u00e9";
    model.setText(std::move(chunk));
    EXPECT_TRUE(model.isLatin1());
    EXPECT_EQ(model.view().latin1, "\xff\xe9");
}

TEST_F(LineEditModelTest, ChunksCopyTheTextInItsOwnForm) {
    model.setText(latin1("Base64+/="));
    TextChunk all = model.copyAll();
    ASSERT_FALSE(all.isWide);
    EXPECT_EQ(all.view().latin1, "Base64+/=");
    // The text has 9 characters, so from position 4 only the 5 characters "64+/=" are left, far
    // fewer than the 100 given.
    TextChunk part = model.copy(4, 100);
    EXPECT_EQ(part.view().latin1, "64+/=") << "clamped to the text";
    model.setText(wide(u"\u0416x"));
    all = model.copyAll();
    ASSERT_TRUE(all.isWide);
    EXPECT_EQ(all.wide, u"\u0416x");
}

// The store against a plain UTF-16 string under many random edits, small and
// large, narrow and wide, so that growth, shrinking and widening all happen.
TEST(TextStore, EditsAgreeWithAPlainStringInBothForms) {
    // A fixed seed gives the same sequence of edits in each run, so a failure reported with its
    // round and step can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        TextStore store;
        std::u16string expected;
        for (int step = 0; step < 400; ++step) {
            // The added 1 lets the position be the end of the text, and keeps the remainder valid
            // while the text is empty.
            const std::size_t pos = random() % (expected.size() + 1);
            // Of ten values, 0 to 4 insert, 5 to 7 remove and 8 or 9 take a piece out. Insertions
            // being the most frequent, the text tends to grow.
            const int what = static_cast<int>(random() % 10);
            if (what < 5) {
                // About one insertion in seven may have up to 299,999 characters, the others at
                // most 39. A length of 0 is possible and must change nothing.
                const std::size_t n = (random() % 7 == 0) ? random() % 300'000 : random() % 40;
                std::u16string text(n, u'\0');
                // Rounds 0 and 1 hold Latin-1 letters throughout. In rounds 2 and 3 about one
                // insertion in forty carries a character that makes the store widen.
                const bool foreign = round >= 2 && random() % 40 == 0;
                for (char16_t& c : text)
                    c = static_cast<char16_t>(u'A' + random() % 26);
                if (foreign && n > 0)
                    text[n / 2] = u'\u0416';
                // A foreign text must take the wide path, because turning U+0416 into a char would
                // lose its upper byte. Plain texts take either path, so narrow text also arrives
                // as UTF-16.
                if (random() % 2 == 0 && !foreign) {
                    std::string bytes(text.begin(), text.end());
                    store.insert(pos, latin1(bytes));
                } else {
                    store.insert(pos, wide(text));
                }
                expected.insert(pos, text);
            } else if (what < 8) {
                const std::size_t n = random() % (expected.size() - pos + 1);
                store.remove(pos, n);
                expected.erase(pos, n);
            } else {
                const std::size_t n = random() % (expected.size() - pos + 1);
                // `take` removes the range from the store and returns it as a store of its own, so
                // the piece is compared with `expected` before the same range is erased there.
                TextStore piece = store.take(pos, n);
                EXPECT_EQ(piece.slice(0, piece.size()), expected.substr(pos, n));
                expected.erase(pos, n);
                if (random() % 2 == 0) {
                    // The piece's text is read before the piece is moved back into the store.
                    const std::u16string back = piece.slice(0, piece.size());
                    store.insert(pos, std::move(piece));
                    expected.insert(pos, back);
                }
            }
            // The size is cheap to compare at each step, while the whole text is compared once a
            // round. A mismatch ends the test, because later positions are chosen from `expected`
            // and might not exist in the store.
            ASSERT_EQ(store.size(), expected.size()) << "round " << round << " step " << step;
        }
        EXPECT_EQ(store.slice(0, store.size()), expected) << "round " << round;
    }
}

TEST(TextStore, NarrowsAndWidensWithTheLoopsInBothDirections) {
    std::u16string text;
    // The values run through 0 to 255 again and again, so each Latin-1 character occurs, zero
    // included.
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char16_t>(i % 256);
    EXPECT_TRUE(fitsLatin1(text));
    // Tries the first unit, the last of the first 16, the last of the first 32 and the very last.
    // As 1000 is 62 times 16 plus 8, index 999 lies in the remainder that a loop over blocks of 16
    // leaves over.
    for (std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{31}, std::size_t{999}}) {
        std::u16string foreign = text;
        // U+0100 is the smallest value that doesn't fit, and its low byte is 0, so a check that
        // looked at low bytes alone would miss it.
        foreign[at] = u'\u0100';
        EXPECT_FALSE(fitsLatin1(foreign)) << "at " << at;
    }
    std::vector<std::uint8_t> narrow(text.size());
    // The target must already have room for one byte per character; `narrowInto` gets only a
    // pointer and can't grow it.
    narrowInto(narrow.data(), text);
    std::u16string back(text.size(), u'\0');
    widenInto(back.data(), {reinterpret_cast<const char*>(narrow.data()), narrow.size()});
    EXPECT_EQ(back, text);
}

// ---- Undo and redo -----------------------------------------------------------------------------

TEST_F(LineEditModelTest, TypingBackspacesAndDeletesMergeIntoOneStepEach) {
    model.setText(latin1("x"));
    model.moveCursor(1, false);
    type(u"abc");
    model.undo();
    EXPECT_EQ(textOf(model), u"x");
    // Redo brings back all three letters and puts the caret behind them, at 4.
    model.redo();
    EXPECT_EQ(textOf(model), u"xabc");
    EXPECT_EQ(model.cursor(), 4U);

    model.backspace();
    model.backspace();
    model.undo();
    EXPECT_EQ(textOf(model), u"xabc") << "two backspaces, one step";

    // With the caret at 0 the two deletes take "x" and then "a", both from position 0, leaving
    // "bc".
    model.moveCursor(0, false);
    model.del();
    model.del();
    EXPECT_EQ(textOf(model), u"bc");
    model.undo();
    EXPECT_EQ(textOf(model), u"xabc") << "two deletes, one step";
    EXPECT_EQ(model.cursor(), 0U);
}

TEST_F(LineEditModelTest, ACaretMoveOrAKindChangeStartsANewStep) {
    type(u"ab");
    // The caret goes from 2 to 1 and back to 2. The next letter is inserted exactly where typing
    // stopped, yet it must not join "ab": the move itself ends the step, not a difference in
    // position.
    model.moveCursor(1, false);
    model.moveCursor(2, false);
    type(u"c");
    model.undo();
    EXPECT_EQ(textOf(model), u"ab");

    // Typing after an undo also begins a new step. Otherwise the second `undo` below would take
    // "ab" away together with "cd".
    type(u"cd");
    model.backspace();
    model.undo();
    EXPECT_EQ(textOf(model), u"abcd") << "the backspace is a step of its own";
    model.undo();
    EXPECT_EQ(textOf(model), u"ab");
    EXPECT_TRUE(model.isRedoAvailable());
    type(u"z");
    EXPECT_FALSE(model.isRedoAvailable()) << "a new edit drops what could be redone";
}

TEST_F(LineEditModelTest, UndoRestoresTheReplacedSelectionAndItsDirection) {
    model.setText(latin1("hello"));
    // Caret 4 and anchor 1 select "ell". The typed "i" replaces it, giving "hio", and one `undo`
    // must restore text, caret and anchor together.
    model.setCursorAndAnchor(4, 1);
    type(u"i");
    EXPECT_EQ(textOf(model), u"hio");
    model.undo();
    EXPECT_EQ(textOf(model), u"hello");
    EXPECT_EQ(model.cursor(), 4U);
    EXPECT_EQ(model.anchor(), 1U);
}

TEST_F(LineEditModelTest, ClearAndANewTextDifferForUndo) {
    model.setText(latin1("abc"));
    model.clear();
    EXPECT_EQ(model.length(), 0U);
    model.undo();
    EXPECT_EQ(textOf(model), u"abc") << "clearing is an edit";
    model.setText(latin1("new"));
    EXPECT_FALSE(model.isUndoAvailable()) << "a new text starts a new history";
}

// ---- Boundaries --------------------------------------------------------------------------------

struct StepCase {
    const char* name;
    const char16_t* text;
    std::vector<std::size_t> stops; // every caret stop from the start to the end
};

// GoogleTest finds this overload by the argument's type and prints the row's name in place of its
// raw bytes.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

// In the flag row each symbol takes 2 units: the first two form a pair ending at 4, and the third
// stands alone up to 6. In the joined emoji 2 + 1 + 2 units make one stop at 5.
const std::vector<StepCase> characterSteps = {
    {"CombiningMarkStaysWithItsLetter", u"e\u0301x", {0, 2, 3}},
    {"SurrogatePairIsOneCharacter", u"a\U0001F600b", {0, 1, 3, 4}},
    {"CarriageReturnLineFeedIsOne", u"a\r\nb", {0, 1, 3, 4}},
    {"FlagsPairUp", u"\U0001F1E9\U0001F1EA\U0001F1EB", {0, 4, 6}},
    {"EmojiJoinedByZwjIsOne", u"\U0001F468\u200D\U0001F469x", {0, 5, 6}},
    {"HangulJamoFormASyllable", u"\u1100\u1161\u11A8a", {0, 3, 4}},
    {"PrependStaysWithWhatFollows", u"\u0600ab", {0, 2, 3}},
};

class CharacterSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(CharacterSteps, ForwardAndBackwardStopAtTheSameBoundaries) {
    LineEditModel model;
    model.setText(wide(GetParam().text));
    const std::vector<std::size_t>& stops = GetParam().stops;
    // Checks each neighbouring pair of stops both ways. For {0, 2, 3} that is 0 to 2 and back,
    // then 2 to 3 and back. Writing `i + 1 <` rather than subtracting 1 from the size avoids
    // unsigned wrap-around.
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        EXPECT_EQ(model.nextCharacter(stops[i]), stops[i + 1]) << "after " << stops[i];
        EXPECT_EQ(model.previousCharacter(stops[i + 1]), stops[i]) << "before " << stops[i + 1];
    }
    EXPECT_EQ(model.nextCharacter(model.length()), model.length());
    EXPECT_EQ(model.previousCharacter(0), 0U);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits without spaces.
INSTANTIATE_TEST_SUITE_P(LineEditModel, CharacterSteps, ::testing::ValuesIn(characterSteps),
                         [](const auto& row) { return std::string(row.param.name); });

// Both `next` and `previous` are measured from `from`. At either end of the text the position
// stays where it is.
struct WordCase {
    const char* name;
    const char16_t* text;
    std::size_t from;
    std::size_t next;
    std::size_t previous;
};

void PrintTo(const WordCase& c, std::ostream* out) {
    *out << c.name;
}

// In "foo bar" the word ends at 3 and the space after it is skipped too, hence 4. In "QUJD+/8="
// the letters stop at 4 and "+/" at 6, because a change of class ends a run even without a space.
const std::vector<WordCase> wordSteps = {
    {"SpaceBelongsToTheWordBefore", u"foo bar", 0, 4, 0},
    {"FromTheEnd", u"foo bar", 7, 7, 4},
    {"Base64PunctuationIsAWordOfItsOwn", u"QUJD+/8=", 0, 4, 0},
    {"PunctuationRun", u"QUJD+/8=", 4, 6, 0},
    {"UnderscoreAndDigitsAreWordCharacters", u"a_1 b", 0, 4, 0},
    {"MarksAndNonLatinLetters", u"\u0416e\u0301 x", 0, 4, 0},
    {"NoBreakSpaceIsSpace", u"ab\u00a0cd", 5, 5, 3},
};

class WordSteps : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordSteps, StopAtTheEndsOfRunsOfOneClass) {
    LineEditModel model;
    model.setText(wide(GetParam().text));
    EXPECT_EQ(model.nextWord(GetParam().from), GetParam().next);
    EXPECT_EQ(model.previousWord(GetParam().from), GetParam().previous);
}

INSTANTIATE_TEST_SUITE_P(LineEditModel, WordSteps, ::testing::ValuesIn(wordSteps),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(UnicodeProperties, ClassesOfSomeCharacters) {
    EXPECT_TRUE(unicode::isSpace(u'\t'));
    EXPECT_TRUE(unicode::isSpace(0x85));
    EXPECT_TRUE(unicode::isSpace(0x3000));
    EXPECT_FALSE(unicode::isSpace(0x200b)) << "zero width space is a format character";
    EXPECT_TRUE(unicode::isLetterNumberOrMark(0x0301));
    EXPECT_TRUE(unicode::isLetterNumberOrMark(0x0660)) << "Arabic-Indic digit";
    EXPECT_FALSE(unicode::isLetterNumberOrMark(u'+'));
    EXPECT_TRUE(unicode::isPrintable(0x1f600));
    EXPECT_FALSE(unicode::isPrintable(0x7f));
    EXPECT_FALSE(unicode::isPrintable(0x200d)) << "format characters are not printable";
    EXPECT_FALSE(unicode::isPrintable(0xe000)) << "private use";
    EXPECT_FALSE(unicode::isPrintable(0x10ffff)) << "unassigned";
    // One past the last Unicode code point: such a value gets the answer false and is not left to
    // the caller to avoid.
    EXPECT_FALSE(unicode::isPrintable(0x110000));
}

// Unicode's own test of grapheme clusters, where the Unicode Character
// Database is installed (Debian's unicode-data package).
TEST(UnicodeProperties, GraphemeClustersPassUnicodesOwnTest) {
    std::ifstream file("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    if (!file)
        GTEST_SKIP() << "GraphemeBreakTest.txt not installed (apt-get install unicode-data)";
    std::string line;
    int cases = 0;
    while (std::getline(file, line)) {
        // Drops the comment at the end of a line. Without a '#', `find` gives npos and the whole
        // line is kept; a line that is all comment becomes empty and is skipped.
        line = line.substr(0, line.find('#'));
        if (line.empty())
            continue;
        // "÷ 0020 × 0308 ÷": a mark before each code point tells whether a boundary is there.
        std::istringstream in(line);
        std::string token;
        std::vector<bool> expected;
        std::u16string text;
        // Holds the latest mark until the next code point takes it. The mark that closes a line is
        // read but not stored, so "÷ 0020 × 0308 ÷" gives {true, false}, one entry per code point.
        bool boundary = false;
        while (in >> token) {
            // The two marks as UTF-8 bytes: C3 B7 is ÷, a boundary, and C3 97 is ×, none.
            if (token == "\xc3\xb7" || token == "\xc3\x97") {
                boundary = token == "\xc3\xb7";
                continue;
            }
            const auto c = static_cast<char32_t>(std::stoul(token, nullptr, 16));
            expected.push_back(boundary);
            if (c > 0xffff) {
                // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 that surrogates leave
                // out. U+1F600 gives D7C0 + 7D = D83D and DC00 + 200 = DE00.
                text += static_cast<char16_t>(0xd7c0 + (c >> 10));
                text += static_cast<char16_t>(0xdc00 + (c & 0x3ff));
            } else {
                text += static_cast<char16_t>(c);
            }
        }
        unicode::GraphemeWalk walk;
        std::vector<bool> found;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The second half of a pair was already read with the first. Giving it to the walk
            // again would add an entry to `found` and disturb what the walk remembers.
            if (text[i] >= 0xdc00 && text[i] < 0xe000 && i > 0 && text[i - 1] >= 0xd800 &&
                text[i - 1] < 0xdc00)
                continue;
            // The walk receives one code point at a time and has to remember the earlier ones, so
            // each must be passed exactly once and in order.
            found.push_back(walk.breaksBefore(unicode::firstCodePoint(text.substr(i))));
        }
        EXPECT_EQ(found, expected) << line;
        ++cases;
    }
    // Without this, a file from which no case could be read would pass unnoticed.
    EXPECT_GT(cases, 500);
}

// ---- Commands ----------------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    const char16_t* text;
    std::size_t cursor;
    std::size_t anchor;
    bool rightToLeft;
    std::vector<FieldCommand> commands;
    const char16_t* expectText;
    std::size_t expectCursor;
    std::size_t expectAnchor;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

using C = FieldCommand;

// A plain move collapses a selection to its edge: from caret 4 and anchor 1, left goes to 1 and
// not to 3. Select commands leave the anchor alone, so one word left from 7 gives caret 4 and
// anchor 7. For "e" with a combining mark, Backspace removes just the mark, while Delete takes
// both units.
const std::vector<CommandCase> commandCases = {
    {"RightMovesForward", u"abc", 1, 1, false, {C::MoveRight}, u"abc", 2, 2},
    {"RightMovesBackInRightToLeftText", u"abc", 1, 1, true, {C::MoveRight}, u"abc", 0, 0},
    {"LeftCollapsesSelectionToItsStart", u"hello", 4, 1, false, {C::MoveLeft}, u"hello", 1, 1},
    {"RightCollapsesToTheStartInRightToLeft", u"hello", 1, 4, true, {C::MoveRight}, u"hello", 1, 1},
    {"SelectLeftTwice", u"abcd", 4, 4, false, {C::SelectLeft, C::SelectLeft}, u"abcd", 2, 4},
    {"SelectWordLeft", u"foo bar", 7, 7, false, {C::SelectWordLeft}, u"foo bar", 4, 7},
    {"HomeThenSelectToEnd",
     u"hello",
     2,
     2,
     false,
     {C::MoveToStart, C::SelectToEnd},
     u"hello",
     5,
     0},
    {"SelectAllThenDelete", u"hello", 2, 2, false, {C::SelectAll, C::Delete}, u"", 0, 0},
    {"DeleteWordBack", u"foo bar", 7, 7, false, {C::DeleteWordBack}, u"foo ", 4, 4},
    {"DeleteWordForward", u"foo bar", 0, 0, false, {C::DeleteWordForward}, u"bar", 0, 0},
    {"BackspaceTakesOneCodePointOfACluster", u"e\u0301", 2, 2, false, {C::Backspace}, u"e", 1, 1},
    {"BackspaceTakesASurrogatePair", u"a\U0001F600", 3, 3, false, {C::Backspace}, u"a", 1, 1},
    {"DeleteTakesAWholeCluster", u"e\u0301x", 0, 0, false, {C::Delete}, u"x", 0, 0},
    {"UndoAndRedo", u"abc", 3, 3, false, {C::Backspace, C::Undo, C::Redo}, u"ab", 2, 2},
};

// Takes the fixture's model, clipboard and listener and adds the table row, so commands run on a
// fully connected model.
class Commands : public LineEditModelTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, GiveTheExpectedTextCaretAndAnchor) {
    const CommandCase& c = GetParam();
    model.setText(wide(c.text));
    // Must follow `setText`, which puts the caret back to 0.
    model.setCursorAndAnchor(c.cursor, c.anchor);
    model.setDirection(c.rightToLeft ? TextDirection::RightToLeft : TextDirection::LeftToRight);
    for (FieldCommand command : c.commands)
        model.run(command);
    EXPECT_EQ(textOf(model), c.expectText);
    EXPECT_EQ(model.cursor(), c.expectCursor);
    EXPECT_EQ(model.anchor(), c.expectAnchor);
}

INSTANTIATE_TEST_SUITE_P(LineEditModel, Commands, ::testing::ValuesIn(commandCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LineEditModelTest, ReadOnlyMovesAndCopiesButNeverEdits) {
    model.setText(latin1("abc"));
    model.setReadOnly(true);
    // Gives Paste something to insert, so that unchanged text shows it was refused. The final "a"
    // in place of "zz" shows that selecting and copying still work.
    clipboard.clipboard = u"zz";
    for (FieldCommand command : {C::Backspace, C::Delete, C::DeleteWordBack, C::Paste, C::Undo})
        model.run(command);
    model.run(C::SelectRight);
    model.run(C::Cut);
    model.run(C::Copy);
    EXPECT_EQ(textOf(model), u"abc");
    EXPECT_EQ(clipboard.clipboard, u"a");
}

TEST_F(LineEditModelTest, SelectWordAtTakesTheRunOfOneClass) {
    model.setText(latin1("foo bar+baz"));
    // The runs are "foo" at 0 to 3, a space, "bar" at 4 to 7, "+" at 7 and "baz" from 8. Position
    // 7 therefore belongs to the plus sign and not to the word that ends there.
    model.selectWordAt(5);
    EXPECT_EQ(model.selectionStart(), 4U);
    EXPECT_EQ(model.selectionEnd(), 7U);
    model.selectWordAt(7);
    EXPECT_EQ(model.selectedText(), u"+");
    model.selectWordAt(100);
    EXPECT_EQ(model.selectedText(), u"baz") << "past the end: the last run";
}

// ---- Clipboard ---------------------------------------------------------------------------------

TEST_F(LineEditModelTest, CopyCutAndPasteGoThroughTheClipboard) {
    model.setText(latin1("hello world"));
    // The arguments are start and length: 6 and 5 select "world".
    model.setSelection(6, 5);
    model.run(C::Copy);
    EXPECT_EQ(clipboard.clipboard, u"world");
    model.setSelection(0, 5);
    model.run(C::Cut);
    EXPECT_EQ(clipboard.clipboard, u"hello");
    EXPECT_EQ(textOf(model), u" world");

    clipboard.clipboard = u"\u0416\u0416";
    model.moveCursor(6, false);
    model.run(C::Paste);
    EXPECT_EQ(textOf(model), u" world\u0416\u0416");
    EXPECT_TRUE(clipboard.keptAlive.expired()) << "the clipboard's text is let go after use";
    model.undo();
    EXPECT_EQ(textOf(model), u" world") << "a paste is one step";

    // The ordinary clipboard still holds the two Cyrillic letters, so reading from the wrong one
    // would show in the text.
    clipboard.selection = u"X";
    model.paste(ClipboardKind::Selection);
    EXPECT_EQ(textOf(model), u" worldX");

    // Comparing the count also catches an empty text being put, which would wipe what the user
    // copied before.
    const int puts = clipboard.puts;
    model.deselect();
    model.run(C::Copy);
    EXPECT_EQ(clipboard.puts, puts) << "nothing selected, nothing copied";
}

TEST_F(LineEditModelTest, PastingNothingOverNothingIsNoEdit) {
    model.setText(latin1("ab"));
    clipboard.clipboard.clear();
    // With no selection and nothing to insert, no undo step may be recorded. With "a" selected,
    // the same paste does change the text and leaves "b".
    model.run(C::Paste);
    EXPECT_FALSE(model.isUndoAvailable());
    model.setSelection(0, 1);
    model.run(C::Paste);
    EXPECT_EQ(textOf(model), u"b") << "an empty paste removes the selection";
}

// ---- Notifications -----------------------------------------------------------------------------

TEST_F(LineEditModelTest, EachChangeIsReportedOnceWithWhatChanged) {
    model.setText(latin1("hello"));
    EXPECT_EQ(listener.take(), "text | ");
    model.moveCursor(2, false);
    EXPECT_EQ(listener.take(), "caret(0,2) | ");
    model.setSelection(1, 3);
    EXPECT_EQ(listener.take(), "caret(2,4) selection | ");
    // Removing "ell" and inserting "i" is heard as one line, with the caret going straight from 4
    // to 2.
    model.typeText(latin1("i"));
    EXPECT_EQ(listener.take(), "edited caret(4,2) selection | ");
    model.undo();
    EXPECT_EQ(listener.take(), "edited caret(2,4) selection | ");
    // `undo` has already restored this selection, so setting it again must stay silent.
    model.setSelection(1, 3);
    EXPECT_EQ(listener.take(), "") << "nothing changed";
    // Setting a text is reported even when it equals the old one, and it resets the caret and the
    // selection.
    model.setText(latin1("hello"));
    EXPECT_EQ(listener.take(), "text caret(4,0) selection | ");
}

TEST_F(LineEditModelTest, SmallEditsAreReportedWithTheirTextWhenAsked) {
    model.setText(latin1("hello"));
    model.setSelection(1, 3);
    model.typeText(latin1("i"));
    EXPECT_EQ(listener.take(), "text | caret(0,4) selection | edited caret(4,2) selection | ")
        << "no report unless the listener asks";
    listener.reports = true;
    // The text is "hio" with the caret at 2, so "j" goes in at 2: nothing removed, one character
    // inserted.
    model.typeText(latin1("j"));
    EXPECT_EQ(listener.take(), "edited caret(2,3) report(2,0,1) | ");
    model.setSelection(0, 3);
    // Throws away the line about the selection, so the next expectation sees the backspace alone.
    listener.take();
    model.backspace();
    EXPECT_EQ(listener.take(), "edited caret(3,0) selection report(0,3,0) | ");
    // The temporary string lives until the end of this statement, long enough for the call.
    // Reports are still on, yet the line has none, since an edit this long is announced without
    // its text.
    model.insert(latin1(std::string(70'000, 'A')));
    EXPECT_EQ(listener.take(), "edited caret(0,70000) | ") << "a long edit: no copies";
}

} // namespace
