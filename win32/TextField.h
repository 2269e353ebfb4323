#pragma once

// The long one-line text field as a Win32 child window: our own control over
// the field's model (front/LineEditModel.h), because the system's EDIT
// control cannot hold texts of tens of millions of characters. It paints
// only the visible part of the text, in the window's font.

#include "FieldText.h"
#include "LineEditModel.h"

#include <windows.h>

#include <memory>

class TextField {
public:
    // Registers the window class once per process.
    static void registerClass(HINSTANCE instance);

    // Creates the field as a child of `parent` with the given control id,
    // bounds in the parent's client pixels, and tab stop.
    TextField(HWND parent, int id, const RECT& bounds, HINSTANCE instance);
    ~TextField();
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    HWND handle() const;
    void setFont(HFONT font);

    const LineEditModel& model() const;
    // The whole text, valid until the text changes.
    TextView text() const;
    // A new text from the program: no undo history, the caret at 0 with the
    // start of the text in view, as the system's edit control does.
    void setText(TextChunk text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
