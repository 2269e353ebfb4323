/*
 * Draws a coloured container window and relays the messages its child controls send. The caption
 * is kept as the window's own text, and the colour, font and bevel in the object; the setters
 * change these and invalidate, and paint reads them back to draw the whole client area. Control
 * notifications go up one level at a time, so with nested panels every level passes them on in
 * turn.
 */
#include "Panel.h"

#include "Handles.h"
#include "WindowProc.h"

#include <string>

namespace {

constexpr wchar_t className[] = L"PngBase64Panel";

} // namespace

void Panel::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = routeToOwner<Panel>;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass); // fails harmlessly when already registered
}

Panel::Panel(HWND parent, Bevel bevel, HINSTANCE instance)
    : bevel_(bevel)
    , color_(GetSysColor(COLOR_BTNFACE)) {
    // Tab and the arrow keys go through a panel to the controls inside it.
    CreateWindowExW(WS_EX_CONTROLPARENT, className, L"",
                    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                    nullptr, instance, this);
}

Panel::~Panel() {
    if (window_) {
        // DestroyWindow sends its messages before it returns, so the window's user data is zeroed
        // ahead of that call, not after it.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void Panel::setCaption(std::wstring_view caption) {
    SetWindowTextW(window_, std::wstring(caption).c_str());
    InvalidateRect(window_, nullptr, TRUE);
}

void Panel::setColor(COLORREF color) {
    color_ = color;
    InvalidateRect(window_, nullptr, TRUE);
}

void Panel::setFont(HFONT font) {
    font_ = font;
    InvalidateRect(window_, nullptr, TRUE);
}

LRESULT Panel::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_PAINT: {
        const PaintScope scope(window_);
        paint(scope.dc());
        return 0;
    }
    case WM_PRINTCLIENT:
        paint(reinterpret_cast<HDC>(wParam));
        return 0;
    // The parent's result is handed back to the child, since the answer to some notifications
    // tells the sender what to do next.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
        return SendMessageW(GetParent(window_), message, wParam, lParam);
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void Panel::paint(HDC dc) const {
    RECT client;
    GetClientRect(window_, &client);
    // The stock DC brush paints in whatever colour was last set on the DC, so the colour goes in
    // before FillRect and there is no brush to delete.
    SetDCBrushColor(dc, color_);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    if (bevel_ == Bevel::Raised)
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
    const int length = GetWindowTextLengthW(window_);
    if (length == 0)
        return;
    // One unit more than the length, for the terminator GetWindowTextW writes; the resize drops it
    // again. A caption of 5 units is read into 6.
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window_, caption.data(), length + 1);
    caption.resize(static_cast<std::size_t>(length));
    const SelectScope font(dc,
                           font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(dc, caption.c_str(), length, &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
