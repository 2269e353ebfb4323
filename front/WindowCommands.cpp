#include "WindowCommands.h"

#include "ClipboardError.h"
#include "PictureFile.h"
#include "PictureRegistry.h"
#include "PngFormat.h"
#include "PngLoader.h"
#include "SysError.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <utility>

namespace {

// The format the decoder box names in its tooltip.
constexpr std::string_view decodedFormatExtension = "png";

bool isBlank(TextView text) {
    return text.isLatin1 ? isBlankText(text.latin1) : isBlankText(text.utf16);
}

} // namespace

WindowCommands::WindowCommands(FrontEnd& front, const PictureRegistry& pictures)
    : front_(front)
    , pictures_(pictures) {}

WindowCommands::~WindowCommands() = default;

// ---- Messages and the error report ------------------------------------------------------------

void WindowCommands::run(const std::function<void()>& command) noexcept {
    runGuarded(command, [this](std::string_view message) { showErrorReport(message); });
}

void WindowCommands::showMessage(WindowText text) {
    front_.showMessage({Message::Kind::Plain, applicationTitle(front_.executablePath()),
                        std::string(windowText(text))});
}

void WindowCommands::showErrorReport(std::string_view message) {
    front_.showMessage({Message::Kind::Error, applicationTitle(front_.executablePath()),
                        errorReportText(message)});
}

void runGuarded(const std::function<void()>& command,
                const std::function<void(std::string_view)>& report) noexcept {
    std::string message;
    try {
        command();
        return;
    } catch (const std::bad_alloc&) {
        message = sysText(SysFailure::OutOfMemory);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = windowText(WindowText::UnknownError);
    }
    try {
        report(message);
    } catch (...) {
        // Nothing is left to tell the user with; the window must stay usable.
    }
}

// ---- "ClipBoard copy" and the forms people paste ----------------------------------------------

void WindowCommands::copyText() {
    copyTextAs(std::nullopt);
}

void WindowCommands::copyTextAs(PasteForm form) {
    copyTextAs(std::optional(form));
}

void WindowCommands::copyTextAs(std::optional<PasteForm> form) {
    PasteWords words;
    if (form) {
        const TextView text = front_.fieldText();
        words = pasteWords(*form, text.isLatin1 ? mediaTypeOfBase64(text.latin1)
                                                : mediaTypeOfBase64(text.utf16));
    }
    try {
        front_.putFieldTextOnClipboard(words);
    } catch (const std::bad_alloc&) {
        throw ClipboardError(ClipboardFailure::OutOfResources);
    } catch (const SysError&) {
        throw ClipboardError(ClipboardFailure::OutOfResources);
    }
}

// ---- The encoder ------------------------------------------------------------------------------

TextChunk base64Line(std::span<const std::uint8_t> bytes) {
    const std::uint64_t length = base64TextLength(bytes.size(), TextForm::OneLine);
    if (length > SIZE_MAX)
        throw SysError(SysFailure::OutOfMemory);
    TextChunk text;
    text.narrow = LargeBuffer(static_cast<std::size_t>(length));
    bytesToBase64(bytes, TextForm::OneLine, reinterpret_cast<char*>(text.narrow.data()));
    return text;
}

std::string WindowCommands::EncodeFile(const std::filesystem::path& FileName) {
    return fileToBase64(FileName, TextForm::Wrapped);
}

FileRequest WindowCommands::fileRequest(FileRequest::Mode mode) {
    FileRequest request;
    request.mode = mode;
    request.filterName = windowText(WindowText::FileFilterName);
    request.filterPattern = fileFilterPattern;
    request.defaultSuffix = fileDefaultSuffix;
    // Saving over an existing file asks first, as users expect of a save dialog.
    request.confirmOverwrite = mode == FileRequest::Mode::Save;
    return request;
}

void WindowCommands::encode() {
    const std::optional<std::filesystem::path> file =
        front_.chooseFile(fileRequest(FileRequest::Mode::Open));
    if (file)
        encodeFile(*file);
}

// The file is read once: the bytes shown are the bytes encoded.
void WindowCommands::encodeFile(const std::filesystem::path& file) {
    const BusyScope busy(front_);
    encodeLoaded(loadPictureFile(file, pictures_));
}

void WindowCommands::encodeOptimized() {
    const std::optional<std::filesystem::path> file =
        front_.chooseFile(fileRequest(FileRequest::Mode::Open));
    if (file)
        encodeFileOptimized(*file);
}

namespace {

// The smallest PNG of a loaded file: from the PNG file's own samples (16 bits
// included), or from the pixels the other formats' loaders give.
LargeBuffer optimizedBytes(const LoadedPicture& loaded) {
    const std::span<const std::uint8_t> file{loaded.bytes.data(), loaded.bytes.size()};
    std::vector<std::uint8_t> png;
    if (file.size() >= png::signature.size() &&
        std::equal(png::signature.begin(), png::signature.end(), file.begin())) {
        png = optimizedPngFile(file);
    } else {
        const Picture rgba = toRgba(loaded.picture);
        png = optimizedPng(TPngImage::fromRgba8(
            rgba.width(), rgba.height(), rgba.empty() ? nullptr : rgba.row(0), rgba.stride()));
    }
    LargeBuffer bytes(png.size());
    std::copy(png.begin(), png.end(), bytes.data());
    return bytes;
}

} // namespace

void WindowCommands::encodeFileOptimized(const std::filesystem::path& file) {
    const BusyScope busy(front_);
    LoadedPicture loaded = loadPictureFile(file, pictures_);
    loaded.bytes = optimizedBytes(loaded);
    encodeLoaded(std::move(loaded));
}

// Each step changes the window only after it has succeeded, so a failure
// leaves the encoder box as it was when loading failed, and the field and
// the decoder box as they were in every case.
void WindowCommands::encodeLoaded(LoadedPicture picture) {
    const BusyScope busy(front_);
    front_.showPicture(PictureSide::Encoder, picture.picture,
                       pictureToolTip(picture.description, picture.picture.width(),
                                      picture.picture.height(), picture.bytes.size()));
    TextChunk text = base64Line({picture.bytes.data(), picture.bytes.size()});
    // The file's bytes go before the field lets go of its old text, so no
    // moment holds both beside the new text.
    picture = {};
    front_.setFieldText(std::move(text));
    // The decoded picture stays held for "Decoder Image save".
    front_.setDecoderBoxVisible(false);
}

// ---- The decoder ------------------------------------------------------------------------------

std::unique_ptr<TPngImage> WindowCommands::Base64ToBitmap(TextView EncodedString) {
    DecodedPicture decoded = EncodedString.isLatin1 ? decoder_.decode(EncodedString.latin1)
                                                    : decoder_.decode(EncodedString.utf16);
    decodedBytes_ = decoded.byteCount;
    return std::make_unique<TPngImage>(std::move(decoded.picture));
}

void WindowCommands::setDecodedPicture(std::unique_ptr<TPngImage> picture) {
    releaseDecodedPicture();
    png = std::move(picture);
}

// Every failure after the blank test, whatever its kind, shows the one
// message and leaves no picture held; the field is only read.
void WindowCommands::decode() {
    if (isBlank(front_.fieldText())) {
        showMessage(WindowText::NoText);
        return;
    }
    try {
        const BusyScope busy(front_);
        releaseDecodedPicture();
        // Units above 127 of a UTF-16 text are foreign characters: never decoded as kept ones.
        setDecodedPicture(Base64ToBitmap(front_.fieldText()));
        showDecodedPicture();
    } catch (...) {
        showMessage(WindowText::NotPng);
    }
}

// Until the box has its new picture, it keeps what it showed.
void WindowCommands::showDecodedPicture() {
    const Picture shown = shownPicture(png);
    const PictureFormat* format = pictures_.find(decodedFormatExtension);
    front_.showPicture(PictureSide::Decoder, shown,
                       pictureToolTip(format ? format->description : std::string(), shown.width(),
                                      shown.height(), decodedBytes_));
    front_.setDecoderBoxVisible(true);
}

namespace {

bool hasTransparency(const TPngImage& picture) {
    return std::ranges::any_of(picture.chunks(),
                               [](const TPngImage::Chunk& c) { return c.type == "tRNS"; });
}

// How the held rows read as they are, if they can.
std::optional<PixelFormat> rowFormat(const TPngImage& picture) {
    if (picture.empty() || picture.bitDepth() != 8)
        return std::nullopt;
    switch (picture.colorType()) {
    case png::Rgba:
        return PixelFormat::Rgba8;
    case png::Rgb:
        return hasTransparency(picture) ? std::nullopt : std::optional(PixelFormat::Rgb8);
    case png::Gray:
        return hasTransparency(picture) ? std::nullopt : std::optional(PixelFormat::Gray8);
    default:
        return std::nullopt;
    }
}

} // namespace

Picture shownPicture(const std::shared_ptr<const TPngImage>& picture) {
    if (!picture || picture->empty())
        return {};
    if (const std::optional<PixelFormat> format = rowFormat(*picture)) {
        // Each held row is preceded by one byte of the reader's own.
        return {picture->width(), picture->height(), picture->rowBytes() + 1,
                *format,          picture->row(0),   picture};
    }
    return pictureOf(*picture);
}

// ---- Saving -----------------------------------------------------------------------------------

// A file that cannot be written reaches the error report; the picture stays
// held either way.
void WindowCommands::save() {
    if (!png) {
        showMessage(WindowText::NothingHeld);
        return;
    }
    const std::optional<std::filesystem::path> file =
        front_.chooseFile(fileRequest(FileRequest::Mode::Save));
    if (!file)
        return;
    const BusyScope busy(front_);
    // A saved picture is what the user decoded it for: the next decode is
    // likely of another text, so the bytes' buffer is not kept for it.
    decoder_.release();
    savePicture(*png, *file);
}

void WindowCommands::close() {
    releaseDecodedPicture();
    decoder_.release();
}

// ---- Pictures through the clipboard -----------------------------------------------------------

std::vector<std::uint8_t> WindowCommands::decodedPictureBytes() const {
    std::vector<std::uint8_t> bytes;
    if (png) {
        pictureToPng(*png, [&bytes](const std::uint8_t* data, std::size_t size) {
            bytes.insert(bytes.end(), data, data + size);
        });
    }
    return bytes;
}

void WindowCommands::copyPicture() {
    if (!png) {
        showMessage(WindowText::NothingHeld);
        return;
    }
    front_.putPictureOnClipboard(decodedPictureBytes(), shownPicture(png));
}

namespace {

// Our writer's PNG file of a picture from elsewhere (8-bit RGBA).
LargeBuffer pngFileOf(const Picture& picture) {
    const Picture rgba = toRgba(picture);
    const std::vector<std::uint8_t> written =
        TPngImage::fromRgba8(rgba.width(), rgba.height(), rgba.row(0), rgba.stride())
            .saveToMemory();
    LargeBuffer bytes(written.size());
    std::memcpy(bytes.data(), written.data(), written.size());
    return bytes;
}

} // namespace

void WindowCommands::pastePicture() {
    ClipboardPicture clip = front_.clipboardPicture();
    LargeBuffer bytes;
    if (clip.png) {
        bytes = std::move(*clip.png); // the exact bytes another program offers
    } else if (!clip.picture.empty()) {
        bytes = pngFileOf(clip.picture);
    } else {
        showMessage(WindowText::NoPictureOnClipboard);
        return;
    }
    clip = {};
    encodeLoaded(loadPictureBytes(std::move(bytes), decodedFormatExtension, pictures_));
}
