/*
 * Drives the editor form's task dialogs and menu items from gtest without a person at the screen.
 * Each test builds a TEditorWithSource, whose constructor writes three files under a temporary
 * folder, shows the form and adds that folder as the selected task entry. A handler given to
 * WithNextModal before each call that opens a dialog fills in the dialog's controls and accepts or
 * rejects it. Message boxes are answered from a queue in TScriptedMessageDialogs, and hooks on the
 * form stand in for the folder dialog, printers and other windows. The tests then check what the
 * form wrote into the task and settings.
 */
#include "NextModal.h"
#include "TempFolder.h"
#include "foundation/HtmlHelp.h"
#include "foundation/PathUtils.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "shell/Language.h"
#include "tasks/TaskEditorSources.h"
#include "ui/foundation/CommonDialogs.h"
#include "ui/foundation/GlyphIcon.h"
#include "ui/foundation/HistoryCombo.h"
#include "ui/foundation/SelectFromListDialog.h"
#include "ui/foundation/ShowtextDialog.h"
#include "ui/restore/RestoreDlg.h"
#include "ui/tasks/AutoTaskSheet.h"
#include "ui/tasks/BackupForm.h"
#include "ui/tasks/DatumWahl.h"
#include "ui/tasks/FilePreview.h"
#include "ui/tasks/FilterDlg.h"
#include "ui/tasks/LogDlg.h"
#include "ui/tasks/PhDlg.h"
#include "ui/tasks/SuffixDlg.h"
#include "ui/tasks/TypeListBox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

// The task dialogs as the editor window opens them.

namespace {

// Each test gets its own copy, so folders, settings and task state do not carry over between
// tests.
struct TEditorWithSource
{
    // Members are built in declaration order and destroyed in reverse, so the form is gone before
    // the scripted boxes and the temporary folder it uses.
    TTempFolder folder;
    TScriptedMessageDialogs boxes;
    TBackupForm form;

    TEditorWithSource()
    {
        // The three files are 4, 2 and 3 bytes long; the size filters and previews below depend on
        // these lengths.
        std::filesystem::create_directories(folder.Host("src/sub"));
        std::ofstream(folder.Host("src/a.doc")) << "aaaa";
        std::ofstream(folder.Host("src/b.txt")) << "bb";
        std::ofstream(folder.Host("src/sub/c.txt")) << "ccc";
        form.Editor.FileVersion = "1.0";
        // Settings are read before FormShow so the first showing uses this test's ini file and not
        // the program's own.
        form.ReadSettings(folder.Win("settings.ini"));
        form.Editor.Settings.FileName = folder.Win("settings.ini");
        form.FormShow();
        // The source folder is given with a trailing backslash.
        EXPECT_TRUE(form.AddSourceDir(folder.Win("src") + "\\"));
        // Row 0 is selected so the entry buttons act on this entry.
        form.SelectedDirBox->setCurrentRow(0);
        // Adding the folder counts as a change; clearing the flag lets each test see that its own
        // action set Modified again.
        form.Editor.Task.Modified = false;
    }
    // at(0) throws if adding the source folder failed, instead of reading past an empty list.
    TExtensionList& Entry() { return form.Editor.Task.Sources.at(0); }
};

} // namespace

TEST(BackupFormDialogs, FilterButtonEditsTheSelectedEntry)
{
    TEditorWithSource editor;
    WithNextModal([](QDialog& dialog) {
        auto& filter = static_cast<TDatumWahlDialog&>(dialog);
        // Excluding "b*" and a maximum of 4 bytes together leave only c.txt (3 bytes); a.doc is 4
        // bytes and b.txt matches the mask.
        filter.Filter->ExcMaskBtn->setChecked(true);
        filter.Filter->cbxFilter->SetText("b*");
        filter.rbSzSmaller->setChecked(true);
        filter.edMax->setText("4 B");
        dialog.accept();
    });
    editor.form.FilterBtnClick();
    EXPECT_EQ(editor.Entry().NameFilter.Mode, TTextFilter::ModeExclude);
    EXPECT_EQ(editor.Entry().NameFilter.GetMask(), "b*");
    // The text "4 B" is stored as the number of bytes, 4.
    EXPECT_EQ(editor.Entry().MaxSize, 4);
    EXPECT_TRUE(editor.form.Editor.Task.Modified);

    // The preview shows what that selection takes: only c.txt is below 4 B and not "b*".
    int rows = -1;
    std::vector<std::string> texts;
    WithNextModal([&](QDialog& dialog) {
        auto& preview = static_cast<TShowFilePreview&>(dialog);
        rows = preview.RowCount();
        if (rows > 0) {
            texts = preview.RowTexts(rows - 1);
        }
        dialog.accept();
    });
    editor.form.PreviewBtnClick(false);
    // Only the last row's texts are checked, and its first column must name c.txt.
    EXPECT_EQ(rows, 2);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "c.txt");
}

TEST(BackupFormDialogs, ExtensionFilterAndSuffix)
{
    TEditorWithSource editor;
    WithNextModal([](QDialog& dialog) {
        auto& filter = static_cast<TFilterDialog&>(dialog);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Filter for file extension");
        filter.Filter->IncMaskBtn->setChecked(true);
        filter.Filter->cbxFilter->SetText("doc|txt");
        dialog.accept();
    });
    editor.form.ExtFilterBtnClick();
    EXPECT_EQ(editor.Entry().ExtFilter.Mode, TTextFilter::ModeInclude);
    EXPECT_EQ(editor.Entry().ExtFilter.GetMask(), "doc|txt");

    // With the suffix "old-#2" and the counter spin box set to 4, the number after '#' becomes 4,
    // giving "old-#4".
    editor.form.Editor.Task.BakSuffix = "old-#2";
    WithNextModal([](QDialog& dialog) {
        static_cast<TSuffixDialog&>(dialog).spMaxCounter->setValue(4);
        dialog.accept();
    });
    editor.form.btnBakNameClick();
    EXPECT_EQ(editor.form.Editor.Task.BakSuffix, "old-#4");
}

TEST(BackupFormDialogs, ZipPlaceholderGoesToTheCaret)
{
    TEditorWithSource editor;
    editor.form.ZipNameEdit->setText("Backup-.zip");
    // Position 7 is right after "Backup-", so the placeholder lands between the dash and ".zip".
    editor.form.ZipNameEdit->setCursorPosition(7);
    WithNextModal([](QDialog& dialog) {
        static_cast<TPlaceHolderDialog&>(dialog).Choose(7);
        dialog.accept();
    });
    editor.form.PhZipBtnClick();
    EXPECT_EQ(editor.form.Editor.Task.ZipName, "Backup-%year%.zip");
    EXPECT_TRUE(editor.form.Editor.Task.Modified);
}

TEST(BackupFormDialogs, TypeListsAndSlotsLiveOnTheirPages)
{
    TEditorWithSource editor;
    TTypeListBox& types = *editor.form.TypeListBox;
    // The hook names the new type list without opening a dialog; returning true confirms the name.
    types.Host.AskName = [](std::string& name) {
        name = "Documents";
        return true;
    };
    // The entry is switched to include-only with "doc" so the new list stores that type and the
    // label shows the include wording.
    editor.Entry().Mode = TypeModeInclude;
    editor.Entry().IncludeList.SetTypes({"doc"});
    types.NeuFilterBtnClick();
    ASSERT_EQ(editor.form.Editor.Settings.TypeLists.Count(), 1);
    EXPECT_EQ(types.TypenListe->count(), 1);
    EXPECT_EQ(types.FilterTyp->text().toStdString(), "only these file types");

    // A saved task can go into a slot from the page.
    ASSERT_TRUE(editor.form.Editor.SaveTaskAs(editor.folder.Win("Docs.buj")));
    TAutoTaskSheet& sheet = *editor.form.AutoTaskSheet;
    sheet.AddActTaskClick();
    EXPECT_EQ(editor.form.Editor.Settings.AutoTasks[0].Name, editor.folder.Win("Docs.buj"));
    // Choosing the every-logon start must set AutoStartNeeded, and the info text must name the
    // task.
    sheet.AutoStartRG->button(AutoEveryLogon)->click();
    EXPECT_TRUE(editor.form.AutoFlags().AutoStartNeeded);
    EXPECT_NE(editor.form.AutoTaskInfoText().find("Docs"), std::string::npos);
}

TEST(BackupFormDialogs, ProgramOptionMenus)
{
    TEditorWithSource editor;
    TBackupForm& form = editor.form;
    // Looks up a menu action by object name and reports a test failure naming any action that is
    // missing.
    const auto item = [&form](const char* name) {
        QAction* action = form.findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    };
    item("FileLower")->trigger();
    EXPECT_EQ(form.Editor.Settings.FilenameCase, 1);
    item("ReplChars")->trigger();
    EXPECT_TRUE(form.Editor.Settings.ReplaceChars);
    item("RestartItem")->trigger();
    EXPECT_EQ(form.Editor.Settings.Shutdown, 4);

    WithNextModal([](QDialog& dialog) {
        static_cast<TSuffixDialog&>(dialog).edtSuffix->setText("prev");
        dialog.accept();
    });
    item("BackupSuffix")->trigger();
    EXPECT_EQ(form.Editor.Settings.BackupSuffix, "prev");
    EXPECT_EQ(form.Editor.TaskEnv.BackupSuffix, "prev");

    form.Editor.Log.LogPath = editor.folder.Win("none.log");
    // The first trigger finds no log file and only shows the message; the second, with a file
    // present and Yes queued, deletes it.
    item("ProtDelItem")->trigger();
    EXPECT_EQ(editor.boxes.LastText(), "No log file found");
    std::ofstream(editor.folder.Host("none.log")) << "old runs";
    editor.boxes.QueueAnswer(MrYes);
    item("ProtDelItem")->trigger();
    EXPECT_FALSE(std::filesystem::exists(editor.folder.Host("none.log")));

    // The hook replaces the folder dialog; the test checks its caption and answers a folder that
    // does not yet exist.
    form.FolderDialogAnswer = [&](const std::string& caption) {
        EXPECT_EQ(caption, "Select folder for backup tasks");
        return editor.folder.Win("tasks\\new");
    };
    item("JobDirItem")->trigger();
    EXPECT_TRUE(std::filesystem::is_directory(editor.folder.Host("tasks/new")));
    // The chosen folder is created on disk and stored with a trailing backslash.
    EXPECT_EQ(form.Editor.Settings.JobDir, editor.folder.Win("tasks\\new") + "\\");

    form.FolderDialogAnswer = [&](const std::string&) { return editor.folder.Win("logs"); };
    item("ProtOtherItem")->trigger();
    // rfind with start position 0 is a starts-with test: the new log path must lie inside the
    // chosen logs folder.
    EXPECT_EQ(form.Editor.Log.LogPath.rfind(editor.folder.Win("logs") + "\\", 0), 0u) << form.Editor.Log.LogPath;
    EXPECT_TRUE(item("ProtOtherItem")->isChecked());
    // The two log-location items exclude each other, so checking one unchecks the other.
    item("AppDataItem")->trigger();
    EXPECT_TRUE(item("AppDataItem")->isChecked());
    EXPECT_FALSE(item("ProtOtherItem")->isChecked());

    // Restore and clean-up open from the Extras menu as from their buttons (the restore
    // window is the program's one, so it is not opened here).
    int cleanUps = 0;
    // The hook counts clean-up windows instead of opening one; the int argument is ignored.
    form.CleanUpWindowHook = [&cleanUps](int) { ++cleanUps; };
    item("DeletFiles")->trigger();
    EXPECT_EQ(cleanUps, 1);
    EXPECT_EQ(item("RestoreFiles")->text(), "&Restore files");
    EXPECT_TRUE(form.ExtrasMenu->actions().contains(item("RestoreFiles")));
}

TEST(BackupFormDialogs, LogViewerAndTypeLists)
{
    TEditorWithSource editor;
    TBackupForm& form = editor.form;
    int viewed = 0;
    form.ShowLogHook = [&] { ++viewed; };
    // Protocol 0 means logging is off, so showing the log first asks whether to switch it on.
    form.Editor.Settings.Protocol = 0;
    form.Editor.Log.LogPath = editor.folder.Win("run.log");
    std::ofstream(editor.folder.Host("run.log")) << "a run";
    // Logging off: "No" keeps it off and the log is still shown.
    editor.boxes.QueueAnswer(MrNo);
    form.ShowLogFile();
    EXPECT_EQ(form.Editor.Settings.Protocol, 0u);
    EXPECT_EQ(viewed, 1);
    // "Yes" opens the log settings at "short": Cancel leaves logging off, OK switches it on
    // and keeps the other flags.
    form.Editor.Settings.Protocol = LogRestores;
    // The first pass cancels the log settings and the second accepts them, each after a queued
    // Yes.
    for (const bool accept : {false, true}) {
        editor.boxes.QueueAnswer(MrYes);
        int shownMode = -1;
        WithNextModal([&shownMode, accept](QDialog& dialog) {
            shownMode = static_cast<TLogDialog&>(dialog).rgMode->checkedId();
            accept ? dialog.accept() : dialog.reject();
        });
        form.ShowLogFile();
        EXPECT_EQ(shownMode, LogShort) << accept;
        EXPECT_EQ(form.Editor.Settings.Protocol, accept ? LogRestores | LogShort : LogRestores) << accept;
    }
    // With the log file removed, showing it ends in the "No log file found" message.
    std::filesystem::remove(editor.folder.Host("run.log"));
    form.Editor.Settings.Protocol = 2;
    form.ShowLogFile();
    EXPECT_EQ(viewed, 3);
    EXPECT_EQ(editor.boxes.LastText(), "No log file found");

    WithNextModal([](QDialog& dialog) {
        QListWidget* list = static_cast<TSelectFromListDialog&>(dialog).StringList();
        list->clear();
        list->addItems({" .iso, zip ", "", "7z"});
        dialog.accept();
    });
    // A disabled button ignores click(), so it is enabled before clicking.
    form.TypBtn->setEnabled(true);
    form.TypBtn->click();
    // The list lines " .iso, zip ", "" and "7z" become three types: commas split a line, blanks
    // and dots are stripped and the empty line is dropped.
    EXPECT_EQ(form.Editor.Task.NoCompTypes, (std::vector<std::string>{"iso", "zip", "7z"}));
    EXPECT_EQ(form.NoCompList->text().toStdString(), "iso,zip,7z");
}

TEST(BackupFormDialogs, ExcludedFilesPreviewFromTheExtrasMenu)
{
    TEditorWithSource editor;
    editor.Entry().Mode = TypeModeInclude;
    editor.Entry().IncludeList.SetTypes({"txt"});
    std::string caption;
    std::vector<std::string> names;
    WithNextModal([&](QDialog& dialog) {
        auto& preview = static_cast<TShowFilePreview&>(dialog);
        caption = dialog.windowTitle().toStdString();
        for (int row = 0; row < preview.RowCount(); ++row) {
            names.push_back(preview.RowTexts(row)[0]);
        }
        dialog.accept();
    });
    // The object name is used as it stands.
    QAction* item = editor.form.findChild<QAction*>("itmExludepreview");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(caption, "Preview of excluded files");
    // With only txt included, a.doc is excluded and must be listed, while b.txt is kept and must
    // not be.
    EXPECT_NE(std::find(names.begin(), names.end(), "a.doc"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "b.txt"), names.end());
}

// The folder masks are a list edited in the list dialog; the entry keeps only the masks
// that are still in it.
TEST(BackupFormDialogs, FolderMasksAreEditedAsAList)
{
    TEditorWithSource editor;
    TBackupForm& form = editor.form;
    form.Editor.Task.DirMasks = {"sub", "tmp*"};
    editor.Entry().DirFilters = {"sub"};
    // The entry's folder filters are brought in line with the task's masks before ShowEntry fills
    // the list with both masks.
    ApplyDirMasks(editor.Entry());
    form.ShowEntry(false);
    ASSERT_EQ(form.VerzFilterList->count(), 2);
    // Row 1 holds "tmp*", which the list dialog must open with as its current line.
    form.VerzFilterList->setCurrentRow(1);
    std::string preselected;
    WithNextModal([&](QDialog& dialog) {
        QListWidget* list = static_cast<TSelectFromListDialog&>(dialog).StringList();
        if (list->currentItem()) {
            preselected = list->currentItem()->text().toStdString();
        }
        list->clear();
        // The line of blanks is dropped and the order of the others kept; "sub" is gone, so the
        // entry's folder filter on it is cleared.
        list->addItems({"tmp*", "  ", "!#^cache$"});
        dialog.accept();
    });
    form.VerzFilterBtn->click();
    EXPECT_EQ(preselected, "tmp*");
    EXPECT_EQ(form.Editor.Task.DirMasks, (std::vector<std::string>{"tmp*", "!#^cache$"}));
    EXPECT_EQ(form.VerzFilterList->count(), 2);
    EXPECT_TRUE(editor.Entry().DirFilters.empty());
    EXPECT_TRUE(form.Editor.Task.Modified);

    // Cancel leaves the list as it was.
    WithNextModal([](QDialog& dialog) { dialog.reject(); });
    form.VerzFilterBtn->click();
    EXPECT_EQ(form.Editor.Task.DirMasks.size(), 2u);
}

// The help menu's boxes and the printer of the log, without a browser or a real printer.
TEST(BackupFormDialogs, HelpMenuAndLogPrinter)
{
    TEditorWithSource editor;
    TBackupForm& form = editor.form;
    // No web address: the home page item opens the help's start page.
    std::string opened;
    SetHelpViewer([&opened](const std::string& page) { opened = page; }, {});
    form.findChild<QAction*>("HomepageItem")->trigger();
    // The viewer is reset at once because the handler captures the local string by reference.
    SetHelpViewer({}, {});
    EXPECT_EQ(ExtractFileName(opened), "index.html");
    int versionBoxes = 0;
    form.ShowVersionHook = [&] { ++versionBoxes; };
    form.findChild<QAction*>("InfoItem")->trigger();
    EXPECT_EQ(versionBoxes, 1);
    form.findChild<QAction*>("GZipInfo")->trigger();
    EXPECT_NE(editor.boxes.LastText().find("zlib "), std::string::npos);

    TShowtextDialog viewer;
    // The viewer is local, so the pointer is cleared again after the print item has run, before
    // the viewer is destroyed.
    CommonDialogs().Showtext = &viewer;
    form.AvailablePrinters = [] { return std::vector<std::string>{"Office", "Lab"}; };
    form.Editor.Settings.Printer = "Lab";
    std::string preselected;
    WithNextModal([&](QDialog& dialog) {
        QListWidget* list = static_cast<TSelectFromListDialog&>(dialog).StringList();
        preselected = list->currentItem() ? list->currentItem()->text().toStdString() : std::string();
        // The dialog opens on the stored printer "Lab"; choosing row 0 picks "Office", which goes
        // into the settings and the viewer.
        list->setCurrentRow(0);
        dialog.accept();
    });
    form.findChild<QAction*>("SelectPrintItem")->trigger();
    CommonDialogs().Showtext = nullptr;
    EXPECT_EQ(preselected, "Lab");
    EXPECT_EQ(form.Editor.Settings.Printer, "Office");
    EXPECT_EQ(viewer.PrinterName, "Office");
}

// The first showing reads the filter history, picks the first type list, the task's
// automatic slot and a printer the system knows.
TEST(BackupFormDialogs, FirstShowingTakesTheStoredChoices)
{
    TTempFolder folder;
    TScriptedMessageDialogs boxes;
    // Two history lines in the file's FileFilter section must reach the filter dialog's combo box
    // on the first showing.
    folder.WriteHostFile("settings.ini", "[FileFilter]\nHistory0=*.tmp\nHistory1=*.bak\n");
    TBackupForm form;
    form.ReadSettings(folder.Win("settings.ini"));
    form.Editor.Settings.FileName = folder.Win("settings.ini");
    TExtensionList docs;
    form.Editor.Settings.TypeLists.Add("Docs", docs);
    form.Editor.Settings.TypeLists.Add("Pictures", docs);
    form.Editor.Settings.LastFile = folder.Win("night.buj");
    // Slot 3 holds the task named as the last file, so the automatic-task sheet must open at that
    // slot.
    form.Editor.Settings.AutoTasks[3] = TAutoTask(folder.Win("night.buj"));
    // "Gone" is not in the available list, so the first showing must replace it with the first
    // printer offered, "Office".
    form.Editor.Settings.Printer = "Gone";
    form.AvailablePrinters = [] { return std::vector<std::string>{"Office", "Lab"}; };
    form.FormShow();

    EXPECT_GE(form.FilterDialog->Filter->cbxFilter->count(), 2);
    EXPECT_EQ(form.TypeListBox->FilterListe->currentText(), "Docs");
    EXPECT_EQ(form.AutoTaskSheet->CurrentSlot, 3);
    EXPECT_EQ(form.Editor.Settings.Printer, "Office");
    const QAction* checked = form.LanguageItems->checkedAction();
    ASSERT_NE(checked, nullptr);
    // The checked language item must sit at the index the program's language setting gives.
    EXPECT_EQ(form.LanguageItems->actions().indexOf(checked), LanguageIndex());
}

// The log item with logging off, the exit button while tasks keep the program in the
// tray, and the creation-time box.
TEST(BackupFormDialogs, LogItemExitButtonAndCreationTime)
{
    TEditorWithSource editor;
    TBackupForm& form = editor.form;
    form.SetLogSetting(ProtocolRestores);
    // Yes opens the log settings; rejecting them leaves Protocol as it was, and the missing log
    // file is then reported.
    editor.boxes.QueueAnswer(MrYes);
    WithNextModal([](QDialog& dialog) { dialog.reject(); });
    form.findChild<QAction*>("ProtViewItem")->trigger();
    EXPECT_EQ(form.Editor.Settings.Protocol, ProtocolRestores);
    EXPECT_EQ(editor.boxes.LastText(), "No log file found");

    // The button's picture changes with its caption.
    const auto picture = [&form] { return form.ExitBtn->icon().pixmap(16).toImage(); };
    EXPECT_EQ(form.ExitBtn->text(), "Quit");
    EXPECT_EQ(picture(), GlyphIcon(form.style(), GlyphQuit).pixmap(16).toImage());
    form.Editor.Settings.AutoTasks[0] = TAutoTask(editor.folder.Win("night.buj"));
    form.Editor.Settings.AutoTasks[0].Mode = AutoDailyAt;
    // The flags are recomputed after the slot is changed; a daily task makes the exit button
    // minimise instead of quit.
    form.AutoTaskSheet->UpdateAutoFlags();
    EXPECT_EQ(form.ExitBtn->text(), "Minim.");
    EXPECT_EQ(picture(), GlyphIcon(form.style(), GlyphMinimize).pixmap(16).toImage());
    EXPECT_NE(picture(), GlyphIcon(form.style(), GlyphQuit).pixmap(16).toImage());
    EXPECT_EQ(form.ExitBtn->toolTip(), "Minimize Tessaro");
    EXPECT_EQ(form.findChild<QAction*>("FileExitItem")->text(), "Minim.");

    auto* creation = form.findChild<QCheckBox*>("cbCreationTime");
    ASSERT_NE(creation, nullptr);
    creation->click();
    EXPECT_TRUE(form.Editor.Task.CreationTime);
    EXPECT_TRUE(form.Editor.Task.Modified);
    // A zip-file destination disables the creation-time box.
    form.DestRBClick(DestZipFile);
    EXPECT_FALSE(creation->isEnabled());
}

// A number asked for from the menu opens at the mouse, where the mouse points into the editor;
// chosen from the keyboard with the mouse elsewhere, it opens centred on the editor.
TEST(BackupFormDialogs, ANumberOpensOverTheEditor)
{
    TEditorWithSource editor;
    TBackupForm& form = editor.form;
    // The form is shown so that its frame geometry is the real one the dialog is placed against.
    form.show();
    QRect shown;
    const auto record = [&shown](QDialog& dialog) {
        shown = dialog.frameGeometry();
        dialog.reject();
    };
    const QRect window = form.frameGeometry();
    // With the cursor 40 px right and 30 px down from the window's corner, the dialog's top-left
    // must land at that point.
    editor.boxes.SetCursorPos({window.left() + 40, window.top() + 30});
    WithNextModal(record);
    form.BufferSizeItem->trigger();
    EXPECT_EQ(shown.topLeft(), window.topLeft() + QPoint(40, 30));
    // A cursor far outside the window puts the dialog centred on the editor; one pixel is allowed
    // for rounding of the centre.
    editor.boxes.SetCursorPos({window.right() + 300, window.bottom() + 300});
    WithNextModal(record);
    form.BufferSizeItem->trigger();
    EXPECT_NEAR(shown.center().x(), window.center().x(), 1);
    EXPECT_NEAR(shown.center().y(), window.center().y(), 1);
    form.hide();
}
