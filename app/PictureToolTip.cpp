/*
 * Fills one fixed English template with a picture's description, dimensions and byte count. The
 * Base64 length is computed from the byte count alone, so the tooltip needs no picture data.
 */
#include "PictureToolTip.h"

#include "Convert.h"

#include <QLocale>

namespace {

// The captions are English, so the counts are too, whatever the desktop's
// language: "1,234,567".
QString count(qint64 value, const char* one, const char* many) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Only exactly 1 takes the singular, so 0 gives "0 bytes".
    return QStringLiteral("%1 %2").arg(english.toString(value),
                                       QString::fromLatin1(value == 1 ? one : many));
}

} // namespace

QString pictureToolTip(const QString& format, QSize size, qint64 bytes) {
    return QStringLiteral("%1\n%2 \u00d7 %3 pixels\n%4, Base64 text of %5")
        .arg(format)
        .arg(size.width())
        .arg(size.height())
        .arg(count(bytes, "byte", "bytes"),
             count(static_cast<qint64>(
                       base64TextLength(static_cast<std::uint64_t>(bytes), TextForm::OneLine)),
                   "character", "characters"));
}
