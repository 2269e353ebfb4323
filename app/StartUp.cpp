#include "StartUp.h"

#include "MainFrm.h"
#include "MessageBoxes.h"

#include <QTimer>

StartUp readCommandLine(const QStringList& arguments) {
    StartUp start;
    if (arguments.contains(QStringLiteral("--version")))
        start.printVersionAndQuit = true;
    else if (!arguments.isEmpty())
        start.fileToEncode = arguments.constFirst();
    return start;
}

void encodeOnStart(TForm1& form, UiSeam& ui, const QString& fileName) {
    // After the window has been shown: the error report needs it as parent,
    // and the user sees the picture appear in it.
    QTimer::singleShot(0, &form, [&form, &ui, fileName] {
        runHandled(ui, &form, [&] { form.encodePictureFile(fileName); });
    });
}
