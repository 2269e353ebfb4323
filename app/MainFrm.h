#pragma once

#include "FrontEnd.h"
#include "LongLineEdit.h"
#include "WindowCommands.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class Label;
class Panel;
class PictureBox;
class PictureDialog;
class PushButton;
class QMimeData;
class UiSeam;

// The one-line text field: stays instant with texts of tens of millions of
// characters.
using TextField = LongLineEdit;

// The window and application icon, built into the program from resources/.
inline constexpr char windowIconPath[] = ":/pngbase64/pngbase64.ico";

// The main window on Qt: an encoder column and a decoder column side by
// side, the text strip (label, text field, "ClipBoard copy") and the command
// strip. What its commands do is WindowCommands'; this class shows what they
// ask for, and every dialog, message box and the clipboard go through the
// seam it is given.
class TForm1 : public QWidget, private FrontEnd {
public:
    explicit TForm1(UiSeam& ui, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, in the order the window declares them; all owned by it.
    Panel* Panel1;
    Panel* Panel2;
    TextField* Edit1;
    Panel* Panel3;
    PushButton* Button2;
    PushButton* Button3;
    PushButton* Button1;
    Panel* Panel5;
    Panel* Panel6;
    Panel* Panel7;
    PictureBox* Image2;
    Panel* Panel4;
    Panel* Panel8;
    Panel* Panel9;
    PictureBox* Image1;
    PictureDialog* OpenPictureDialog1;
    PushButton* Button4;
    PictureDialog* SavePictureDialog1;
    Label* Label1;

    void FormCreate();
    void FormClose();
    void Button1Click() { commands_.copyText(); }
    void Button2Click() { commands_.encode(); }
    void Button3Click() { commands_.decode(); }
    void Button4Click() { commands_.save(); }

    WindowCommands& commands() { return commands_; }
    const TPngImage* decodedPicture() const { return commands_.decodedPicture(); }
    void setDecodedPicture(std::unique_ptr<TPngImage> picture) {
        commands_.setDecodedPicture(std::move(picture));
    }
    UiSeam& ui() const { return ui_; }
    // Runs a command with the error report as its guard.
    void run(const std::function<void()>& command) { commands_.run(command); }
    // The running program's file, whose name gives message boxes their title.
    std::string executablePath() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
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

    void createControls();
    void nameControls();
    void arrangeControls();
    void wireCommands();

    UiSeam& ui_;
    WindowCommands commands_;
};

// The one main window of the running program.
extern TForm1* Form1;
