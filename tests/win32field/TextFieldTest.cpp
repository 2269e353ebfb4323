// The Win32 text field driven by the messages a real window sends it. Under
// Wine the windows need an X display (xvfb-run -a); without one the tests skip.

#include "TextField.h"
#include "TextFieldAccessible.h"
#include "TextFieldMenu.h"
#include "TextStore.h"

#include <gtest/gtest.h>

#include <imm.h>

#include <oleacc.h>
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int fieldId = 101;
constexpr wchar_t hostClass[] = L"PngB64TextFieldTestHost";

// What the host window heard from the field.
struct HostLog {
    int changes = 0;
    int focusIn = 0;
    int focusOut = 0;
};
// A window procedure is a plain function with no test object at hand, so the log is global; SetUp
// clears it for each test.
HostLog hostLog;

// A control's notification comes as WM_COMMAND with its id in the low word of wParam and the code
// in the high word.
LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == fieldId) {
        if (HIWORD(wParam) == EN_CHANGE)
            ++hostLog.changes;
        if (HIWORD(wParam) == EN_SETFOCUS)
            ++hostLog.focusIn;
        if (HIWORD(wParam) == EN_KILLFOCUS)
            ++hostLog.focusOut;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Bits, to be combined: Ctrl | Shift holds both keys.
enum Mods { None = 0, Shift = 1, Ctrl = 2 };

// The same text on every run. Since 7 is odd, each block of 64 uses every character once, and i /
// 64 shifts the next block by one: position 0 is A, 1 is H and 64 is B. Neighbouring blocks thus
// differ, and a misplaced piece shows.
LargeBuffer base64Like(std::size_t n) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    LargeBuffer out(n);
    for (std::size_t i = 0; i < n; ++i)
        out.data()[i] = std::uint8_t(alphabet[(i * 7 + i / 64) & 63]);
    return out;
}

// Fills the one-byte-per-character half of the chunk, which takes half the memory of UTF-16 for
// the long texts below.
TextChunk latin1Chunk(LargeBuffer bytes) {
    TextChunk chunk;
    chunk.narrow = std::move(bytes);
    return chunk;
}

// Empty as well when the clipboard cannot be opened or holds no text, so a test has to expect a
// text that is not empty.
std::u16string clipboardText() {
    std::u16string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const char16_t*>(GlobalLock(block))) {
            // Copied before the clipboard is closed, because the block belongs to the clipboard
            // and is only lent. The copy ends at the first null.
            text = data;
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

void putOnClipboard(const std::u16string& text) {
    // One unit more than the text, for the null that ends CF_UNICODETEXT.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Once this succeeds the system owns the block, so it is not freed here.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
}

class TextFieldTest : public ::testing::Test {
protected:
    // One hidden host for the whole suite: under Wine without a window
    // manager, hiding or destroying a shown top-level window waits seconds.
    static void SetUpTestSuite() {
        // Balanced by OleUninitialize in TearDownTestSuite, after the host is gone.
        OleInitialize(nullptr);
        WNDCLASSEXW hostClassInfo{};
        hostClassInfo.cbSize = sizeof hostClassInfo;
        hostClassInfo.lpfnWndProc = hostProc;
        hostClassInfo.hInstance = GetModuleHandleW(nullptr);
        hostClassInfo.lpszClassName = hostClass;
        // TextFieldKeyTest is a suite of its own and runs this again. The class is then registered
        // already, and that call's failure does no harm.
        RegisterClassExW(&hostClassInfo);
        host_ = CreateWindowExW(0, hostClass, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 120, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        // No window means no display: host_ stays null and each SetUp skips its test.
        if (host_ == nullptr)
            return;
        HDC dc = GetDC(host_);
        // Eight points in pixels, negative because CreateFontW then takes it as the height of the
        // characters rather than of the cell. At 96 dpi, 8 * 96 / 72 rounds to 11.
        const int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
        ReleaseDC(host_, dc);
        font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                            L"Tahoma");
    }

    static void TearDownTestSuite() {
        if (host_ != nullptr)
            DestroyWindow(host_);
        host_ = nullptr;
        // No field uses the font any more, since each TearDown has destroyed its own.
        if (font_ != nullptr)
            DeleteObject(font_);
        font_ = nullptr;
        OleUninitialize();
    }

    void SetUp() override {
        if (host_ == nullptr)
            GTEST_SKIP() << "no window can be created here: under Wine, run with an X display "
                            "(xvfb-run -a)";
        field_ = std::make_unique<TextField>(host_, fieldId, RECT{10, 10, 303, 31},
                                             GetModuleHandleW(nullptr));
        ASSERT_NE(field_->handle(), nullptr);
        field_->setFont(font_);
        // Keys go to the field by SendMessageW and need no focus, but the selection is painted
        // only with it, unless ES_NOHIDESEL is set.
        SetFocus(field_->handle());
        UpdateWindow(host_);
        // Cleared last, so that the focus given above is not counted in the test.
        hostLog = {};
    }

    // Runs before TearDownTestSuite destroys the host, which is the field's parent.
    void TearDown() override { field_.reset(); }

    HWND field() const { return field_->handle(); }
    const LineEditModel& model() const { return field_->model(); }
    // Makes a UTF-16 copy of the whole text; the tests with 67 million characters ask the model
    // instead.
    std::u16string text() const { return toUtf16(field_->text()); }

    // The window belongs to this thread, so SendMessageW calls its procedure directly and the
    // effect can be checked on the next line.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(field(), message, wParam, lParam);
    }

    // A key with Ctrl and Shift held as mods says, as the keyboard leaves
    // them in the thread's key state.
    void key(UINT vk, int mods = None) const {
        // Starts from the thread's present state, so that only Ctrl and Shift change.
        BYTE state[256] = {};
        GetKeyboardState(state);
        // The high bit means held down, which is what GetKeyState reports. Sending WM_KEYDOWN does
        // not set it.
        state[VK_CONTROL] = BYTE((mods & Ctrl) ? 0x80 : 0);
        state[VK_SHIFT] = BYTE((mods & Shift) ? 0x80 : 0);
        SetKeyboardState(state);
        send(WM_KEYDOWN, vk, 1);
        // Both keys are let go again, or the keys after this one would still count as pressed with
        // them.
        state[VK_CONTROL] = 0;
        state[VK_SHIFT] = 0;
        SetKeyboardState(state);
    }

    // One WM_CHAR for each UTF-16 unit, so a character outside the basic plane takes two. No
    // WM_KEYDOWN goes with them.
    void type(std::u16string_view units) const {
        for (char16_t c : units)
            send(WM_CHAR, c, 1);
    }

    // The order matters: an anchor greater than the cursor makes a selection that runs backwards.
    void select(std::size_t anchor, std::size_t cursor) const {
        send(EM_SETSEL, WPARAM(anchor), LPARAM(cursor));
    }

    // The low word is read as signed, since a character left of the view has a negative x.
    int xOf(std::size_t pos) const { return GET_X_LPARAM(send(EM_POSFROMCHAR, pos)); }

    void paint() const {
        InvalidateRect(field(), nullptr, FALSE);
        UpdateWindow(field());
    }

    int fieldWidth() const {
        RECT client{};
        GetClientRect(field(), &client);
        return int(client.right);
    }

    // Inline statics are shared by the tests of a suite, while field_ is new for each test.
    static inline HWND host_ = nullptr;
    static inline HFONT font_ = nullptr;
    std::unique_ptr<TextField> field_;
};

// ---- Typing and keys -------------------------------------------------------------------------

TEST_F(TextFieldTest, TypedCharactersGoInAtTheCaretAndTellTheParent) {
    type(u"abc");
    EXPECT_EQ(text(), u"abc");
    EXPECT_EQ(model().cursor(), 3u);
    // One EN_CHANGE for each character typed.
    EXPECT_EQ(hostLog.changes, 3);
    select(1, 1);
    type(u"\u00e9\u4e2d");
    EXPECT_EQ(text(), u"a\u00e9\u4e2dbc");
    EXPECT_EQ(model().cursor(), 3u);
}

TEST_F(TextFieldTest, SurrogatePairsArriveInTwoMessagesAndLoneHalvesAreDropped) {
    type(u"\xd83d\xde00");
    EXPECT_EQ(text(), u"\xd83d\xde00");
    // A high half followed by x is dropped and the x stays; in the next call a low half comes with
    // no high half before it.
    type(u"\xd83dx");
    type(u"\xde00y");
    EXPECT_EQ(text(), u"\xd83d\xde00xy");
    // WM_UNICHAR carries the whole code point in one message, and the field stores it as a pair.
    send(WM_UNICHAR, 0x1f600, 0);
    EXPECT_EQ(text(), u"\xd83d\xde00xy\xd83d\xde00");
    // UNICODE_NOCHAR only asks whether the window takes WM_UNICHAR; TRUE is the yes.
    EXPECT_EQ(send(WM_UNICHAR, UNICODE_NOCHAR, 0), TRUE);
}

TEST_F(TextFieldTest, ControlCharactersAreKeysNotText) {
    // Ctrl with a letter also yields a control character: \x01 for Ctrl+A, \x03 for Ctrl+C, \x16
    // for Ctrl+V. The field acts on WM_KEYDOWN, so the character must add nothing.
    type(u"a\tb \r\x1b\x01\x03\x16\x85");
    EXPECT_EQ(text(), u"ab ");
}

TEST_F(TextFieldTest, AnswersTheDialogManagerLikeAnEditControl) {
    // Without DLGC_WANTTAB and DLGC_WANTALLKEYS, Tab and Enter stay with the dialog.
    // DLGC_HASSETSEL marks a control that understands EM_SETSEL.
    EXPECT_EQ(send(WM_GETDLGCODE), DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL);
}

// One key press: text and selection before, the key, text and selection after. In DeleteSelection,
// positions 1 to 5 of "one two" are "ne t", which leaves "owo" with the caret at 1.
struct KeyCase {
    const char* name;
    const char16_t* before;
    std::size_t anchor;
    std::size_t cursor;
    UINT key; // 0: the character in ch instead
    int mods;
    // Backspace is given as a character, 0x08, and Ctrl+Backspace as 0x7f, because that is how the
    // keyboard's messages deliver them.
    char16_t ch;
    const char16_t* after;
    // The anchor is checked apart from the cursor, so the direction counts: CtrlShiftLeft from 7
    // ends with anchor 7 and cursor 4.
    std::size_t newAnchor;
    std::size_t newCursor;
};

const KeyCase keyCases[] = {
    {"Left", u"one two", 3, 3, VK_LEFT, None, 0, u"one two", 2, 2},
    {"LeftCollapsesSelectionToStart", u"one two", 1, 5, VK_LEFT, None, 0, u"one two", 1, 1},
    {"Right", u"one two", 3, 3, VK_RIGHT, None, 0, u"one two", 4, 4},
    {"UpMovesLeft", u"one two", 3, 3, VK_UP, None, 0, u"one two", 2, 2},
    {"DownMovesRight", u"one two", 3, 3, VK_DOWN, None, 0, u"one two", 4, 4},
    {"ShiftLeft", u"one two", 3, 3, VK_LEFT, Shift, 0, u"one two", 3, 2},
    {"ShiftRight", u"one two", 3, 3, VK_RIGHT, Shift, 0, u"one two", 3, 4},
    {"CtrlLeft", u"one two", 6, 6, VK_LEFT, Ctrl, 0, u"one two", 4, 4},
    {"CtrlRight", u"one two", 0, 0, VK_RIGHT, Ctrl, 0, u"one two", 4, 4},
    {"CtrlShiftRight", u"one two", 0, 0, VK_RIGHT, Ctrl | Shift, 0, u"one two", 0, 4},
    {"CtrlShiftLeft", u"one two", 7, 7, VK_LEFT, Ctrl | Shift, 0, u"one two", 7, 4},
    {"Home", u"one two", 5, 5, VK_HOME, None, 0, u"one two", 0, 0},
    {"End", u"one two", 2, 2, VK_END, None, 0, u"one two", 7, 7},
    {"ShiftHome", u"one two", 5, 5, VK_HOME, Shift, 0, u"one two", 5, 0},
    {"ShiftEnd", u"one two", 2, 2, VK_END, Shift, 0, u"one two", 2, 7},
    {"CtrlA", u"one two", 2, 2, 'A', Ctrl, 0, u"one two", 0, 7},
    {"Delete", u"one two", 3, 3, VK_DELETE, None, 0, u"onetwo", 3, 3},
    {"DeleteSelection", u"one two", 1, 5, VK_DELETE, None, 0, u"owo", 1, 1},
    {"CtrlDelete", u"one two", 0, 0, VK_DELETE, Ctrl, 0, u"two", 0, 0},
    {"Backspace", u"one two", 3, 3, 0, None, 0x08, u"on two", 2, 2},
    {"BackspaceAtStart", u"one two", 0, 0, 0, None, 0x08, u"one two", 0, 0},
    {"BackspaceTakesAPairWhole", u"a\xd83d\xde00", 3, 3, 0, None, 0x08, u"a", 1, 1},
    {"CtrlBackspace", u"one two", 7, 7, 0, None, 0x7f, u"one ", 4, 4},
    {"TypingReplacesSelection", u"one two", 0, 3, 0, None, u'x', u"x two", 1, 1},
    {"PlainLetterKeyDoesNothing", u"one two", 3, 3, 'A', None, 0, u"one two", 3, 3},
};

// Names the case in a failure message instead of dumping the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class TextFieldKeyTest : public TextFieldTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TextFieldKeyTest, MovesSelectsAndEdits) {
    const KeyCase& c = GetParam();
    // wchar_t has 16 bits on Windows, so the char16_t text can go to the message as it is.
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.before));
    select(c.anchor, c.cursor);
    if (c.key != 0)
        key(c.key, c.mods);
    else
        type(std::u16string(1, c.ch));
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(model().anchor(), c.newAnchor);
    EXPECT_EQ(model().cursor(), c.newCursor);
}

INSTANTIATE_TEST_SUITE_P(Keys, TextFieldKeyTest, ::testing::ValuesIn(keyCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TextFieldTest, UndoAndRedoByKeys) {
    type(u"abc");
    // Moving the caret ends the run of typing, so abc and x are undone as two steps.
    key(VK_LEFT);
    type(u"x");
    key('Z', Ctrl);
    EXPECT_EQ(text(), u"abc");
    // The three letters typed in a row go in one step.
    key('Z', Ctrl);
    EXPECT_EQ(text(), u"");
    key('Y', Ctrl);
    EXPECT_EQ(text(), u"abc");
    // Ctrl+Shift+Z redoes just as Ctrl+Y does.
    key('Z', Ctrl | Shift);
    EXPECT_EQ(text(), u"abxc");
    EXPECT_TRUE(send(EM_CANUNDO));
    send(EM_UNDO);
    EXPECT_EQ(text(), u"abc");
}

TEST_F(TextFieldTest, ReadOnlyFieldMovesButDoesNotEdit) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one two"));
    send(EM_SETREADONLY, TRUE);
    EXPECT_TRUE(model().isReadOnly());
    EXPECT_NE(GetWindowLongPtrW(field(), GWL_STYLE) & ES_READONLY, 0);
    // There must be something to paste, or Ctrl+V would leave the text alone for the wrong reason.
    putOnClipboard(u"pasted");
    type(u"x\x08");
    key(VK_DELETE);
    key('V', Ctrl);
    key('X', Ctrl);
    // Selecting still works in a read-only field. This takes all seven characters, which is why
    // the "!" typed below replaces the whole text.
    key(VK_END, Shift);
    EXPECT_EQ(text(), u"one two");
    EXPECT_EQ(model().cursor(), 7u);
    send(EM_SETREADONLY, FALSE);
    type(u"!");
    EXPECT_EQ(text(), u"!");
}

// ---- Scrolling -------------------------------------------------------------------------------

TEST_F(TextFieldTest, ScrollingKeepsTheCaretInView) {
    field_->setText(latin1Chunk(base64Like(5000)));
    EXPECT_EQ(send(EM_GETFIRSTVISIBLELINE), 0);
    key(VK_END);
    // For a single-line edit control this message gives the first visible character, not a line.
    const auto first = std::size_t(send(EM_GETFIRSTVISIBLELINE));
    EXPECT_GT(first, 4000u);
    const int x = xOf(5000);
    EXPECT_GT(x, fieldWidth() / 2);
    EXPECT_LE(x, fieldWidth());
    key(VK_LEFT);
    // One step left is still inside the view, so nothing scrolls.
    EXPECT_EQ(std::size_t(send(EM_GETFIRSTVISIBLELINE)), first);
    key(VK_HOME);
    EXPECT_EQ(send(EM_GETFIRSTVISIBLELINE), 0);
    select(2500, 2500);
    EXPECT_GT(send(EM_GETFIRSTVISIBLELINE), 2000);
    EXPECT_NE(send(EM_POSFROMCHAR, 2500), -1);
}

TEST_F(TextFieldTest, ANewTextShowsItsStart) {
    field_->setText(latin1Chunk(base64Like(5000)));
    key(VK_END);
    // Set while the field is scrolled to the end of the old text; neither the caret nor the scroll
    // may survive.
    field_->setText(latin1Chunk(base64Like(3000)));
    EXPECT_EQ(model().cursor(), 0u);
    EXPECT_EQ(send(EM_GETFIRSTVISIBLELINE), 0);
    // Text set by the program is reported too, once for each setText; the End key is no change.
    EXPECT_EQ(hostLog.changes, 2);
}

// ---- Painting ------------------------------------------------------------------------------

// The field's client area as WM_PRINTCLIENT paints it.
class Snapshot {
public:
    // WM_PRINTCLIENT draws into our own device context, so the picture does not depend on the
    // hidden host being on screen.
    explicit Snapshot(HWND window) {
        RECT client{};
        GetClientRect(window, &client);
        width_ = int(client.right);
        height_ = int(client.bottom);
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
        // compatible with it would have no colours.
        bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
        ReleaseDC(nullptr, screen);
        // The first bitmap is kept because ours has to be selected out before it can be deleted.
        old_ = SelectObject(dc_, bitmap_);
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
    }
    ~Snapshot() {
        // The order matters: a bitmap still selected into a context cannot be deleted.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would delete the same bitmap and context twice.
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // How many pixels of columns [left, right) have the colour.
    int count(int left, int right, COLORREF colour) const {
        int n = 0;
        // Columns outside the bitmap are left out, as GetPixel has no colour for them.
        for (int x = std::max(left, 0); x < std::min(right, width_); ++x) {
            for (int y = 0; y < height_; ++y)
                n += GetPixel(dc_, x, y) == colour ? 1 : 0;
        }
        return n;
    }
    // How many pixels of columns [left, right) differ from the colour.
    int countOther(int left, int right, COLORREF colour) const {
        // The area of the same clamped columns less the matching pixels. The right edge must not
        // lie left of the left one, or the area turns negative.
        return (std::min(right, width_) - std::max(left, 0)) * height_ - count(left, right, colour);
    }
    int width() const { return width_; }

private:
    int width_ = 0;
    int height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(TextFieldTest, PaintsTheVisibleTextAndTheSelectionWhereTheyStand) {
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    {
        // A field without text paints nothing but its background.
        const Snapshot empty(field());
        EXPECT_EQ(empty.countOther(0, empty.width(), background), 0);
    }
    // So long that the end lies far beyond what the 16-bit x of EM_POSFROMCHAR can hold; only
    // positions counted from the scrolled view come out right.
    field_->setText(latin1Chunk(base64Like(67'000'000)));
    key(VK_END);
    const std::size_t end = model().length();
    // Backwards, with three unselected characters after it, so the band has plain text on both
    // sides.
    select(end - 3, end - 8);
    const Snapshot shot(field());
    const int from = xOf(end - 8);
    const int to = xOf(end - 3);
    ASSERT_GT(to, from);
    // Text left of the selection, the band itself, and nothing after the end.
    EXPECT_GT(shot.countOther(2, from, background), 0);
    EXPECT_EQ(shot.count(2, from, highlight), 0);
    // The letters cover part of the band, so the check asks only for more than five pixels a
    // column on average.
    EXPECT_GT(shot.count(from, to, highlight), (to - from) * 5);
    EXPECT_EQ(shot.countOther(xOf(end) + 2, shot.width(), background), 0);
}

TEST_F(TextFieldTest, HidesItsSelectionWithoutFocus) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one two"));
    select(0, 7);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Each Snapshot here is a temporary that paints anew, so it shows the state at that moment.
    EXPECT_GT(Snapshot(field()).count(0, xOf(7), highlight), 0);
    SetFocus(nullptr);
    EXPECT_EQ(Snapshot(field()).count(0, xOf(7), highlight), 0);
    // The selection is only not painted; the model still has it.
    EXPECT_TRUE(model().hasSelection());
    // The style is set on the live field and shows at the next painting, though the focus has not
    // come back.
    SetWindowLongPtrW(field(), GWL_STYLE, GetWindowLongPtrW(field(), GWL_STYLE) | ES_NOHIDESEL);
    EXPECT_GT(Snapshot(field()).count(0, xOf(7), highlight), 0);
}

// ---- Long texts ------------------------------------------------------------------------------

TEST_F(TextFieldTest, TakesAndShows67MillionCharacters) {
    constexpr std::size_t n = 67'000'000;
    field_->setText(latin1Chunk(base64Like(n)));
    paint();
    EXPECT_EQ(model().length(), n);
    EXPECT_TRUE(model().isLatin1());
    key(VK_END);
    paint();
    // Fewer than 1000 characters fit in the field, so the view really is at the end.
    EXPECT_GT(std::size_t(send(EM_GETFIRSTVISIBLELINE)), n - 1000);
    type(u"Z");
    paint();
    EXPECT_EQ(model().length(), n + 1);
    // Positions count from 0, so n is the place of the character just added.
    EXPECT_EQ(model().at(n), u'Z');
    key(VK_HOME);
    paint();
    EXPECT_EQ(send(EM_GETFIRSTVISIBLELINE), 0);
    EXPECT_EQ(send(WM_GETTEXTLENGTH), LRESULT(n + 1));
}

TEST_F(TextFieldTest, TypesAtTheEndOf10MillionCharacters) {
    constexpr std::size_t n = 10'000'000;
    field_->setText(latin1Chunk(base64Like(n)));
    key(VK_END);
    type(u"=");
    // Takes the "=" and the last character of the text. The length goes n + 1, n - 1 and, with
    // "==", n + 1 again, so the last two are both "=".
    type(u"\x08\x08");
    type(u"==");
    paint();
    EXPECT_EQ(model().length(), n + 1);
    EXPECT_EQ(model().at(n - 1), u'=');
    EXPECT_EQ(model().at(n), u'=');
    EXPECT_EQ(model().cursor(), n + 1);
}

// ---- Clipboard -------------------------------------------------------------------------------

TEST_F(TextFieldTest, SelectAllAndCopyPutsTheWholeTextOnTheClipboard) {
    constexpr std::size_t n = 1'000'000;
    field_->setText(latin1Chunk(base64Like(n)));
    key('A', Ctrl);
    key('C', Ctrl);
    const std::u16string copied = clipboardText();
    // The size comes first and ends the test if wrong, before a comparison that would print two
    // texts of a million characters.
    ASSERT_EQ(copied.size(), n);
    EXPECT_EQ(copied, text());
}

TEST_F(TextFieldTest, CtrlVInsertsAMillionCharactersAtTheCaret) {
    constexpr std::size_t n = 1'000'000;
    // The chunk is a temporary that lives until the end of this statement, long enough for its
    // view to be converted.
    std::u16string pasted = toUtf16(latin1Chunk(base64Like(n)).view());
    // One character above 0xff, so the pasted text cannot be held at one byte a character.
    pasted[n / 2] = u'\u4e2d';
    putOnClipboard(pasted);
    type(u"<>");
    key(VK_LEFT);
    key('V', Ctrl);
    EXPECT_EQ(model().length(), n + 2);
    EXPECT_EQ(text(), u"<" + pasted + u">");
    // One for the "<" and n for the pasted text, leaving the caret before the ">".
    EXPECT_EQ(model().cursor(), n + 1);
    // The whole paste is a single step to undo.
    key('Z', Ctrl);
    EXPECT_EQ(text(), u"<>");
}

TEST_F(TextFieldTest, ClipboardKeysOfTheClassicEditControl) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one two"));
    select(0, 3);
    // Ctrl+Insert copies, Shift+Delete cuts and Shift+Insert pastes, next to the usual Ctrl+C,
    // Ctrl+X and Ctrl+V.
    key(VK_INSERT, Ctrl);
    EXPECT_EQ(clipboardText(), u"one");
    select(4, 7);
    key(VK_DELETE, Shift);
    EXPECT_EQ(clipboardText(), u"two");
    EXPECT_EQ(text(), u"one ");
    key(VK_INSERT, Shift);
    EXPECT_EQ(text(), u"one two");
    select(0, 4);
    key('X', Ctrl);
    EXPECT_EQ(text(), u"two");
    EXPECT_EQ(clipboardText(), u"one ");
    // Cutting the first four characters left the caret at 0, so the paste puts them back where
    // they were.
    send(WM_PASTE);
    EXPECT_EQ(text(), u"one two");
}

// ---- The edit control's messages -------------------------------------------------------------

TEST_F(TextFieldTest, GetTextGivesTheWholeTextBoundedByTheBuffer) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"caf\u00e9 \u4e2d\U0001F600"));
    // Units, not characters: four for the word, one each for the space and the ideograph, and two
    // for the pair.
    EXPECT_EQ(send(WM_GETTEXTLENGTH), 8);
    wchar_t whole[16] = {};
    EXPECT_EQ(send(WM_GETTEXT, 16, reinterpret_cast<LPARAM>(whole)), 8);
    EXPECT_EQ(std::wstring(whole), L"caf\u00e9 \u4e2d\U0001F600");
    // Filled with question marks, so that a missing null would show. Five units hold four
    // characters and the null.
    wchar_t part[5] = {L'?', L'?', L'?', L'?', L'?'};
    EXPECT_EQ(send(WM_GETTEXT, 5, reinterpret_cast<LPARAM>(part)), 4);
    EXPECT_EQ(std::wstring(part), L"caf\u00e9");
    // A buffer of no size has no room even for the null, so nothing may be written.
    EXPECT_EQ(send(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(part)), 0);

    constexpr std::size_t n = 3'000'000;
    field_->setText(latin1Chunk(base64Like(n)));
    ASSERT_EQ(GetWindowTextLengthW(field()), int(n));
    // One more than the length, because GetWindowTextW counts the null in the buffer's size.
    std::vector<wchar_t> all(n + 1);
    EXPECT_EQ(GetWindowTextW(field(), all.data(), int(all.size())), int(n));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(all.data()), n), text());
}

TEST_F(TextFieldTest, SelectionAndReplacementMessages) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one two"));
    EXPECT_EQ(hostLog.changes, 1);
    select(4, 7);
    DWORD start = 0;
    DWORD end = 0;
    // The result packs both ends into 16 bits each, while the pointers receive them in full.
    EXPECT_EQ(send(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)),
              MAKELRESULT(4, 7));
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 7u);
    send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"three"));
    EXPECT_EQ(text(), u"one three");
    select(5, 2);
    EXPECT_EQ(model().anchor(), 5u);
    EXPECT_EQ(model().cursor(), 2u);
    // An end of -1 stands for the end of the text, here all nine characters.
    select(0, std::size_t(-1));
    EXPECT_EQ(model().selectionLength(), 9u);
    // A start of -1 drops the selection.
    send(EM_SETSEL, WPARAM(-1), 0);
    EXPECT_FALSE(model().hasSelection());
    select(0, 4);
    send(WM_CLEAR);
    EXPECT_EQ(text(), u"three");
    send(WM_UNDO);
    EXPECT_EQ(text(), u"one three");
}

// ---- Mouse -----------------------------------------------------------------------------------

TEST_F(TextFieldTest, ClickPlacesDragSelectsDoubleClickSelectsAWord) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"alpha beta gamma"));
    const int y = 5;
    // One pixel past the edge of a character is still nearest to that edge, so the caret lands at
    // 6.
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(xOf(6) + 1, y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(xOf(6) + 1, y));
    EXPECT_EQ(model().cursor(), 6u);
    EXPECT_FALSE(model().hasSelection());

    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(xOf(2), y));
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(xOf(9), y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(xOf(9), y));
    EXPECT_EQ(model().anchor(), 2u);
    EXPECT_EQ(model().cursor(), 9u);
    // The button is up, so this movement must not extend the selection.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(xOf(12), y));
    EXPECT_EQ(model().cursor(), 9u);

    // With Shift the click keeps the anchor of the drag, 2, and only moves the cursor.
    send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(xOf(12), y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(xOf(12), y));
    EXPECT_EQ(model().anchor(), 2u);
    EXPECT_EQ(model().cursor(), 12u);

    // The middle of the e in "beta", which fills positions 6 to 10; the space after the word stays
    // out.
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((xOf(7) + xOf(8)) / 2, y));
    EXPECT_EQ(model().selectionStart(), 6u);
    EXPECT_EQ(model().selectionEnd(), 10u);
}

TEST_F(TextFieldTest, DraggingPastTheRightEdgeScrolls) {
    field_->setText(latin1Chunk(base64Like(5000)));
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 5));
    // No message loop runs between these calls, so the scrolling has to come from the movements
    // and cannot wait for a timer.
    for (int i = 0; i < 10; ++i)
        send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(fieldWidth() + 20, 5));
    send(WM_LBUTTONUP, 0, MAKELPARAM(fieldWidth() + 20, 5));
    EXPECT_GT(send(EM_GETFIRSTVISIBLELINE), 0);
    EXPECT_EQ(model().anchor(), 0u);
    EXPECT_GT(model().cursor(), 10u);
}

// ---- Focus -----------------------------------------------------------------------------------

TEST_F(TextFieldTest, TellsTheParentOfFocus) {
    SetFocus(host_);
    EXPECT_EQ(hostLog.focusOut, 1);
    SetFocus(field());
    EXPECT_EQ(hostLog.focusIn, 1);
    field_->setFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    EXPECT_EQ(send(WM_GETFONT), reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
    // A new font must not look to the parent like the focus coming in again.
    EXPECT_EQ(hostLog.focusIn, 1);
}

// ---- Input methods -------------------------------------------------------------------------

// An input method's finished composition reaches the field as one typed
// text; Wine's built-in IME completes a composition string set from outside.
TEST_F(TextFieldTest, TakesTheInputMethodsResultString) {
    type(u"<>");
    key(VK_LEFT);
    const HIMC ime = ImmGetContext(field());
    if (ime == nullptr)
        GTEST_SKIP() << "no input method context here";
    // The input method has to be open before it takes a composition.
    ImmSetOpenStatus(ime, TRUE);
    const std::wstring composed = L"\u65e5\u672c";
    // The length is given in bytes, not in characters.
    ImmSetCompositionStringW(ime, SCS_SETSTR, const_cast<wchar_t*>(composed.c_str()),
                             DWORD(composed.size() * sizeof(wchar_t)), nullptr, 0);
    // Completing the composition turns it into the result that the field receives.
    ImmNotifyIME(ime, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(field(), ime);
    EXPECT_EQ(text(), u"<\u65e5\u672c>");
    // One for the "<" and two for the composed characters.
    EXPECT_EQ(model().cursor(), 3u);
}

// ---- Accessibility ---------------------------------------------------------------------------

struct Releaser {
    // COM objects are given back by Release and not by delete; every interface derives from
    // IUnknown, so this fits them all.
    void operator()(IUnknown* p) const { p->Release(); }
};

TEST_F(TextFieldTest, ScreenReadersReadTheValueAsAnEditControls) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"caf\u00e9 \u4e2d"));
    IAccessible* raw = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(field(), DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&raw)),
              S_OK);
    // The call above handed over a reference, which this now releases at the end of the test.
    const std::unique_ptr<IAccessible, Releaser> accessible(raw);
    // CHILDID_SELF asks about the object itself and not about a child.
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;

    VARIANT role{};
    ASSERT_EQ(accessible->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);

    BSTR value = nullptr;
    ASSERT_EQ(accessible->get_accValue(self, &value), S_OK);
    // A BSTR knows its own length. The caller owns it, hence the SysFreeString that follows.
    EXPECT_EQ(std::wstring(value, SysStringLen(value)), L"caf\u00e9 \u4e2d");
    SysFreeString(value);

    // A long text reads as its start and an ellipsis.
    field_->setText(latin1Chunk(base64Like(1'000'000)));
    ASSERT_EQ(accessible->get_accValue(self, &value), S_OK);
    // The first 65536 units and the ellipsis, 65537 in all.
    const std::u16string expected = toUtf16(field_->text()).substr(0, 65536) + u'\u2026';
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value), SysStringLen(value)),
              expected);
    SysFreeString(value);

    BSTR replacement = SysAllocString(L"new value");
    EXPECT_EQ(accessible->put_accValue(self, replacement), S_OK);
    EXPECT_EQ(text(), u"new value");
    send(EM_SETREADONLY, TRUE);
    // The setter works on the field's text too, so it has to respect read-only just as the keys
    // do.
    EXPECT_EQ(accessible->put_accValue(self, replacement), E_ACCESSDENIED);
    VARIANT state{};
    ASSERT_EQ(accessible->get_accState(self, &state), S_OK);
    EXPECT_NE(state.lVal & STATE_SYSTEM_READONLY, 0);
    // An argument passed in stays the caller's, so the string could be used for both calls and is
    // freed once.
    SysFreeString(replacement);

    // The object outlives the window without reaching into it.
    field_.reset();
    EXPECT_EQ(accessible->get_accValue(self, &value), CO_E_OBJNOTCONNECTED);
}

// ---- Context menu ----------------------------------------------------------------------------

TEST_F(TextFieldTest, ContextMenuOffersWhatApplies) {
    struct Row {
        FieldMenuItem item;
        const wchar_t* text;
    };
    const Row rows[] = {
        {FieldMenuItem::Undo, L"&Undo"},     {FieldMenuItem::Cut, L"Cu&t"},
        {FieldMenuItem::Copy, L"&Copy"},     {FieldMenuItem::Paste, L"&Paste"},
        {FieldMenuItem::Delete, L"&Delete"}, {FieldMenuItem::SelectAll, L"Select &All"}};
    // One digit for each entry in menu order: "000100" means that only Paste is enabled.
    const auto enabled = [](const std::vector<FieldMenuEntry>& entries) {
        std::string flags;
        for (const FieldMenuEntry& e : entries)
            flags += e.enabled ? '1' : '0';
        return flags;
    };
    std::vector<FieldMenuEntry> entries = fieldMenuEntries(model(), false);
    ASSERT_EQ(entries.size(), std::size(rows));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].item, rows[i].item);
        EXPECT_EQ(std::wstring(entries[i].text), rows[i].text);
    }
    EXPECT_EQ(enabled(entries), "000000");
    // The second argument decides about Paste alone, as the field is still empty.
    EXPECT_EQ(enabled(fieldMenuEntries(model(), true)), "000100");
    type(u"abc");
    select(0, 2);
    EXPECT_EQ(enabled(fieldMenuEntries(model(), true)), "111111");
    send(EM_SETREADONLY, TRUE);
    // Read-only leaves what does not change the text: Copy and Select All.
    EXPECT_EQ(enabled(fieldMenuEntries(model(), true)), "001001");
}

// The real menu, answered by its mnemonic waiting in the thread's queue.
TEST_F(TextFieldTest, ContextMenuOpensAtTheClickAndRunsTheChosenEntry) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one two"));
    POINT at{20, 10};
    // WM_CONTEXTMENU carries screen coordinates.
    ClientToScreen(field(), &at);
    // Posted beforehand, because the send below returns only when the menu has closed. The menu's
    // own loop takes the letter from the queue, and a is the mnemonic of "Select &All".
    PostMessageW(field(), WM_CHAR, 'a', 0);
    send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(field()), MAKELPARAM(at.x, at.y));
    EXPECT_EQ(model().selectionLength(), 7u);
    PostMessageW(field(), WM_CHAR, 'd', 0);
    // A position of -1, -1 is what the keyboard sends, with no click to open at. The d picks
    // "&Delete", which removes the text selected just before.
    send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(field()), MAKELPARAM(-1, -1));
    EXPECT_EQ(text(), u"");
}

TEST_F(TextFieldTest, ContextMenuCommandsEditTheField) {
    send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"one two"));
    // The field hands out its model as const, but the commands change it. Casting runs them on the
    // field's own model, so text() shows their effect.
    LineEditModel& editable = const_cast<LineEditModel&>(model());
    select(0, 4);
    runFieldMenuItem(editable, FieldMenuItem::Delete);
    EXPECT_EQ(text(), u"two");
    runFieldMenuItem(editable, FieldMenuItem::Undo);
    EXPECT_EQ(text(), u"one two");
    runFieldMenuItem(editable, FieldMenuItem::SelectAll);
    runFieldMenuItem(editable, FieldMenuItem::Cut);
    EXPECT_EQ(text(), u"");
    // Takes back what Cut has just put on the clipboard.
    runFieldMenuItem(editable, FieldMenuItem::Paste);
    EXPECT_EQ(text(), u"one two");
}

} // namespace
