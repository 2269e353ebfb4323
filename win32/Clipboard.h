#pragma once

// The window's text and pictures on the system's clipboard: the field's text
// as CF_UNICODETEXT (and as the registered "HTML Format" when its words make
// HTML), pictures as PNG bytes (the registered "PNG" format) and
// as CF_DIBV5, and pictures from other programs in any of those forms or as
// CF_DIB.

#include "FieldText.h"
#include "FrontEnd.h"
#include "Picture.h"
#include "TextForms.h"

#include <windows.h>

#include <cstdint>
#include <span>

// Replaces the clipboard's content with `text`, with `words` around it;
// when the words make HTML, also as "HTML Format" (UTF-8 with the header of
// byte offsets other programs read the fragment by).
// Throws ClipboardError(CannotOpen) with the system's reason when another
// program holds the clipboard, std::bad_alloc when memory runs out.
void putTextOnClipboard(HWND owner, TextView text, const PasteWords& words);

// Replaces the clipboard's content with a picture: its PNG file and its pixels.
void putPictureOnClipboard(HWND owner, std::span<const std::uint8_t> png, const Picture& picture);

// The picture the clipboard holds, if any.
ClipboardPicture clipboardPicture(HWND owner);

// A packed DIB (a BITMAPINFOHEADER or a later one, its masks and colours,
// then its pixels) as RGBA rows. An empty picture when the bytes are no DIB
// we can read. Throws PictureError(PictureTooLarge) above the pixel budget.
Picture pictureFromDib(std::span<const std::uint8_t> dib);

// A picture as a packed DIB with a BITMAPV5HEADER: 32 bits, straight alpha.
std::vector<std::uint8_t> dibV5FromPicture(const Picture& picture);
