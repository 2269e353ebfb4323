#pragma once

#include "UiSeam.h"

#include <memory>

class QFileDialog;
class QMessageBox;

// The real seam: Qt's file dialogs and message boxes, the system clipboard.
class QtUiSeam final : public UiSeam {
public:
    std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request) override;
    void showMessageBox(QWidget* parent, const MessageBoxRequest& request) override;
    void setClipboardData(QMimeData* data) override;
    const QMimeData* clipboardData() override;
};

// The dialogs as the real seam runs them, set up but not yet shown, so tests
// can check their settings without a display.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& request);
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const MessageBoxRequest& request);

// Puts data on the system clipboard; its ownership passes to the clipboard.
// Throws ClipboardError: CannotOpen when the clipboard does not take it,
// OutOfResources when there is no memory for it.
void putOnClipboard(QMimeData* data);
