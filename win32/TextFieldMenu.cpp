#include "TextFieldMenu.h"

#include <memory>
#include <type_traits>

namespace {

struct MenuText {
    FieldMenuItem item;
    const wchar_t* text;
    bool separatorBefore;
};

// The standard edit menu's entries and their texts.
constexpr MenuText menuTexts[] = {
    {FieldMenuItem::Undo, L"&Undo", false},     {FieldMenuItem::Cut, L"Cu&t", true},
    {FieldMenuItem::Copy, L"&Copy", false},     {FieldMenuItem::Paste, L"&Paste", false},
    {FieldMenuItem::Delete, L"&Delete", false}, {FieldMenuItem::SelectAll, L"Select &All", true},
};

// Menu command ids start above zero: TrackPopupMenu returns 0 for none.
UINT idOf(FieldMenuItem item) {
    return UINT(item) + 1;
}

struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

} // namespace

std::vector<FieldMenuEntry> fieldMenuEntries(const LineEditModel& model, bool clipboardHasText) {
    const bool editable = !model.isReadOnly();
    const bool selected = model.hasSelection();
    std::vector<FieldMenuEntry> entries;
    for (const MenuText& t : menuTexts) {
        bool enabled = false;
        switch (t.item) {
        case FieldMenuItem::Undo:
            enabled = editable && model.isUndoAvailable();
            break;
        case FieldMenuItem::Cut:
        case FieldMenuItem::Delete:
            enabled = editable && selected;
            break;
        case FieldMenuItem::Copy:
            enabled = selected;
            break;
        case FieldMenuItem::Paste:
            enabled = editable && clipboardHasText;
            break;
        case FieldMenuItem::SelectAll:
            enabled = model.length() > 0 && model.selectionLength() < model.length();
            break;
        }
        entries.push_back({t.item, t.text, enabled, t.separatorBefore});
    }
    return entries;
}

void runFieldMenuItem(LineEditModel& model, FieldMenuItem item) {
    switch (item) {
    case FieldMenuItem::Undo:
        model.run(FieldCommand::Undo);
        break;
    case FieldMenuItem::Cut:
        model.run(FieldCommand::Cut);
        break;
    case FieldMenuItem::Copy:
        model.run(FieldCommand::Copy);
        break;
    case FieldMenuItem::Paste:
        model.run(FieldCommand::Paste);
        break;
    case FieldMenuItem::Delete:
        if (!model.isReadOnly())
            model.removeSelection();
        break;
    case FieldMenuItem::SelectAll:
        model.run(FieldCommand::SelectAll);
        break;
    }
}

void showFieldMenu(HWND window, POINT at, LineEditModel& model, bool clipboardHasText) {
    const MenuHandle menu(CreatePopupMenu());
    if (!menu)
        return;
    const std::vector<FieldMenuEntry> entries = fieldMenuEntries(model, clipboardHasText);
    for (const FieldMenuEntry& e : entries) {
        if (e.separatorBefore)
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu.get(), MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED), idOf(e.item),
                    e.text);
    }
    const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY;
    const auto chosen = UINT(TrackPopupMenu(menu.get(), flags, at.x, at.y, 0, window, nullptr));
    for (const FieldMenuEntry& e : entries) {
        if (e.enabled && idOf(e.item) == chosen)
            runFieldMenuItem(model, e.item);
    }
}
