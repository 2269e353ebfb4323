/*
 * Answers file dialogs from a queue, records requests, and passes clipboard data either to the
 * real clipboard or to the test's clipboardAction.
 */
#include "ScriptedUiSeam.h"

#include <QClipboard>
#include <QGuiApplication>

#include "QtUiSeam.h"

#include <QMimeData>

#include <memory>

std::optional<QString> ScriptedUiSeam::chooseFile(QWidget*, const FileDialogRequest& request) {
    fileRequests.append(request);
    if (fileAnswers.empty())
        return std::nullopt;
    const QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

void ScriptedUiSeam::showMessageBox(QWidget*, const MessageBoxRequest& request) {
    messages.append(request);
}

void ScriptedUiSeam::setClipboardData(QMimeData* data) {
    if (!clipboardAction)
        return putOnClipboard(data);
    // The action gets only the text, so the data must be freed here, even when the action throws.
    const std::unique_ptr<QMimeData> owned(data);
    clipboardAction(owned->text());
}

const QMimeData* ScriptedUiSeam::clipboardData() {
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}
