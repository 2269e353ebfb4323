#pragma once

// Every text the window shows a user, in one table, as UTF-8: captions,
// messages, menu entries and the dialogs' filter. The captions are English
// and the window's own messages Korean, as users of the classic tool know
// them. Errors of the layers below carry their own tables (SysError,
// PngError, PictureError).

#include <cstdint>
#include <string>
#include <string_view>

enum class WindowText {
    // The window and its controls.
    Caption, // %1: the home page address
    EncoderImage,
    DecoderImage,
    Base64String,
    ClipBoardCopy,
    Encoder,
    Decoder,
    DecoderImageSave,
    FileFilterName, // the one entry of the open and save dialogs' filter
    // The window's own messages.
    NoText,               // the text field holds no Base64 text to decode
    NotPng,               // the text does not decode to a PNG picture
    NothingHeld,          // there is no decoded picture to save or copy
    NoPictureOnClipboard, // "Paste picture" found no picture on the clipboard
    // Errors the window's commands raise themselves.
    CannotOpenClipboard, // %1: the system's reason
    OutOfResources,
    UnknownError, // an exception that carries no text
    // Menus and shortcuts beyond the four buttons.
    PastePicture,
    CopyPicture,
    CopyAsDataUri,
    CopyAsHtml,
    CopyAsCss,
    CopyAsMarkdown,
    EncodeOptimized, // a picture file written as the smallest PNG, then encoded
    // The decoded picture dragged out as a file.
    DraggedFileName,
    // A picture box's tooltip: %1 the format, %2 x %3 its size, %4 the bytes,
    // %5 the characters of their text.
    PictureToolTip,
};

std::string_view windowText(WindowText text);

// The file name pattern of the dialogs' filter entry.
inline constexpr char fileFilterPattern[] = "*.png";
inline constexpr char fileDefaultSuffix[] = "png";
inline constexpr char homePageAddress[] = "https://github.com/pngbase64/pngbase64";

// "PNG Image Base64 Encoder / Decoder (<home page>)".
std::string mainWindowCaption();

// The application title: the executable's file name without its directory,
// cut before its first full stop, every character after the first in lower
// case ("C:\Tools\PictureTool.exe" gives "Picturetool"). UTF-8 in and out.
std::string applicationTitle(std::string_view executablePath);

// The text the error report shows for a message: a full stop is added when
// the last character comes after the full stop in character order.
std::string errorReportText(std::string_view message);

// A picture box's tooltip: its format, size and what its text will take.
std::string pictureToolTip(std::string_view format, std::uint32_t width, std::uint32_t height,
                           std::uint64_t bytes);
