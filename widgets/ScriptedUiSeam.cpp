#include "ScriptedUiSeam.h"

#include "QtUiSeam.h"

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

void ScriptedUiSeam::setClipboardText(const QString& text) {
    if (clipboardAction)
        clipboardAction(text);
    else
        putTextOnClipboard(text);
}
