#pragma once

#include "UiSeam.h"

#include <QObject>
#include <QString>

#include <memory>

// A picture open or save dialog that belongs to a window: it keeps the
// settings and the last chosen file name, and runs through the window's seam.
//
// It starts in the folder of the file chosen last in this run of the program,
// a folder that dialogs joined with shareFolder() have in common; before any
// choice, in the user's Pictures folder where it exists, else the home folder
// (never the process's working directory). Nothing of it is kept on disk.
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

    // The folder the dialog starts in next time.
    QString initialDir() const;
    // From now on this dialog and `other` start in the same last-used folder.
    void shareFolder(PictureDialog& other) { other.lastFolder_ = lastFolder_; }

private:
    UiSeam& ui_;
    QWidget* owner_;
    FileDialogRequest request_;
    QString fileName_;
    std::shared_ptr<QString> lastFolder_ = std::make_shared<QString>();
};

// The folder a file dialog starts in before the user has chosen a file: the
// user's Pictures folder where it exists, else the home folder.
QString firstPictureFolder();
