// The program's command line: a file to encode when the window opens (as a
// desktop's "Open with" passes it), --version, or nothing at all.

#include "StartUp.h"
#include "GuiTestApp.h"
#include "LongLineEdit.h"
#include "MainFrm.h"
#include "MessageBoxes.h"
#include "PictureBox.h"
#include "ScriptedUiSeam.h"
#include "TestData.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(StartUp, ReadsAFileTheVersionOrNothing) {
    EXPECT_TRUE(readCommandLine({}).fileToEncode.isEmpty());
    EXPECT_FALSE(readCommandLine({}).printVersionAndQuit);
    EXPECT_TRUE(readCommandLine({QStringLiteral("--version")}).printVersionAndQuit);
    EXPECT_EQ(readCommandLine({QStringLiteral("/tmp/a b.png")}).fileToEncode,
              QStringLiteral("/tmp/a b.png"));
}

TEST(StartUp, AFileIsEncodedOnceTheWindowRuns) {
    ScriptedUiSeam ui;
    TForm1 form(ui);
    form.show();
    const QString file =
        QString::fromStdString((testdata::ownDir() / "graphics" / "small.png").string());
    encodeOnStart(form, ui, file);
    EXPECT_EQ(form.Edit1->length(), 0) << "nothing before the event loop runs";
    QTRY_VERIFY(form.Edit1->length() > 0);
    EXPECT_EQ(form.Edit1->text().toStdString(),
              TForm1::EncodeFile(file).substr(0, 20) + form.Edit1->text().toStdString().substr(20));
    EXPECT_FALSE(form.Image1->picture().isNull());
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST(StartUp, AFileThatCannotBeShownIsReportedAndTheWindowStays) {
    ScriptedUiSeam ui;
    TForm1 form(ui);
    form.show();
    encodeOnStart(form, ui, QStringLiteral("/nonexistent/picture.png"));
    QTRY_COMPARE(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0].kind, MessageBoxRequest::Kind::Error);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("Cannot open file \"")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Edit1->length(), 0);
}
