#pragma once

// The text field's context menu: the standard edit menu's entries, which of
// them apply to the field as it is, and what each one does.

#include "LineEditModel.h"

#include <windows.h>

#include <vector>

enum class FieldMenuItem { Undo, Cut, Copy, Paste, Delete, SelectAll };

struct FieldMenuEntry {
    FieldMenuItem item;
    const wchar_t* text;
    bool enabled;
    bool separatorBefore;
};

// The entries in menu order, enabled as the field's state allows.
std::vector<FieldMenuEntry> fieldMenuEntries(const LineEditModel& model, bool clipboardHasText);

// Carries out an entry's command on the model.
void runFieldMenuItem(LineEditModel& model, FieldMenuItem item);

// Shows the menu at screen point at, owned by window, and carries out the
// chosen entry.
void showFieldMenu(HWND window, POINT at, LineEditModel& model, bool clipboardHasText);
