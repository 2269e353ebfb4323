// The encoder command: a picture file into one line of Base64 text.

#include "MainFrm.h"

#include "BusyCursor.h"
#include "Convert.h"
#include "LargeBuffer.h"
#include "MessageBoxes.h"
#include "PictureBox.h"
#include "PictureDialog.h"
#include "PictureFile.h"
#include "PictureToolTip.h"
#include "QtPicture.h"
#include "QtPictureRegistry.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The first local file among the dropped URLs, or an empty name.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

// Drops onto the window and onto the text field. Files are encoded once the
// drop has finished: the source program waits for the drop to end, and an
// error report shown from inside it would keep that program waiting too.
class PictureDrops : public QObject {
public:
    explicit PictureDrops(TForm1* form)
        : QObject(form)
        , form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            offer(watched, static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            drop(watched, static_cast<QDropEvent*>(event));
            return true;
        default:
            return false;
        }
    }

private:
    bool takesText(QObject* watched, const QMimeData* data) const {
        return watched == form_->Edit1 && data && data->hasText();
    }

    bool takes(QObject* watched, const QMimeData* data) const {
        return !droppedFile(data).isEmpty() || takesText(watched, data);
    }

    // Always a copy: a move would delete the text or file at its source.
    static bool acceptAsCopy(QDropEvent* event) {
        if (!(event->possibleActions() & Qt::CopyAction)) {
            event->ignore();
            return false;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return true;
    }

    void offer(QObject* watched, QDragMoveEvent* event) {
        if (takes(watched, event->mimeData()))
            acceptAsCopy(event);
        else
            event->ignore();
    }

    void drop(QObject* watched, QDropEvent* event) {
        const QMimeData* data = event->mimeData();
        if (!takes(watched, data) || !acceptAsCopy(event))
            return;
        const QString file = droppedFile(data);
        if (file.isEmpty()) {
            form_->Edit1->setText(data->text());
            return;
        }
        // Bound to the window: a window closed before the timer fires runs nothing.
        QTimer::singleShot(0, form_, [form = form_, file] {
            runHandled(form->ui(), form, [&] { form->encodePictureFile(file); });
        });
    }

    TForm1* form_;
};

} // namespace

std::string TForm1::EncodeFile(const QString& FileName) {
    return fileToBase64(QFileInfo(FileName).filesystemFilePath(), TextForm::Wrapped);
}

QByteArray TForm1::base64Line(std::span<const std::uint8_t> bytes) {
    const std::uint64_t length = base64TextLength(bytes.size(), TextForm::OneLine);
    if (length > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        throw SysError(SysFailure::OutOfMemory);
    QByteArray text(static_cast<qsizetype>(length), Qt::Uninitialized);
    // Tens of megabytes of fresh pages: huge pages make the first write to
    // them several times faster.
    adviseHugePages(text.data(), static_cast<std::size_t>(text.size()));
    bytesToBase64(bytes, TextForm::OneLine, text.data());
    return text;
}

// The file is read once: the bytes shown are the bytes encoded. Each step
// changes the window only after it has succeeded, so a failure leaves Image1
// as it was when loading failed, and Edit1 and Image2 as they were in every
// case.
void TForm1::encodePictureFile(const QString& fileName) {
    const BusyCursor busy;
    encodeLoadedPicture(
        loadPictureFile(QFileInfo(fileName).filesystemFilePath(), qtPictureRegistry()));
}

void TForm1::encodeLoadedPicture(LoadedPicture picture) {
    const BusyCursor busy;
    const QImage image = qimageOf(picture.picture);
    Image1->setPicture(image);
    Image1->setToolTip(pictureToolTip(QString::fromStdString(picture.description), image.size(),
                                      picture.bytes.size()));
    QByteArray text = base64Line({picture.bytes.data(), picture.bytes.size()});
    // The file's bytes go before the field lets go of its old text, so no
    // moment holds both beside the new text.
    picture = {};
    Edit1->setLatin1Text(std::move(text));
    // The decoded picture stays held for "Decoder Image save".
    Image2->hide();
}

void TForm1::Button2Click() {
    if (!OpenPictureDialog1->execute())
        return;
    encodePictureFile(OpenPictureDialog1->fileName());
}

void TForm1::enablePictureDrops() {
    auto* drops = new PictureDrops(this);
    for (QWidget* target : {static_cast<QWidget*>(this), static_cast<QWidget*>(Edit1)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(drops);
    }
}
