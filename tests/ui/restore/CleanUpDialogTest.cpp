/*
 * Tests for the clean-up dialog, each built over a TCleanUp object. The dialog loads its controls
 * from that object's Settings and writes them back in TakeSettings. Prepare gives the dialog its
 * folder, and StartBtnClick checks the input, asks for confirmation in a file list and then
 * deletes. Done puts back the dialog's own settings after a loaded task. Message boxes go to
 * TScriptedMessageDialogs so their text can be read. Nested dialogs are either replaced through
 * function members (ChooseTaskFile, EditTypes, EditFtp) or answered with WithNextModal.
 */
#include "ui/restore/CleanUpDialog.h"

#include "NextModal.h"
#include "TempFolder.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "foundation/StatusView.h"
#include "platform/Drives.h"
#include "restore/CleanUpTask.h"
#include "tasks/BackupLog.h"
#include "tasks/ProgressView.h"
#include "ui/PressKey.h"
#include "ui/foundation/HistoryCombo.h"
#include "ui/foundation/SelectFromListDialog.h"
#include "ui/foundation/ShellDirDialog.h"
#include "ui/restore/ConfirmFilesDlg.h"
#include "ui/tasks/FilterDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The members are declared in this order because logic is built from log, view and status, which
// must already exist when it is initialised.
class CleanUpDialogTest : public ::testing::Test
{
protected:
    TTempFolder temp;
    TScriptedMessageDialogs dialogs;
    TBackupLog log;
    NullProgressView view;
    NullStatusView status;
    TCleanUp logic{log, view, status};
};

TEST_F(CleanUpDialogTest, ControlsFollowTheSettingsAndBack)
{
    logic.Settings.AgeMode = CleanUpAgeSince;
    logic.Settings.Date = EncodeDate(2025, 6, 7);
    logic.Settings.Types = CleanUpTypesExcept;
    logic.Settings.TypeList = "TMP";
    logic.Settings.Sync = CleanUpSyncFolder;
    logic.Settings.SyncDir = "E:\\mirror";
    TCleanUpDialog dialog(logic);
    // The folder is cut at its first placeholder component, so "E:\\B\\%date%\\x" loses both
    // "%date%" and "x" and becomes "E:\\B".
    dialog.Prepare("E:\\B\\%date%\\x", false, 2);
    EXPECT_EQ(dialog.BUVerz->Text(), "E:\\B") << "placeholder components are dropped";
    EXPECT_EQ(dialog.ageButtons->checkedId(), CleanUpAgeSince);
    EXPECT_FALSE(dialog.DateTimePicker->isHidden());
    EXPECT_TRUE(dialog.ExcludeTypesCB->isChecked());
    EXPECT_TRUE(dialog.TypenEdit->isEnabled());
    EXPECT_TRUE(dialog.hcbSyncDir->isEnabled());

    // Root folders: types and synchronisation are off limits, the captions follow.
    dialog.rbDirs->click();
    EXPECT_FALSE(dialog.IncludeTypesCB->isEnabled());
    EXPECT_FALSE(dialog.KompCB->isEnabled());
    EXPECT_FALSE(dialog.rbtSyncSelect->isEnabled());
    EXPECT_EQ(dialog.StartBtn->text(), "&Delete\ndirectories");
    dialog.ageButtons->button(CleanUpAgeAll)->click();
    EXPECT_TRUE(dialog.DateTimePicker->isHidden());

    // TakeSettings copies the controls into logic.Settings. FilesMode is false after rbDirs was
    // clicked, and the date keeps its value even though age mode All does not use it.
    dialog.TakeSettings();
    EXPECT_FALSE(logic.Settings.FilesMode);
    EXPECT_EQ(logic.Settings.AgeMode, CleanUpAgeAll);
    EXPECT_EQ(logic.Settings.Sync, CleanUpSyncFolder) << "kept, though not used for root folders";
    EXPECT_EQ(logic.Settings.Directory, "E:\\B");
    EXPECT_EQ(logic.Settings.Date, EncodeDate(2025, 6, 7));
}

TEST_F(CleanUpDialogTest, CheckingOneTypeBoxUnchecksTheOther)
{
    TCleanUpDialog dialog(logic);
    dialog.Prepare("E:\\B", false, 0);
    dialog.IncludeTypesCB->click();
    // The two type boxes act as a pair: checking Exclude unchecks Include.
    dialog.ExcludeTypesCB->click();
    EXPECT_FALSE(dialog.IncludeTypesCB->isChecked());
    EXPECT_TRUE(dialog.ExcludeTypesCB->isChecked());
}

TEST_F(CleanUpDialogTest, StartWithoutFolderAndTheFtpPageWithoutServer)
{
    TCleanUpDialog dialog(logic);
    dialog.Prepare("", false, 0);
    dialog.BUVerz->SetText("");
    // With an empty folder, Start only reports "No directory specified".
    dialog.StartBtnClick();
    EXPECT_EQ(dialogs.LastText(), "No directory specified");
    // The FTP page (index 1) cannot open without a server, so the dialog stays on page 0 and the
    // recycle bin option remains usable.
    dialog.PageChanged(1);
    EXPECT_EQ(dialog.pcBuDir->currentIndex(), 0);
    EXPECT_TRUE(dialog.RecycleCB->isEnabled());
}

TEST_F(CleanUpDialogTest, ALoadedTaskGivesWayToTheOwnSettingsOnClose)
{
    TCleanUpSettings task;
    task.Directory = "E:\\task";
    task.AgeMode = CleanUpAgeYear;
    ASSERT_TRUE(SaveCleanUpTask(temp.Win("t.cuj"), task, "Tessaro", "1"));
    TCleanUpDialog dialog(logic);
    // Returns the saved task's path instead of showing a file dialog.
    dialog.ChooseTaskFile = [&](bool, const std::string&, const std::string&) { return temp.Win("t.cuj"); };
    dialog.Prepare("E:\\own", false, 0);
    dialog.LoadBtnClick();
    EXPECT_EQ(dialog.BUVerz->Text(), "E:\\task");
    EXPECT_EQ(dialog.ageButtons->checkedId(), CleanUpAgeYear);
    // Done puts back the dialog's own folder and the age mode shown here (four weeks) in place of
    // the loaded task's values, and clears TaskLoaded.
    dialog.Done();
    EXPECT_EQ(dialog.BUVerz->Text(), "E:\\own");
    EXPECT_EQ(dialog.ageButtons->checkedId(), CleanUpAgeFourWeeks);
    EXPECT_FALSE(logic.TaskLoaded);
}

TEST_F(CleanUpDialogTest, StartShowsTheConfirmationListBeforeDeleting)
{
    std::filesystem::create_directories(temp.Host("b/sub"));
    temp.WriteHostFile("b/a.txt", "x");
    temp.WriteHostFile("b/sub/c.txt", "y");
    TCleanUpDialog dialog(logic);
    dialog.Prepare(temp.Win("b"), false, 0);
    dialog.ageButtons->button(CleanUpAgeAll)->click();
    int rows = 0;
    // The confirmation list is rejected here, so nothing may be deleted.
    WithNextModal([&](QDialog& list) {
        auto* confirm = qobject_cast<TConfirmFilesDialog*>(&list);
        ASSERT_NE(confirm, nullptr);
        rows = confirm->lvwFiles->topLevelItemCount();
        list.reject();
    });
    dialog.StartBtnClick();
    // The expected rows are the two files plus one row for the folder sub.
    EXPECT_EQ(rows, 3) << "a.txt, the folder row of sub and c.txt";
    EXPECT_TRUE(std::filesystem::exists(temp.Host("b/a.txt")));

    // Only the file picked in the list goes.
    WithNextModal([&](QDialog& list) {
        auto* confirm = qobject_cast<TConfirmFilesDialog*>(&list);
        ASSERT_NE(confirm, nullptr);
        QTreeWidgetItem* row = confirm->lvwFiles->topLevelItem(0);
        // Pressing the first row picks a.txt, and accepting the list deletes only that file.
        emit confirm->lvwFiles->itemPressed(row, 0);
        list.accept();
    });
    dialog.StartBtnClick();
    EXPECT_FALSE(std::filesystem::exists(temp.Host("b/a.txt")));
    EXPECT_TRUE(std::filesystem::exists(temp.Host("b/sub/c.txt")));
}

// The synchronisation with the origin needs drive folders ("LwC") in the backup folder. The
// folder is judged when it is left, never at each key; a folder that cannot take the chosen
// synchronisation shows it disabled with the reason, and Start refuses rather than delete
// by age alone.
TEST_F(CleanUpDialogTest, TheOriginChoiceStaysWhileTheFolderIsRetyped)
{
    std::filesystem::create_directories(temp.Host("bk/LwC"));
    std::filesystem::create_directories(temp.Host("plain"));
    temp.WriteHostFile("bk/LwC/x.txt", "x");
    temp.WriteHostFile("plain/y.txt", "y");
    TCleanUpDialog dialog(logic);
    dialog.Prepare(temp.Win("bk"), false, 0);
    dialog.show();
    // bk holds an LwC folder, so synchronising with the origin is allowed; once it is chosen, the
    // sync field shows "/".
    dialog.rbtSyncOrigin->click();
    ASSERT_TRUE(dialog.rbtSyncOrigin->isChecked());
    EXPECT_EQ(dialog.hcbSyncDir->Text(), "/");

    QLineEdit* field = dialog.BUVerz->lineEdit();
    field->clear();
    // Typing the new folder key by key must neither judge it nor show a message.
    QTest::keyClicks(field, QString::fromStdString(temp.Host("plain")));
    EXPECT_EQ(dialogs.ShownCount(), 0u) << dialogs.LastText();
    EXPECT_TRUE(dialog.rbtSyncOrigin->isChecked());
    EXPECT_TRUE(dialog.rbtSyncOrigin->isEnabled()) << "not judged before the field is left";

    // The folder is only judged once editing finishes. plain has no LwC, so the choice stays
    // checked but is disabled, with a tooltip and the refusal label giving the reason.
    emit field->editingFinished();
    EXPECT_TRUE(dialog.rbtSyncOrigin->isChecked());
    EXPECT_FALSE(dialog.rbtSyncOrigin->isEnabled());
    EXPECT_EQ(dialog.rbtSyncOrigin->toolTip(), "No synchronizing to origin possible");
    EXPECT_TRUE(dialog.lblSyncRefusal->isVisibleTo(&dialog));
    EXPECT_EQ(dialogs.ShownCount(), 0u);

    dialog.ageButtons->button(CleanUpAgeAll)->click();
    // Start sees the checked but disabled origin choice and refuses with the reason instead of
    // deleting by age, so y.txt survives.
    dialog.StartBtnClick();
    EXPECT_EQ(dialogs.LastText(), "No synchronizing to origin possible");
    EXPECT_TRUE(std::filesystem::exists(temp.Host("plain/y.txt")));

    // Back to a folder with drive folders: the choice is there again; "off" is the user's to pick.
    dialog.BUVerz->SetText(temp.Host("bk"));
    emit field->editingFinished();
    EXPECT_TRUE(dialog.rbtSyncOrigin->isEnabled());
    EXPECT_FALSE(dialog.lblSyncRefusal->isVisibleTo(&dialog));
    // With "off" chosen, the refusal label stays hidden even for plain, because the reason only
    // shows with the choice it concerns.
    dialog.rbtNoSync->click();
    dialog.BUVerz->SetText(temp.Host("plain"));
    emit field->editingFinished();
    EXPECT_TRUE(dialog.rbtNoSync->isChecked());
    EXPECT_FALSE(dialog.lblSyncRefusal->isVisibleTo(&dialog)) << "the reason shows with the choice it concerns";

    // A server has no origin to compare with.
    dialog.EditFtp = [](TFtpParams& ftp) {
        ftp.Host = "nas";
        return true;
    };
    dialog.pcBuDir->setCurrentIndex(1);
    EXPECT_FALSE(dialog.rbtSyncOrigin->isEnabled());
    EXPECT_EQ(dialog.rbtSyncOrigin->toolTip(), "Synchronizing to origin is not available with FTP");
    dialog.hide();
}

// The history holds a folder deep in the backup; the user types the backup folder itself
// and leaves the field: the field and the clean-up keep what was typed (the history is
// offered, never written over it). Enter in the field starts no clean-up.
TEST_F(CleanUpDialogTest, TheTypedFolderStaysAndEnterStartsNothing)
{
    const std::string deep = temp.Win("Backups/LwC/home/anna/Documents");
    TCleanUpDialog dialog(logic);
    dialog.Prepare(deep, false, 0);
    dialog.show();
    dialog.activateWindow();
    QCoreApplication::processEvents();
    QLineEdit* field = dialog.BUVerz->lineEdit();
    field->setFocus();
    field->clear();
    // The history holds a deeper folder that begins with this text; Tab must keep exactly what was
    // typed.
    QTest::keyClicks(field, QString::fromStdString(temp.Host("Backups")));
    PressKey(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), field);
    // The field holds the host form of the folder, while Settings.Directory holds the Win form of
    // the same folder.
    EXPECT_EQ(dialog.BUVerz->Text(), temp.Host("Backups"));
    dialog.TakeSettings();
    EXPECT_EQ(logic.Settings.Directory, temp.Win("Backups"));

    field->setFocus();
    field->clear();
    // Return and Enter on an empty field show no box. An attempted start would have shown "No
    // directory specified", as in the test above.
    PressKey(Qt::Key_Return);
    PressKey(Qt::Key_Enter);
    EXPECT_EQ(dialogs.ShownCount(), 0u) << dialogs.LastText();
    dialog.hide();
}

TEST_F(CleanUpDialogTest, TypesAndFilterComeFromTheirDialogs)
{
    TCleanUpDialog dialog(logic);
    dialog.Prepare("E:\\B", false, 0);
    std::string offered;
    // This replaces the types editor: it receives the current text, and whatever it writes back
    // becomes the field's text when it returns true.
    dialog.EditTypes = [&](std::string& types) {
        offered = types;
        types = "TMP,BAK";
        return true;
    };
    dialog.TypenEdit->setText("OLD");
    dialog.TypenBtnClick();
    EXPECT_EQ(offered, "OLD");
    EXPECT_EQ(dialog.TypenEdit->text(), "TMP,BAK");

    WithNextModal([](QDialog& filter) {
        auto* edit = qobject_cast<TFilterDialog*>(&filter);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->windowTitle(), "File filter");
        // Checking IncMaskBtn makes the mask an include filter, which is expected to give
        // FilterMode 1 and the caption "only *report*".
        edit->Filter->IncMaskBtn->setChecked(true);
        edit->Filter->cbxFilter->SetText("*report*");
        edit->accept();
    });
    dialog.FilterBtnClick();
    EXPECT_EQ(logic.Settings.FilterMode, 1);
    EXPECT_EQ(logic.Settings.Filter, "*report*");
    EXPECT_EQ(dialog.FilterText->text(), "only *report*");
}

// The types are edited in the program's list editor, the folder in its folder chooser.
TEST_F(CleanUpDialogTest, TheListEditorAndTheFolderChooser)
{
    TCleanUpDialog dialog(logic);
    dialog.Prepare("E:\\B", false, 0);
    dialog.TypenEdit->setText("OLD");
    QStringList offered;
    // With EditTypes unset, the program's list editor opens, holding the current types one per
    // row.
    WithNextModal([&offered](QDialog& editor) {
        auto* list = qobject_cast<TSelectFromListDialog*>(&editor);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(editor.windowTitle(), "Types to delete");
        for (int row = 0; row < list->StringList()->count(); ++row) {
            offered << list->StringList()->item(row)->text();
        }
        // The added row ".tmp, bak" is split at the comma and trimmed of its dot and spaces, which
        // gives "OLD,tmp,bak".
        list->StringList()->addItem(".tmp, bak");
        editor.accept();
    });
    dialog.TypenBtnClick();
    EXPECT_EQ(offered, QStringList{"OLD"});
    EXPECT_EQ(dialog.TypenEdit->text(), "OLD,tmp,bak");

    std::filesystem::create_directories(temp.Host("backup"));
    dialog.BUVerz->SetText(temp.Host());
    // The picked folder goes into the field in host form and heads FolderHistory in Win form.
    WithNextModal([this](QDialog& chooser) {
        auto* folders = qobject_cast<TShellDirDialog*>(&chooser);
        ASSERT_NE(folders, nullptr);
        folders->SelectFolder(temp.Win("backup"));
        folders->OkButton()->click();
    });
    dialog.VerzBtnClick();
    EXPECT_EQ(dialog.BUVerz->Text(), temp.Host("backup"));
    ASSERT_FALSE(logic.FolderHistory.empty());
    EXPECT_EQ(logic.FolderHistory.front(), temp.Win("backup"));
}

} // namespace
