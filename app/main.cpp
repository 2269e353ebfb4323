/*
 * Turns the command line into either a version print or a running window. The application object
 * comes first, and the look, X11 text serving and icon are set before the form exists.
 */
#include "ClassicLook.h"
#include "CommandLine.h"
#include "MainFrm.h"
#include "QtUiSeam.h"
#include "StartUp.h"
#include "X11TextSelection.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    const StartUp start = readCommandLine(arguments);
    if (start.printVersionAndQuit) {
        std::printf("PngBase64 %s\n", PNGB64_VERSION);
        return 0;
    }
    applyClassicLook(app);
    serveLongTextsOnX11();
    app.setWindowIcon(QIcon(QString::fromLatin1(windowIconPath)));
    // Lets Wayland desktops match the window to the installed .desktop file and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("pngbase64"));
    // Declared before the form, so it is destroyed after it.
    QtUiSeam ui;
    TForm1 form(ui);
    Form1 = &form;
    form.show();
    // This only queues the work; it runs once exec() below starts the event loop.
    if (start.fileToEncode)
        encodeOnStart(form, *start.fileToEncode);
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
