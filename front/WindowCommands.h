#pragma once

// The window's commands, written once for every toolkit: what each button,
// menu entry and drop does, in which order, and which message it shows. They
// reach the window only through FrontEnd.

#include "Convert.h"
#include "FrontEnd.h"
#include "TextForms.h"
#include "Texts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class PictureRegistry;
struct LoadedPicture;

class WindowCommands {
public:
    // `pictures` says which loader reads which file extension.
    WindowCommands(FrontEnd& front, const PictureRegistry& pictures);
    ~WindowCommands();
    WindowCommands(const WindowCommands&) = delete;
    WindowCommands& operator=(const WindowCommands&) = delete;

    // The four buttons.
    void copyText(); // "ClipBoard copy": the field's whole text, empty text included
    void encode();   // "Encoder (Image to Base64)": a picture file into one line of text
    void decode();   // "Decoder (Image to Base64)": the text into the held PNG picture
    void save();     // "Decoder Image save": the held picture into a PNG file

    // Beyond them.
    // A file dropped, opened with the program or named at start, encoded as
    // if it had been chosen in the open dialog.
    void encodeFile(const std::filesystem::path& file);
    // The clipboard's picture, encoded as a file would be: its PNG bytes where
    // it has them, else written as PNG by our writer.
    void pastePicture();
    // "Encode optimized": a chosen picture file written as the smallest PNG
    // with exactly its pixels (the PNG file's own bytes where they are no
    // larger), and that PNG encoded as "Encoder" encodes a file.
    void encodeOptimized();
    void encodeFileOptimized(const std::filesystem::path& file);
    // The held picture as PNG bytes and as a picture.
    void copyPicture();
    // The field's text in one of the forms people paste.
    void copyTextAs(PasteForm form);
    // The window closes: the held picture and the decoder's buffer go.
    void close();

    // Runs a command; whatever it throws ends in the error report, so the
    // window stays usable.
    void run(const std::function<void()>& command) noexcept;
    void showMessage(WindowText text);
    void showErrorReport(std::string_view message);

    // The decoded picture: held until the next decode begins and until the
    // window closes. The decoder box may go on showing it after that: what
    // it shows shares the picture's rows.
    const TPngImage* decodedPicture() const { return png.get(); }
    const std::shared_ptr<const TPngImage>& sharedDecodedPicture() const { return png; }
    void setDecodedPicture(std::unique_ptr<TPngImage> picture);
    void releaseDecodedPicture() { png.reset(); }
    // Bytes the decoder keeps between decodes.
    std::size_t decoderCapacity() const { return decoder_.capacity(); }
    // The held picture as our writer writes it; empty without one.
    std::vector<std::uint8_t> decodedPictureBytes() const;

    // What the open and save dialogs are asked for.
    static FileRequest fileRequest(FileRequest::Mode mode);

    // The Base64 text of the file's bytes, CR LF after every 76 characters.
    static std::string EncodeFile(const std::filesystem::path& FileName);
    // The picture whose PNG bytes the text encodes. Throws PngError when
    // those bytes are no PNG picture, SysError on running out of memory.
    std::unique_ptr<TPngImage> Base64ToBitmap(TextView EncodedString);

private:
    void encodeLoaded(LoadedPicture picture);
    void copyTextAs(std::optional<PasteForm> form);
    void showDecodedPicture();

    FrontEnd& front_;
    const PictureRegistry& pictures_;
    std::shared_ptr<const TPngImage> png;
    PictureDecoder decoder_;         // its byte buffer, kept between decodes
    std::uint64_t decodedBytes_ = 0; // of the last decode, for the box's tooltip
};

// The one line of Base64 text of `bytes`, in a buffer of exactly its length.
TextChunk base64Line(std::span<const std::uint8_t> bytes);

// The held picture as a box shows it: laid over the picture's own rows where
// they are 8-bit RGBA, RGB or gray without a transparent colour (the box then
// keeps the picture alive), converted to RGBA once otherwise.
Picture shownPicture(const std::shared_ptr<const TPngImage>& picture);

// Runs `command`; the text of whatever it throws goes to `report`.
void runGuarded(const std::function<void()>& command,
                const std::function<void(std::string_view)>& report) noexcept;
