#pragma once

// A picture box: shows its Picture at its natural size from the top-left
// corner, laid over white and cut at the box's edges. It keeps the picture
// alive for as long as it shows it.

#include "Picture.h"

#include <windows.h>

class PictureBox {
public:
    static void registerClass(HINSTANCE instance);

    PictureBox(HWND parent, HINSTANCE instance);
    ~PictureBox();
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    HWND handle() const { return window_; }
    const Picture& picture() const { return picture_; }
    void setPicture(const Picture& picture);

    // Paints the box's visible part into `dc`; also serves WM_PRINTCLIENT.
    void paint(HDC dc) const;

private:
    template <class> friend LRESULT CALLBACK routeToOwner(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    Picture picture_;
};
