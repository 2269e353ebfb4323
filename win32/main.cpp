// The Windows program: the window, a file named on the command line encoded
// as the window opens, and the message loop.

#include "CommandLine.h"
#include "Files.h"
#include "LibrarySearch.h"
#include "MainWindow.h"
#include "WindowSeam.h"

#include <ole2.h>
#include <windows.h>

#include <cstdio>

namespace {

// COM on the window's thread, for screen readers reaching the text field.
class OleScope {
public:
    OleScope()
        : ok_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleScope() {
        if (ok_)
            OleUninitialize();
    }
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;

private:
    bool ok_;
};

} // namespace

int main(int argc, char* argv[]) {
    useSystemLibraryFolderOnly();
    const OleScope ole;
    const StartUp start = readCommandLine(commandLineArguments(argc, argv));
    if (start.printVersionAndQuit) {
        std::printf("PngBase64 %s\n", PNGB64_VERSION);
        return 0;
    }
    SystemSeam seam;
    TForm1 form(GetModuleHandleW(nullptr), seam);
    ShowWindow(form.handle(), SW_SHOWDEFAULT);
    UpdateWindow(form.handle());
    if (start.fileToEncode)
        form.encodeOnStart(*start.fileToEncode);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.preTranslateMessage(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
