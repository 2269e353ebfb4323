#include "QtUiSeam.h"

#include "ClipboardError.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTreeView>

#include <new>
#include <stdexcept>
#include <string_view>

namespace {

// Qt does not say why the clipboard refused; this is the system's word for
// a clipboard that another program holds open.
constexpr std::string_view heldElsewhereReason = "Access is denied";

// The size, type and date columns of the dialog's detail view as wide as
// their headers and their widest entries (sizes of tens of megabytes
// included); the name column takes the rest.
void widenDetailColumns(QFileDialog& dialog) {
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

// The dialog no larger than the available area of the screen its owner is
// on, whatever the screen's scale, and placed inside it.
void fitOnScreen(QDialog& dialog, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Room for the window manager's frame around the dialog.
    const QSize room = (available.size() - QSize(16, 40)).expandedTo(QSize(200, 150));
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    dialog.setMinimumSize(dialog.minimumSizeHint().boundedTo(room));
    dialog.resize(dialog.sizeHint().boundedTo(room));
}

} // namespace

std::optional<QString> QtUiSeam::chooseFile(QWidget* parent, const FileDialogRequest& request) {
    std::unique_ptr<QFileDialog> dialog = makeFileDialog(parent, request);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QStringList files = dialog->selectedFiles();
    dialog.reset();
    // What the dialog covered is drawn again now, before the command goes on
    // to read and convert a file for seconds without returning to the event
    // loop; the window is not left showing the closed dialog meanwhile.
    if (parent) {
        parent->window()->repaint();
        // The repainted window and the closed dialog reach the X server only
        // when the event loop sends Qt's queued requests; let it send them.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (!accepted || files.isEmpty())
        return std::nullopt;
    return files.constFirst();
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
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    dialog->setWindowModality(Qt::ApplicationModal);
    widenDetailColumns(*dialog);
    fitOnScreen(*dialog, parent);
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
            throw ClipboardError(ClipboardFailure::CannotOpen, heldElsewhereReason);
    } catch (const std::bad_alloc&) {
        throw ClipboardError(ClipboardFailure::OutOfResources);
    }
}
