#include "ClassicLook.h"
#include "MainFrm.h"
#include "QtUiSeam.h"
#include "StartUp.h"
#include "X11TextSelection.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const StartUp start = readCommandLine(QApplication::arguments().mid(1));
    if (start.printVersionAndQuit) {
        std::printf("PngBase64 %s\n", PNGB64_VERSION);
        return 0;
    }
    applyClassicLook(app);
    serveLongTextsOnX11();
    app.setWindowIcon(QIcon(QString::fromLatin1(windowIconPath)));
    // Lets Wayland desktops match the window to the installed .desktop file and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("pngbase64"));
    QtUiSeam ui;
    TForm1 form(ui);
    Form1 = &form;
    form.show();
    if (!start.fileToEncode.isEmpty())
        encodeOnStart(form, ui, start.fileToEncode);
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
