// The decoder and save commands: Base64 text into a held PNG picture, and
// that picture into a PNG file.

#include "MainFrm.h"

#include "Base64.h"
#include "BusyCursor.h"
#include "DataUri.h"
#include "MessageBoxes.h"
#include "PictureBox.h"
#include "PictureDialog.h"
#include "PictureToolTip.h"
#include "PixelBuffer.h"
#include "PngPicture.h"
#include "PngWriter.h"
#include "TPngImage.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdlib>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

const QString noTextMessage = QStringLiteral("Base64 문자열이 없습니다.");
const QString notPngMessage = QStringLiteral("오류!!! PNG Base64 문자열이 맞는지 확인해주세요.");
const QString nothingHeldMessage = QStringLiteral("Decoder Image 가 없습니다.");

using Clock = std::chrono::steady_clock;

template <class Char> bool isBlank(std::basic_string_view<Char> text) {
    for (Char c : text)
        if (static_cast<std::make_unsigned_t<Char>>(c) > 32)
            return false;
    return true;
}

bool fieldIsBlank(const TextField& field) {
    if (field.isLatin1()) {
        const QByteArrayView view = field.latin1View();
        return isBlank(std::string_view(view.data(), static_cast<std::size_t>(view.size())));
    }
    const QStringView view = field.utf16View();
    return isBlank(std::u16string_view(reinterpret_cast<const char16_t*>(view.utf16()),
                                       static_cast<std::size_t>(view.size())));
}

// Decodes straight from the text's own storage into one buffer sized for the
// longest possible result, and frees that buffer once the reader is done, so
// that memory holds the text, the bytes and the pixels once each.
template <class Char>
std::unique_ptr<TPngImage> decodePicture(std::basic_string_view<Char> text,
                                         TForm1::DecodeSteps& steps) {
    const Clock::time_point start = Clock::now();
    auto picture = std::make_unique<TPngImage>();
    text.remove_prefix(pngDataUriPrefixLength(text));
    PixelBuffer bytes(
        static_cast<std::size_t>(maxDecodedLength(static_cast<std::int64_t>(text.size()))));
    const auto count = static_cast<std::size_t>(decodeBase64Into(text, bytes.data()));
    const Clock::time_point decoded = Clock::now();
    steps.bytes = static_cast<std::int64_t>(count);
    // No bytes are no picture: the reader refuses them like any other non-PNG bytes.
    picture->loadFromMemory({bytes.data(), count});
    steps.base64 = decoded - start;
    steps.load = Clock::now() - decoded;
    return picture;
}

#if defined(__linux__)
// The box's copy on transparent huge pages: the first write to tens of
// megabytes of fresh 4 KiB pages costs several times the conversion itself.
QImage shownCopy(const TPngImage& picture) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    const std::size_t stride = std::size_t{picture.width()} * 4;
    const std::size_t size = stride * picture.height();
    if (size < 2 * hugePage)
        return pngPictureImage(picture);
    void* block = nullptr;
    if (posix_memalign(&block, hugePage, size) != 0)
        throw std::bad_alloc();
    const QImageCleanupFunction freeBlock = [](void* data) {
        std::free(data);
    };
    std::unique_ptr<uchar, QImageCleanupFunction> pixels(static_cast<uchar*>(block), freeBlock);
    madvise(block, size, MADV_HUGEPAGE); // advice only: plain pages still work
    picture.toRgba8(pixels.get(), stride);
    QImage image(pixels.get(), static_cast<int>(picture.width()),
                 static_cast<int>(picture.height()), static_cast<qsizetype>(stride),
                 QImage::Format_RGBA8888, freeBlock, block);
    if (image.isNull())
        throw std::bad_alloc();
    pixels.release(); // the image frees it with its last copy
    return image;
}
#else
QImage shownCopy(const TPngImage& picture) {
    return pngPictureImage(picture);
}
#endif

// The system's reason as users see it after a file name: without trailing
// full stops and blanks.
QString systemReason(QString reason) {
    while (!reason.isEmpty() && (reason.back() == QLatin1Char('.') || reason.back() == u' '))
        reason.chop(1);
    return reason;
}

// Writes to a temporary file beside the target and renames it over the
// target only when all is written: on any failure the old file keeps its
// bytes and no partial file remains.
void writePngFile(const TPngImage& picture, const QString& fileName) {
    QSaveFile file(fileName);
    const auto fail = [&] {
        const QString full = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
        throw PngIoError(QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(full, systemReason(file.errorString()))
                             .toStdString());
    };
    // Unbuffered, so that a failing write keeps the system's reason; the
    // writer hands over whole chunks, never single bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
    PngWriter(picture).write([&](const std::uint8_t* data, std::size_t size) {
        // A short write carries no reason; the next attempt fails with one
        // (a full disk, a file size limit).
        const char* at = reinterpret_cast<const char*>(data);
        for (auto left = static_cast<qint64>(size); left > 0;) {
            const qint64 written = file.write(at, left);
            if (written <= 0)
                fail();
            at += written;
            left -= written;
        }
    });
    if (!file.commit())
        fail();
}

} // namespace

std::unique_ptr<TPngImage> TForm1::Base64ToBitmap(std::string_view EncodedString) {
    return decodePicture(EncodedString, decodeSteps_);
}

std::unique_ptr<TPngImage> TForm1::Base64ToBitmap(std::u16string_view EncodedString) {
    return decodePicture(EncodedString, decodeSteps_);
}

// The box gets its own copy; until it has one, it keeps what it showed.
void TForm1::showDecodedPicture() {
    const Clock::time_point start = Clock::now();
    const QImage copy = shownCopy(*png);
    Image2->setPicture(copy);
    Image2->setToolTip(pictureToolTip(QStringLiteral("Portable Network Graphics"), copy.size(),
                                      decodeSteps_.bytes));
    Image2->setVisible(true);
    decodeSteps_.show = Clock::now() - start;
}

// "Decoder (Image to Base64)". Every failure after the blank test, whatever
// its kind, shows the one message and leaves no picture held; the text field
// is only read.
void TForm1::Button3Click() {
    if (fieldIsBlank(*Edit1)) {
        showMessage(ui_, this, noTextMessage);
        return;
    }
    try {
        BusyCursor busy;
        decodeSteps_ = {};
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
        showMessage(ui_, this, notPngMessage);
    }
}

// "Decoder Image save". A file that cannot be written reaches the error
// report through runCommand; the picture stays held either way.
void TForm1::Button4Click() {
    if (!png) {
        showMessage(ui_, this, nothingHeldMessage);
        return;
    }
    if (!SavePictureDialog1->execute())
        return;
    BusyCursor busy;
    writePngFile(*png, SavePictureDialog1->fileName());
}
