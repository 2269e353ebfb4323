#pragma once

// The main window on Win32: an encoder column and a decoder column side by
// side, the text strip (label, text field, "ClipBoard copy") and the command
// strip. What its commands do is WindowCommands'; this class shows what they
// ask for. File dialogs and message boxes go through the seam it is given.

#include "FrontEnd.h"
#include "Handles.h"
#include "Panel.h"
#include "PictureBox.h"
#include "PictureRegistry.h"
#include "TextField.h"
#include "WindowCommands.h"

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class WindowSeam;

// The ids of the controls and of the commands beyond the four buttons.
enum class CommandId : int {
    Edit1 = 101,
    Button1,
    Button2,
    Button3,
    Button4,
    PastePicture = 201,
    CopyPicture,
    CopyAsDataUri,
    CopyAsHtml,
    CopyAsCss,
    CopyAsMarkdown,
    EncodeOptimized,
};

class TForm1 : private FrontEnd {
public:
    // Creates the window, hidden, at the system's default position.
    TForm1(HINSTANCE instance, WindowSeam& seam);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND handle() const { return window_; }
    // The picture boxes' tooltips.
    HWND toolTip() const { return toolTip_; }
    // Keyboard messages the window takes before they are dispatched: the
    // shortcuts, then Tab, Return and Space among the controls. True when
    // the message was handled.
    bool preTranslateMessage(MSG& message);
    // Encodes `file` once the message loop runs, as a file dropped on the window.
    void encodeOnStart(const std::filesystem::path& file);

    // The controls, in the order the window declares them; all owned by it.
    std::unique_ptr<Panel> Panel1;
    std::unique_ptr<Panel> Panel2;
    std::unique_ptr<TextField> Edit1;
    std::unique_ptr<Panel> Panel3;
    HWND Button2 = nullptr;
    HWND Button3 = nullptr;
    HWND Button1 = nullptr;
    std::unique_ptr<Panel> Panel5;
    std::unique_ptr<Panel> Panel6;
    std::unique_ptr<Panel> Panel7;
    std::unique_ptr<PictureBox> Image2;
    std::unique_ptr<Panel> Panel4;
    std::unique_ptr<Panel> Panel8;
    std::unique_ptr<Panel> Panel9;
    std::unique_ptr<PictureBox> Image1;
    HWND Button4 = nullptr;
    HWND Label1 = nullptr;

    void FormCreate();
    void FormClose();
    void Button1Click() { commands_.copyText(); }
    void Button2Click() { commands_.encode(); }
    void Button3Click() { commands_.decode(); }
    void Button4Click() { commands_.save(); }

    WindowCommands& commands() { return commands_; }
    // Runs a command with the error report as its guard.
    void run(const std::function<void()>& command) { commands_.run(command); }
    std::string executablePath() const override;

private:
    static void registerClass(HINSTANCE instance);
    template <class> friend LRESULT CALLBACK routeToOwner(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void createToolTip();
    void applyFont();
    void arrangeControls();
    void onCommand(int id, int code);
    void onContextMenu(HWND target, POINT at);
    void onDpiChanged(int dpi, const RECT& suggested);
    void onDropFiles(HDROP drop);
    void onActivate(bool active);
    void onClose();
    void runPendingFile();
    bool onSetCursor();
    void clickFocusedButton();
    void setToolTip(const PictureBox& box, const std::string& text);

    // FrontEnd: what the commands ask of the window.
    void showPicture(PictureSide side, const Picture& picture, const std::string& toolTip) override;
    void setDecoderBoxVisible(bool visible) override;
    TextView fieldText() const override;
    void setFieldText(TextChunk text) override;
    std::optional<std::filesystem::path> chooseFile(const FileRequest& request) override;
    void showMessage(const Message& message) override;
    void putFieldTextOnClipboard(const PasteWords& words) override;
    void putPictureOnClipboard(std::vector<std::uint8_t> png, const Picture& picture) override;
    ClipboardPicture clipboardPicture() override;
    void beginBusy() override;
    void endBusy() override;

    HINSTANCE instance_;
    WindowSeam& seam_;
    PictureRegistry pictures_;
    WindowCommands commands_;
    HWND window_ = nullptr;
    HWND toolTip_ = nullptr;
    int dpi_ = 96;
    FontHandle font_;
    AcceleratorHandle shortcuts_;
    int busy_ = 0;
    HWND focus_ = nullptr; // the control that had the focus when the window was left
    std::optional<std::filesystem::path> pendingFile_; // dropped or named at start
};
