#include "PictureDialog.h"

#include <QWidget>

PictureDialog::PictureDialog(Mode mode, UiSeam& ui, QWidget* owner)
    : QObject(owner)
    , ui_(ui)
    , owner_(owner) {
    request_.mode = mode;
}

bool PictureDialog::execute() {
    std::optional<QString> chosen = ui_.chooseFile(owner_, request_);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}
