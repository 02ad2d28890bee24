/*
 * Tests the restore windows: the confirm list's rows, file count, selection toggling and warning
 * line, and its dates under another language's formats. The screenshot tests also picture the
 * restore, password and filter windows through ui/Pictures.h. Item builds one transfer entry whose
 * origin and backup paths share the same leading folders, so rows differ only by the text passed
 * in.
 */
#include "NextModal.h"
#include "foundation/Translate.h"
#include "shell/Language.h"
#include "tasks/IniValues.h"
#include "tasks/TaskEditor.h"
#include "ui/Pictures.h"
#include "ui/restore/ConfirmFilesDlg.h"
#include "ui/restore/RestFilterDlg.h"
#include "ui/restore/RestPwdDlg.h"
#include "ui/restore/RestoreDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

// The restore windows, checked and pictured as ui/Pictures.h says.

namespace {

// Folder entries get size 0 from their callers. Every entry shares the same fixed time value, so
// the date column is the same on each row.
TTransferItem Item(bool folder, const std::string& text, std::int64_t size)
{
    // The origin path and the backup path both end in the entry's text, so a relative text such as
    // "..\\Reports\\" ends up in both paths.
    return {text, TFileTransferInfo(folder ? TransferFolder : TransferFile, true, false, size, 0, 0x5A6B6000,
                                    "C:\\home\\anna\\" + text, "E:\\Backup\\LwC\\home\\anna\\" + text)};
}

TEST(RestoreWindows, ConfirmListRowsAndCounts)
{
    TTransferList list = {Item(true, "E:\\Backup\\LwC\\home\\anna", 0), Item(false, "notes.txt", 2048),
                          Item(true, "..\\Reports\\", 0), Item(false, "march.doc", 70000),
                          Item(false, "april.doc", 1 << 20)};
    TConfirmFilesDialog dialog;
    TConfirmRequest request{TConfirmMode::Restore,
                            "E:\\Backup\\LwC\\home\\anna",
                            3,
                            "Mode: overwrite older files",
                            "Age: all",
                            "Filter: all",
                            "to origin"};
    dialog.ShowList(request, list);
    ASSERT_EQ(dialog.lvwFiles->topLevelItemCount(), 5);
    // The leading "..\\" is dropped and backslashes become slashes in the shown name. A folder row
    // leaves its size column empty.
    EXPECT_EQ(dialog.lvwFiles->topLevelItem(2)->text(0), "Reports/");
    EXPECT_TRUE(dialog.lvwFiles->topLevelItem(2)->text(2).isEmpty());
    // The count comes from the request's 3, not from the five rows shown.
    EXPECT_EQ(dialog.lblCount->text(), "3 Files");
    // Emitting itemPressed stands in for a click on the row and toggles its selection. The count
    // then drops to 2.
    emit dialog.lvwFiles->itemPressed(dialog.lvwFiles->topLevelItem(2), 0);
    EXPECT_EQ(dialog.lblCount->text(), "2 Files");
    EXPECT_TRUE(dialog.cbxSelected->isChecked());
    EXPECT_FALSE(list[1].Info.Selected);
    // With an empty Warning in the request, the warning label stays hidden.
    EXPECT_TRUE(dialog.lblWarning->isHidden());
    // A clean-up that would delete most of a backup says so above everything else.
    request.Mode = TConfirmMode::DeleteFiles;
    request.Warning = "Warning: 3 of 4 files compared are missing in the origin (more than half)!";
    dialog.ShowList(request, list);
    EXPECT_FALSE(dialog.lblWarning->isHidden());
    EXPECT_EQ(dialog.lblWarning->text().toStdString(), request.Warning);
}

TEST(RestoreWindows, ConfirmListDatesFollowTheProgramsLanguage)
{
    TTransferList list = {Item(false, "notes.txt", 2048)};
    TConfirmFilesDialog dialog;
    // The program's own language is put back before the check runs, so a failing check cannot
    // leave German formats behind for later tests.
    ApplyPeopleFormats("de");
    dialog.ShowList({TConfirmMode::Restore, "E:\\Backup", 1, "", "", "", ""}, list);
    const QString german = dialog.lvwFiles->topLevelItem(0)->text(1);
    ApplyPeopleFormats(TranslationLanguage());
    EXPECT_EQ(german, "11.03.2025 12:00");
}

TEST(Screenshots, RestoreDialog)
{
    TTaskEditor editor;
    TRestoreDialog dialog(editor);
    dialog.Prepare("C:\\media\\anna\\BACKUP\\LwC\\home\\anna", "C:\\home\\anna\\Restored");
    dialog.move(40, 40);
    dialog.show();
    // CheckEveryPage pictures each page of the pcSource tab widget under the given name.
    CheckEveryPage(dialog, *dialog.pcSource, "restore-dialog");
    // Older files with their time comparison button, and a date.
    dialog.OverwriteRG->button(OverwriteOlder)->click();
    dialog.RestoreRG->button(AgeOlder)->click();
    CheckPicture(dialog, "restore-dialog-older");
}

TEST(Screenshots, RestoreConfirmListAndPassword)
{
    TTransferList list = {Item(true, "E:\\Backup\\LwC\\home\\anna", 0), Item(false, "notes.txt", 2048),
                          Item(true, "..\\Reports\\", 0), Item(false, "march.doc", 70000)};
    TConfirmFilesDialog confirm;
    const TRestoreOptions options;
    // The mode, age and filter lines are built with the same formatting functions the program
    // uses. A default TRestoreOptions gives the filter text of an unset filter.
    confirm.ShowList({TConfirmMode::Restore, "E:\\Backup\\LwC\\home\\anna", 3,
                      FormatText(TrDefault("Mode: %s"), OverwriteText(OverwriteOlder)),
                      FormatText(TrDefault("Age: %s"), AgeText(AgeAll, 0)),
                      FormatText(TrDefault("Filter: %s"), RestoreFilterText(options)), TrDefault("to origin")},
                     list);
    ShowPicture(confirm, "restore-confirm-list");

    TRestorePwdDialog password;
    std::string text;
    // Execute blocks in a modal loop, so the handler must be registered first. It takes the
    // picture from inside that loop, and reject ends it.
    WithNextModal([](QDialog& dialog) {
        CheckPicture(dialog, "restore-password");
        dialog.reject();
    });
    password.Execute("Restore", "Password for E:\\Backup\\LwC\\home\\anna\\notes.txt.enc:", true, text, true);
}

TEST(Screenshots, RestoreFilterDialog)
{
    TRestoreFilterDialog dialog;
    dialog.move(40, 40);
    dialog.show();
    CheckPicture(dialog, "restore-filter");
    // Index 1 of pcFilterMode is the page pictured as "restore-filter-suffix".
    dialog.pcFilterMode->setCurrentIndex(1);
    CheckPicture(dialog, "restore-filter-suffix");
}

} // namespace
