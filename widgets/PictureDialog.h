#pragma once

#include "UiSeam.h"

#include <QObject>
#include <QString>

// A picture open or save dialog that belongs to a window: it keeps the
// settings and the last chosen file name, and runs through the window's seam.
class PictureDialog : public QObject {
public:
    using Mode = FileDialogRequest::Mode;

    PictureDialog(Mode mode, UiSeam& ui, QWidget* owner);

    Mode mode() const { return request_.mode; }
    QString filter() const { return request_.filter; }
    void setFilter(const QString& filter) { request_.filter = filter; }
    QString defaultSuffix() const { return request_.defaultSuffix; }
    void setDefaultSuffix(const QString& suffix) { request_.defaultSuffix = suffix; }
    bool overwritePrompt() const { return request_.confirmOverwrite; }
    void setOverwritePrompt(bool prompt) { request_.confirmOverwrite = prompt; }
    const FileDialogRequest& request() const { return request_; }

    // Runs the dialog modally; true when the user chose a file.
    bool execute();
    QString fileName() const { return fileName_; }

private:
    UiSeam& ui_;
    QWidget* owner_;
    FileDialogRequest request_;
    QString fileName_;
};
