/*
 * Sets the style, palette and font that give the application its grey bevelled look.
 * applyClassicLook() loads the font before asking for it, and each step stands alone: with no
 * Tahoma or no "Windows" style, the remaining settings are still applied.
 */
#include "ClassicLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>
#include <QStyleFactory>

namespace {

const QColor buttonFace(212, 208, 200);
const QColor buttonShadow(128, 128, 128);
const QColor darkShadow(64, 64, 64);
const QColor highlight(10, 36, 106);

} // namespace

QPalette classicPalette() {
    // The arguments fill, in order, window text, button, light, dark, mid, text, bright text, base
    // and window.
    QPalette palette(Qt::black, buttonFace, Qt::white, buttonShadow, buttonFace, Qt::black,
                     Qt::white, Qt::white, buttonFace);
    palette.setColor(QPalette::Midlight, buttonFace);
    palette.setColor(QPalette::Shadow, darkShadow);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, buttonShadow);
    palette.setColor(QPalette::Disabled, QPalette::Base, buttonFace);
    return palette;
}

QFont classicFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

bool ensureTahoma() {
    const QString family = QStringLiteral("Tahoma");
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return true;
    // addApplicationFont() gives -1 on failure. The family is looked up again because a file can
    // load under another name.
    return QFontDatabase::addApplicationFont(QString::fromLatin1(wineTahomaPath)) >= 0 &&
           QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

void applyClassicLook(QApplication& app) {
    ensureTahoma();
    // create() returns null for an unknown style, and the current one then stays.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
        app.setStyle(style);
    app.setPalette(classicPalette());
    // Message boxes and dialogs too, as the system font of that era.
    QApplication::setFont(classicFont());
}
