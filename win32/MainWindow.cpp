#include "MainWindow.h"

#include "Clipboard.h"
#include "Dpi.h"
#include "SysError.h"
#include "Texts.h"
#include "WideText.h"
#include "WindowProc.h"
#include "WindowSeam.h"
#include "WindowsPictures.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t className[] = L"PngBase64Form";
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Tab and the arrow keys reach the controls inside the panels.
constexpr DWORD windowExStyle = WS_EX_CONTROLPARENT;
// Posted after a drop or at start: encode the pending file.
constexpr UINT encodePendingFile = WM_APP + 1;

// The window's size at 96 dpi.
constexpr int designWidth = 584;
constexpr int designHeight = 268;

std::wstring text(WindowText which) {
    return toWide(windowText(which));
}

HMENU menuId(CommandId id) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
}

HWND makeButton(HWND parent, WindowText caption, CommandId id, HINSTANCE instance) {
    // A plain push button: the window has no default button.
    return CreateWindowExW(0, WC_BUTTONW, text(caption).c_str(),
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, parent,
                           menuId(id), instance, nullptr);
}

void place(HWND control, const RECT& bounds) {
    SetWindowPos(control, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT rectOf(int left, int top, int width, int height) {
    return {left, top, left + std::max(width, 0), top + std::max(height, 0)};
}

} // namespace

void TForm1::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = routeToOwner<TForm1>;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass); // fails harmlessly when already registered
    Panel::registerClass(instance);
    PictureBox::registerClass(instance);
    TextField::registerClass(instance);
}

TForm1::TForm1(HINSTANCE instance, WindowSeam& seam)
    : instance_(instance)
    , seam_(seam)
    , pictures_(makePictureRegistry(windowsPictureDecoders()))
    , commands_(*this, pictures_) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    registerClass(instance);
    CreateWindowExW(windowExStyle, className, toWide(mainWindowCaption()).c_str(), windowStyle,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                    instance, this);
    if (!window_)
        throw std::runtime_error("CreateWindowExW: " +
                                 systemReason(static_cast<int>(GetLastError())));
    dpi_ = windowDpi(window_);
    font_ = makeControlFont(dpi_);
    createControls();
    createToolTip();
    applyFont();
    const SIZE size = windowSizeForClient(scaled(designWidth, dpi_), scaled(designHeight, dpi_),
                                          windowStyle, windowExStyle, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    arrangeControls();
    ACCEL shortcuts[] = {
        {FCONTROL | FSHIFT | FVIRTKEY, 'V', static_cast<WORD>(CommandId::PastePicture)},
        {FCONTROL | FSHIFT | FVIRTKEY, 'C', static_cast<WORD>(CommandId::CopyPicture)},
        {FCONTROL | FSHIFT | FVIRTKEY, 'E', static_cast<WORD>(CommandId::EncodeOptimized)}};
    shortcuts_.reset(CreateAcceleratorTableW(shortcuts, static_cast<int>(std::size(shortcuts))));
    DragAcceptFiles(window_, TRUE);
    FormCreate();
}

TForm1::~TForm1() {
    if (window_)
        DestroyWindow(window_);
}

void TForm1::createControls() {
    using Bevel = Panel::Bevel;
    // Created in tab order: the text strip before the command strip.
    Panel1 = std::make_unique<Panel>(window_, Bevel::None, instance_);
    Panel4 = std::make_unique<Panel>(Panel1->handle(), Bevel::None, instance_);
    Panel8 = std::make_unique<Panel>(Panel4->handle(), Bevel::Raised, instance_);
    Panel8->setCaption(text(WindowText::EncoderImage));
    Panel9 = std::make_unique<Panel>(Panel4->handle(), Bevel::Raised, instance_);
    Panel9->setColor(RGB(255, 255, 255));
    Image1 = std::make_unique<PictureBox>(Panel9->handle(), instance_);
    Panel5 = std::make_unique<Panel>(Panel1->handle(), Bevel::None, instance_);
    Panel6 = std::make_unique<Panel>(Panel5->handle(), Bevel::Raised, instance_);
    Panel6->setCaption(text(WindowText::DecoderImage));
    Panel7 = std::make_unique<Panel>(Panel5->handle(), Bevel::Raised, instance_);
    Panel7->setColor(RGB(255, 255, 255));
    Image2 = std::make_unique<PictureBox>(Panel7->handle(), instance_);

    Panel2 = std::make_unique<Panel>(window_, Bevel::Raised, instance_);
    Label1 = CreateWindowExW(0, WC_STATICW, text(WindowText::Base64String).c_str(),
                             WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0,
                             Panel2->handle(), nullptr, instance_, nullptr);
    Edit1 = std::make_unique<TextField>(Panel2->handle(), static_cast<int>(CommandId::Edit1),
                                        scaledRect(88, 8, 393, 21, dpi_), instance_);
    Button1 =
        makeButton(Panel2->handle(), WindowText::ClipBoardCopy, CommandId::Button1, instance_);

    Panel3 = std::make_unique<Panel>(window_, Bevel::Raised, instance_);
    Button2 = makeButton(Panel3->handle(), WindowText::Encoder, CommandId::Button2, instance_);
    Button3 = makeButton(Panel3->handle(), WindowText::Decoder, CommandId::Button3, instance_);
    Button4 =
        makeButton(Panel3->handle(), WindowText::DecoderImageSave, CommandId::Button4, instance_);
}

void TForm1::createToolTip() {
    toolTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    // The tips have several lines.
    SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, scaled(600, dpi_));
    for (const PictureBox* box : {Image1.get(), Image2.get()}) {
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(box->handle());
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void TForm1::setToolTip(const PictureBox& box, const std::string& tip) {
    std::wstring wide = toWide(tip);
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(box.handle());
    tool.lpszText = wide.data();
    SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::applyFont() {
    HFONT font = font_.get();
    for (HWND control : {Label1, Button1, Button2, Button3, Button4})
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (Panel* panel : {Panel1.get(), Panel2.get(), Panel3.get(), Panel4.get(), Panel5.get(),
                         Panel6.get(), Panel7.get(), Panel8.get(), Panel9.get()})
        panel->setFont(font);
    Edit1->setFont(font);
    SendMessageW(toolTip_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// The designed layout at the window's DPI: the bottom strips keep their
// height and stretch in width; the picture area above them takes the rest,
// where the two columns keep their width and stretch in height.
void TForm1::arrangeControls() {
    RECT client;
    GetClientRect(window_, &client);
    const int width = client.right;
    const int height = client.bottom;
    const auto s = [this](int pixels) {
        return scaled(pixels, dpi_);
    };
    const int commandTop = height - s(36);
    const int textTop = commandTop - s(38);
    place(Panel3->handle(), rectOf(0, commandTop, width, s(36)));
    place(Panel2->handle(), rectOf(0, textTop, width, s(38)));
    place(Panel1->handle(), rectOf(0, 0, width, textTop));

    const int border = s(8);
    const int columnWidth = s(185);
    const int columnHeight = std::max(textTop - 2 * border, 0);
    const int captionHeight = s(25);
    const int boxHeight = std::max(columnHeight - captionHeight, 0);
    constexpr int bevel = 1; // the system draws bevels one pixel wide at every DPI
    const struct {
        Panel& column;
        Panel& caption;
        Panel& frame;
        PictureBox& box;
        int left;
    } columns[] = {{*Panel4, *Panel8, *Panel9, *Image1, border},
                   {*Panel5, *Panel6, *Panel7, *Image2, border + columnWidth}};
    for (const auto& c : columns) {
        place(c.column.handle(), rectOf(c.left, border, columnWidth, columnHeight));
        place(c.caption.handle(), rectOf(0, 0, columnWidth, captionHeight));
        place(c.frame.handle(), rectOf(0, captionHeight, columnWidth, boxHeight));
        place(c.box.handle(), rectOf(bevel, bevel, columnWidth - 2 * bevel, boxHeight - 2 * bevel));
    }

    place(Label1, scaledRect(9, 11, 73, 13, dpi_));
    place(Edit1->handle(), scaledRect(88, 8, 393, 21, dpi_));
    place(Button1, scaledRect(487, 6, 89, 25, dpi_));
    place(Button2, scaledRect(8, 6, 169, 25, dpi_));
    place(Button3, scaledRect(183, 6, 169, 25, dpi_));
    place(Button4, scaledRect(358, 6, 169, 25, dpi_));
}

void TForm1::FormCreate() {
    commands_.releaseDecodedPicture();
}

void TForm1::FormClose() {
    commands_.close();
}

bool TForm1::preTranslateMessage(MSG& message) {
    if (shortcuts_ && TranslateAcceleratorW(window_, shortcuts_.get(), &message))
        return true;
    return IsDialogMessageW(window_, &message) != FALSE;
}

void TForm1::encodeOnStart(const std::filesystem::path& file) {
    pendingFile_ = file;
    PostMessageW(window_, encodePendingFile, 0, 0);
}

// ---- The window procedure ---------------------------------------------------------------------

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (Panel1) // the controls exist once the constructor made them
            arrangeControls();
        return 0;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        onContextMenu(reinterpret_cast<HWND>(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_DPICHANGED:
        onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case encodePendingFile:
        runPendingFile();
        return 0;
    case WM_SETCURSOR:
        if (onSetCursor())
            return TRUE;
        break;
    case WM_ACTIVATE:
        onActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void TForm1::onCommand(int id, int code) {
    if (id == IDOK) { // Return with a button focused: the dialog manager asks for the default
        clickFocusedButton();
        return;
    }
    const auto clicked = [code] {
        return code == BN_CLICKED;
    };
    switch (static_cast<CommandId>(id)) {
    case CommandId::Button1:
        if (clicked())
            run([this] { Button1Click(); });
        break;
    case CommandId::Button2:
        if (clicked())
            run([this] { Button2Click(); });
        break;
    case CommandId::Button3:
        if (clicked())
            run([this] { Button3Click(); });
        break;
    case CommandId::Button4:
        if (clicked())
            run([this] { Button4Click(); });
        break;
    case CommandId::PastePicture:
        run([this] { commands_.pastePicture(); });
        break;
    case CommandId::CopyPicture:
        run([this] { commands_.copyPicture(); });
        break;
    case CommandId::CopyAsDataUri:
        run([this] { commands_.copyTextAs(PasteForm::DataUri); });
        break;
    case CommandId::CopyAsHtml:
        run([this] { commands_.copyTextAs(PasteForm::HtmlImage); });
        break;
    case CommandId::CopyAsCss:
        run([this] { commands_.copyTextAs(PasteForm::CssUrl); });
        break;
    case CommandId::CopyAsMarkdown:
        run([this] { commands_.copyTextAs(PasteForm::MarkdownImage); });
        break;
    case CommandId::EncodeOptimized:
        run([this] { commands_.encodeOptimized(); });
        break;
    default:
        break;
    }
}

void TForm1::clickFocusedButton() {
    HWND focus = GetFocus();
    for (HWND button : {Button1, Button2, Button3, Button4}) {
        if (focus == button)
            SendMessageW(button, BM_CLICK, 0, 0);
    }
}

// "Paste picture" on the Encoder Image box, "Copy picture" on the Decoder
// Image box, the paste forms on "ClipBoard copy".
void TForm1::onContextMenu(HWND target, POINT at) {
    struct Entry {
        CommandId id;
        std::wstring caption;
    };
    std::vector<Entry> entries;
    if (target == Image1->handle()) {
        entries.push_back(
            {CommandId::PastePicture, text(WindowText::PastePicture) + L"\tCtrl+Shift+V"});
    } else if (target == Image2->handle()) {
        entries.push_back(
            {CommandId::CopyPicture, text(WindowText::CopyPicture) + L"\tCtrl+Shift+C"});
    } else if (target == Button2) {
        entries.push_back(
            {CommandId::EncodeOptimized, text(WindowText::EncodeOptimized) + L"\tCtrl+Shift+E"});
    } else if (target == Button1) {
        entries = {{CommandId::CopyAsDataUri, text(WindowText::CopyAsDataUri)},
                   {CommandId::CopyAsHtml, text(WindowText::CopyAsHtml)},
                   {CommandId::CopyAsCss, text(WindowText::CopyAsCss)},
                   {CommandId::CopyAsMarkdown, text(WindowText::CopyAsMarkdown)}};
    } else {
        return;
    }
    const MenuHandle menu(CreatePopupMenu());
    for (const Entry& entry : entries)
        AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(entry.id), entry.caption.c_str());
    if (at.x == -1 && at.y == -1) { // from the keyboard: at the control's corner
        RECT bounds;
        GetWindowRect(target, &bounds);
        at = {bounds.left, bounds.top};
    }
    const int chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                      window_, nullptr);
    if (chosen != 0)
        onCommand(chosen, 0);
}

void TForm1::onDpiChanged(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    FontHandle font = makeControlFont(dpi_);
    std::swap(font, font_);
    applyFont(); // the old font goes only after every control has the new one
    SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, scaled(600, dpi_));
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    arrangeControls();
}

// The file is encoded once the drop has finished: the program it came from
// waits for the drop to end, and an error report shown from inside it would
// keep that program waiting too.
void TForm1::onDropFiles(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(length);
        pendingFile_ = std::filesystem::path(name);
        PostMessageW(window_, encodePendingFile, 0, 0);
    }
    DragFinish(drop);
}

void TForm1::runPendingFile() {
    if (!pendingFile_)
        return;
    const std::filesystem::path file = std::move(*pendingFile_);
    pendingFile_.reset();
    run([&] { commands_.encodeFile(file); });
}

// The window comes back with the focus where the user left it; the first
// time on the text field, the first control in tab order.
void TForm1::onActivate(bool active) {
    if (!active) {
        HWND focus = GetFocus();
        focus_ = IsChild(window_, focus) ? focus : nullptr;
        return;
    }
    SetFocus(focus_ && IsWindow(focus_) ? focus_ : Edit1->handle());
}

void TForm1::onClose() {
    FormClose();
    DestroyWindow(window_);
}

bool TForm1::onSetCursor() {
    if (busy_ == 0)
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

// ---- What the commands ask of the window ------------------------------------------------------

void TForm1::showPicture(PictureSide side, const Picture& picture, const std::string& toolTip) {
    PictureBox& box = side == PictureSide::Encoder ? *Image1 : *Image2;
    box.setPicture(picture);
    setToolTip(box, toolTip);
}

void TForm1::setDecoderBoxVisible(bool visible) {
    ShowWindow(Image2->handle(), visible ? SW_SHOWNA : SW_HIDE);
}

TextView TForm1::fieldText() const {
    return Edit1->text();
}

void TForm1::setFieldText(TextChunk text) {
    Edit1->setText(std::move(text));
}

std::optional<std::filesystem::path> TForm1::chooseFile(const FileRequest& request) {
    return seam_.chooseFile(window_, request);
}

void TForm1::showMessage(const Message& message) {
    seam_.showMessage(window_, message);
}

void TForm1::putFieldTextOnClipboard(const PasteWords& words) {
    putTextOnClipboard(window_, Edit1->text(), words);
}

void TForm1::putPictureOnClipboard(std::vector<std::uint8_t> png, const Picture& picture) {
    ::putPictureOnClipboard(window_, png, picture);
}

ClipboardPicture TForm1::clipboardPicture() {
    return ::clipboardPicture(window_);
}

void TForm1::beginBusy() {
    if (busy_++ == 0)
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TForm1::endBusy() {
    if (--busy_ == 0)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

std::string TForm1::executablePath() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return toUtf8(path);
        }
        path.resize(path.size() * 2); // cut short: try again with more room
    }
}
