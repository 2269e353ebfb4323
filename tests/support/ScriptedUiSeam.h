#pragma once

#include "UiSeam.h"

#include <QList>

#include <deque>
#include <functional>

// A seam for tests: file dialogs take their answers from a queue (an empty
// name, or an empty queue, answers "cancelled"), every request is recorded, message boxes are
// recorded instead of shown, and the clipboard is the real one unless a test
// puts its own action in place.
class ScriptedUiSeam final : public UiSeam {
public:
    std::optional<QString> chooseFile(QWidget* parent, const FileDialogRequest& request) override;
    void showMessageBox(QWidget* parent, const MessageBoxRequest& request) override;
    void setClipboardData(QMimeData* data) override;
    const QMimeData* clipboardData() override; // the real clipboard's

    std::deque<QString> fileAnswers;
    QList<FileDialogRequest> fileRequests;
    QList<MessageBoxRequest> messages;
    std::function<void(const QString&)> clipboardAction;
};
