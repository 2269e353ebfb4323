#pragma once

// A panel: a child window that holds other controls, filled with its colour,
// with an optional one-pixel raised bevel and a caption centred in it. It
// passes its children's notifications on to its parent, so the main window
// hears every button wherever it sits.

#include <windows.h>

#include <string_view>

class Panel {
public:
    enum class Bevel { None, Raised };

    static void registerClass(HINSTANCE instance);

    Panel(HWND parent, Bevel bevel, HINSTANCE instance);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    HWND handle() const { return window_; }
    void setCaption(std::wstring_view caption);
    void setColor(COLORREF color);
    void setFont(HFONT font);

private:
    template <class> friend LRESULT CALLBACK routeToOwner(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc) const;

    HWND window_ = nullptr;
    Bevel bevel_;
    COLORREF color_;
    HFONT font_ = nullptr;
};
