#include "PictureDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

PictureDialog::PictureDialog(Mode mode, UiSeam& ui, QWidget* owner)
    : QObject(owner)
    , ui_(ui)
    , owner_(owner) {
    request_.mode = mode;
}

QString firstPictureFolder() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString PictureDialog::initialDir() const {
    return lastFolder_->isEmpty() ? firstPictureFolder() : *lastFolder_;
}

bool PictureDialog::execute() {
    FileDialogRequest request = request_;
    request.directory = initialDir();
    std::optional<QString> chosen = ui_.chooseFile(owner_, request);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    *lastFolder_ = QFileInfo(fileName_).absolutePath();
    return true;
}
