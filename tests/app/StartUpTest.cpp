// The program's command line: a file to encode when the window opens (as a
// desktop's "Open with" passes it), --version, or nothing at all.

#include "StartUp.h"
#include "CommandLine.h"
#include "GuiTestApp.h"
#include "LongLineEdit.h"
#include "MainFrm.h"
#include "PictureBox.h"
#include "ScriptedUiSeam.h"
#include "TestData.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(StartUp, ReadsAFileTheVersionOrNothing) {
    EXPECT_FALSE(readCommandLine({}).fileToEncode);
    EXPECT_FALSE(readCommandLine({}).printVersionAndQuit);
    EXPECT_TRUE(readCommandLine({"--version"}).printVersionAndQuit);
    // The version request is found after a file name too, not just as the first argument.
    EXPECT_TRUE(readCommandLine({"/tmp/a.png", "--version"}).printVersionAndQuit);
    // A blank inside an argument belongs to the path and does not split it.
    EXPECT_EQ(readCommandLine({"/tmp/a b.png"}).fileToEncode,
              std::filesystem::path("/tmp/a b.png"));
    // The argument's UTF-8 bytes must give the same path as the u8 literal.
    EXPECT_EQ(readCommandLine({"/tmp/그림.png"}).fileToEncode,
              std::filesystem::path(u8"/tmp/그림.png"));
}

TEST(StartUp, AFileIsEncodedOnceTheWindowRuns) {
    ScriptedUiSeam ui;
    TForm1 form(ui);
    form.show();
    const std::filesystem::path file = testdata::ownDir() / "graphics" / "small.png";
    // Only schedules the work, so the field is still empty when the call returns.
    encodeOnStart(form, file);
    EXPECT_EQ(form.Edit1->length(), 0) << "nothing before the event loop runs";
    // Runs the event loop until the text appears, and leaves the test if it does not come in time.
    QTRY_VERIFY(form.Edit1->length() > 0);
    std::string oneLine = WindowCommands::EncodeFile(file);
    // EncodeFile breaks its text into lines, while the field shows one line, so both line break
    // characters are removed before comparing.
    std::erase(oneLine, '\r');
    std::erase(oneLine, '\n');
    EXPECT_EQ(form.Edit1->text().toStdString(), oneLine);
    EXPECT_FALSE(form.Image1->picture().isNull());
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST(StartUp, AFileThatCannotBeShownIsReportedAndTheWindowStays) {
    ScriptedUiSeam ui;
    TForm1 form(ui);
    form.show();
    encodeOnStart(form, "/nonexistent/picture.png");
    // The report also comes only from the event loop. Waiting for exactly one message makes the
    // reads of the first one valid.
    QTRY_COMPARE(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].kind, MessageBoxRequest::Kind::Error);
    // Only the start is compared, as the rest depends on the path.
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("Cannot open file \"")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Edit1->length(), 0);
}
