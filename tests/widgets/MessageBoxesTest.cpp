// The message box rules (title, full stop), the guard around command
// handlers, the real dialogs' settings and the picture dialogs over the seam.

#include "MessageBoxes.h"
#include "GuiTestApp.h"
#include "PictureDialog.h"
#include "QtUiSeam.h"
#include "ScriptedUiSeam.h"

#include <QFileDialog>
#include <QMessageBox>

#include <new>
#include <stdexcept>

namespace {

using Kind = MessageBoxRequest::Kind;

struct TextCase {
    const char* input;
    const char* expected;
};

void PrintTo(const TextCase& row, std::ostream* out) {
    *out << '"' << row.input << '"';
}

class ApplicationTitle : public ::testing::TestWithParam<TextCase> {};

TEST_P(ApplicationTitle, IsTheFileNameCutAtItsFirstDotAndLowerCasedAfterTheFirstCharacter) {
    EXPECT_EQ(applicationTitle(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rule, ApplicationTitle,
                         ::testing::Values(TextCase{"/usr/local/bin/PngBase64", "Pngbase64"},
                                           TextCase{"C:\\Tools\\PictureTool.exe", "Picturetool"},
                                           TextCase{"PngBase64.exe", "Pngbase64"},
                                           TextCase{"/opt/my.tools/PNGB64.tar.exe", "Pngb64"},
                                           TextCase{"pngbase64", "pngbase64"},
                                           TextCase{"/x/X", "X"}, TextCase{"ÄPFEL.exe", "Äpfel"},
                                           TextCase{"/home/user/.hidden", ""}, TextCase{"", ""}));

class ErrorReportText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorReportText, AddsAFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(errorReportText(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ErrorReportText,
    ::testing::Values(TextCase{"Stream read error", "Stream read error."},
                      TextCase{"Unknown picture file extension (.jpg)",
                               "Unknown picture file extension (.jpg)"},
                      TextCase{"Ends with a full stop.", "Ends with a full stop."},
                      TextCase{"comma,", "comma,"}, TextCase{"dash-", "dash-"},
                      TextCase{"slash/", "slash/."}, TextCase{"digit 5", "digit 5."},
                      TextCase{"Base64 문자열이 없습니다.", "Base64 문자열이 없습니다."},
                      TextCase{"오류", "오류."}, TextCase{"", ""},
                      TextCase{"Cannot open clipboard: Access is denied",
                               "Cannot open clipboard: Access is denied."}));

TEST(MessageBoxes, CarryTheApplicationTitleAndTheirKind) {
    ScriptedUiSeam ui;
    showMessage(ui, nullptr, QStringLiteral("Decoder Image 가 없습니다."));
    showErrorReport(ui, nullptr, QStringLiteral("Stream read error"));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(ui.messages[0].kind, Kind::Plain);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("widgets_test"));
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("Decoder Image 가 없습니다."));
    EXPECT_EQ(ui.messages[1].kind, Kind::Error);
    EXPECT_EQ(ui.messages[1].title, QStringLiteral("widgets_test"));
    EXPECT_EQ(ui.messages[1].text, QStringLiteral("Stream read error."));
}

struct GuardCase {
    const char* name;
    void (*command)();
    const char* report;
};

void PrintTo(const GuardCase& row, std::ostream* out) {
    *out << row.name;
}

const GuardCase guardCases[] = {
    {"StdException", [] { throw std::runtime_error("Stream read error"); }, "Stream read error."},
    {"Utf8Message", [] { throw std::runtime_error("오류!!! 확인해주세요"); },
     "오류!!! 확인해주세요."},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, "Out of memory."},
    {"NotAStdException", [] { throw 42; }, "Unknown error."},
};

class RunHandled : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RunHandled, ShowsTheEscapingExceptionInTheErrorReport) {
    ScriptedUiSeam ui;
    runHandled(ui, nullptr, GetParam().command);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].kind, Kind::Error);
    EXPECT_EQ(ui.messages[0].text, QString::fromUtf8(GetParam().report));
}

INSTANTIATE_TEST_SUITE_P(Guard, RunHandled, ::testing::ValuesIn(guardCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RunHandled, ShowsNothingWhenTheCommandSucceeds) {
    ScriptedUiSeam ui;
    bool ran = false;
    runHandled(ui, nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST(QtUiSeam, MessageBoxesAreModalWithOneOkButton) {
    const auto plain =
        makeMessageBox(nullptr, {Kind::Plain, "Pngbase64", "Base64 문자열이 없습니다."});
    EXPECT_EQ(plain->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(plain->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(plain->windowTitle(), QStringLiteral("Pngbase64"));
    EXPECT_EQ(plain->text(), QStringLiteral("Base64 문자열이 없습니다."));
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->windowModality(), Qt::ApplicationModal);
    const auto error = makeMessageBox(nullptr, {Kind::Error, "Pngbase64", "Stream read error."});
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
}

TEST(QtUiSeam, FileDialogsListPngFilesAndAddTheSuffix) {
    const QString filter = QStringLiteral("PNG graphics from DevExpress (*.png)");
    const auto open =
        makeFileDialog(nullptr, {FileDialogRequest::Mode::Open, filter, "png", false});
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), QStringList{filter});
    EXPECT_EQ(open->defaultSuffix(), QStringLiteral("png"));
    const auto save =
        makeFileDialog(nullptr, {FileDialogRequest::Mode::Save, filter, "png", false});
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    const auto confirm =
        makeFileDialog(nullptr, {FileDialogRequest::Mode::Save, filter, "png", true});
    EXPECT_FALSE(confirm->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(PictureDialog, AsksTheSeamAndKeepsTheChosenName) {
    ScriptedUiSeam ui;
    ui.fileAnswers = {QStringLiteral("/tmp/a.png"), QString()};
    PictureDialog dialog(PictureDialog::Mode::Save, ui, nullptr);
    dialog.setFilter(QStringLiteral("PNG graphics from DevExpress (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOverwritePrompt(true);
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/tmp/a.png"));
    EXPECT_FALSE(dialog.execute()) << "cancelled";
    EXPECT_FALSE(dialog.execute()) << "no answer left: cancelled";
    ASSERT_EQ(ui.fileRequests.size(), 3);
    EXPECT_EQ(ui.fileRequests[0].mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(ui.fileRequests[0].filter, QStringLiteral("PNG graphics from DevExpress (*.png)"));
    EXPECT_EQ(ui.fileRequests[0].defaultSuffix, QStringLiteral("png"));
    EXPECT_TRUE(ui.fileRequests[0].confirmOverwrite);
}

} // namespace
