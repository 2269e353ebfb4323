/*
 * Shows a picture in a child window by converting its visible part to a 32-bit bitmap and copying
 * that to the screen. setPicture stores the picture and invalidates the window; the conversion
 * waits until WM_PAINT or WM_PRINTCLIENT reaches paint. No converted bitmap is kept between
 * paints, so each paint reads the pixels from picture_ again.
 */
#include "PictureBox.h"

#include "Handles.h"
#include "WindowProc.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr wchar_t className[] = L"PngBase64PictureBox";

// One channel of a colour laid over white with `alpha`.
std::uint8_t overWhite(std::uint8_t channel, std::uint8_t alpha) {
    // The 127 rounds the division to the nearest value. Channel 100 with alpha 128 gives (12800 +
    // 32385 + 127) / 255 = 177. Alpha 255 returns the channel unchanged and alpha 0 returns 255,
    // so the result always fits in a byte.
    return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Pixel x of a row as blue, green, red, unused: the order of a 32-bit DIB.
std::uint32_t dibPixel(const Picture& picture, const std::uint8_t* row, std::uint32_t x) {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    switch (picture.format()) {
    case PixelFormat::Rgba8: {
        const std::uint8_t* p = row + std::size_t{x} * 4;
        red = overWhite(p[0], p[3]);
        green = overWhite(p[1], p[3]);
        blue = overWhite(p[2], p[3]);
        break;
    }
    case PixelFormat::Rgb8: {
        const std::uint8_t* p = row + std::size_t{x} * 3;
        red = p[0];
        green = p[1];
        blue = p[2];
        break;
    }
    case PixelFormat::Gray8:
        red = green = blue = row[x];
        break;
    }
    // Red 0x11, green 0x22 and blue 0x33 make 0x00112233, which a little-endian machine stores as
    // the bytes 33 22 11 00.
    return std::uint32_t{blue} | std::uint32_t{green} << 8 | std::uint32_t{red} << 16;
}

} // namespace

void PictureBox::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = routeToOwner<PictureBox>;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass); // fails harmlessly when already registered
}

PictureBox::PictureBox(HWND parent, HINSTANCE instance) {
    CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, instance,
                    this);
}

PictureBox::~PictureBox() {
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void PictureBox::setPicture(const Picture& picture) {
    picture_ = picture;
    InvalidateRect(window_, nullptr, TRUE);
}

LRESULT PictureBox::handle(UINT message, WPARAM wParam, LPARAM lParam) {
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
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

// Only the part of the picture the box shows is blended, so painting costs
// the box's size whatever the picture's.
void PictureBox::paint(HDC dc) const {
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (picture_.empty())
        return;
    // The client size is raised to at least 0 before the cast, because a negative value would turn
    // into a huge unsigned one. A picture of 1000 by 50 in a box of 300 by 200 gives 300 by 50.
    const auto width = static_cast<int>(std::min<std::uint32_t>(
        picture_.width(), static_cast<std::uint32_t>(std::max<LONG>(client.right, 0))));
    const auto height = static_cast<int>(std::min<std::uint32_t>(
        picture_.height(), static_cast<std::uint32_t>(std::max<LONG>(client.bottom, 0))));
    if (width == 0 || height == 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const BitmapHandle bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const MemoryDcHandle memory(CreateCompatibleDC(dc));
    if (!bitmap || !memory || !bits)
        return; // nothing to paint with; the box stays white
    // Rows of a 32-bit DIB need no padding, so one pointer can run through the whole bitmap
    // without being set again for each row.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture_.row(static_cast<std::uint32_t>(y));
        for (int x = 0; x < width; ++x)
            *out++ = dibPixel(picture_, row, static_cast<std::uint32_t>(x));
    }
    // Declared after the bitmap and the memory DC, so it is destroyed before them; GDI does not
    // delete a bitmap that is still selected into a DC.
    const SelectScope selected(memory.get(), bitmap.get());
    BitBlt(dc, 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
}
