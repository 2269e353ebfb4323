#include "ClassicLook.h"
#include "MainFrm.h"
#include "QtUiSeam.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    applyClassicLook(app);
    app.setWindowIcon(QIcon(QString::fromLatin1(windowIconPath)));
    // Lets Wayland desktops match the window to the installed .desktop file and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("pngbase64"));
    QtUiSeam ui;
    TForm1 form(ui);
    Form1 = &form;
    form.show();
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
