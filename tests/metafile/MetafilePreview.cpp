// metafile_preview <file.wmf|file.emf> <out.png>: shows the preview in a window
// (run it under Xvfb) and saves a grab of that window.

#include "Metafile.h"
#include "PictureError.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

// Renders the metafile once to an image, lays it out enlarged under a caption, and lets a timer
// grab the window and end the event loop. Exits with 2 on wrong usage, 1 if the file cannot be
// opened or rendered.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication has already taken Qt's own options, such as -platform, out of argc and argv, so
    // only the two paths should remain.
    if (argc != 3) {
        std::fputs("usage: metafile_preview <metafile> <out.png>\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    QImage image;
    try {
        image = renderMetafile({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size())});
    } catch (const PictureError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QWidget window;
    window.setWindowTitle(QFileInfo(file).fileName());
    auto* layout = new QVBoxLayout(&window);
    auto* caption = new QLabel(QStringLiteral("%1 (%2 x %3)")
                                   .arg(QFileInfo(file).fileName())
                                   .arg(image.width())
                                   .arg(image.height()),
                               &window);
    auto* picture = new QLabel(&window);
    // Tripled per side: a 96 x 48 preview shows as 288 x 144, while the caption gives the unscaled
    // size.
    picture->setPixmap(QPixmap::fromImage(image.scaled(image.size() * 3)));
    picture->setStyleSheet(QStringLiteral("background: white; border: 1px solid gray"));
    layout->addWidget(caption);
    layout->addWidget(picture);
    window.show();
    // Fires only once exec() runs; the captured locals live until it returns.
    QTimer::singleShot(300, [&] {
        window.grab().save(QString::fromLocal8Bit(argv[2]));
        app.quit();
    });
    return app.exec();
}
