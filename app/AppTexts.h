#pragma once

// The window's own messages, in one table. They are Korean, as users of the
// classic tool know them.

#include <QString>

enum class AppMessage {
    NoText,               // the text field holds no Base64 text to decode
    NotPng,               // the text does not decode to a PNG picture
    NothingHeld,          // there is no decoded picture to save
    NoPictureOnClipboard, // "Paste picture" found no picture on the clipboard
};

QString appText(AppMessage message);
