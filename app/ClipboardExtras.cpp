/*
 * Gives a form its picture menus, shortcuts, drags and drops, and converts pictures and field text
 * to and from QMimeData. Menu actions and dropped files go through form.run to a WindowCommands
 * method, while text dropped on the field goes straight into Edit1. The form in turn calls
 * clipboardTextData, pictureData and clipboardPictureOf when a command needs the clipboard. Both
 * enable functions attach actions or event filters to controls, so those controls must exist
 * first. The filters are children of the form and hold a reference to it.
 */
#include "ClipboardExtras.h"

#include "Files.h"
#include "LargeBuffer.h"
#include "LongLineEdit.h"
#include "LongLineEditMimeData.h"
#include "MainFrm.h"
#include "PictureBox.h"
#include "PushButton.h"
#include "QtPicture.h"
#include "Texts.h"
#include "UiSeam.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Used for both offering and looking up, so a picture copied here is found again as its exact PNG
// bytes.
const QString pngType = QStringLiteral("image/png");

QString text(WindowText which) {
    const std::string_view utf8 = windowText(which);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

const QString plainType = QStringLiteral("text/plain");
const QString htmlType = QStringLiteral("text/html");

// The field's text in a paste form, made only when a program asks for it:
// until then the clipboard holds the field's own copy, one byte a character.
// Markup is offered as HTML too, so that a rich editor shows the picture.
class PasteFormMimeData : public QMimeData {
public:
    PasteFormMimeData(LongLineEditChunk text, PasteWords words)
        : text_(std::move(text))
        , words_(std::move(words)) {}

    // Must agree with hasFormat, which retrieveData uses to turn down other types: HTML is listed
    // only when words_.isHtml is set.
    QStringList formats() const override {
        return words_.isHtml ? QStringList{plainType, htmlType} : QStringList{plainType};
    }
    bool hasFormat(const QString& mimeType) const override {
        return mimeType == plainType || (words_.isHtml && mimeType == htmlType);
    }

protected:
    // Qt calls this when a reader asks for the data, with the type the reader would like. Both
    // formats return the same characters; a format not offered gives an invalid QVariant.
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (!hasFormat(mimeType))
            return {};
        // Other programs get text and HTML as UTF-8 bytes.
        if (type.id() == QMetaType::QByteArray)
            return wholeUtf8();
        return whole();
    }

private:
    // Joins the three parts in one allocation: 10 characters before, 100 in the field and 2 after
    // make a string of 112. The buffer starts uninitialized, so the three copies must fill it
    // exactly.
    QString whole() const {
        // Converted before measuring, because a UTF-8 byte count can exceed the number of UTF-16
        // units.
        const QString before = QString::fromStdString(words_.before);
        const QString after = QString::fromStdString(words_.after);
        QString all(before.size() + text_.size() + after.size(), Qt::Uninitialized);
        QChar* at = std::copy(before.begin(), before.end(), all.begin());
        if (text_.isWide) {
            at = std::copy(text_.wide.begin(), text_.wide.end(), at);
        } else {
            // A narrow byte is the character of the same number: 0xE9 becomes U+00E9.
            for (const char c : text_.narrow)
                *at++ = QChar(static_cast<uchar>(c));
        }
        std::copy(after.begin(), after.end(), at);
        return all;
    }

    // ASCII text (Base64 is) is its own UTF-8: no UTF-16 copy on the way.
    QByteArray wholeUtf8() const {
        // The cast matters where char is signed: 0xE9 would be -23 there and pass as below 0x80.
        const auto isAscii = [](const QByteArray& bytes) {
            return std::ranges::all_of(bytes, [](char c) { return static_cast<uchar>(c) < 0x80; });
        };
        // A byte from 0x80 up takes two bytes in UTF-8 (0xE9 becomes C3 A9), so such text can't be
        // copied as it stands and goes through UTF-16.
        if (text_.isWide || !isAscii(text_.narrow))
            return whole().toUtf8();
        const std::string& before = words_.before;
        const std::string& after = words_.after;
        // Sizes are in bytes here: the words before and after are UTF-8 already and are copied
        // unchanged.
        QByteArray all(qsizetype(before.size()) + text_.narrow.size() + qsizetype(after.size()),
                       Qt::Uninitialized);
        // Comes before the copies, since the advice helps only pages not yet written.
        adviseHugePages(all.data(), std::size_t(all.size()));
        char* at = std::copy(before.begin(), before.end(), all.data());
        at = std::copy(text_.narrow.begin(), text_.narrow.end(), at);
        std::copy(after.begin(), after.end(), at);
        return all;
    }

    LongLineEditChunk text_;
    PasteWords words_;
};

// The action belongs to owner but isn't shown or reachable by shortcut yet: the caller must still
// add it to a widget.
QAction* addAction(QWidget* owner, const char* name, WindowText caption, auto run) {
    auto* action = new QAction(text(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, owner, run);
    return action;
}

} // namespace

// The caller owns the result. Until the release at the end, the unique_ptr frees the data if
// writing the file throws.
QMimeData* decodedPictureMimeData(TForm1& form, const QString& folder) {
    WindowCommands& commands = form.commands();
    if (!commands.decodedPicture())
        return nullptr;
    const std::vector<std::uint8_t> png = commands.decodedPictureBytes();
    std::unique_ptr<QMimeData> data(
        pictureData(png, shownPicture(commands.sharedDecodedPicture())));
    const QString file = QDir(folder).filePath(text(WindowText::DraggedFileName));
    // The file must exist before its URL is offered. The name is the same each time, so a later
    // drag replaces the earlier file in the folder.
    writeFileAtomically(QFileInfo(file).filesystemFilePath(), png);
    data->setUrls({QUrl::fromLocalFile(file)});
    return data.release();
}

namespace {

// Starts a drag of the decoded picture when the mouse moves far enough with
// its button down on the Decoder Image box.
class PictureDragSource : public QObject {
public:
    explicit PictureDragSource(TForm1& form)
        : QObject(&form)
        , form_(form) {}

protected:
    // A press arms the drag, a release disarms it, and a long enough move starts it. Events still
    // reach the box, except the move that started a drag.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A press of another button clears the flag, so only the left button arms a drag.
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            pressed_ = false;
        } else if (event->type() == QEvent::MouseMove && pressed_) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Horizontal and vertical distance are added: from (10, 10) to (15, 13) is 5 + 3 = 8
            // and starts a drag, while (14, 13) gives 7 and doesn't.
            if ((at - pressedAt_).manhattanLength() >= 8) {
                // Cleared before drag(), which runs until the drop ends and may swallow the
                // button's release; left set, a later move could start a second drag.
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
        // If this fails inside run, data stays null and no drag starts.
        form_.run([&] { data = decodedPictureMimeData(form_, folder_->path()); });
        if (!data)
            return;
        // On the heap because Qt deletes a QDrag itself once the drag is over; the QDrag owns data
        // from setMimeData on.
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

// The first local file among the dropped URLs, or an empty name.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    // Web links are skipped, and of several local files only the first is taken.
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
    explicit PictureDrops(TForm1& form)
        : QObject(&form)
        , form_(form) {}

protected:
    // Returning true keeps the watched widget's own drag and drop handling, such as the text
    // field's, from running as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // One cast serves both cases, as QDragEnterEvent derives from QDragMoveEvent.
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
    // Text counts only over Edit1; over the rest of the window it is refused.
    bool takesText(QObject* watched, const QMimeData* data) const {
        return watched == form_.Edit1 && data && data->hasText();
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

    // Uses the same test as drop, so the cursor promises only what a drop would take.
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
        // Read now, because the event's data may be gone once this handler returns; the timer
        // below gets its own copy of the path.
        const QString file = droppedFile(data);
        // With no file, takes() can only have passed for text over Edit1. When a source offers
        // both, the file wins.
        if (file.isEmpty()) {
            form_.Edit1->setText(data->text());
            return;
        }
        // Bound to the window: a window closed before the timer fires runs nothing.
        QTimer::singleShot(0, &form_, [&form = form_, path = QFileInfo(file).filesystemFilePath()] {
            form.run([&] { form.commands().encodeFile(path); });
        });
    }

    TForm1& form_;
};

} // namespace

// Call once per form: a second call would add every action and the drag filter again.
void enableClipboardExtras(TForm1& form) {
    WindowCommands& commands = form.commands();
    QAction* paste = addAction(&form, "PastePicture", WindowText::PastePicture,
                               [&form, &commands] { form.run([&] { commands.pastePicture(); }); });
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    QAction* copy = addAction(&form, "CopyPicture", WindowText::CopyPicture,
                              [&form, &commands] { form.run([&] { commands.copyPicture(); }); });
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QAction* optimized =
        addAction(&form, "EncodeOptimized", WindowText::EncodeOptimized,
                  [&form, &commands] { form.run([&] { commands.encodeOptimized(); }); });
    optimized->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    form.Button2->addAction(optimized);
    // With this policy a widget's context menu is simply its list of actions, so adding an action
    // is enough.
    form.Button2->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Adding them to the form with window scope makes the shortcuts work whichever control has the
    // focus.
    for (QAction* action : {paste, copy, optimized}) {
        action->setShortcutContext(Qt::WindowShortcut);
        form.addAction(action);
    }
    form.Image1->addAction(paste);
    form.Image1->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.Image2->addAction(copy);
    form.Image2->setContextMenuPolicy(Qt::ActionsContextMenu);

    // One row for each entry in Button1's menu. These actions have no shortcut and are not added
    // to the form.
    const struct {
        const char* name;
        WindowText caption;
        PasteForm pasteForm;
    } forms[] = {{"CopyAsDataUri", WindowText::CopyAsDataUri, PasteForm::DataUri},
                 {"CopyAsHtml", WindowText::CopyAsHtml, PasteForm::HtmlImage},
                 {"CopyAsCss", WindowText::CopyAsCss, PasteForm::CssUrl},
                 {"CopyAsMarkdown", WindowText::CopyAsMarkdown, PasteForm::MarkdownImage}};
    for (const auto& f : forms) {
        // Copied by value, since the action outlives this local table.
        const PasteForm pasteForm = f.pasteForm;
        form.Button1->addAction(addAction(&form, f.name, f.caption, [&form, &commands, pasteForm] {
            form.run([&] { commands.copyTextAs(pasteForm); });
        }));
    }
    form.Button1->setContextMenuPolicy(Qt::ActionsContextMenu);
    form.Image2->installEventFilter(new PictureDragSource(form));
}

// One filter serves both targets and tells them apart by the watched object.
void enablePictureDrops(TForm1& form) {
    auto* drops = new PictureDrops(form);
    for (QWidget* target : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Edit1)}) {
        target->setAcceptDrops(true);
        target->installEventFilter(drops);
    }
}

// The caller owns the result. Without words around it the text goes out as it is; otherwise the
// joining waits until a program asks.
QMimeData* clipboardTextData(TextView text, const PasteWords& words) {
    LongLineEditChunk copy = longLineEditChunk(text);
    if (words.before.empty() && words.after.empty())
        return new LongLineEditMimeData(std::move(copy));
    return new PasteFormMimeData(std::move(copy), words);
}

// The caller owns the result. The PNG bytes are copied, so png may go away afterwards.
QMimeData* pictureData(const std::vector<std::uint8_t>& png, const Picture& picture) {
    auto data = std::make_unique<QMimeData>();
    data->setData(pngType, QByteArray(reinterpret_cast<const char*>(png.data()),
                                      static_cast<qsizetype>(png.size())));
    data->setImageData(qimageOf(picture));
    return data.release();
}

// Fills in the PNG bytes or the picture, not both, with PNG preferred. Null data, or data with
// neither, gives an empty result.
ClipboardPicture clipboardPictureOf(const QMimeData* data) {
    ClipboardPicture picture;
    if (data && data->hasFormat(pngType)) {
        const QByteArray png = data->data(pngType); // the exact bytes another program offers
        LargeBuffer bytes(static_cast<std::size_t>(png.size()));
        // memcpy must not be given a null pointer even for zero bytes, so an empty value skips it.
        if (!png.isEmpty())
            std::memcpy(bytes.data(), png.constData(), bytes.size());
        picture.png = std::move(bytes);
    } else if (data && data->hasImage()) {
        picture.picture = pictureOf(qvariant_cast<QImage>(data->imageData()));
    }
    return picture;
}
