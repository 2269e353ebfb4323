#include "ClipboardExtras.h"

#include "AppTexts.h"
#include "Convert.h"
#include "LongLineEdit.h"
#include "LongLineEditMimeData.h"
#include "MainFrm.h"
#include "MessageBoxes.h"
#include "PictureBox.h"
#include "PictureFile.h"
#include "PngPicture.h"
#include "PushButton.h"
#include "QtPictureRegistry.h"
#include "UiSeam.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <memory>

namespace {

const QString pngType = QStringLiteral("image/png");

// The field's text in a paste form, made only when a program asks for it:
// until then the clipboard holds the field's own copy, one byte a character.
class PasteFormMimeData : public QMimeData {
public:
    PasteFormMimeData(LongLineEditChunk text, PasteWords words)
        : text_(std::move(text))
        , words_(std::move(words)) {}

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == QLatin1String("text/plain");
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != QLatin1String("text/plain"))
            return {};
        const QString before = QString::fromUtf8(words_.before);
        const QString after = QString::fromUtf8(words_.after);
        QString all(before.size() + text_.size() + after.size(), Qt::Uninitialized);
        QChar* at = all.data();
        std::memcpy(at, before.constData(),
                    sizeof(QChar) * static_cast<std::size_t>(before.size()));
        at += before.size();
        if (text_.isWide) {
            std::memcpy(at, text_.wide.constData(),
                        sizeof(QChar) * static_cast<std::size_t>(text_.wide.size()));
        } else {
            for (qsizetype i = 0; i < text_.narrow.size(); ++i)
                at[i] = QChar(static_cast<uchar>(text_.narrow[i]));
        }
        at += text_.size();
        std::memcpy(at, after.constData(), sizeof(QChar) * static_cast<std::size_t>(after.size()));
        return all;
    }

private:
    LongLineEditChunk text_;
    PasteWords words_;
};

QAction* addAction(QWidget* owner, const char* name, const QString& caption, auto run) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, owner, run);
    return action;
}

// Starts a drag of the decoded picture when the mouse moves far enough with
// its button down on the Decoder Image box.
class PictureDragSource : public QObject {
public:
    explicit PictureDragSource(TForm1& form)
        : QObject(&form)
        , form_(form) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressed_ = false;
        } else if (event->type() == QEvent::MouseMove && pressed_) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if ((at - pressedAt_).manhattanLength() >= 8) {
                pressed_ = false;
                drag();
                return true;
            }
        }
        return false;
    }

private:
    void drag() {
        if (!folder_)
            folder_ = std::make_unique<QTemporaryDir>();
        QMimeData* data = nullptr;
        runHandled(form_.ui(), &form_,
                   [&] { data = decodedPictureMimeData(form_, folder_->path()); });
        if (!data)
            return;
        auto* drag = new QDrag(form_.Image2);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }

    TForm1& form_;
    QPoint pressedAt_;
    bool pressed_ = false;
    // The dragged files live until the window closes: the program that
    // takes one may read it after the drop.
    std::unique_ptr<QTemporaryDir> folder_;
};

} // namespace

void enableClipboardExtras(TForm1& form) {
    QAction* paste = addAction(&form, "PastePicture", QStringLiteral("Paste picture"), [&form] {
        runHandled(form.ui(), &form, [&] { pastePicture(form); });
    });
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    QAction* copy = addAction(&form, "CopyPicture", QStringLiteral("Copy picture"), [&form] {
        runHandled(form.ui(), &form, [&] { copyDecodedPicture(form); });
    });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    for (QAction* action : {paste, copy}) {
        action->setShortcutContext(Qt::WindowShortcut);
        form.addAction(action);
    }
    form.Image1->addAction(paste);
    form.Image1->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.Image2->addAction(copy);
    form.Image2->setContextMenuPolicy(Qt::ActionsContextMenu);

    const struct {
        const char* name;
        const char* caption;
        PasteForm pasteForm;
    } forms[] = {{"CopyAsDataUri", "Copy as data URI", PasteForm::DataUri},
                 {"CopyAsHtml", "Copy as HTML <img>", PasteForm::HtmlImage},
                 {"CopyAsCss", "Copy as CSS url()", PasteForm::CssUrl},
                 {"CopyAsMarkdown", "Copy as Markdown image", PasteForm::MarkdownImage}};
    for (const auto& f : forms) {
        const PasteForm pasteForm = f.pasteForm;
        form.Button1->addAction(
            addAction(&form, f.name, QString::fromLatin1(f.caption), [&form, pasteForm] {
                runHandled(form.ui(), &form, [&] { copyTextAs(form, pasteForm); });
            }));
    }
    form.Button1->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.Image2->installEventFilter(new PictureDragSource(form));
}

void pastePicture(TForm1& form) {
    const QMimeData* data = form.ui().clipboardData();
    QByteArray png;
    if (data && data->hasFormat(pngType)) {
        png = data->data(pngType); // the exact bytes another program offers
    } else if (data && data->hasImage()) {
        const std::vector<std::uint8_t> written =
            pngBytesOf(qvariant_cast<QImage>(data->imageData()));
        png = QByteArray(reinterpret_cast<const char*>(written.data()),
                         static_cast<qsizetype>(written.size()));
    } else {
        showMessage(form.ui(), &form, appText(AppMessage::NoPictureOnClipboard));
        return;
    }
    LargeBuffer bytes(static_cast<std::size_t>(png.size()));
    if (!png.isEmpty())
        std::memcpy(bytes.data(), png.constData(), bytes.size());
    png = QByteArray();
    form.encodeLoadedPicture(loadPictureBytes(std::move(bytes), "png", qtPictureRegistry()));
}

QMimeData* decodedPictureMimeData(const TForm1& form, const QString& fileFolder) {
    const TPngImage* picture = form.decodedPicture();
    if (!picture)
        return nullptr;
    QByteArray png;
    pictureToPng(*picture, [&png](const std::uint8_t* data, std::size_t size) {
        png.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    });
    auto data = std::make_unique<QMimeData>();
    data->setData(pngType, png);
    data->setImageData(pngPictureImage(*picture));
    if (!fileFolder.isEmpty()) {
        const QString file = QDir(fileFolder).filePath(QStringLiteral("Decoder Image.png"));
        savePicture(*picture, QFileInfo(file).filesystemFilePath());
        data->setUrls({QUrl::fromLocalFile(file)});
    }
    return data.release();
}

void copyDecodedPicture(TForm1& form) {
    QMimeData* data = decodedPictureMimeData(form);
    if (!data) {
        showMessage(form.ui(), &form, appText(AppMessage::NothingHeld));
        return;
    }
    form.ui().setClipboardData(data);
}

void copyTextAs(TForm1& form, PasteForm pasteForm) {
    const TextField& field = *form.Edit1;
    std::string_view type;
    if (field.isLatin1()) {
        const QByteArrayView text = field.latin1View();
        type =
            mediaTypeOfBase64(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
    } else {
        const QStringView text = field.utf16View();
        type =
            mediaTypeOfBase64(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
    }
    std::unique_ptr<QMimeData> whole(field.wholeTextMimeData());
    auto* ours = dynamic_cast<LongLineEditMimeData*>(whole.get());
    LongLineEditChunk text = ours ? ours->chunk() : LongLineEditChunk{{}, whole->text(), true};
    form.ui().setClipboardData(new PasteFormMimeData(std::move(text), pasteWords(pasteForm, type)));
}
