/*
 * Builds the main window and carries out what WindowCommands asks of it. A button click goes
 * through run to its handler and on to commands_, which calls back through the FrontEnd overrides
 * to change the boxes, the field or the clipboard. Message boxes, file dialogs and the clipboard
 * use ui_, held by reference, so it must outlive the window. Controls are created first, because
 * docking, wiring, drop filters and menus all use their pointers.
 */
#include "MainFrm.h"

#include "ClassicLook.h"
#include "ClipboardExtras.h"
#include "Label.h"
#include "Panel.h"
#include "PictureBox.h"
#include "PictureDialog.h"
#include "PushButton.h"
#include "QtPicture.h"
#include "QtPictureRegistry.h"
#include "Texts.h"
#include "UiSeam.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include <utility>

// The constructor doesn't set this; whoever creates the main window must. The destructor clears
// it.
TForm1* Form1 = nullptr;

namespace {

QString text(WindowText which) {
    const std::string_view utf8 = windowText(which);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Panel* makePanel(QWidget* parent, Panel::Bevel bevel, const QRect& bounds) {
    auto* panel = new Panel(parent);
    panel->setBevelOuter(bevel);
    panel->setGeometry(bounds);
    return panel;
}

PushButton* makeButton(QWidget* parent, WindowText caption, const QRect& bounds) {
    auto* button = new PushButton(parent);
    button->setCaption(text(caption));
    button->setGeometry(bounds);
    return button;
}

// Builds the filter in Qt's form: a name "PNG" with the pattern "*.png" becomes "PNG (*.png)".
void configure(PictureDialog& dialog) {
    const FileRequest request = WindowCommands::fileRequest(
        dialog.mode() == PictureDialog::Mode::Open ? FileRequest::Mode::Open
                                                   : FileRequest::Mode::Save);
    dialog.setFilter(
        QString::fromStdString(request.filterName + " (" + request.filterPattern + ")"));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    dialog.setOverwritePrompt(request.confirmOverwrite);
}

} // namespace

// commands_ receives this window before any control exists, so nothing may run a command until
// createControls has finished.
TForm1::TForm1(UiSeam& ui, QWidget* parent)
    : QWidget(parent)
    , ui_(ui)
    , commands_(*this, qtPictureRegistry()) {
    setWindowTitle(QString::fromStdString(mainWindowCaption()));
    setWindowIcon(QIcon(QString::fromLatin1(windowIconPath)));
    setFont(classicFont());
    setPalette(classicPalette());
    setAutoFillBackground(true);
    resize(584, 268);
    createControls();
    arrangeControls();
    wireCommands();
    enablePictureDrops(*this);
    enableClipboardExtras(*this);
    // Last, so that the controls are there for whatever the command calls back to change.
    FormCreate();
}

TForm1::~TForm1() {
    // Another window's end must not clear the pointer to the main one.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::createControls() {
    using Bevel = Panel::Bevel;
    // The three strips fill the window's height: 194 + 38 + 36 = 268. Inside Panel1 the border of
    // 8 leaves 194 - 16 = 178 for the columns, split into a 25 high caption and a 153 high picture
    // panel.
    Panel1 = makePanel(this, Bevel::None, {0, 0, 584, 194});
    Panel1->setBorderWidth(8);
    Panel2 = makePanel(this, Bevel::Raised, {0, 194, 584, 38});
    Edit1 = new TextField(Panel2);
    Edit1->setGeometry(88, 8, 393, 21);
    Panel3 = makePanel(this, Bevel::Raised, {0, 232, 584, 36});
    Button2 = makeButton(Panel3, WindowText::Encoder, {8, 6, 169, 25});
    Button3 = makeButton(Panel3, WindowText::Decoder, {183, 6, 169, 25});
    Button1 = makeButton(Panel2, WindowText::ClipBoardCopy, {487, 6, 89, 25});
    Panel5 = makePanel(Panel1, Bevel::None, {193, 8, 185, 178});
    Panel6 = makePanel(Panel5, Bevel::Raised, {0, 0, 185, 25});
    Panel6->setCaption(text(WindowText::DecoderImage));
    Panel7 = makePanel(Panel5, Bevel::Raised, {0, 25, 185, 153});
    Panel7->setColor(Qt::white);
    Image2 = new PictureBox(Panel7);
    // One pixel is left free on each side for the panel's bevel: 185 - 2 = 183 and 153 - 2 = 151.
    Image2->setGeometry(1, 1, 183, 151);
    Panel4 = makePanel(Panel1, Bevel::None, {8, 8, 185, 178});
    Panel8 = makePanel(Panel4, Bevel::Raised, {0, 0, 185, 25});
    Panel8->setCaption(text(WindowText::EncoderImage));
    Panel9 = makePanel(Panel4, Bevel::Raised, {0, 25, 185, 153});
    Panel9->setColor(Qt::white);
    Image1 = new PictureBox(Panel9);
    Image1->setGeometry(1, 1, 183, 151);
    OpenPictureDialog1 = new PictureDialog(PictureDialog::Mode::Open, ui_, this);
    Button4 = makeButton(Panel3, WindowText::DecoderImageSave, {358, 6, 169, 25});
    SavePictureDialog1 = new PictureDialog(PictureDialog::Mode::Save, ui_, this);
    Label1 = new Label(Panel2);
    Label1->setCaption(text(WindowText::Base64String));
    Label1->setGeometry(9, 11, 73, 13);
    // Needs every control and dialog pointer set, as it goes through them all.
    nameControls();
    configure(*OpenPictureDialog1);
    configure(*SavePictureDialog1);
    // Both start in the folder used last, as the dialogs of one program do on Windows.
    OpenPictureDialog1->shareFolder(*SavePictureDialog1);
}

// The controls carry their field names, so tests and tools can find them.
void TForm1::nameControls() {
    const std::pair<QObject*, const char*> names[] = {
        {Panel1, "Panel1"},   {Panel2, "Panel2"},
        {Edit1, "Edit1"},     {Panel3, "Panel3"},
        {Button2, "Button2"}, {Button3, "Button3"},
        {Button1, "Button1"}, {Panel5, "Panel5"},
        {Panel6, "Panel6"},   {Panel7, "Panel7"},
        {Image2, "Image2"},   {Panel4, "Panel4"},
        {Panel8, "Panel8"},   {Panel9, "Panel9"},
        {Image1, "Image1"},   {OpenPictureDialog1, "OpenPictureDialog1"},
        {Button4, "Button4"}, {SavePictureDialog1, "SavePictureDialog1"},
        {Label1, "Label1"}};
    setObjectName(QStringLiteral("Form1"));
    for (const auto& [control, name] : names)
        control->setObjectName(QString::fromLatin1(name));
}

void TForm1::arrangeControls() {
    // Bottom strips first: the one docked first lies nearest the edge.
    auto* dock = new DockLayout(this);
    dock->dock(Panel1, Align::Fill);
    dock->dock(Panel3, Align::Bottom);
    dock->dock(Panel2, Align::Bottom);
    // Panel4 is docked before Panel5, so the encoder column comes leftmost although it was created
    // later.
    Panel1->dock(Panel4, Align::Left);
    Panel1->dock(Panel5, Align::Left);
    Panel4->dock(Panel8, Align::Top);
    Panel4->dock(Panel9, Align::Fill);
    Panel5->dock(Panel6, Align::Top);
    Panel5->dock(Panel7, Align::Fill);
    Panel9->dock(Image1, Align::Fill);
    Panel7->dock(Image2, Align::Fill);
    // Set explicitly because Qt's default follows creation order, which would put Button1 after
    // Button2 and Button3.
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
}

// Each handler runs inside run, so a failure ends in the error report instead of an exception
// passing through Qt's event loop. The handler pointer is captured by value, as it is gone when
// wire returns.
void TForm1::wireCommands() {
    const auto wire = [this](PushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    wire(Button1, &TForm1::Button1Click);
    wire(Button2, &TForm1::Button2Click);
    wire(Button3, &TForm1::Button3Click);
    wire(Button4, &TForm1::Button4Click);
}

void TForm1::FormCreate() {
    commands_.releaseDecodedPicture();
}

void TForm1::FormClose() {
    commands_.close();
}

// The commands close first, and the close is never refused.
void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// ---- What the commands ask of the window ------------------------------------------------------

void TForm1::showPicture(PictureSide side, const Picture& picture, const std::string& toolTip) {
    // Changes the picture and its tooltip only; whether the decoder box is visible is set
    // separately by setDecoderBoxVisible.
    PictureBox* box = side == PictureSide::Encoder ? Image1 : Image2;
    box->setPicture(qimageOf(picture));
    box->setToolTip(QString::fromStdString(toolTip));
}

void TForm1::setDecoderBoxVisible(bool visible) {
    Image2->setVisible(visible);
}

TextView TForm1::fieldText() const {
    return Edit1->textView();
}

void TForm1::setFieldText(TextChunk text) {
    Edit1->setText(std::move(text));
}

// Only the request's mode is used here: filter, suffix and overwrite prompt were set on both
// dialogs by configure. A cancelled dialog gives no path.
std::optional<std::filesystem::path> TForm1::chooseFile(const FileRequest& request) {
    PictureDialog* dialog =
        request.mode == FileRequest::Mode::Open ? OpenPictureDialog1 : SavePictureDialog1;
    if (!dialog->execute())
        return std::nullopt;
    return QFileInfo(dialog->fileName()).filesystemFilePath();
}

// Any kind other than Error is shown as a plain message.
void TForm1::showMessage(const Message& message) {
    ui_.showMessageBox(this, {message.kind == Message::Kind::Error ? MessageBoxRequest::Kind::Error
                                                                   : MessageBoxRequest::Kind::Plain,
                              QString::fromStdString(message.title),
                              QString::fromStdString(message.text)});
}

// The text is taken from Edit1 itself; the caller supplies only the words around it.
void TForm1::putFieldTextOnClipboard(const PasteWords& words) {
    ui_.setClipboardData(clipboardTextData(Edit1->textView(), words));
}

void TForm1::putPictureOnClipboard(std::vector<std::uint8_t> png, const Picture& picture) {
    ui_.setClipboardData(pictureData(png, picture));
}

ClipboardPicture TForm1::clipboardPicture() {
    return clipboardPictureOf(ui_.clipboardData());
}

// Qt stacks override cursors, so each beginBusy needs its own endBusy; with nested pairs the wait
// cursor stays until the outermost one ends.
void TForm1::beginBusy() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm1::endBusy() {
    QGuiApplication::restoreOverrideCursor();
}

// The path is returned as UTF-8.
std::string TForm1::executablePath() const {
    return QCoreApplication::applicationFilePath().toStdString();
}
