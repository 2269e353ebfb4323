#pragma once

// One window procedure for the classes whose windows each belong to one C++
// object: the object passed as CreateWindowExW's last argument gets every
// message through its handle() from WM_NCCREATE on, and its window_ is the
// window until WM_NCDESTROY. An owner class declares
//     template <class> friend LRESULT CALLBACK routeToOwner(HWND, UINT, WPARAM, LPARAM);

#include <windows.h>

template <class Owner>
LRESULT CALLBACK routeToOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created =
            static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        owner->window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return owner->handle(message, wParam, lParam);
}
