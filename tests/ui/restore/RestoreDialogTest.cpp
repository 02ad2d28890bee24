#include "NextModal.h"
#include "TempFolder.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "tasks/TaskEditor.h"
#include "ui/PressKey.h"
#include "ui/foundation/ShellDirDialog.h"
#include "ui/restore/RestPwdDlg.h"
#include "ui/restore/RestoreDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(RestoreDialog, TheFtpPageEditsTheServerButNeverRestores)
{
    TScriptedMessageDialogs boxes;
    TTaskEditor editor;
    TRestoreDialog dialog(editor);
    dialog.Prepare("C:\\home\\anna\\backup", "C:\\home\\anna\\out");

    // Without a server the page cannot be opened.
    dialog.PageChanged(1);
    EXPECT_EQ(dialog.pcSource->currentIndex(), 0);

    dialog.EditFtp = [](TFtpParams& ftp) {
        ftp.Host = "nas";
        ftp.Port = 2121;
        ftp.SubDir = "backup/%date%/docs";
        return true;
    };
    dialog.PageChanged(1);
    EXPECT_EQ(dialog.pcSource->currentIndex(), 1);
    EXPECT_EQ(dialog.edtFtp->text(), "ftp://nas:2121/backup/%date%/docs");
    dialog.StartClick();
    EXPECT_EQ(boxes.LastText(), "FTP-Restore noch nicht implementiert!");
    EXPECT_EQ(boxes.ShownCount(), 1u);

    dialog.PageChanged(0);
    EXPECT_EQ(dialog.pcSource->currentIndex(), 0);
}

} // namespace

namespace {

// A restore whose log cannot be opened says so.
TEST(RestoreDialog, ALogThatCannotBeOpenedIsReported)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder.Host("backup"));
    folder.WriteHostFile("blocker", "a file where the log's folder should be");
    std::filesystem::create_directories(folder.Host("out"));
    TScriptedMessageDialogs boxes;
    TTaskEditor editor;
    editor.Settings.Protocol = 1 | ProtocolRestores;
    editor.Log.LogPath = folder.Win("blocker/tessaro.log");
    TRestoreDialog dialog(editor);
    dialog.Prepare(folder.Win("backup"), folder.Win("out"));
    dialog.Run().LogMode = 1;
    dialog.StartClick();
    bool told = false;
    for (const TMessageRequest& box : boxes.Shown()) {
        told = told || box.text.rfind("Error opening log file!\r", 0) == 0;
    }
    EXPECT_TRUE(told);
}

} // namespace

namespace {

// The restore folders come from the program's folder chooser and head their histories.
TEST(RestoreDialog, FoldersComeFromTheFolderChooser)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder.Host("backup"));
    TScriptedMessageDialogs boxes;
    TTaskEditor editor;
    TRestoreDialog dialog(editor);
    dialog.Prepare(folder.Win(), folder.Win("out"));
    WithNextModal([&folder](QDialog& chooser) {
        auto* folders = qobject_cast<TShellDirDialog*>(&chooser);
        ASSERT_NE(folders, nullptr);
        EXPECT_EQ(chooser.windowTitle(), "Select from where to restore files");
        folders->SelectFolder(folder.Win("backup"));
        folders->OkButton()->click();
    });
    dialog.sbtSource->click();
    EXPECT_EQ(dialog.hcbSource->currentText().toStdString(), folder.Host("backup"));
    ASSERT_FALSE(dialog.Run().SourceHistory.empty());
    EXPECT_EQ(dialog.Run().SourceHistory.front(), folder.Win("backup"));
}

} // namespace

namespace {

// A typed folder stays as typed though a history entry begins with it, and the restore takes
// it; Enter in a folder field starts no restore.
TEST(RestoreDialog, TheTypedFolderStaysAndEnterStartsNothing)
{
    TTempFolder folder;
    TScriptedMessageDialogs boxes;
    TTaskEditor editor;
    TRestoreDialog dialog(editor);
    dialog.Prepare(folder.Win("backup/LwC/home"), folder.Win("out/first"));
    dialog.show();
    dialog.activateWindow();
    QCoreApplication::processEvents();
    for (QComboBox* box : {dialog.hcbSource, dialog.hcbDest}) {
        box->lineEdit()->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(),
                         QString::fromStdString(folder.Host(box == dialog.hcbSource ? "backup" : "out")));
        PressKey(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), box->lineEdit());
    }
    EXPECT_EQ(dialog.hcbSource->currentText().toStdString(), folder.Host("backup"));
    EXPECT_EQ(dialog.hcbDest->currentText().toStdString(), folder.Host("out"));

    dialog.hcbSource->lineEdit()->setFocus();
    dialog.hcbSource->lineEdit()->clear();
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Enter);
    EXPECT_EQ(boxes.ShownCount(), 0u) << boxes.LastText();
    dialog.hide();
}

// A task saved or loaded is named over the options it holds, as a task, not as a bare word.
TEST(RestoreDialog, TheTaskIsNamedAsATask)
{
    TTempFolder folder;
    TScriptedMessageDialogs boxes;
    TTaskEditor editor;
    TRestoreDialog dialog(editor);
    dialog.Prepare(folder.Win(), folder.Win("out"));
    EXPECT_EQ(dialog.gbxRestore->title(), "");
    ASSERT_TRUE(dialog.SaveTask(folder.Win("x.rsj")));
    EXPECT_EQ(dialog.gbxRestore->title(), "Restore task: x");
    ASSERT_TRUE(dialog.LoadTask(folder.Win("x.rsj")));
    EXPECT_EQ(dialog.gbxRestore->title(), "Restore task: x");
}

} // namespace

namespace {

// The password prompt of the restore offers, beside Skip, to give the file back as it is;
// where that is not offered (a compressed copy of ours) it shows no such button.
TEST(RestoreDialog, ThePasswordPromptOffersToRestoreAsItIs)
{
    TRestorePwdDialog prompt;
    std::string password = "typed before";
    bool shown = false;
    WithNextModal([&](QDialog& dialog) {
        shown = prompt.btnAsItIs->isVisible() && prompt.btnSkip->isVisible();
        dialog.findChild<QPushButton*>("btnAsItIs")->click();
    });
    EXPECT_EQ(prompt.AskPassword("Restore", "Restoring file:\r\nmine.enc", true, password), MrAsItIs);
    EXPECT_TRUE(shown);
    EXPECT_EQ(password, "typed before");

    WithNextModal([&](QDialog& dialog) {
        shown = prompt.btnAsItIs->isVisible();
        dialog.reject();
    });
    EXPECT_EQ(prompt.AskPassword("Restore", "Restoring file:\r\nreport.txt.gz", false, password), MrCancel);
    EXPECT_FALSE(shown);
}

} // namespace
