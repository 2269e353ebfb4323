#include "SvgPicture.h"

#include "PictureLimits.h"
#include "QtPicture.h"
#include "SysError.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr QSize sizeWhenNoneIsNamed{300, 150};

} // namespace

Picture renderSvg(std::span<const std::uint8_t> bytes) {
    // Wraps the bytes without copying them; the renderer reads them at once.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.width() <= 0 || size.height() <= 0)
        size = sizeWhenNoneIsNamed;
    checkPixelBudget(static_cast<std::uint64_t>(size.width()),
                     static_cast<std::uint64_t>(size.height()));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw SysError(SysFailure::OutOfMemory);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return pictureOf(image);
}
