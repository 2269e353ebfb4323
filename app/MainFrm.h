#pragma once

#include "Convert.h"
#include "LongLineEdit.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct LoadedPicture;
class Label;
class Panel;
class PictureBox;
class PictureDialog;
class PushButton;
class TPngImage;
class UiSeam;

// The one-line text field: stays instant with texts of tens of millions of
// characters.
using TextField = LongLineEdit;

inline constexpr char homePageAddress[] = "https://github.com/pngbase64/pngbase64";
// The window and application icon, built into the program from resources/.
inline constexpr char windowIconPath[] = ":/pngbase64/pngbase64.ico";
// "PNG Image Base64 Encoder / Decoder (<home page>)".
QString mainWindowCaption();

// The main window: an encoder column and a decoder column side by side, the
// text strip (label, text field, "ClipBoard copy") and the command strip.
// Every dialog, message box and the clipboard go through the seam it is given.
class TForm1 : public QWidget {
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
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // The decoded picture: held by the window, released before it is
    // replaced and when the window closes. The decoder box may go on showing
    // it after that: its image shares the picture (ShownPicture.h).
    const TPngImage* decodedPicture() const { return png.get(); }
    void setDecodedPicture(std::unique_ptr<TPngImage> picture);
    void releaseDecodedPicture();

    UiSeam& ui() const { return ui_; }

    // The encoder command's parts (MainFrmEncoder.cpp).
    // The Base64 text of the file's bytes, CR LF after every 76 characters.
    static std::string EncodeFile(const QString& FileName);
    // The one-line Base64 text of bytes, in a buffer of exactly its length.
    static QByteArray base64Line(std::span<const std::uint8_t> bytes);
    // Everything after the open dialog, for a chosen or a dropped file: shows
    // the picture in Image1, puts the one-line text of the same bytes into
    // Edit1 and hides Image2. Throws with the message the error report shows.
    void encodePictureFile(const QString& fileName);
    // The same for a picture already loaded (a file's or the clipboard's bytes).
    void encodeLoadedPicture(LoadedPicture picture);
    // A file dropped onto the window is encoded; text dropped onto Edit1
    // replaces its text.
    void enablePictureDrops();

    // The decoder command's parts (MainFrmDecoder.cpp).
    // The picture whose PNG bytes the Base64 text encodes (base64ToPicture).
    // Throws PngError when those bytes are no PNG picture (no bytes at all
    // included), SysError on running out of memory.
    std::unique_ptr<TPngImage> Base64ToBitmap(std::string_view EncodedString);
    std::unique_ptr<TPngImage> Base64ToBitmap(std::u16string_view EncodedString);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void nameControls();
    void arrangeControls();
    void wireCommands();
    void runCommand(void (TForm1::*handler)());
    void showDecodedPicture();

    UiSeam& ui_;
    std::shared_ptr<const TPngImage> png;
    PictureDecoder decoder_;         // its byte buffer, kept between decodes
    std::uint64_t decodedBytes_ = 0; // of the last decode, for the box's tooltip
};

// The one main window of the running program.
extern TForm1* Form1;
