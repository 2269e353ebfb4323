#include "QtPictureReader.h"

#include "PictureLimits.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace {

// Qt refuses images above a process-wide allocation limit (128 MiB in Qt 6.4),
// far below the pictures we accept. Raise it to our own ceiling once; it is
// only ever raised, so other users of QImageReader lose nothing.
void raiseQtAllocationLimit() {
    static const bool raised = [] {
        constexpr int limitMiB = static_cast<int>(MaxPicturePixelBytes >> 20);
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < limitMiB)
            QImageReader::setAllocationLimit(limitMiB);
        return true;
    }();
    (void)raised;
}

} // namespace

bool qtCanRead(const char* format) {
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

QImage readWithQt(std::span<const std::uint8_t> bytes, const char* format, bool applyOrientation) {
    raiseQtAllocationLimit();
    // Wraps the bytes without copying them; they outlive the reader.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(applyOrientation);
    const QSize size = reader.size();
    if (size.isValid())
        checkPixelBudget(size.width(), size.height());
    return reader.read();
}
