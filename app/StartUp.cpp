#include "StartUp.h"

#include "MainFrm.h"

#include <QTimer>

void encodeOnStart(TForm1& form, const std::filesystem::path& file) {
    // After the window has been shown: the error report needs it as parent,
    // and the user sees the picture appear in it.
    QTimer::singleShot(0, &form,
                       [&form, file] { form.run([&] { form.commands().encodeFile(file); }); });
}
