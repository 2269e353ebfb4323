// The decoder and save commands: Base64 text into a held PNG picture, and
// that picture into a PNG file.

#include "MainFrm.h"

#include "AppTexts.h"
#include "BusyCursor.h"
#include "Convert.h"
#include "MessageBoxes.h"
#include "PictureBox.h"
#include "PictureDialog.h"
#include "PictureToolTip.h"
#include "ShownPicture.h"
#include "TPngImage.h"

#include <QFileInfo>

namespace {

bool fieldIsBlank(const TextField& field) {
    if (field.isLatin1()) {
        const QByteArrayView view = field.latin1View();
        return isBlankText(std::string_view(view.data(), static_cast<std::size_t>(view.size())));
    }
    const QStringView view = field.utf16View();
    return isBlankText(std::u16string_view(reinterpret_cast<const char16_t*>(view.utf16()),
                                           static_cast<std::size_t>(view.size())));
}

} // namespace

namespace {

template <class Char>
std::unique_ptr<TPngImage> decode(PictureDecoder& decoder, std::basic_string_view<Char> text,
                                  std::uint64_t& byteCount) {
    DecodedPicture decoded = decoder.decode(text);
    byteCount = decoded.byteCount;
    return std::make_unique<TPngImage>(std::move(decoded.picture));
}

} // namespace

std::unique_ptr<TPngImage> TForm1::Base64ToBitmap(std::string_view EncodedString) {
    return decode(decoder_, EncodedString, decodedBytes_);
}

std::unique_ptr<TPngImage> TForm1::Base64ToBitmap(std::u16string_view EncodedString) {
    return decode(decoder_, EncodedString, decodedBytes_);
}

// The box shares the held picture's pixels where it can (ShownPicture.h);
// until it has its new image, it keeps what it showed.
void TForm1::showDecodedPicture() {
    const QImage image = shownPicture(png);
    Image2->setPicture(image);
    Image2->setToolTip(pictureToolTip(QStringLiteral("Portable Network Graphics"), image.size(),
                                      static_cast<qint64>(decodedBytes_)));
    Image2->setVisible(true);
}

// "Decoder (Image to Base64)". Every failure after the blank test, whatever
// its kind, shows the one message and leaves no picture held; the text field
// is only read.
void TForm1::Button3Click() {
    if (fieldIsBlank(*Edit1)) {
        showMessage(ui_, this, appText(AppMessage::NoText));
        return;
    }
    try {
        BusyCursor busy;
        releaseDecodedPicture();
        std::unique_ptr<TPngImage> picture;
        if (Edit1->isLatin1()) {
            const QByteArrayView text = Edit1->latin1View();
            picture = Base64ToBitmap(
                std::string_view(text.data(), static_cast<std::size_t>(text.size())));
        } else {
            // Units above 127 are foreign characters: never decoded as kept ones.
            const QStringView text = Edit1->utf16View();
            picture =
                Base64ToBitmap(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<std::size_t>(text.size())));
        }
        setDecodedPicture(std::move(picture));
        showDecodedPicture();
    } catch (...) {
        showMessage(ui_, this, appText(AppMessage::NotPng));
    }
}

// "Decoder Image save". A file that cannot be written reaches the error
// report through runCommand; the picture stays held either way.
void TForm1::Button4Click() {
    if (!png) {
        showMessage(ui_, this, appText(AppMessage::NothingHeld));
        return;
    }
    if (!SavePictureDialog1->execute())
        return;
    BusyCursor busy;
    // A saved picture is what the user decoded it for: the next decode is
    // likely of another text, so the bytes' buffer is not kept for it.
    decoder_.release();
    savePicture(*png, QFileInfo(SavePictureDialog1->fileName()).filesystemFilePath());
}
