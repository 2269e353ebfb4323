#pragma once

#include <QString>

#include <optional>

class QMimeData;
class QWidget;

// What a file dialog is asked for.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString filter;                // one name filter, e.g. "PNG graphics from DevExpress (*.png)"
    QString defaultSuffix;         // added to a typed name that has none, without the dot
    bool confirmOverwrite = false; // save: ask before replacing an existing file
    QString directory;             // the folder the dialog starts in
};

// A modal box with one OK button.
struct MessageBoxRequest {
    enum class Kind { Plain, Error }; // Plain: no icon; Error: the error icon
    Kind kind = Kind::Plain;
    QString title;
    QString text;
};

// Everything the window asks of the user or of the desktop goes through this
// seam: the real one shows Qt dialogs and uses the system clipboard, a
// scripted one lets tests answer the dialogs and read every message.
class UiSeam {
public:
    virtual ~UiSeam() = default;

    // The chosen file name, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(QWidget* parent,
                                              const FileDialogRequest& request) = 0;
    virtual void showMessageBox(QWidget* parent, const MessageBoxRequest& request) = 0;
    // Replaces the clipboard's content with `data` (plain text), taking
    // ownership of it; throws with the user-visible message when the
    // clipboard cannot take it.
    virtual void setClipboardData(QMimeData* data) = 0;
    // What the clipboard holds now (owned by the clipboard), or nothing.
    virtual const QMimeData* clipboardData() = 0;
};
