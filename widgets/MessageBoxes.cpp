/*
 * Builds message box requests, titled after the executable, and passes them to a UiSeam to show.
 * runHandled runs a command and turns an exception that escapes it into text for showErrorReport.
 */
#include "MessageBoxes.h"

#include "SysError.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <new>

QString applicationTitle(const QString& executablePath) {
    // Without a separator both searches give -1, and mid(0) keeps the whole name.
    const qsizetype slash = std::max(executablePath.lastIndexOf(QLatin1Char('/')),
                                     executablePath.lastIndexOf(QLatin1Char('\\')));
    QString name = executablePath.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle() {
    return applicationTitle(QCoreApplication::applicationFilePath());
}

QString errorReportText(const QString& message) {
    // "Why?" gains a full stop because '?' (0x3F) lies above '.' (0x2E), while "Stop!" stays as it
    // is with '!' at 0x21. The empty test must precede back().
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showMessage(UiSeam& ui, QWidget* parent, const QString& text) {
    ui.showMessageBox(parent, {MessageBoxRequest::Kind::Plain, applicationTitle(), text});
}

void showErrorReport(UiSeam& ui, QWidget* parent, const QString& message) {
    ui.showMessageBox(
        parent, {MessageBoxRequest::Kind::Error, applicationTitle(), errorReportText(message)});
}

void runHandled(UiSeam& ui, QWidget* parent, const std::function<void()>& command) noexcept {
    QString message;
    // bad_alloc derives from std::exception, so its handler has to come first to be reached.
    try {
        command();
        return;
    } catch (const std::bad_alloc&) {
        message = QString::fromUtf8(sysText(SysFailure::OutOfMemory));
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QString::fromLatin1(unknownErrorText);
    }
    try {
        showErrorReport(ui, parent, message);
    } catch (...) {
        // Nothing is left to tell the user with; the window must stay usable.
    }
}
