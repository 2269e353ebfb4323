// The Windows window, driven through its real controls under Wine: the
// layout at 96 dpi and after resizing, the captions, the buttons' commands
// end to end, the clipboard, and the clipboard's DIB forms.

#include "MainWindow.h"
#include "Clipboard.h"
#include "Convert.h"
#include "Dpi.h"
#include "TestData.h"
#include "WindowSeam.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Answers the file dialogs from a queue (an empty queue cancels) and
// records every request and every message box.
class ScriptedWindowSeam final : public WindowSeam {
public:
    std::optional<std::filesystem::path> chooseFile(HWND, const FileRequest& request) override {
        // Recorded before the queue is looked at, so a cancelled dialog shows up in requests as
        // well.
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        // Copied out first, because front() gives a reference into the queue and pop_front()
        // destroys what it refers to.
        std::filesystem::path answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showMessage(HWND, const Message& message) override { messages.push_back(message); }

    // A test pushes its answers before it triggers the command that asks; they are handed out
    // first in, first out.
    std::deque<std::filesystem::path> answers;
    std::vector<FileRequest> requests;
    std::vector<Message> messages;
};

// The Base64 text of tests/data/graphics/small.png (3 x 2 RGBA pixels).
constexpr char smallPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAG0lEQVR4nGP4z8DwHwwZ/gNJIGAAsrhE5P4DAKIYDDGw"
    "1et2AAAAAElFTkSuQmCC";

// Empties this thread's queue and returns without waiting, so work the window posted to itself is
// done before a test looks at the result. Messages go straight to DispatchMessageW and skip
// preTranslateMessage, so a test that needs the window's own key handling has to call that itself.
void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring textOf(HWND window) {
    // The reported length leaves out the ending NUL, hence the one extra character; GetWindowTextW
    // then returns the count it copied without the NUL, and the second resize cuts the string to
    // that. "Encoder Image" takes a buffer of 14 and ends as a string of 13.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string fieldText(const TForm1& form) {
    const TextView text = form.Edit1->text();
    // Copied into a string of its own, so the result stays valid when a later step changes the
    // field. Just the latin1 member is read, so the comparison fits fields that hold narrow text.
    return std::string(text.latin1);
}

TextChunk latin1Chunk(std::string_view text) {
    TextChunk chunk;
    // Sized to the text alone: no NUL is added, since the buffer carries its own length. An empty
    // text gives a buffer of size zero, which is how a test clears the field.
    chunk.narrow = LargeBuffer(text.size());
    std::memcpy(chunk.narrow.data(), text.data(), text.size());
    return chunk;
}

// A control's bounds in its parent's client pixels: left, top, width, height.
std::array<LONG, 4> boundsInParent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners from screen to
    // parent coordinates in one call. The right and bottom edges are exclusive, so plain
    // differences give the size: Button1 spans 487 to 576 and is 89 wide.
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The control's own visibility, whatever its window's.
bool shownByItsParent(HWND control) {
    // IsWindowVisible would also ask about every ancestor and say no for all controls while the
    // form is left hidden, so the control's own style bit is read instead.
    return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

SIZE clientSize(HWND window) {
    // GetClientRect sets left and top to zero, which makes right and bottom the width and height.
    RECT r;
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

// The box's painted pixels in its first row, as 0xRRGGBB.
std::vector<std::uint32_t> paintedFirstRow(const PictureBox& box, int count) {
    // Has the box paint itself through WM_PRINTCLIENT into a bitmap one pixel high and count
    // pixels wide, then reads the bitmap's memory. It works while the window is hidden, and a
    // count beyond the picture's width shows what the box paints beside it.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = count;
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const BitmapHandle bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const MemoryDcHandle dc(CreateCompatibleDC(nullptr));
    {
        // The inner block ends the selection before the pixels are read and before the DC and the
        // bitmap are released; a bitmap cannot be deleted properly while it is still selected into
        // a DC.
        const SelectScope selected(dc.get(), bitmap.get());
        SendMessageW(box.handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
    }
    // GDI may hold drawing calls back in a batch, so the memory of a DIB section is complete only
    // after a flush.
    GdiFlush();
    // Each 32-bit pixel reads as 0xXXRRGGBB on a little-endian machine. The top byte carries no
    // colour and may hold anything, so the mask below drops it before the comparison.
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> row;
    for (int x = 0; x < count; ++x)
        row.push_back(pixels[x] & 0xFFFFFF);
    return row;
}

// Bit flags, combined with | and kept as an int in LayoutRow. Width and Height stretch the
// control, while Down moves its top edge and leaves its size alone; Width | Down is a bar that
// widens and stays at the bottom.
enum Grow { None = 0, Width = 1, Height = 2, Down = 4 };

// Where each control stands at 96 dpi, and which way it grows when the
// window grows.
struct LayoutRow {
    // Used in failure messages to tell the rows apart.
    const char* name;
    HWND control;
    HWND parent;
    // Left, top, width and height relative to parent, in the form boundsInParent returns. A
    // control inside a panel that moves therefore keeps its own numbers: Button1 has None although
    // Panel2 goes down.
    std::array<LONG, 4> bounds;
    int grow;
};

// The rows hold window handles of the given form, so the table is good for as long as that form
// lives. The numbers fit together: the three bars fill the client height (194 + 38 + 36 = 268), a
// caption and its frame fill their column (25 + 153 = 178), and a picture box lies one pixel
// inside its frame on each side (185 - 2 = 183, 153 - 2 = 151).
std::vector<LayoutRow> designLayout(const TForm1& f) {
    return {
        {"Panel1", f.Panel1->handle(), f.handle(), {0, 0, 584, 194}, Width | Height},
        {"Panel4", f.Panel4->handle(), f.Panel1->handle(), {8, 8, 185, 178}, Height},
        {"Panel8", f.Panel8->handle(), f.Panel4->handle(), {0, 0, 185, 25}, None},
        {"Panel9", f.Panel9->handle(), f.Panel4->handle(), {0, 25, 185, 153}, Height},
        {"Image1", f.Image1->handle(), f.Panel9->handle(), {1, 1, 183, 151}, Height},
        {"Panel5", f.Panel5->handle(), f.Panel1->handle(), {193, 8, 185, 178}, Height},
        {"Panel6", f.Panel6->handle(), f.Panel5->handle(), {0, 0, 185, 25}, None},
        {"Panel7", f.Panel7->handle(), f.Panel5->handle(), {0, 25, 185, 153}, Height},
        {"Image2", f.Image2->handle(), f.Panel7->handle(), {1, 1, 183, 151}, Height},
        {"Panel2", f.Panel2->handle(), f.handle(), {0, 194, 584, 38}, Width | Down},
        {"Label1", f.Label1, f.Panel2->handle(), {9, 11, 73, 13}, None},
        {"Edit1", f.Edit1->handle(), f.Panel2->handle(), {88, 8, 393, 21}, None},
        {"Button1", f.Button1, f.Panel2->handle(), {487, 6, 89, 25}, None},
        {"Panel3", f.Panel3->handle(), f.handle(), {0, 232, 584, 36}, Width | Down},
        {"Button2", f.Button2, f.Panel3->handle(), {8, 6, 169, 25}, None},
        {"Button3", f.Button3, f.Panel3->handle(), {183, 6, 169, 25}, None},
        {"Button4", f.Button4, f.Panel3->handle(), {358, 6, 169, 25}, None},
    };
}

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test meets a null form_.
        // TearDown still runs, and resetting an empty pointer there does nothing.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display for Wine's windows (tools/test-windows.sh starts Xvfb)";
        // Left hidden: without a window manager, Wine waits seconds for a
        // shown window to be withdrawn when it closes. Nothing here needs it
        // on the screen; the boxes are painted through WM_PRINTCLIENT.
        form_ = std::make_unique<TForm1>(GetModuleHandleW(nullptr), seam_);
        pumpMessages();
    }
    void TearDown() override {
        // The form goes first and the queue is drained afterwards, so messages its destruction
        // leaves behind do not reach the next test's window.
        form_.reset();
        pumpMessages();
    }

    void click(HWND button) {
        // BM_CLICK makes the button act out a press and release and notify its parent before
        // SendMessageW returns; the pump afterwards carries out whatever the command posted.
        SendMessageW(button, BM_CLICK, 0, 0);
        pumpMessages();
    }

    void encodeSmallPng() {
        // The answer has to be queued before the click, as the seam cancels a dialog that finds
        // the queue empty. One Open request stays recorded, which later counts in a test must
        // include.
        seam_.answers.push_back(testdata::ownDir() / "graphics" / "small.png");
        click(form_->Button2);
    }

    // Declared ahead of form_, so it is destroyed after the form that was built with it.
    ScriptedWindowSeam seam_;
    std::unique_ptr<TForm1> form_;
};

TEST_F(Win32Window, ControlsFollowTheLayoutAtFirstAndAfterResizing) {
    TForm1& f = *form_;
    ASSERT_EQ(windowDpi(f.handle()), 96) << "the table is in pixels at 96 dpi";
    const SIZE client = clientSize(f.handle());
    ASSERT_EQ(client.cx, 584);
    ASSERT_EQ(client.cy, 268);
    // Built once and used for both passes: resizing moves the controls but keeps their handles.
    const std::vector<LayoutRow> table = designLayout(f);
    for (const auto& row : table) {
        EXPECT_EQ(GetParent(row.control), row.parent) << row.name;
        EXPECT_EQ(boundsInParent(row.control), row.bounds) << row.name;
    }

    // Twice as wide and 100 pixels higher.
    const LONG wider = 584;
    const LONG higher = 100;
    // Starts as the wanted client area, 1168 x 368. AdjustWindowRectEx widens it by the frame and
    // caption that the window's styles call for, because SetWindowPos takes the outer size. Left
    // and top turn negative on the way, hence the subtractions below.
    RECT outer{0, 0, 584 + wider, 268 + higher};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(f.handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(f.handle(), GWL_EXSTYLE)));
    SetWindowPos(f.handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pumpMessages();
    // Checked before the controls, so that a wrong window size stops the test here and is not
    // reported as a wrong place for each row.
    ASSERT_EQ(clientSize(f.handle()).cx, 584 + wider);
    ASSERT_EQ(clientSize(f.handle()).cy, 268 + higher);
    for (const auto& row : table) {
        // Panel3, at {0, 232, 584, 36} with Width | Down, is expected at {0, 332, 1168, 36};
        // Panel9, with Height, goes from 153 to 253 high and keeps its place.
        std::array<LONG, 4> expected = row.bounds;
        if (row.grow & Down)
            expected[1] += higher;
        if (row.grow & Width)
            expected[2] += wider;
        if (row.grow & Height)
            expected[3] += higher;
        EXPECT_EQ(boundsInParent(row.control), expected) << row.name << " after resizing";
    }
}

TEST_F(Win32Window, CaptionsFontAndTabOrder) {
    TForm1& f = *form_;
    EXPECT_EQ(textOf(f.handle()),
              L"PNG Image Base64 Encoder / Decoder (https://github.com/pngbase64/pngbase64)");
    const struct {
        HWND control;
        const wchar_t* caption;
    } captions[] = {{f.Panel8->handle(), L"Encoder Image"},
                    {f.Panel6->handle(), L"Decoder Image"},
                    {f.Label1, L"Base64 String :"},
                    {f.Button1, L"ClipBoard copy"},
                    {f.Button2, L"Encoder (Image to Base64)"},
                    {f.Button3, L"Decoder (Image to Base64)"},
                    {f.Button4, L"Decoder Image save"}};
    for (const auto& c : captions)
        EXPECT_EQ(textOf(c.control), c.caption);

    for (HWND control : {f.Label1, f.Button1, f.Button2, f.Button3, f.Button4}) {
        LOGFONTW font{};
        auto* handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        ASSERT_NE(handle, nullptr) << textOf(control).size();
        GetObjectW(handle, sizeof font, &font);
        // Eight points at 96 dpi are 8 * 96 / 72 = 10.67, rounded to 11. The minus sign tells GDI
        // that the number is the em height and not the height of the whole cell.
        EXPECT_EQ(font.lfHeight, -11);
        EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    }

    // Tab goes round Edit1, the four buttons and back; no button is the default.
    const HWND order[] = {f.Edit1->handle(), f.Button1, f.Button2,
                          f.Button3,         f.Button4, f.Edit1->handle()};
    // Six entries make five steps. Edit1 stands at both ends, so the last step shows that the
    // order wraps round; FALSE asks for the next control, not the previous one.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_EQ(GetNextDlgTabItem(f.handle(), order[i], FALSE), order[i + 1]) << "step " << i;
    for (HWND button : {f.Button1, f.Button2, f.Button3, f.Button4})
        EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(Win32Window, EncodeShowsTheTextAndThePicture) {
    encodeSmallPng();
    ASSERT_EQ(seam_.requests.size(), 1u);
    const FileRequest& request = seam_.requests[0];
    EXPECT_EQ(request.mode, FileRequest::Mode::Open);
    // A dialog filter is a run of NUL-ended strings closed by one more NUL. The length is passed
    // because a plain constructor would stop at the first NUL: 36 for the description, 5 for the
    // pattern, a NUL after each and the closing one make 44.
    EXPECT_EQ(dialogFilter(request),
              std::wstring(L"PNG graphics from DevExpress (*.png)\0*.png\0", 44));
    EXPECT_EQ(request.defaultSuffix, "png");
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(fieldText(*form_), smallPngBase64);
    EXPECT_EQ(form_->Image1->picture().width(), 3u);
    EXPECT_EQ(form_->Image1->picture().height(), 2u);
    // Red, green, blue from the top-left, white past the picture.
    EXPECT_EQ(paintedFirstRow(*form_->Image1, 4),
              (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    // Encoding fills the left box alone; the right one keeps its hidden state until a decode
    // succeeds.
    EXPECT_FALSE(shownByItsParent(form_->Image2->handle()));
}

TEST_F(Win32Window, DecodeShowsThePictureCopiesTheTextAndSaves) {
    encodeSmallPng();
    // Button3 decodes what stands in Edit1, which the encode just filled, so the picture comes
    // back out of the text and not out of the file.
    click(form_->Button3);
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_TRUE(shownByItsParent(form_->Image2->handle()));
    EXPECT_EQ(paintedFirstRow(*form_->Image2, 4),
              (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));

    click(form_->Button1);
    ASSERT_TRUE(OpenClipboard(form_->handle()));
    // The handle still belongs to the clipboard: it is locked and unlocked but not freed, and its
    // memory is to be used only until CloseClipboard. The comparison therefore comes before the
    // closing.
    const auto* copied = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    ASSERT_NE(copied, nullptr);
    // Widened one character at a time, which is right because Base64 text is plain ASCII.
    const std::wstring expected(smallPngBase64, smallPngBase64 + std::strlen(smallPngBase64));
    EXPECT_EQ(std::wstring(copied), expected);
    GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();

    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // A space and Korean letters in the name show that the path reaches the file system as wide
    // text, whatever the code page.
    const std::filesystem::path saved = std::filesystem::path(folder) / L"win32_test 저장.png";
    // Clears away a file left by an earlier run, so the bytes read below can come only from this
    // save. Removing a file that is not there is no error.
    std::filesystem::remove(saved);
    seam_.answers.push_back(saved);
    click(form_->Button4);
    EXPECT_TRUE(seam_.messages.empty());
    // The first request is the Open dialog of encodeSmallPng, the second the Save dialog.
    ASSERT_EQ(seam_.requests.size(), 2u);
    EXPECT_EQ(seam_.requests[1].mode, FileRequest::Mode::Save);
    EXPECT_TRUE(seam_.requests[1].confirmOverwrite);
    const std::vector<unsigned char> bytes = testdata::readFile(saved);
    // Removed before the checks on the bytes, so a failing assertion leaves no file behind.
    std::filesystem::remove(saved);
    // A PNG begins with 8 bytes of signature, then the IHDR chunk's 4-byte length and 4-byte type,
    // then width and height of 4 bytes each: 24 in all. The numbers are big-endian, so the low
    // byte of the width is at 19 and that of the height at 23.
    ASSERT_GE(bytes.size(), 24u);
    const unsigned char signatureAndSize[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(bytes.data(), signatureAndSize, 8), 0);
    EXPECT_EQ(bytes[19], 3); // IHDR width
    EXPECT_EQ(bytes[23], 2); // IHDR height
}

TEST_F(Win32Window, TextThatIsNoPngShowsTheMessage) {
    form_->Edit1->setText(latin1Chunk("SGVsbG8sIHdvcmxkIQ=="));
    click(form_->Button3);
    // An assertion and not an expectation, because the next line indexes the vector.
    ASSERT_EQ(seam_.messages.size(), 1u);
    const Message& message = seam_.messages[0];
    EXPECT_EQ(message.kind, Message::Kind::Plain);
    EXPECT_EQ(message.title, "Win32window_test");
    EXPECT_EQ(message.text, "오류!!! PNG Base64 문자열이 맞는지 확인해주세요.");
}

TEST_F(Win32Window, ReturnAndSpaceOnAFocusedButtonClickIt) {
    form_->Edit1->setText(latin1Chunk(" "));
    for (const UINT key : {VK_RETURN, VK_SPACE}) {
        SetFocus(form_->Button3);
        ASSERT_EQ(GetFocus(), form_->Button3);
        for (const UINT message : {WM_KEYDOWN, WM_KEYUP}) {
            // The last number is the key message's lParam. 1 is a first press with a repeat count
            // of one; 0xC0000001 also sets bits 30 and 31, the key was down and is now going up. A
            // push button clicks on the release of Space, so both halves of the keystroke are
            // needed.
            MSG msg{form_->Button3, message, key, message == WM_KEYUP ? 0xC0000001 : 1, 0, {}};
            // The same order as in a message loop: the window gets the first chance at the key,
            // and a message it has handled must not be dispatched as well.
            if (!form_->preTranslateMessage(msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            pumpMessages();
        }
    }
    // "Decoder" with a blank text: its message, once for each key.
    ASSERT_EQ(seam_.messages.size(), 2u);
    EXPECT_EQ(seam_.messages[0].text, "Base64 문자열이 없습니다.");
    EXPECT_EQ(seam_.messages[1].text, "Base64 문자열이 없습니다.");
}

TEST_F(Win32Window, DroppedFileIsEncodedAfterTheDrop) {
    const std::wstring name = (testdata::ownDir() / "graphics" / "small.png").wstring();
    // A drop as the shell hands it: DROPFILES, then wide names, each ended by
    // a NUL, and one more NUL.
    const std::size_t size = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    // GMEM_ZEROINIT supplies both closing NULs, since the copy below moves the name's characters
    // and no terminator.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    ASSERT_NE(memory, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is a byte offset from the start of the structure to the first name, and fWide says
    // that the names are UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<std::uint8_t*>(drop) + sizeof(DROPFILES), name.c_str(),
                name.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // Returns once the handler is done, with the encoding still waiting in the queue; that is why
    // the field is checked once before pumping and once after. The block is not freed here, since
    // by the shell's convention the receiver of WM_DROPFILES releases it with DragFinish.
    SendMessageW(form_->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    EXPECT_EQ(fieldText(*form_), "") << "encoded only once the drop has ended";
    pumpMessages();
    // The path came with the drop, so no file dialog may have been asked for.
    EXPECT_TRUE(seam_.requests.empty());
    EXPECT_EQ(fieldText(*form_), smallPngBase64);
    EXPECT_EQ(form_->Image1->picture().width(), 3u);
}

TEST_F(Win32Window, DpiChangeScalesTheLayoutAndTheFont) {
    constexpr int dpi = 192;
    // The suggested window rectangle that comes with WM_DPICHANGED: a client area of 1168 x 536,
    // widened by the frame. Passing a pointer to a local is fine because SendMessageW returns only
    // after the message is handled.
    RECT outer{100, 100, 100 + 2 * 584, 100 + 2 * 268};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(form_->handle(), GWL_STYLE)),
                       FALSE, static_cast<DWORD>(GetWindowLongPtrW(form_->handle(), GWL_EXSTYLE)));
    SendMessageW(form_->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&outer));
    pumpMessages();
    ASSERT_EQ(clientSize(form_->handle()).cx, 2 * 584);
    ASSERT_EQ(clientSize(form_->handle()).cy, 2 * 268);
    EXPECT_EQ(boundsInParent(form_->Panel2->handle()), (std::array<LONG, 4>{0, 388, 1168, 76}));
    EXPECT_EQ(boundsInParent(form_->Panel9->handle()), (std::array<LONG, 4>{0, 50, 370, 306}));
    // Twice the 96-dpi values except for the bevel, which stays one pixel: the frame is 370 x 306,
    // so the box is 368 x 304 at {1, 1}, not 366 x 302 at {2, 2}.
    EXPECT_EQ(boundsInParent(form_->Image1->handle()), (std::array<LONG, 4>{1, 1, 368, 304}));
    EXPECT_EQ(boundsInParent(form_->Panel5->handle()), (std::array<LONG, 4>{386, 16, 370, 356}));
    EXPECT_EQ(boundsInParent(form_->Button4), (std::array<LONG, 4>{716, 12, 338, 50}));
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form_->Button4, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    // Worked out from the point size, 8 * 192 / 72 = 21.33, and not by doubling the rounded 11 of
    // 96 dpi, which would give 22.
    EXPECT_EQ(font.lfHeight, -21);
}

TEST_F(Win32Window, PicturesGoToTheClipboardAndComeBack) {
    const auto command = [this](CommandId id) {
        // The command's number goes in the low word; a zero high word and a zero lParam make it
        // look like a menu choice and not a control's notification.
        SendMessageW(form_->handle(), WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
        pumpMessages();
    };
    encodeSmallPng();
    click(form_->Button3);
    command(CommandId::CopyPicture);
    // Registering a name that is already registered returns the same number, so this finds the
    // format the window itself used.
    ASSERT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormatW(L"PNG")));
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIBV5));

    // Emptied so that the text read after the paste must come from the paste.
    form_->Edit1->setText(latin1Chunk(""));
    command(CommandId::PastePicture);
    EXPECT_TRUE(seam_.messages.empty());
    // Twelve Base64 characters stand for nine bytes, the 8-byte PNG signature and one more. The
    // rest is left open, as the pasted picture need not be the original file byte for byte.
    EXPECT_EQ(fieldText(*form_).substr(0, 12), "iVBORw0KGgoA");
    EXPECT_EQ(form_->Image1->picture().width(), 3u);

    // Another program's bitmap with no PNG beside it: a 1 x 1 24-bit DIB.
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + 4);
    BITMAPINFOHEADER header{sizeof header, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &header, sizeof header);
    dib[sizeof header] = 30; // blue, green, red
    dib[sizeof header + 1] = 20;
    dib[sizeof header + 2] = 10;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(memory), dib.data(), dib.size());
    GlobalUnlock(memory);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Drops the PNG and CF_DIBV5 forms of the copy above; with those still there, the paste would
    // not have to read the plain DIB.
    EmptyClipboard();
    // Once the call succeeds the system owns the memory, so it is not freed here.
    SetClipboardData(CF_DIB, memory);
    CloseClipboard();
    command(CommandId::PastePicture);
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(form_->Image1->picture().width(), 1u);
    // Blue 30, green 20 and red 10 read as 0x0A141E, and the pixel beside the picture is white.
    EXPECT_EQ(paintedFirstRow(*form_->Image1, 2), (std::vector<std::uint32_t>{0x0A141E, 0xFFFFFF}));
}

// Ctrl+Shift+E through the window's accelerators: the chosen file's smallest
// PNG, as pngb64 encode --optimize writes it.
TEST_F(Win32Window, CtrlShiftEEncodesTheSmallestPng) {
    const std::filesystem::path file = testdata::ownDir() / "graphics" / "small.png";
    const std::vector<std::uint8_t> png = testdata::readFile(file);
    // Expected text made with the converter's own functions, so the test is about the shortcut
    // reaching the optimized encoding with the chosen file, not about how small the result is.
    const std::vector<std::uint8_t> optimized = optimizedPngFile(png);
    std::string expected(
        static_cast<std::size_t>(base64TextLength(optimized.size(), TextForm::OneLine)), '\0');
    bytesToBase64(optimized, TextForm::OneLine, expected.data());

    seam_.answers.push_back(file);
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE held[256];
    std::memcpy(held, keys, sizeof keys);
    // Accelerators look up Ctrl and Shift in the thread's key state, which a hand-made message
    // does not change. The high bit, 0x80, means the key is down.
    held[VK_CONTROL] = held[VK_SHIFT] = 0x80;
    SetKeyboardState(held);
    MSG key{form_->handle(), WM_KEYDOWN, 'E', 0, 0, {}};
    const bool translated = form_->preTranslateMessage(key);
    // Put back before any message is pumped, so that no later message or test sees the two keys
    // held.
    SetKeyboardState(keys);
    pumpMessages();
    EXPECT_TRUE(translated);
    EXPECT_TRUE(seam_.messages.empty());
    EXPECT_EQ(fieldText(*form_), expected);
}

// ---- At the system's DPI -----------------------------------------------------------------------
// tools/test-windows.sh runs these in prefixes made at 144 and 192 dpi too,
// with PNGB64_EXPECTED_DPI telling the test which one it is in.

int expectedDpi() {
    const char* value = std::getenv("PNGB64_EXPECTED_DPI");
    // Without the variable the prefix is taken to be at 96 dpi. Text that is no number gives 0,
    // which then fails the comparison with windowDpi.
    return value ? std::atoi(value) : 96;
}

// Adds nothing to its base; the separate name gives these tests a suite of their own, which a test
// filter can select.
class Win32WindowAtSystemDpi : public Win32Window {};

// Every control gets the Tahoma face itself, not a stand-in the font mapper
// chose for the name, at 8 points of the system's DPI.
TEST_F(Win32WindowAtSystemDpi, ControlsDrawWithTahoma) {
    const int dpi = expectedDpi();
    ASSERT_EQ(windowDpi(form_->handle()), dpi) << "the prefix's LogPixels";
    // Tahoma's cell at 8 points: an em of 8 / 72 inch, with its ascent
    // and descent (2049 and 423 units of a 2048-unit em) each rounded.
    const struct {
        // At 144 dpi the em is 8 * 144 / 72 = 16 pixels: ascent 2049 * 16 / 2048 rounds to 16,
        // descent 423 * 16 / 2048 = 3.3 to 3, together 19. At 192 dpi the em is 21, and 21 + 4
        // gives 25.
        int dpi;
        LONG height;
        LONG ascent;
    } metrics[] = {{96, 13, 11}, {144, 19, 16}, {192, 25, 21}};
    const auto expected =
        std::ranges::find_if(metrics, [dpi](const auto& m) { return m.dpi == dpi; });
    ASSERT_NE(expected, std::end(metrics)) << "no metrics for " << dpi << " dpi";
    TForm1& f = *form_;
    for (HWND control : {f.Label1, f.Button1, f.Button2, f.Button3, f.Button4}) {
        auto* font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        HDC dc = GetDC(control);
        wchar_t face[LF_FACESIZE] = {};
        TEXTMETRICW text{};
        {
            // The font is asked about through a DC because its LOGFONT repeats the name that was
            // requested, while GetTextFaceW names the face GDI really chose. The block ends the
            // selection before the DC is released.
            const SelectScope selected(dc, font);
            GetTextFaceW(dc, LF_FACESIZE, face);
            GetTextMetricsW(dc, &text);
        }
        ReleaseDC(control, dc);
        EXPECT_STREQ(face, L"Tahoma") << "the fonts folder lacks Tahoma";
        // Cell height less internal leading is the em height, so at 96 dpi 13 - 2 = 11.
        EXPECT_EQ(text.tmHeight - text.tmInternalLeading, MulDiv(8, dpi, 72));
        EXPECT_EQ(text.tmHeight, expected->height);
        EXPECT_EQ(text.tmAscent, expected->ascent);
    }
}

// The client area, every control's bounds and the font height scale with
// the DPI; each edge lies within a pixel of the 96-dpi edge scaled (the
// bevels stay a pixel wide, and rounding meets at the edges).
TEST_F(Win32WindowAtSystemDpi, WholeWindowScalesInProportion) {
    const int dpi = expectedDpi();
    ASSERT_EQ(windowDpi(form_->handle()), dpi);
    // MulDiv rounds to the nearest whole pixel, so at 144 dpi a length of 25 (37.5) becomes 38.
    const auto s = [dpi](LONG pixels) {
        return MulDiv(pixels, dpi, 96);
    };
    const SIZE client = clientSize(form_->handle());
    EXPECT_EQ(client.cx, s(584));
    EXPECT_EQ(client.cy, s(268));
    for (const LayoutRow& row : designLayout(*form_)) {
        const std::array<LONG, 4> at = boundsInParent(row.control);
        const std::array<LONG, 4> design = row.bounds;
        // Edges are compared, not sizes, since position and size may each be rounded. Label1 at
        // 144 dpi: left 9 becomes 14 and width 73 becomes 110, so the right edge is at 124, while
        // the design edge 82 scales to 123. One pixel apart is allowed.
        const LONG edges[][2] = {{at[0], s(design[0])},
                                 {at[1], s(design[1])},
                                 {at[0] + at[2], s(design[0] + design[2])},
                                 {at[1] + at[3], s(design[1] + design[3])}};
        for (const auto& edge : edges)
            EXPECT_LE(std::abs(edge[0] - edge[1]), 1)
                << row.name << ": " << at[0] << "," << at[1] << " " << at[2] << "x" << at[3];
    }
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form_->Button2, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));
}

// ---- The window's pixels as the screen shows them ----------------------------------------------

// Whether the visual theme draws the controls (uxtheme's IsThemeActive,
// looked up so the tests need no import library for it).
bool themeActive() {
    HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
    if (!uxtheme)
        return false;
    using IsThemeActiveFunction = BOOL(WINAPI*)();
    const auto isThemeActive = reinterpret_cast<IsThemeActiveFunction>(
        reinterpret_cast<void*>(GetProcAddress(uxtheme, "IsThemeActive")));
    // A missing function counts as no theme, as does a missing library above. The call has to come
    // before FreeLibrary, after which the pointer may lead nowhere.
    const bool active = isThemeActive && isThemeActive();
    FreeLibrary(uxtheme);
    return active;
}

// The window shown at the screen's corner, its pixels read back from the
// window's own device context (what the screen shows, children included).
class Win32WindowOnScreen : public Win32Window {
protected:
    void SetUp() override {
        Win32Window::SetUp();
        // A skip inside the base SetUp returns from that function alone, so it has to be asked for
        // here; going on would use a form_ that was not created.
        if (IsSkipped())
            return;
        ASSERT_FALSE(themeActive()) << "the pixels are the classic look's: tools/wine-prefix.sh "
                                       "turns the visual theme off";
        // SWP_NOSIZE makes the two zero sizes ignored. The window goes on top because its pixels
        // are read from the screen, where a window above it would cover them.
        SetWindowPos(form_->handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        pumpMessages();
    }

    // The window's client area as 0xRRGGBB, row by row.
    struct Capture {
        LONG width = 0;
        LONG height = 0;
        std::vector<std::uint32_t> pixels;
        std::uint32_t at(POINT p) const {
            // Captured pixels are masked to 24 bits, so a value with a nonzero top byte can equal
            // none of them and a point outside fails its comparison without reading past the
            // vector.
            if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
                return 0xDEADBEEF; // outside: never a colour of the window
            return pixels[static_cast<std::size_t>(p.y * width + p.x)];
        }
    };
    Capture capture() {
        // Repaints the form and its children at once, before the call returns, so the capture does
        // not depend on what was painted earlier.
        RedrawWindow(form_->handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pumpMessages();
        GdiFlush();
        Capture c;
        const SIZE size = clientSize(form_->handle());
        c.width = size.cx;
        c.height = size.cy;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = c.width;
        // A negative height stores the rows top down, which lets at() use y * width + x directly.
        info.bmiHeader.biHeight = -c.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        const BitmapHandle bitmap(
            CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        const MemoryDcHandle memory(CreateCompatibleDC(nullptr));
        HDC window = GetDC(form_->handle());
        {
            const SelectScope selected(memory.get(), bitmap.get());
            BitBlt(memory.get(), 0, 0, c.width, c.height, window, 0, 0, SRCCOPY);
        }
        ReleaseDC(form_->handle(), window);
        // The copy into the bitmap may still be batched, so it is flushed before the bits are
        // read.
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        for (LONG i = 0; i < c.width * c.height; ++i)
            c.pixels.push_back(p[i] & 0xFFFFFF);
        return c;
    }

    // A control's top-left corner in the window's client pixels.
    POINT origin(HWND control) const {
        POINT p{0, 0};
        // Adds up all the panels in between: Panel9 at 96 dpi lies at {0, 25} in Panel4, which is
        // at {8, 8} in Panel1, so its origin is {8, 33}.
        MapWindowPoints(control, form_->handle(), &p, 1);
        return p;
    }
};

std::uint32_t rgb(COLORREF color) {
    // A COLORREF keeps red in its lowest byte, the reverse of the captured pixels. 0x00C0A080 has
    // red 0x80, green 0xA0 and blue 0xC0 and becomes 0x80A0C0.
    return std::uint32_t{GetRValue(color)} << 16 | std::uint32_t{GetGValue(color)} << 8 |
           GetBValue(color);
}

POINT offset(POINT p, LONG dx, LONG dy) {
    return {p.x + dx, p.y + dy};
}

// The picture's first pixels laid over white at the box's top-left pixel,
// the rest of the box white.
TEST_F(Win32WindowOnScreen, PictureStandsAtTheEncoderBoxTopLeftOverWhite) {
    const std::uint8_t rgba[] = {255, 0,   0, 128, 0,  0,  255, 255,  // red half covering, blue
                                 0,   255, 0, 0,   10, 20, 30,  255}; // green unseen, dark blue
    LargeBuffer pixels(sizeof rgba);
    std::memcpy(pixels.data(), rgba, sizeof rgba);
    // Set on the box directly, without a file or any text, so the test covers the painting alone.
    form_->Image1->setPicture(Picture::fromRgba(2, 2, std::move(pixels)));
    const Capture c = capture();
    const POINT box = origin(form_->Image1->handle());
    const SIZE size = clientSize(form_->Image1->handle());
    // 255 * (255 - 128) / 255 = 127 (rounded): the white under half-covering red.
    EXPECT_EQ(c.at(box), 0xFF7F7Fu);
    EXPECT_EQ(c.at(offset(box, 1, 0)), 0x0000FFu);
    // The green pixel has alpha 0, so white has to show with no trace of its colour.
    EXPECT_EQ(c.at(offset(box, 0, 1)), 0xFFFFFFu);
    EXPECT_EQ(c.at(offset(box, 1, 1)), 0x0A141Eu);
    // Just right of the 2 x 2 picture, just below it, and the last pixel of the box.
    for (const POINT white :
         {offset(box, 2, 0), offset(box, 0, 2), offset(box, size.cx - 1, size.cy - 1)})
        EXPECT_EQ(c.at(white), 0xFFFFFFu) << white.x << "," << white.y;
    // The decoder box, hidden until a decode, shows its frame's white.
    const POINT decoder = origin(form_->Image2->handle());
    EXPECT_EQ(c.at(offset(decoder, 10, 10)), 0xFFFFFFu);
}

// The frames' raised bevels in the system's 3-D colours, one pixel wide,
// and a picture larger than the box cut at the box's edge, inside them.
TEST_F(Win32WindowOnScreen, BevelsInTheSystemColoursFrameAPictureCutAtTheBox) {
    constexpr std::uint32_t side = 400; // larger than the box both ways
    LargeBuffer pixels(std::size_t{side} * side * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels.data()[i] = 200;
        pixels.data()[i + 1] = 100;
        pixels.data()[i + 2] = 50;
        pixels.data()[i + 3] = 255;
    }
    form_->Image1->setPicture(Picture::fromRgba(side, side, std::move(pixels)));
    const Capture c = capture();
    const std::uint32_t light = rgb(GetSysColor(COLOR_BTNHIGHLIGHT));
    const std::uint32_t dark = rgb(GetSysColor(COLOR_BTNSHADOW));
    const std::uint32_t face = rgb(GetSysColor(COLOR_BTNFACE));
    // With equal colours the bevel checks below could not tell a raised frame from a sunken one.
    ASSERT_NE(light, dark);

    const POINT frame = origin(form_->Panel9->handle());
    const SIZE frameSize = clientSize(form_->Panel9->handle());
    const LONG right = frameSize.cx - 1;
    const LONG bottom = frameSize.cy - 1;
    // Light on top and left, dark on right and bottom make the frame look raised. The box's first
    // and last pixels lie one in from the frame's corners, and 200, 100, 50 read as 0xC86432. The
    // two points outside fall on the 8-pixel margin round the column, so they show the button face
    // and prove that the picture does not spill over.
    const struct {
        const char* where;
        POINT at;
        std::uint32_t colour;
    } frameRows[] = {
        {"top-left corner", frame, light},
        {"top edge", offset(frame, right / 2, 0), light},
        {"left edge", offset(frame, 0, bottom / 2), light},
        {"right edge", offset(frame, right, bottom / 2), dark},
        {"bottom edge", offset(frame, right / 2, bottom), dark},
        {"bottom-right corner", offset(frame, right, bottom), dark},
        {"box's first pixel", offset(frame, 1, 1), 0xC86432},
        {"box's last pixel", offset(frame, right - 1, bottom - 1), 0xC86432},
        {"left of the frame", offset(frame, -1, bottom / 2), face},
        {"below the frame", offset(frame, right / 2, bottom + 1), face},
    };
    for (const auto& row : frameRows)
        EXPECT_EQ(c.at(row.at), row.colour) << row.where;

    // The caption panel above: bevel round the button face.
    const POINT caption = origin(form_->Panel8->handle());
    const SIZE captionSize = clientSize(form_->Panel8->handle());
    EXPECT_EQ(c.at(caption), light);
    EXPECT_EQ(c.at(offset(caption, 2, 2)), face);
    EXPECT_EQ(c.at(offset(caption, captionSize.cx - 1, captionSize.cy - 1)), dark);
}

// ---- "HTML Format" ----------------------------------------------------------------------------

// One number of the "HTML Format" header, by its name.
long long headerNumber(const std::string& html, const std::string& name) {
    const std::size_t at = html.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return -1;
    return std::atoll(html.c_str() + at + 2 + name.size() + 1);
}

// Bytes up to the first NUL or the end of the block, whichever comes first, as GlobalSize may
// report more than was asked for. An empty string means that the clipboard did not open, the
// format is absent or its data is empty.
std::string clipboardBytes(UINT format) {
    std::string bytes;
    if (!OpenClipboard(nullptr))
        return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        const auto* p = static_cast<const char*>(GlobalLock(data));
        if (p)
            bytes.assign(p, strnlen(p, GlobalSize(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return bytes;
}

std::string utf8Of(const std::wstring& text) {
    // The first call measures and the second writes. With the input length given, the count
    // includes no NUL, so it is exactly the size of the string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

std::wstring clipboardUnicodeText() {
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        // Copies up to the NUL while the memory is locked; the text must not be read after the
        // unlock and the closing.
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// "Copy as HTML" also offers the <img> as "HTML Format": its header's byte
// offsets point at the page and at the fragment exactly, in UTF-8.
TEST_F(Win32Window, CopyAsHtmlOffersTheHtmlFormatWithExactOffsets) {
    const UINT html = RegisterClipboardFormatW(L"HTML Format");
    const auto copyAs = [this](CommandId id) {
        SendMessageW(form_->handle(), WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
        pumpMessages();
    };
    TextChunk wide; // two, three and four bytes a character in UTF-8
    wide.isWide = true;
    // Takes 9 units in UTF-16 but 5 + 2 + 3 + 4 = 14 bytes in UTF-8, so offsets counted in
    // characters would miss the fragment's end.
    wide.wide = u"iVBOR\u00e9\ud55c\U0001F600";
    const struct {
        const char* name;
        TextChunk text;
        // Empty means that the clipboard's plain text, turned into UTF-8, serves as the expected
        // fragment.
        std::string fragment;
    } cases[] = {
        {"Base64 of a PNG", latin1Chunk(smallPngBase64),
         std::string("<img src=\"data:image/png;base64,") + smallPngBase64 + "\" alt=\"\">"},
        {"wide characters", std::move(wide), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // setText takes the chunk over, while the table row is const, so a copy is put together
        // field by field; the narrow buffer is duplicated with clone().
        TextChunk text;
        text.isWide = c.text.isWide;
        text.wide = c.text.wide;
        text.narrow = c.text.narrow.clone();
        form_->Edit1->setText(std::move(text));
        copyAs(CommandId::CopyAsHtml);
        ASSERT_TRUE(seam_.messages.empty());
        ASSERT_TRUE(IsClipboardFormatAvailable(html));
        const std::string fragment =
            c.fragment.empty() ? utf8Of(clipboardUnicodeText()) : c.fragment;
        EXPECT_EQ(utf8Of(clipboardUnicodeText()), fragment) << "the text is the fragment";
        const std::string bytes = clipboardBytes(html);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test of the beginning.
        ASSERT_EQ(bytes.rfind("Version:0.9\r\n", 0), 0u) << bytes.substr(0, 40);
        const long long startHtml = headerNumber(bytes, "StartHTML");
        const long long endHtml = headerNumber(bytes, "EndHTML");
        const long long startFragment = headerNumber(bytes, "StartFragment");
        const long long endFragment = headerNumber(bytes, "EndFragment");
        ASSERT_GT(startHtml, 0);
        // The end offset counts bytes up to the end of the page without a closing NUL, which is
        // also where clipboardBytes stops.
        ASSERT_EQ(endHtml, static_cast<long long>(bytes.size()));
        // The order is asserted because the substr calls below subtract these offsets and convert
        // them to an unsigned type.
        ASSERT_LE(startHtml, startFragment);
        ASSERT_LE(startFragment, endFragment);
        ASSERT_LE(endFragment, endHtml);
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(startHtml), 6), "<html>");
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(startFragment),
                               static_cast<std::size_t>(endFragment - startFragment)),
                  fragment);
        const std::string_view start = "<!--StartFragment-->";
        EXPECT_EQ(
            bytes.substr(static_cast<std::size_t>(startFragment) - start.size(), start.size()),
            start);
        EXPECT_EQ(bytes.substr(static_cast<std::size_t>(endFragment), 18), "<!--EndFragment-->");
        EXPECT_TRUE(bytes.ends_with("<!--EndFragment-->\r\n</body></html>\r\n"));
    }
    // The other forms are text only.
    form_->Edit1->setText(latin1Chunk(smallPngBase64));
    for (const CommandId other :
         {CommandId::CopyAsDataUri, CommandId::CopyAsCss, CommandId::CopyAsMarkdown}) {
        // The loop above left "HTML Format" on the clipboard, so its absence after the first of
        // these shows that a copy replaces everything there and does not merely add its text.
        copyAs(other);
        EXPECT_FALSE(IsClipboardFormatAvailable(html)) << static_cast<int>(other);
    }
    click(form_->Button1);
    EXPECT_FALSE(IsClipboardFormatAvailable(html)) << "ClipBoard copy";
}

// Pictures other programs put on the clipboard, as packed DIBs.
TEST(Win32Clipboard, DibsReadAsRgba) {
    // Our own CF_DIBV5 form: straight alpha kept.
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255};
    LargeBuffer pixels(sizeof rgba);
    std::memcpy(pixels.data(), rgba, sizeof rgba);
    const std::vector<std::uint8_t> v5 =
        dibV5FromPicture(Picture::fromRgba(2, 2, std::move(pixels)));
    const Picture back = pictureFromDib(v5);
    ASSERT_EQ(back.width(), 2u);
    ASSERT_EQ(back.height(), 2u);
    // Two pixels of four bytes make a row. The second has alpha 128 and must come back as it went
    // in, with its colour not multiplied by the alpha.
    EXPECT_EQ(std::memcmp(back.row(0), rgba, 8), 0);
    EXPECT_EQ(std::memcmp(back.row(1), rgba + 8, 8), 0);

    // A 24-bit bottom-up DIB, read by GDI: opaque, rows in picture order.
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + 2 * 8);
    BITMAPINFOHEADER header{sizeof header, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &header, sizeof header);
    // A positive height means the bottom row is stored first, and each pixel is blue, green, red.
    // The top row's 7, 8, 9 must therefore come out first, as 9, 8, 7, with 255 filled in for the
    // alpha the format lacks.
    const std::uint8_t rows[] = {/* bottom */ 1, 2, 3, 4,  5,  6,  0, 0,
                                 /* top */ 7,    8, 9, 10, 11, 12, 0, 0};
    std::memcpy(dib.data() + sizeof header, rows, sizeof rows);
    const Picture gdi = pictureFromDib(dib);
    ASSERT_EQ(gdi.width(), 2u);
    const std::uint8_t top[] = {9, 8, 7, 255, 12, 11, 10, 255};
    EXPECT_EQ(std::memcmp(gdi.row(0), top, 8), 0);

    // Run-length data whose size says more than the bytes hold: no picture.
    std::vector<std::uint8_t> rle(sizeof(BITMAPINFOHEADER) + 256 * 4 + 4);
    BITMAPINFOHEADER rleHeader{sizeof rleHeader, 2, 2, 1, 8, BI_RLE8, 1000, 0, 0, 0, 0};
    std::memcpy(rle.data(), &rleHeader, sizeof rleHeader);
    EXPECT_TRUE(pictureFromDib(rle).empty());

    // Pixels cut short, and a header alone: no picture.
    dib.resize(dib.size() - 1);
    // The two rows need 16 bytes and 15 are left.
    EXPECT_TRUE(pictureFromDib(dib).empty());
    // Ends inside the 40-byte BITMAPINFOHEADER, just before biSizeImage, so the later fields
    // cannot be read at all.
    dib.resize(20);
    EXPECT_TRUE(pictureFromDib(dib).empty());
}

} // namespace
