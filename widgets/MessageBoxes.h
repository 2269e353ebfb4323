#pragma once

#include "UiSeam.h"

#include <QString>

#include <functional>

class QWidget;

// The application title: the executable's file name without its directory,
// cut before its first full stop, every character after the first in lower
// case ("C:\Tools\PictureTool.exe" gives "Picturetool").
QString applicationTitle(const QString& executablePath);
// The title of the running program.
QString applicationTitle();

// The text the error report shows for a message: a full stop is added when
// the last character comes after the full stop in character order.
QString errorReportText(const QString& message);

// The simple message box: the text, OK, no icon, the application title.
void showMessage(UiSeam& ui, QWidget* parent, const QString& text);
// The standard error report: the message (see errorReportText), OK, the
// error icon, the application title.
void showErrorReport(UiSeam& ui, QWidget* parent, const QString& message);

// Runs a command handler and shows every exception that leaves it in the
// error report, so that no exception crosses Qt's event loop and the window
// stays usable.
void runHandled(UiSeam& ui, QWidget* parent, const std::function<void()>& command) noexcept;

// What the error report shows for an exception that carries no text.
inline constexpr char unknownErrorText[] = "Unknown error";
