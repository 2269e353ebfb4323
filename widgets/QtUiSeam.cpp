#include "QtUiSeam.h"

#include "ClipboardError.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

#include <new>
#include <stdexcept>

std::optional<QString> QtUiSeam::chooseFile(QWidget* parent, const FileDialogRequest& request) {
    const std::unique_ptr<QFileDialog> dialog = makeFileDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

void QtUiSeam::showMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    makeMessageBox(parent, request)->exec();
}

void QtUiSeam::setClipboardData(QMimeData* data) {
    putOnClipboard(data);
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(request.filter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(request.title);
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    box->setIcon(request.kind == MessageBoxRequest::Kind::Error ? QMessageBox::Critical
                                                                : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void putTextOnClipboard(const QString& text) {
    QMimeData* data = nullptr;
    try {
        data = new QMimeData;
        data->setText(text);
    } catch (const std::bad_alloc&) {
        delete data;
        throw ClipboardError(ClipboardFailure::OutOfResources);
    }
    putOnClipboard(data);
}

const QMimeData* QtUiSeam::clipboardData() {
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

void putOnClipboard(QMimeData* data) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    try {
        clipboard->setMimeData(data, QClipboard::Clipboard);
        // Qt reports no failure of its own; a clipboard that another program
        // holds open leaves our data unowned, so ask whose data it now holds.
        if (clipboard->mimeData(QClipboard::Clipboard) != data)
            throw ClipboardError(ClipboardFailure::CannotOpen);
    } catch (const std::bad_alloc&) {
        throw ClipboardError(ClipboardFailure::OutOfResources);
    }
}
