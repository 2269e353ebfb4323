#pragma once

// The system clipboard as the text field's model sees it: CF_UNICODETEXT,
// written straight from the field's text into the clipboard's block and read
// in place while the model takes it in. Windows has no primary selection;
// ClipboardKind::Selection puts nothing and gets nothing.

#include "LineEditModel.h"

#include <windows.h>

#include <cstddef>

class TextFieldClipboard : public FieldClipboard {
public:
    // owner: the window that opens the clipboard.
    explicit TextFieldClipboard(HWND owner)
        : owner_(owner) {}

    void put(TextView text, ClipboardKind kind) override;
    Text get(ClipboardKind kind) override;

    // Whether the clipboard holds text, for the context menu's Paste.
    static bool hasText();

private:
    HWND owner_;
};

// Pastes of more characters than this show the busy cursor while they are
// taken in.
inline constexpr std::size_t busyPasteLimit = std::size_t{1} << 20;

// Shows the wait cursor until it goes out of scope.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    HCURSOR previous_;
};
