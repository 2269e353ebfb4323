// The real message boxes' and dialogs' settings, and the picture dialogs
// over the seam. (The rules for titles and the error report are the window's
// logic, tested in tests/front.)

#include "GuiTestApp.h"
#include "PictureDialog.h"
#include "QtUiSeam.h"
#include "ScriptedUiSeam.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>

#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

using Kind = MessageBoxRequest::Kind;

// The boxes are built but never run, so their settings can be read without a modal loop waiting
// for a click. Plain text matters because a message may hold a file name or other words that Qt
// would otherwise read as markup.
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
    const QTemporaryDir start;
    // The request's values are the mode, the filter, the default suffix, whether to ask before
    // overwriting, and the folder to start in.
    const auto open = makeFileDialog(
        nullptr, {FileDialogRequest::Mode::Open, filter, "png", false, start.path()});
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), QStringList{filter});
    EXPECT_EQ(open->defaultSuffix(), QStringLiteral("png"));
    // Both sides go through QDir, so the same folder is compared in the same form.
    EXPECT_EQ(open->directory().absolutePath(), QDir(start.path()).absolutePath());
    const auto save =
        makeFileDialog(nullptr, {FileDialogRequest::Mode::Save, filter, "png", false, {}});
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    // Qt's option is the negative of the request's flag: false in the request sets it, true leaves
    // it off.
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    const auto confirm =
        makeFileDialog(nullptr, {FileDialogRequest::Mode::Save, filter, "png", true, {}});
    EXPECT_FALSE(confirm->testOption(QFileDialog::DontConfirmOverwrite));
}

// Qt's own dialog is larger than a 200 % screen of 1024 x 768 pixels (512 x
// 384 device-independent ones); whatever the screen, it opens on it.
TEST(QtUiSeam, FileDialogFitsOnTheScreenAndItsColumnsFitTheirContents) {
    QWidget owner;
    owner.resize(584, 268);
    const auto dialog = makeFileDialog(
        &owner, {FileDialogRequest::Mode::Open, QStringLiteral("PNG (*.png)"), "png", false, {}});
    const QRect available = owner.screen()->availableGeometry();
    EXPECT_LE(dialog->width(), available.width());
    EXPECT_LE(dialog->height(), available.height());
    // Qt's own dialog keeps its detailed list in a QTreeView. A native dialog would have no such
    // child, and the check below would stop the test.
    const QList<QTreeView*> views = dialog->findChildren<QTreeView*>();
    ASSERT_FALSE(views.isEmpty());
    QHeaderView* header = views.front()->header();
    ASSERT_GE(header->count(), 4);
    // The first column takes the width that is left over, and the others are as wide as their
    // contents.
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
}

// A home folder of its own for each test, with or without a Pictures folder;
// the process's working directory is elsewhere.
class DialogFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid() && elsewhere.isValid() && working.isValid());
        // The environment and the working directory belong to the whole process, so they are noted
        // before the change and put back in TearDown; later tests would otherwise run in folders
        // that are gone.
        saved = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME")};
        qputenv("HOME", home.path().toLocal8Bit());
        // Points into the test's home folder, so that settings written there would turn up in
        // homeContents.
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
        savedWorking = QDir::currentPath();
        QDir::setCurrent(working.path());
    }
    // Runs before the members are destroyed, so the process has left the working folder when its
    // QTemporaryDir removes it.
    void TearDown() override {
        qputenv("HOME", saved.first);
        qputenv("XDG_CONFIG_HOME", saved.second);
        QDir::setCurrent(savedWorking);
    }
    // Runs the dialog once and gives back the folder it asked to start in. That request is made
    // before the answer comes, so the effect of an answer shows only in the next call. An empty
    // answer is a cancel. The answers are replaced with each call while the requests pile up,
    // hence the last one.
    QString starts(PictureDialog& dialog, const QString& answer) {
        ui.fileAnswers = {answer};
        dialog.execute();
        return ui.fileRequests.constLast().directory;
    }
    QStringList homeContents() const {
        QStringList names;
        // Hidden entries and subfolders are included, or a file below .config would go unseen.
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names;
    }

    QTemporaryDir home, elsewhere, working;
    std::pair<QByteArray, QByteArray> saved;
    QString savedWorking;
    // Declared before the two dialogs because both are built with it. They are built before SetUp
    // changes HOME, so a dialog has to look up its first folder when it is executed, not when it
    // is constructed.
    ScriptedUiSeam ui;
    PictureDialog open{PictureDialog::Mode::Open, ui, nullptr};
    PictureDialog save{PictureDialog::Mode::Save, ui, nullptr};
};

TEST_F(DialogFolders, FirstInThePicturesFolderWhereItExists) {
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    EXPECT_EQ(starts(open, {}), home.path() + QStringLiteral("/Pictures"));
    EXPECT_EQ(starts(save, {}), home.path() + QStringLiteral("/Pictures"));
}

TEST_F(DialogFolders, FirstInTheHomeFolderWithoutPicturesNeverTheWorkingDirectory) {
    EXPECT_EQ(starts(open, {}), home.path());
    EXPECT_NE(starts(save, {}), working.path());
}

TEST_F(DialogFolders, OpenAndSaveShareTheFolderUsedLastAndKeepNothingOnDisk) {
    // One call, made on open, links both ways: below, save follows open and open follows save.
    open.shareFolder(save);
    const QStringList before = homeContents();
    // The two folders are never created. The dialog takes the folder from the chosen name alone
    // and does not ask whether it exists.
    const QString first = elsewhere.path() + QStringLiteral("/first");
    const QString second = elsewhere.path() + QStringLiteral("/second");
    const std::pair<PictureDialog*, QString> steps[] = {
        {&open, first + QStringLiteral("/a.png")},  // open chooses in first
        {&save, {}},                                // save starts there; cancelled
        {&open, {}},                                // a cancel changes nothing
        {&save, second + QStringLiteral("/b.png")}, // save chooses in second
        {&open, {}},                                // open starts there
    };
    // Each entry is where its step starts, so a choice shows one place later: step 0 starts at
    // home and chooses first, steps 1 to 3 start in first, and the choice in step 3 shows in step
    // 4.
    const QString expected[] = {home.path(), first, first, first, second};
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(starts(*steps[i].first, steps[i].second), expected[i]) << "step " << i;
    EXPECT_EQ(homeContents(), before) << "the folder is kept in memory only";

    // Uses the same seam as the other two, so the remembered folder must belong to the dialogs
    // that share it and not to the seam.
    PictureDialog apart(PictureDialog::Mode::Open, ui, nullptr);
    EXPECT_EQ(starts(apart, {}), home.path()) << "a dialog not sharing starts afresh";
}

TEST(PictureDialog, AsksTheSeamAndKeepsTheChosenName) {
    ScriptedUiSeam ui;
    // Two answers for three calls: a name, an empty name, and then nothing left. The last two must
    // both count as cancelled.
    ui.fileAnswers = {QStringLiteral("/tmp/a.png"), QString()};
    PictureDialog dialog(PictureDialog::Mode::Save, ui, nullptr);
    dialog.setFilter(QStringLiteral("PNG graphics from DevExpress (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOverwritePrompt(true);
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/tmp/a.png"));
    EXPECT_FALSE(dialog.execute()) << "cancelled";
    EXPECT_FALSE(dialog.execute()) << "no answer left: cancelled";
    // A cancelled call has put its request to the seam as well, so all three are counted.
    ASSERT_EQ(ui.fileRequests.size(), 3);
    EXPECT_EQ(ui.fileRequests[0].mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(ui.fileRequests[0].filter, QStringLiteral("PNG graphics from DevExpress (*.png)"));
    EXPECT_EQ(ui.fileRequests[0].defaultSuffix, QStringLiteral("png"));
    EXPECT_TRUE(ui.fileRequests[0].confirmOverwrite);
}

} // namespace
