#pragma once

// Pictures decoded by the Windows Imaging Component (WIC), the system's own
// codecs for bitmaps, icons and TIFF. Our checks of each format run in
// front/ before the bytes get here.

#include "Picture.h"

#include <windows.h>

#include <cstdint>
#include <span>

// The first frame of `bytes` as tightly packed RGBA rows (alpha not
// premultiplied), when WIC reads them as the container `container` (e.g.
// GUID_ContainerFormatTiff): a file of another format under the name is not
// read. Returns the empty picture when WIC cannot read the bytes. Throws
// PictureError(PictureTooLarge) when the frame's size is above the pixel
// budget (before its pixels are allocated) and SysError(OutOfMemory) when WIC
// or our buffer runs out of memory. Initialises COM on the calling thread for
// the call's length when the thread has not.
Picture decodeWithWic(std::span<const std::uint8_t> bytes, const GUID& container);
