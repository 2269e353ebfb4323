#pragma once

// What the window asks of the user through the system's own modal windows:
// the file dialogs and the message box. The window calls this seam instead
// of the system directly, so a test can answer the dialogs and read the
// messages while the rest of the window runs for real.

#include "FrontEnd.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

class WindowSeam {
public:
    virtual ~WindowSeam() = default;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(HWND owner,
                                                            const FileRequest& request) = 0;
    virtual void showMessage(HWND owner, const Message& message) = 0;
};

// The system's common file dialogs and MessageBoxW. Both dialogs start in
// the folder used last by either of them.
class SystemSeam final : public WindowSeam {
public:
    std::optional<std::filesystem::path> chooseFile(HWND owner,
                                                    const FileRequest& request) override;
    void showMessage(HWND owner, const Message& message) override;

private:
    std::wstring folder_;
};

// The filter string of the file dialogs: "name (pattern)", NUL, pattern,
// NUL, NUL.
std::wstring dialogFilter(const FileRequest& request);
