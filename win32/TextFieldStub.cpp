// A stand-in for the text field until its real implementation is in the
// tree: a child window that holds the text in the field's model and shows
// its start. It edits nothing; the window and its tests need only the text.

#include "TextField.h"

#include "Handles.h"

#include <algorithm>
#include <string>

namespace {

constexpr wchar_t className[] = L"PngBase64TextFieldStub";

} // namespace

struct TextField::Impl {
    HWND window = nullptr;
    HFONT font = nullptr;
    LineEditModel model;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* impl =
                static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            impl->window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
        }
        auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (impl && message == WM_NCDESTROY) {
            impl->window = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        } else if (impl && message == WM_PAINT) {
            const PaintScope scope(window);
            impl->paint(scope.dc());
            return 0;
        } else if (message == WM_GETDLGCODE) {
            return DLGC_WANTCHARS | DLGC_WANTARROWS;
        } else if (message == WM_LBUTTONDOWN) {
            SetFocus(window);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void paint(HDC dc) const {
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
        constexpr std::size_t shown = 256;
        const std::size_t count = std::min(model.length(), shown);
        std::wstring start;
        for (std::size_t i = 0; i < count; ++i)
            start.push_back(static_cast<wchar_t>(model.at(i)));
        const SelectScope selected(dc, font ? static_cast<HGDIOBJ>(font)
                                            : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        InflateRect(&client, -3, 0);
        DrawTextW(dc, start.c_str(), static_cast<int>(start.size()), &client,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
};

void TextField::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Impl::windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

TextField::TextField(HWND parent, int id, const RECT& bounds, HINSTANCE instance)
    : impl_(std::make_unique<Impl>()) {
    CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, bounds.left, bounds.top,
                    bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, impl_.get());
}

TextField::~TextField() {
    if (impl_->window) {
        SetWindowLongPtrW(impl_->window, GWLP_USERDATA, 0);
        DestroyWindow(impl_->window);
    }
}

HWND TextField::handle() const {
    return impl_->window;
}

void TextField::setFont(HFONT font) {
    impl_->font = font;
    InvalidateRect(impl_->window, nullptr, TRUE);
}

const LineEditModel& TextField::model() const {
    return impl_->model;
}

TextView TextField::text() const {
    return impl_->model.view();
}

void TextField::setText(TextChunk text) {
    impl_->model.setText(std::move(text));
    InvalidateRect(impl_->window, nullptr, TRUE);
}
