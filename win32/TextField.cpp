/*
 * Implements a one-line text field as a window class of its own that answers messages of the
 * standard edit control. Impl::handle turns keys, mouse, input method and edit messages into calls
 * on the LineEditModel; the model reports back through fieldChanged, which scrolls to the caret,
 * repaints and tells the parent. Painting, hit testing and caret placement share one cached slice
 * of the visible text, so whatever changes the text, the scroll position, the width or the font
 * has to drop that slice. Clipboard and line height are set up in WM_CREATE, when the window
 * handle exists.
 */
#include "TextField.h"

#include "TextFieldAccessible.h"
#include "TextFieldClipboard.h"
#include "TextFieldLayout.h"
#include "TextFieldMenu.h"
#include "TextStore.h"
#include "UnicodeProperties.h"

#include <imm.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace {

constexpr wchar_t className[] = L"PngB64TextField";
// The text's distance from the client area's edges, as the classic edit
// control keeps it below its sunken border.
constexpr int horizontalMargin = 2;
constexpr int topMargin = 1;
// While the mouse drags a selection past an edge, the text scrolls this often.
constexpr UINT autoScrollMs = 50;
constexpr UINT_PTR autoScrollTimer = 1;

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}

bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c < 0xe000;
}

// The view refers to the caller's characters without copying them, so they must outlive its use.
// The false marks the UTF-16 member as the one that holds the text.
TextView wideView(std::u16string_view text) {
    return {{}, text, false};
}

// ---- Keys ----------------------------------------------------------------------------------

enum class Modifiers { None, Shift, Ctrl, CtrlShift };

// One row of the key table. A letter's virtual key code equals its capital in ASCII, which is why
// the table can write 'A' for the A key.
struct KeyCommand {
    UINT key;
    Modifiers modifiers;
    FieldCommand command;
};

// The classic edit control's keys; Up and Down move as Left and Right do in
// a one-line field. Backspace arrives as WM_CHAR.
constexpr KeyCommand keyCommands[] = {
    {VK_LEFT, Modifiers::None, FieldCommand::MoveLeft},
    {VK_LEFT, Modifiers::Shift, FieldCommand::SelectLeft},
    {VK_LEFT, Modifiers::Ctrl, FieldCommand::MoveWordLeft},
    {VK_LEFT, Modifiers::CtrlShift, FieldCommand::SelectWordLeft},
    {VK_UP, Modifiers::None, FieldCommand::MoveLeft},
    {VK_UP, Modifiers::Shift, FieldCommand::SelectLeft},
    {VK_RIGHT, Modifiers::None, FieldCommand::MoveRight},
    {VK_RIGHT, Modifiers::Shift, FieldCommand::SelectRight},
    {VK_RIGHT, Modifiers::Ctrl, FieldCommand::MoveWordRight},
    {VK_RIGHT, Modifiers::CtrlShift, FieldCommand::SelectWordRight},
    {VK_DOWN, Modifiers::None, FieldCommand::MoveRight},
    {VK_DOWN, Modifiers::Shift, FieldCommand::SelectRight},
    {VK_HOME, Modifiers::None, FieldCommand::MoveToStart},
    {VK_HOME, Modifiers::Ctrl, FieldCommand::MoveToStart},
    {VK_HOME, Modifiers::Shift, FieldCommand::SelectToStart},
    {VK_HOME, Modifiers::CtrlShift, FieldCommand::SelectToStart},
    {VK_END, Modifiers::None, FieldCommand::MoveToEnd},
    {VK_END, Modifiers::Ctrl, FieldCommand::MoveToEnd},
    {VK_END, Modifiers::Shift, FieldCommand::SelectToEnd},
    {VK_END, Modifiers::CtrlShift, FieldCommand::SelectToEnd},
    {VK_DELETE, Modifiers::None, FieldCommand::Delete},
    {VK_DELETE, Modifiers::Shift, FieldCommand::Cut},
    {VK_DELETE, Modifiers::Ctrl, FieldCommand::DeleteWordForward},
    {VK_INSERT, Modifiers::Ctrl, FieldCommand::Copy},
    {VK_INSERT, Modifiers::Shift, FieldCommand::Paste},
    {'A', Modifiers::Ctrl, FieldCommand::SelectAll},
    {'C', Modifiers::Ctrl, FieldCommand::Copy},
    {'X', Modifiers::Ctrl, FieldCommand::Cut},
    {'V', Modifiers::Ctrl, FieldCommand::Paste},
    {'Z', Modifiers::Ctrl, FieldCommand::Undo},
    {'Y', Modifiers::Ctrl, FieldCommand::Redo},
    {'Z', Modifiers::CtrlShift, FieldCommand::Redo},
};

// GetKeyState is negative while a key is down, and it tells the state as of the message being
// handled, not the state of the keyboard at this instant.
Modifiers currentModifiers() {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (ctrl)
        return shift ? Modifiers::CtrlShift : Modifiers::Ctrl;
    return shift ? Modifiers::Shift : Modifiers::None;
}

// The modifiers must match exactly, so a pair the table lacks, such as Ctrl+Up, gives nullopt and
// the key goes on to DefWindowProcW.
std::optional<FieldCommand> commandOf(UINT key, Modifiers modifiers) {
    for (const KeyCommand& k : keyCommands) {
        if (k.key == key && k.modifiers == modifiers)
            return k.command;
    }
    return std::nullopt;
}

// ---- GDI resources ---------------------------------------------------------------------------

// The window's DC with a font selected, for measuring.
class FontDc {
public:
    // The members are initialised in the order they are declared: dc_ has to come before old_,
    // whose initialiser selects the font into it.
    FontDc(HWND window, HFONT font)
        : window_(window)
        , dc_(GetDC(window))
        , old_(SelectObject(dc_, font)) {}
    ~FontDc() {
        // The font is taken out before the DC is released, so the owner is free to delete it
        // later.
        SelectObject(dc_, old_);
        ReleaseDC(window_, dc_);
    }
    FontDc(const FontDc&) = delete;
    FontDc& operator=(const FontDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_;
};

// A bitmap the size of the client area to paint into, copied to the window
// in one step so that the field never flickers.
class PaintBuffer {
public:
    // The bitmap is made compatible with the target, because a fresh memory DC holds a monochrome
    // bitmap and would give a monochrome one. A collapsed field still gets a bitmap of at least 1
    // by 1, while width_ and height_ keep the real size for the copy.
    PaintBuffer(HDC target, int width, int height)
        : target_(target)
        , width_(width)
        , height_(height)
        , dc_(CreateCompatibleDC(target))
        , bitmap_(CreateCompatibleBitmap(target, std::max(width, 1), std::max(height, 1)))
        , old_(SelectObject(dc_, bitmap_)) {}
    ~PaintBuffer() {
        // The copy happens here, so the target must still be valid when the buffer goes out of
        // scope, and the bitmap must still be selected into dc_.
        BitBlt(target_, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;
    HDC get() const { return dc_; }

private:
    HDC target_;
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

class GdiMeasure : public TextMeasure {
public:
    explicit GdiMeasure(HDC dc)
        : dc_(dc) {}
    // Fills `ends` with the distance from the start of the text to the right edge of each unit:
    // widths of 7, 8 and 5 give 7, 15 and 20. The maximum extent of 0 is ignored, since no fit
    // count is asked for.
    void measure(std::u16string_view text, std::vector<int>& ends) const override {
        ends.assign(text.size(), 0);
        if (text.empty())
            return;
        SIZE size{};
        GetTextExtentExPointW(dc_, reinterpret_cast<const wchar_t*>(text.data()), int(text.size()),
                              0, nullptr, ends.data(), &size);
    }

private:
    HDC dc_;
};

// Holds a window's input context for the length of a scope. The context can be null, for instance
// once setReadOnly has detached it, so users test context_ before they go on.
struct ImeContext {
    explicit ImeContext(HWND window)
        : window_(window)
        , context_(ImmGetContext(window)) {}
    ~ImeContext() {
        if (context_ != nullptr)
            ImmReleaseContext(window_, context_);
    }
    ImeContext(const ImeContext&) = delete;
    ImeContext& operator=(const ImeContext&) = delete;
    HWND window_;
    HIMC context_;
};

} // namespace

// ---- The window ------------------------------------------------------------------------------

struct TextField::Impl final : private FieldListener, private AccessibleFieldSource {
    Impl();
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // FieldListener
    void fieldChanged(const FieldChange& change) override;
    // AccessibleFieldSource
    std::u16string accessibleValue() const override;
    bool isReadOnly() const override { return model_.isReadOnly(); }
    bool setAccessibleValue(std::u16string_view value) override;

    HFONT font() const;
    int textWidth() const;
    const VisibleSlice& slice();
    void scrollToCaret();
    void placeCaret();
    void placeComposition();
    void notifyParent(WORD code) const;

    void paintInto(HDC target);
    void fillBackground(HDC dc, const RECT& client) const;
    void drawText(HDC dc, const VisibleSlice& visible, const RECT& textRect) const;

    // Whether the key was one of the field's.
    bool onKeyDown(UINT key);
    void onChar(char16_t c);
    void typeCodePoint(char32_t c);
    void onMouseDown(int x, bool extend);
    void onMouseMove(int x);
    void endMouseSelection();
    void onAutoScroll();
    void onDoubleClick(int x);
    void onContextMenu(LPARAM at);
    void onFocus(bool focused);
    void createCaret();
    void onFont(HFONT font, bool redraw);
    void onImeComposition(LPARAM what);
    void setReadOnly(bool readOnly);
    LRESULT getText(std::size_t capacity, wchar_t* out) const;
    void setSelectionFromMessage(WPARAM start, LPARAM end);
    LRESULT positionOf(std::size_t pos);
    std::size_t positionFor(int clientX);

    HWND window_ = nullptr;
    LineEditModel model_;
    // Created in WM_CREATE, because it needs the window handle. The model holds a plain pointer to
    // it.
    std::unique_ptr<TextFieldClipboard> clipboard_;
    // Shared with the accessibility object. Its source is set to null when the window or this
    // object goes, which marks the field as gone to a holder of the link.
    std::shared_ptr<AccessibleLink> link_;
    HFONT font_ = nullptr; // the owner's
    // Height of the current font in pixels, measured in onFont; the caret, the selection band and
    // the keyboard's menu position use it.
    int lineHeight_ = 0;
    // Index of the first character shown. The field scrolls by characters, not by pixels.
    std::size_t scroll_ = 0;
    // The layout of the text shown from scroll_ on, or empty when it has to be measured again.
    // Selection and focus are not part of it, so a change of those leaves it valid.
    std::optional<VisibleSlice> slice_;
    bool focused_ = false;
    // True from a button press until the release, the loss of the capture or the loss of the
    // focus.
    bool selecting_ = false;
    bool composing_ = false;
    // The first half of a surrogate pair, waiting for the WM_CHAR with the second; 0 when none is
    // waiting.
    char16_t pendingHigh_ = 0;
};

TextField::Impl::Impl()
    : link_(std::make_shared<AccessibleLink>()) {
    link_->source = this;
    model_.setListener(this);
}

TextField::Impl::~Impl() {
    link_->source = nullptr;
    model_.setListener(nullptr);
    // clipboard_ is declared after model_ and so is destroyed before it; the model must let go of
    // the pointer first.
    model_.setClipboard(nullptr);
}

LRESULT CALLBACK TextField::Impl::windowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    // The first message that carries the create parameter. Storing the pointer here means that
    // WM_CREATE and what follows already reach handle, with window_ set, while CreateWindowExW is
    // still running.
    if (message == WM_NCCREATE) {
        auto* impl = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        impl->window_ = window;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(impl));
    }
    auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, 0));
    // Windows sends some messages, WM_GETMINMAXINFO among them, before WM_NCCREATE, when there is
    // no Impl to ask yet.
    if (impl == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // The last message a window gets. It can come from the parent's destruction as well as from
    // ~TextField, and clearing window_ keeps the destructor from destroying the window a second
    // time.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, 0, 0);
        impl->link_->source = nullptr;
        impl->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return impl->handle(message, wParam, lParam);
}

LRESULT TextField::Impl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        clipboard_ = std::make_unique<TextFieldClipboard>(window_);
        model_.setClipboard(clipboard_.get());
        if ((GetWindowLongPtrW(window_, GWL_STYLE) & ES_READONLY) != 0)
            setReadOnly(true);
        // No font has been given yet, so this measures the stock GUI font; lineHeight_ would
        // otherwise stay 0 until a WM_SETFONT came.
        onFont(nullptr, false);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        paintInto(BeginPaint(window_, &ps));
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintInto(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because paintInto covers the whole client area from
        // its buffer; erasing first would flicker.
        return 1;
    case WM_SIZE:
        // The slice depends on the width, so it is dropped before scrollToCaret measures with the
        // new one.
        slice_.reset();
        scrollToCaret();
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
    case WM_SETFONT:
        onFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam) != 0);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_GETDLGCODE:
        // Tab and Return are not asked for, so a dialog manager can keep them for moving between
        // controls and for the default button. DLGC_HASSETSEL tells it that the field understands
        // EM_SETSEL.
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        onFocus(message == WM_SETFOCUS);
        return 0;
    case WM_KEYDOWN:
        if (onKeyDown(UINT(wParam)))
            return 0;
        break;
    case WM_CHAR:
        onChar(char16_t(wParam));
        return 0;
    case WM_UNICHAR:
        // A sender's way to ask whether the window takes WM_UNICHAR; TRUE says it does.
        if (wParam == UNICODE_NOCHAR)
            return TRUE;
        typeCodePoint(char32_t(wParam));
        return FALSE;
    case WM_LBUTTONDOWN:
        onMouseDown(GET_X_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEMOVE:
        // The button is checked as well as the flag, so a move that reports the button as up does
        // not extend the selection.
        if (selecting_ && (wParam & MK_LBUTTON) != 0)
            onMouseMove(GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        endMouseSelection();
        return 0;
    case WM_TIMER:
        if (wParam == autoScrollTimer)
            onAutoScroll();
        return 0;
    case WM_LBUTTONDBLCLK:
        onDoubleClick(GET_X_LPARAM(lParam));
        return 0;
    case WM_CONTEXTMENU:
        onContextMenu(lParam);
        return 0;
    case WM_IME_STARTCOMPOSITION:
        // Set before the default handling opens the composition window; from then on placeCaret
        // moves that window along with the caret.
        composing_ = true;
        placeComposition();
        break;
    case WM_IME_ENDCOMPOSITION:
        composing_ = false;
        break;
    case WM_IME_COMPOSITION:
        onImeComposition(lParam);
        // The finished text was taken in onImeComposition. With the result flags left in,
        // DefWindowProcW would send it again as characters and it would be entered twice.
        lParam &=
            ~LPARAM(GCS_RESULTSTR | GCS_RESULTREADSTR | GCS_RESULTCLAUSE | GCS_RESULTREADCLAUSE);
        if (lParam == 0)
            return 0;
        break;
    case WM_GETOBJECT:
        // Object ids are negative 32-bit numbers, and the upper half of a 64-bit lParam may or may
        // not carry the sign, so both sides are compared as 32-bit values.
        if (LONG(DWORD(lParam)) == LONG(OBJID_CLIENT))
            return accessibleFieldObject(window_, wParam, link_);
        break;
    case WM_GETTEXTLENGTH:
        return LRESULT(model_.length());
    case WM_GETTEXT:
        return getText(std::size_t(wParam), reinterpret_cast<wchar_t*>(lParam));
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        model_.setText(wideView(text != nullptr ? std::u16string_view(text) : u""));
        return TRUE;
    }
    case EM_GETSEL: {
        const std::size_t start = model_.selectionStart();
        const std::size_t end = model_.selectionEnd();
        // The full positions go out through the optional pointers, capped to what a DWORD holds.
        // The return value has 16 bits for each, so it is -1 once the end passes 65535: a
        // selection from 3 to 70000 writes both numbers and returns -1.
        if (wParam != 0)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(std::min<std::size_t>(start, MAXDWORD));
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(std::min<std::size_t>(end, MAXDWORD));
        return end > 0xffff ? -1 : MAKELRESULT(start, end);
    }
    case EM_SETSEL:
        setSelectionFromMessage(wParam, lParam);
        return 0;
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        // insert is called directly, so the read-only test is made here, as it is for WM_CLEAR.
        if (!model_.isReadOnly() && text != nullptr)
            model_.insert(wideView(text));
        return 0;
    }
    case EM_SETREADONLY:
        setReadOnly(wParam != 0);
        return TRUE;
    case EM_CANUNDO:
        return model_.isUndoAvailable();
    case EM_UNDO:
    case WM_UNDO:
        model_.run(FieldCommand::Undo);
        return TRUE;
    case WM_CUT:
        model_.run(FieldCommand::Cut);
        return 0;
    case WM_COPY:
        model_.run(FieldCommand::Copy);
        return 0;
    case WM_PASTE:
        model_.run(FieldCommand::Paste);
        return 0;
    case WM_CLEAR:
        if (!model_.isReadOnly())
            model_.removeSelection();
        return 0;
    case EM_SCROLLCARET:
        scrollToCaret();
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        // For a one-line edit control: the first character shown.
        return LRESULT(scroll_);
    case EM_POSFROMCHAR:
        return positionOf(std::size_t(wParam));
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// ---- Following the model ---------------------------------------------------------------------

void TextField::Impl::fieldChanged(const FieldChange& change) {
    // The model can change before the window is made or after it is destroyed; there is nothing to
    // scroll or repaint then.
    if (window_ == nullptr)
        return;
    if (change.textChanged) {
        slice_.reset();
        // A shorter text may end before the old scroll position, so it is brought back into range
        // before anything is measured from it.
        scroll_ = std::min(scroll_, model_.length());
    }
    scrollToCaret();
    InvalidateRect(window_, nullptr, FALSE);
    if (change.textChanged) {
        // Sent last, when slice, scroll position and caret agree with the new text, because the
        // parent's EN_CHANGE handler runs inside this call and may query the field.
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window_, OBJID_CLIENT, CHILDID_SELF);
        notifyParent(EN_CHANGE);
    }
}

void TextField::Impl::notifyParent(WORD code) const {
    const HWND parent = GetParent(window_);
    if (parent != nullptr)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window_), code),
                     reinterpret_cast<LPARAM>(window_));
}

HFONT TextField::Impl::font() const {
    return font_ != nullptr ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int TextField::Impl::textWidth() const {
    RECT client{};
    GetClientRect(window_, &client);
    // Never less than 1, so a field narrower than its margins still gives the layout a positive
    // width.
    return std::max(1, int(client.right - client.left) - 2 * horizontalMargin);
}

// Measures when the cache is empty and otherwise returns the stored slice. The reference refers
// into slice_, so it must not be used after a call that resets the cache.
const VisibleSlice& TextField::Impl::slice() {
    if (!slice_) {
        const FontDc dc(window_, font());
        slice_ = layoutFrom(model_, scroll_, textWidth(), GdiMeasure(dc.get()));
    }
    return *slice_;
}

// Moves scroll_ to where the caret can be seen, and drops the slice only when the position really
// changed. In a client area 104 pixels wide the text has 100, and the caret is fitted into 99 of
// them.
void TextField::Impl::scrollToCaret() {
    std::size_t scroll = 0;
    {
        const FontDc dc(window_, font());
        // Room for the caret right of the last character.
        scroll =
            scrollForCaret(model_, scroll_, std::max(1, textWidth() - 1), GdiMeasure(dc.get()));
    }
    if (scroll != scroll_) {
        scroll_ = scroll;
        slice_.reset();
        InvalidateRect(window_, nullptr, FALSE);
    }
    placeCaret();
}

void TextField::Impl::placeCaret() {
    // A message queue has a single caret, shared by its windows; without the focus it belongs to
    // some other window and must not be moved.
    if (!focused_)
        return;
    const VisibleSlice& visible = slice();
    SetCaretPos(horizontalMargin + visible.xOf(model_.cursor()), topMargin);
    if (composing_)
        placeComposition();
}

// The input method's composition window stands at the caret, in our font.
void TextField::Impl::placeComposition() {
    const ImeContext ime(window_);
    if (ime.context_ == nullptr)
        return;
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = {horizontalMargin + slice().xOf(model_.cursor()), topMargin};
    ImmSetCompositionWindow(ime.context_, &form);
    LOGFONTW logFont{};
    if (GetObjectW(font(), sizeof logFont, &logFont) != 0)
        ImmSetCompositionFontW(ime.context_, &logFont);
}

// ---- Painting --------------------------------------------------------------------------------

void TextField::Impl::paintInto(HDC target) {
    RECT client{};
    GetClientRect(window_, &client);
    {
        // The inner block ends the buffer's life, and with it makes the copy to the target, before
        // the caller reaches EndPaint.
        const PaintBuffer buffer(target, int(client.right), int(client.bottom));
        const HDC dc = buffer.get();
        const HGDIOBJ oldFont = SelectObject(dc, font());
        fillBackground(dc, client);
        const RECT textRect{horizontalMargin, 0, client.right - horizontalMargin, client.bottom};
        drawText(dc, slice(), textRect);
        SelectObject(dc, oldFont);
    }
}

// The owner chooses the colours as it does for an edit control: through
// WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC when read-only or disabled.
void TextField::Impl::fillBackground(HDC dc, const RECT& client) const {
    const bool enabled = IsWindowEnabled(window_) != FALSE;
    const bool plain = enabled && !model_.isReadOnly();
    const UINT message = plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
    // Defaults come first, so that the parent can replace them on the DC while it handles the
    // message. A null answer means it chose no brush.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(plain ? COLOR_WINDOW : COLOR_BTNFACE));
    HBRUSH brush = nullptr;
    if (const HWND parent = GetParent(window_))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(window_)));
    if (brush == nullptr)
        brush = GetSysColorBrush(plain ? COLOR_WINDOW : COLOR_BTNFACE);
    FillRect(dc, &client, brush);
    // Set after the parent was asked, so a disabled field is grey whatever text colour the parent
    // chose.
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
}

void TextField::Impl::drawText(HDC dc, const VisibleSlice& visible, const RECT& textRect) const {
    const auto n = visible.shown.size();
    if (n == 0)
        return;
    // Each character where the measurement put it, so that the selection and
    // the caret line up with the glyphs.
    std::vector<int> advances(n);
    // The slice holds running right edges, while ExtTextOutW wants single widths: edges of 7, 15
    // and 20 become 7, 8 and 5.
    for (std::size_t i = 0; i < n; ++i)
        advances[i] = visible.ends[i] - (i > 0 ? visible.ends[i - 1] : 0);
    const auto* text = reinterpret_cast<const wchar_t*>(visible.shown.data());
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, textRect.left, topMargin, ETO_CLIPPED, &textRect, text, UINT(n),
                advances.data());

    // A field without focus hides its selection, as the edit control does
    // unless ES_NOHIDESEL asks it not to.
    const bool shown = focused_ || (GetWindowLongPtrW(window_, GWL_STYLE) & ES_NOHIDESEL) != 0;
    if (!shown || !model_.hasSelection())
        return;
    // Cuts the selection to the part shown. With characters 10 to 30 visible and 5 to 14 selected,
    // the band covers 10 to 14, which is 4 characters from index 0 of the slice.
    const std::size_t from = std::max(model_.selectionStart(), visible.start);
    const std::size_t to = std::min(model_.selectionEnd(), visible.end());
    if (to <= from)
        return;
    RECT band{textRect.left + visible.xOf(from), topMargin, textRect.left + visible.xOf(to),
              topMargin + lineHeight_};
    IntersectRect(&band, &band, &textRect);
    // The selected characters are drawn a second time over the band in the highlight colour. They
    // start at the same x and use the same widths, so they land exactly on the first drawing, and
    // the band clips them.
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    const std::size_t first = from - visible.start;
    ExtTextOutW(dc, textRect.left + visible.xOf(from), topMargin, ETO_CLIPPED, &band, text + first,
                UINT(to - from), advances.data() + first);
}

// ---- Keyboard --------------------------------------------------------------------------------

bool TextField::Impl::onKeyDown(UINT key) {
    const std::optional<FieldCommand> command = commandOf(key, currentModifiers());
    if (command)
        model_.run(*command);
    return command.has_value();
}

void TextField::Impl::onChar(char16_t c) {
    // A character outside the BMP arrives as two WM_CHARs; a half without
    // its other half is no character and is dropped.
    if (pendingHigh_ != 0) {
        // Cleared whatever follows: if the new unit is not a low surrogate, the stored half is
        // lost and the new unit is handled on its own below.
        const char16_t high = std::exchange(pendingHigh_, 0);
        if (isLowSurrogate(c)) {
            // Joins the halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            typeCodePoint(0x10000 + ((char32_t(high) - 0xd800) << 10) + (char32_t(c) - 0xdc00));
            return;
        }
    }
    if (isHighSurrogate(c)) {
        pendingHigh_ = c;
        return;
    }
    // Backspace, and Ctrl+Backspace as the keyboard translates it.
    if (c == 0x08) {
        model_.run(FieldCommand::Backspace);
        return;
    }
    if (c == 0x7f) {
        model_.run(FieldCommand::DeleteWordBack);
        return;
    }
    if (!isLowSurrogate(c))
        typeCodePoint(c);
}

void TextField::Impl::typeCodePoint(char32_t c) {
    // Control characters (Ctrl+letters, Tab, Return, Escape) are keys, not text.
    if (model_.isReadOnly() || c > 0x10ffff || !unicode::isPrintable(c))
        return;
    char16_t units[2];
    std::size_t n = 1;
    // The reverse of the joining in onChar: 0x1F600 less 0x10000 is 0xF600, whose upper part 0x3D
    // gives 0xD83D and whose lower ten bits 0x200 give 0xDE00. The limit of 0x10ffff above keeps
    // both halves in their ranges.
    if (c >= 0x10000) {
        units[0] = char16_t(0xd800 + ((c - 0x10000) >> 10));
        units[1] = char16_t(0xdc00 + ((c - 0x10000) & 0x3ff));
        n = 2;
    } else {
        units[0] = char16_t(c);
    }
    model_.typeText(wideView({units, n}));
}

// ---- Mouse -----------------------------------------------------------------------------------

std::size_t TextField::Impl::positionFor(int clientX) {
    const int x = clientX - horizontalMargin;
    const VisibleSlice& visible = slice();
    const int width = textWidth();
    // Past the right edge: one character beyond the last one shown.
    if (x > width)
        return model_.nextCharacter(positionAt(model_, visible, width));
    return positionAt(model_, visible, x);
}

void TextField::Impl::onMouseDown(int x, bool extend) {
    // SetFocus sends WM_SETFOCUS before it returns, so the caret already exists when moveCursor
    // has it placed.
    if (GetFocus() != window_)
        SetFocus(window_);
    model_.moveCursor(positionFor(x), extend);
    selecting_ = true;
    // With the capture, moves and the release still arrive when the pointer has left the field.
    SetCapture(window_);
}

void TextField::Impl::onMouseMove(int x) {
    model_.moveCursor(positionFor(x), true);
    // Outside the text, the timer repeats the move while the pointer rests, as no WM_MOUSEMOVE
    // comes then. Setting a timer that already runs only restarts it, and killing one that does
    // not run has no effect.
    const bool outside = x < horizontalMargin || x > horizontalMargin + textWidth();
    if (outside)
        SetTimer(window_, autoScrollTimer, autoScrollMs, nullptr);
    else
        KillTimer(window_, autoScrollTimer);
}

// Runs on each timer tick and feeds the pointer's present position to onMouseMove, which extends
// the selection and decides whether the timer goes on.
void TextField::Impl::onAutoScroll() {
    POINT at{};
    if (!selecting_ || !GetCursorPos(&at) || !ScreenToClient(window_, &at)) {
        KillTimer(window_, autoScrollTimer);
        return;
    }
    onMouseMove(int(at.x));
}

void TextField::Impl::endMouseSelection() {
    if (!selecting_)
        return;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back to this method;
    // the nested call then returns at the test above.
    selecting_ = false;
    KillTimer(window_, autoScrollTimer);
    if (GetCapture() == window_)
        ReleaseCapture();
}

void TextField::Impl::onDoubleClick(int x) {
    // An empty text has no character under the pointer to select a word from.
    if (model_.length() == 0)
        return;
    model_.selectWordAt(characterAt(slice(), x - horizontalMargin));
}

void TextField::Impl::onContextMenu(LPARAM at) {
    if (GetFocus() != window_)
        SetFocus(window_);
    // Screen coordinates, read as signed numbers because a monitor left of or above the main one
    // has negative ones.
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // From the keyboard (Shift+F10, the menu key): at the caret.
    if (point.x == -1 && point.y == -1) {
        point = {horizontalMargin + slice().xOf(model_.cursor()), topMargin + lineHeight_};
        ClientToScreen(window_, &point);
    }
    showFieldMenu(window_, point, model_, TextFieldClipboard::hasText());
}

// ---- Focus, font, input methods, read-only ----------------------------------------------------

void TextField::Impl::onFocus(bool focused) {
    // Set before createCaret, because placeCaret does nothing while the flag is false.
    focused_ = focused;
    // A half character typed before the focus moved must not join with one typed after it.
    pendingHigh_ = 0;
    if (focused) {
        createCaret();
    } else {
        endMouseSelection();
        DestroyCaret();
    }
    InvalidateRect(window_, nullptr, FALSE);
    notifyParent(focused ? EN_SETFOCUS : EN_KILLFOCUS);
}

void TextField::Impl::createCaret() {
    UINT caretWidth = 1;
    SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caretWidth, 0);
    // The width stays 1 when the setting cannot be read. It is kept above 0 because CreateCaret
    // takes 0 to mean the system's border width.
    CreateCaret(window_, nullptr, int(std::max(caretWidth, 1U)), lineHeight_);
    placeCaret();
    // A new caret starts hidden, so it is shown once it has been placed.
    ShowCaret(window_);
}

// Takes over the owner's font without owning it: the field does not delete it, and the owner must
// keep it alive while it is set. Null falls back to the stock GUI font.
void TextField::Impl::onFont(HFONT newFont, bool redraw) {
    font_ = newFont;
    {
        const FontDc dc(window_, font());
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc.get(), &metrics);
        lineHeight_ = int(metrics.tmHeight);
    }
    slice_.reset();
    // A caret's height is fixed when it is created, so a new line height needs a new caret. That
    // is why the font is measured first.
    if (focused_) {
        DestroyCaret();
        createCaret();
    }
    scrollToCaret();
    if (redraw)
        InvalidateRect(window_, nullptr, FALSE);
}

void TextField::Impl::onImeComposition(LPARAM what) {
    if ((what & GCS_RESULTSTR) == 0)
        return;
    const ImeContext ime(window_);
    if (ime.context_ == nullptr)
        return;
    // The first call asks for the size, which is in bytes: 6 bytes make a string of 3 units. A
    // negative value reports an error and 0 an empty result, and both end here.
    const LONG bytes = ImmGetCompositionStringW(ime.context_, GCS_RESULTSTR, nullptr, 0);
    if (bytes <= 0)
        return;
    std::u16string result(std::size_t(bytes) / sizeof(char16_t), u'\0');
    ImmGetCompositionStringW(ime.context_, GCS_RESULTSTR, result.data(), DWORD(bytes));
    if (!model_.isReadOnly())
        model_.typeText(wideView(result));
}

void TextField::Impl::setReadOnly(bool readOnly) {
    model_.setReadOnly(readOnly);
    // The style bit is kept in step with the model, so code that reads the window's style sees the
    // same state as isReadOnly.
    LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    style = readOnly ? (style | ES_READONLY) : (style & ~LONG_PTR(ES_READONLY));
    SetWindowLongPtrW(window_, GWL_STYLE, style);
    // No input method composes into a field that takes no text.
    ImmAssociateContextEx(window_, nullptr, readOnly ? 0 : IACE_DEFAULT);
    InvalidateRect(window_, nullptr, FALSE);
}

// ---- Messages of the edit control ------------------------------------------------------------

LRESULT TextField::Impl::getText(std::size_t capacity, wchar_t* out) const {
    if (capacity == 0 || out == nullptr)
        return 0;
    const TextView text = model_.view();
    // The capacity counts the terminator: with room for 5 units, a text of 10 gives 4 units and a
    // zero, and the method returns 4.
    const std::size_t n = std::min(text.size(), capacity - 1);
    auto* to = reinterpret_cast<char16_t*>(out);
    if (text.isLatin1)
        widenInto(to, text.latin1.substr(0, n));
    else
        std::memcpy(to, text.utf16.data(), n * sizeof(char16_t));
    to[n] = 0;
    return LRESULT(n);
}

// As EM_SETSEL: a start of -1 removes the selection, an end of -1 means the
// end of the text, and the caret goes to the end given.
void TextField::Impl::setSelectionFromMessage(WPARAM start, LPARAM end) {
    // Cut to 32 bits first, so that a -1 sent as 0xffffffff without sign extension is still
    // negative in a 64-bit program.
    const auto first = static_cast<std::ptrdiff_t>(static_cast<int>(start));
    const auto last = static_cast<std::ptrdiff_t>(static_cast<int>(end));
    model_.separateUndo();
    if (first < 0) {
        model_.deselect();
        return;
    }
    const std::size_t cursor = last < 0 ? model_.length() : std::size_t(last);
    model_.setCursorAndAnchor(cursor, std::size_t(first));
}

LRESULT TextField::Impl::positionOf(std::size_t pos) {
    const VisibleSlice& visible = slice();
    // A character scrolled out of view has no position and gives -1. The slice's end is allowed,
    // so the place right after the last character shown can be asked for.
    if (pos < visible.start || pos > visible.end())
        return -1;
    return MAKELRESULT(horizontalMargin + visible.xOf(pos), topMargin);
}

std::u16string TextField::Impl::accessibleValue() const {
    const std::size_t n = model_.length();
    if (n <= accessibleValueLimit)
        return model_.slice(0, n);
    // A long text is cut and marked with an ellipsis. If the last unit kept is the first half of a
    // surrogate pair, it is dropped too, so the value does not end in half a character.
    std::size_t shown = accessibleValueLimit;
    if (isHighSurrogate(model_.at(shown - 1)))
        --shown;
    return model_.slice(0, shown) + u'\u2026';
}

bool TextField::Impl::setAccessibleValue(std::u16string_view value) {
    if (model_.isReadOnly())
        return false;
    // With everything selected, the insertion replaces the whole text. The false returned above
    // tells the caller that a read-only field was left as it was.
    model_.selectAll();
    model_.insert(wideView(value));
    return true;
}

// ---- TextField -------------------------------------------------------------------------------

void TextField::registerClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // The constructor comes through here for every field, so a class that exists already is left
    // alone.
    if (GetClassInfoExW(instance, className, &existing))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Without CS_DBLCLKS Windows would send a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK,
    // and onDoubleClick would not run.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Impl::windowProc;
    // Room for the Impl pointer that windowProc keeps at offset 0.
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

TextField::TextField(HWND parent, int id, const RECT& bounds, HINSTANCE instance)
    : impl_(std::make_unique<Impl>()) {
    registerClass(instance);
    // The Impl travels as the create parameter and windowProc fills in window_ during this call.
    // For a child window the menu argument carries the control id, which notifyParent reads back.
    CreateWindowExW(WS_EX_CLIENTEDGE, className, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                    bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                    parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                    impl_.get());
}

TextField::~TextField() {
    // Done while impl_ is still alive, because destroying the window sends messages that
    // windowProc passes to it. If the parent took the window down earlier, window_ is already
    // null.
    if (impl_->window_ != nullptr)
        DestroyWindow(impl_->window_);
}

HWND TextField::handle() const {
    return impl_->window_;
}

void TextField::setFont(HFONT font) {
    // Goes through the message, so a direct call and a WM_SETFONT from outside take the same path
    // through onFont.
    SendMessageW(impl_->window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

const LineEditModel& TextField::model() const {
    return impl_->model_;
}

TextView TextField::text() const {
    return impl_->model_.view();
}

void TextField::setText(TextChunk text) {
    // The repaint, the scrolling and EN_CHANGE follow from the model's call to fieldChanged, so
    // nothing more is done here.
    impl_->model_.setText(std::move(text));
}
