#pragma once

// What the window's commands ask of the window they run in: one small
// interface in standard types that each toolkit's window implements (the Qt
// window on Linux, the Win32 window on Windows), and that tests script.

#include "FieldText.h"
#include "LargeBuffer.h"
#include "Picture.h"
#include "TextForms.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class PictureSide {
    Encoder, // the picture the text was made from
    Decoder, // the picture the text decoded to
};

// What a file dialog is asked for: one filter entry (a name and a pattern
// such as "*.png"), the suffix added to a typed name without one.
struct FileRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string filterName;
    std::string filterPattern;
    std::string defaultSuffix;
    bool confirmOverwrite = false; // save: ask before replacing an existing file
};

// A modal box with one OK button and the application title as its caption.
struct Message {
    enum class Kind {
        Plain, // the window's own messages: no icon
        Error, // the error report: the error icon
    };
    Kind kind = Kind::Plain;
    std::string title;
    std::string text;
};

// A picture another program put on the clipboard: its PNG file bytes where it
// offers them, else its pixels; neither when it holds no picture.
struct ClipboardPicture {
    std::optional<LargeBuffer> png;
    Picture picture;
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Shows the picture at its natural size, its tooltip beside it.
    virtual void showPicture(PictureSide side, const Picture& picture,
                             const std::string& toolTip) = 0;
    virtual void setDecoderBoxVisible(bool visible) = 0;

    // The field's text, valid until the field changes.
    virtual TextView fieldText() const = 0;
    // A new text: no undo history, the caret at its start.
    virtual void setFieldText(TextChunk text) = 0;

    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileRequest& request) = 0;
    virtual void showMessage(const Message& message) = 0;

    // Replaces the clipboard's content with a copy of the field's whole text,
    // in the field's own form, with `words` around it for the forms people
    // paste (none for the plain text); the whole is built only when another
    // program asks for it. Throws ClipboardError(CannotOpen) when the
    // clipboard cannot be had, std::bad_alloc or SysError when memory runs out.
    virtual void putFieldTextOnClipboard(const PasteWords& words) = 0;
    virtual void putPictureOnClipboard(std::vector<std::uint8_t> png, const Picture& picture) = 0;
    virtual ClipboardPicture clipboardPicture() = 0;

    // The wait cursor while a command works; calls nest.
    virtual void beginBusy() = 0;
    virtual void endBusy() = 0;

    // The running program's file, for the application title.
    virtual std::string executablePath() const = 0;
};

// The wait cursor for as long as it lives.
class BusyScope {
public:
    explicit BusyScope(FrontEnd& front)
        : front_(front) {
        front_.beginBusy();
    }
    ~BusyScope() { front_.endBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    FrontEnd& front_;
};
