#include "ClassicLook.h"
#include "MainFrm.h"
#include "QtUiSeam.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    applyClassicLook(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/pngbase64/pngbase64.ico")));
    QtUiSeam ui;
    TForm1 form(ui);
    Form1 = &form;
    form.show();
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
