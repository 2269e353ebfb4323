#include "WindowSeam.h"

#include "WideText.h"

#include <commdlg.h>

#include <vector>

std::wstring dialogFilter(const FileRequest& request) {
    const std::wstring pattern = toWide(request.filterPattern);
    std::wstring filter = toWide(request.filterName) + L" (" + pattern + L")";
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    filter += L'\0';
    return filter;
}

std::optional<std::filesystem::path> SystemSeam::chooseFile(HWND owner,
                                                            const FileRequest& request) {
    // Room for the longest path the system's file names allow.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring filter = dialogFilter(request);
    const std::wstring suffix = toWide(request.defaultSuffix);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrInitialDir = folder_.empty() ? nullptr : folder_.c_str();
    dialog.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    dialog.Flags =
        OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    bool chosen = false;
    if (request.mode == FileRequest::Mode::Open) {
        dialog.Flags |= OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameW(&dialog) != FALSE;
    } else {
        dialog.Flags |= OFN_NOREADONLYRETURN;
        if (request.confirmOverwrite)
            dialog.Flags |= OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameW(&dialog) != FALSE;
    }
    if (!chosen)
        return std::nullopt;
    std::filesystem::path file(name.data());
    folder_ = file.parent_path().wstring();
    return file;
}

void SystemSeam::showMessage(HWND owner, const Message& message) {
    const UINT icon = message.kind == Message::Kind::Error ? MB_ICONERROR : 0;
    MessageBoxW(owner, toWide(message.text).c_str(), toWide(message.title).c_str(), MB_OK | icon);
}
