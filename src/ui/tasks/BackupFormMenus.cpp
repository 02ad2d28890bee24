// The task editor's menu bar, tool bar and file commands.

#include "ui/tasks/BackupForm.h"

#include "foundation/ShownPaths.h"
#include "ui/foundation/GlyphIcon.h"
#include "ui/foundation/HistoryMenu.h"
#include "ui/foundation/QtText.h"
#include "ui/tasks/BackupFormFolder.h"
#include "ui/tasks/BackupFormWidgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

using namespace BackupFormWidgets;

// Builds the menu bar and keeps every menu and item in a member, so that the click handlers and
// UpdateExitButton can reach them later. Each item comes from MenuItem with an object name and a
// caption, and no item is connected to a slot here.
void TBackupForm::BuildMenu()
{
    MainMenu = Named(new QMenuBar(this), "MainMenu");
    FileMenu = MainMenu->addMenu(Tr("&File"));
    NewTask = MenuItem(FileMenu, "NewTask", "&New");
    OpenTask = MenuItem(FileMenu, "OpenTask", "&Open ..");
    SaveTaskItem = MenuItem(FileMenu, "SaveTaskItem", "&Save");
    SaveTaskAsItem = MenuItem(FileMenu, "SaveTaskAsItem", "Save &as ..");
    FileMenu->addSeparator();
    Importieren = MenuItem(FileMenu, "Importieren", "&Import..");
    Exportieren = MenuItem(FileMenu, "Exportieren", "&Export ..");
    FileMenu->addSeparator();
    // The recent-tasks submenu is filled by a THistoryMenu rather than here; ShownEntry is given
    // before SetMenu, so each entry is shown through ShownFolderText.
    QMenu* recent = FileMenu->addMenu(Tr("Recent &tasks .."));
    recent->setObjectName("TaskHistoryMenu");
    TaskHistoryMenu = new THistoryMenu(this);
    TaskHistoryMenu->ShownEntry = ShownFolderText;
    TaskHistoryMenu->SetMenu(recent);
    FileMenu->addSeparator();
    // Its caption and hint are rewritten by UpdateExitButton when the editor only minimises.
    FileExitItem = MenuItem(FileMenu, "FileExitItem", "&Quit");

    OptionsMenu = MainMenu->addMenu(Tr("&Options"));
    BufferSizeItem = MenuItem(OptionsMenu, "BufferSizeItem", "&Buffer ..");
    PwdLengthItem = MenuItem(OptionsMenu, "PwdLengthItem", "&Password length ..");
    WaitDelayItem = MenuItem(OptionsMenu, "WaitDelayItem", "&Wait time after auto backup");
    // The checkable items get no checked state here.
    InstantShowItem = MenuItem(OptionsMenu, "InstantShowItem", "&Instant task window update");
    InstantShowItem->setCheckable(true);
    ScanDirItem = MenuItem(OptionsMenu, "ScanDirItem", "Scan &directories");
    ScanDirItem->setCheckable(true);
    OptionsMenu->addSeparator();
    DefWindowItem = MenuItem(OptionsMenu, "DefWindowItem", "&Default window size");
    NarrowWindowItem = MenuItem(OptionsMenu, "NarrowWindowItem", "&Small window");
    NarrowWindowItem->setCheckable(true);
    ExtrasMenu = MainMenu->addMenu(Tr("E&xtras"));
    UpdateItem = MenuItem(ExtrasMenu, "UpdateItem", "&Update");
    // The platform's standard refresh key sequence triggers this item.
    UpdateItem->setShortcut(QKeySequence::Refresh);
    ExtrasMenu->addSeparator();
    RestoreFiles = MenuItem(ExtrasMenu, "RestoreFiles", "&Restore files");
    DeletFiles = MenuItem(ExtrasMenu, "DeletFiles", "&Delete files");
    ExtrasMenu->addSeparator();
    // The Help menu is created empty.
    HelpMenu = MainMenu->addMenu(Tr("&Help"));
}

void TBackupForm::BuildToolbar(QWidget* bar)
{
    // Zero margins let the buttons fill the whole height and width of the host widget.
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    NewTaskBtn = SpeedButton(bar, "NewTaskBtn", "New", "Create new task");
    LoadTaskBtn = SpeedButton(bar, "LoadTaskBtn", "Open", "Open backup task");
    LoadListBtn = SpeedButton(bar, "LoadListBtn", "\u25BE", "Recent used tasks");
    SaveTaskBtn = SpeedButton(bar, "SaveTaskBtn", "Save", "Save backup task");
    ImportBtn = SpeedButton(bar, "ImportBtn", "Import", "Import backup task");
    ExportBtn = SpeedButton(bar, "ExportBtn", "Export", "Export backup task");
    RestoreBtn = SpeedButton(bar, "RestoreBtn", "Restore", "Restore files");
    CleanUpBtn = SpeedButton(bar, "CleanUpBtn", "Clean up", "Clean up destination");
    ProtBtn = SpeedButton(bar, "ProtBtn", "Log", "Show log file");
    // On a narrow screen the buttons that find no room open from the bar's "more" button;
    // Start and Quit stay in view.
    auto* tools = Named(new QToolBar(bar), "ToolBar");
    tools->setMovable(false);
    tools->setFloatable(false);
    // The order of this list is the order of the buttons from left to right.
    for (QToolButton* button :
         {NewTaskBtn, LoadTaskBtn, LoadListBtn, SaveTaskBtn, ImportBtn, ExportBtn, RestoreBtn, CleanUpBtn, ProtBtn}) {
        tools->addWidget(button);
    }
    // A stretch of 1 gives the tool bar all spare width, so Start and Quit sit at the right edge.
    row->addWidget(tools, 1);
    StartBtn = Named(new QPushButton(Tr("Start"), bar), "StartBtn");
    StartBtn->setToolTip(Tr("Start backup"));
    // This caption, its hint and its icon are replaced by UpdateExitButton once the task's
    // settings are known.
    ExitBtn = Named(new QPushButton(Tr("Quit"), bar), "ExitBtn");
    ExitBtn->setToolTip(Tr("Quit Tessaro"));
    row->addWidget(StartBtn);
    row->addWidget(ExitBtn);
}

void TBackupForm::NewTaskClick()
{
    // The grids, pages and totals are reset only when the editor reports a new task. Otherwise the
    // form is left exactly as it was.
    if (Editor.NewTaskClick()) {
        ClearTypeGrid(IncludeSG);
        ClearTypeGrid(ExcludeSG);
        PageControl->setCurrentIndex(0);
        BUPageControl->setCurrentIndex(0);
        lblSum->clear();
        IncludeSumme->clear();
        ExcludeSumme->clear();
    }
}

void TBackupForm::OpenTaskClick()
{
    // The editor's answer is not checked, so the form jumps to the auto page and the first backup
    // page even when the open is cancelled.
    Editor.OpenTaskClick();
    PageControl->setCurrentWidget(tsAuto);
    BUPageControl->setCurrentIndex(0);
}

void TBackupForm::LoadFromListClick(const std::string& file)
{
    // Unlike OpenTaskClick, the pages change only when the listed task was loaded.
    if (Editor.LoadFromListClick(file)) {
        PageControl->setCurrentWidget(tsAuto);
        BUPageControl->setCurrentIndex(0);
    }
}

void TBackupForm::SaveTaskItemClick()
{
    // After the save the destination and the header are shown again, because saving can change
    // both.
    Editor.SaveTaskItemClick();
    ShowCheckedDestination();
    UpdateTaskHeader();
}

void TBackupForm::SaveTaskAsItemClick()
{
    Editor.SaveTaskAsItemClick();
    ShowCheckedDestination();
    UpdateTaskHeader();
}

void TBackupForm::ImportierenClick()
{
    Editor.ImportierenClick();
}

void TBackupForm::ExportierenClick()
{
    Editor.ExportierenClick();
}

void TBackupForm::StartBtnClick()
{
    // The button stays disabled for the whole run, so it cannot be clicked again until
    // Editor.StartBtnClick returns.
    StartBtn->setEnabled(false);
    Editor.StartBtnClick();
    StartBtn->setEnabled(true);
    ShowCheckedDestination();
    // MinimizedByRun is set only by MinimizeApp, so a run that did not minimise the editor leaves
    // the window as it is.
    if (MinimizedByRun) {
        // The run is over: the editor comes back from the tray.
        MinimizedByRun = false;
        if (BackFromTray) {
            BackFromTray();
        }
        showNormal();
        raise();
    }
    // The editor may have changed the sources during the run. The lines are rebuilt first, and
    // then its selected entry is chosen again.
    ShowSourceLines();
    SelectEntry(Editor.SelectedEntry);
    ShowLastBackup();
    UpdateTaskHeader();
}

void TBackupForm::MinimizeApp()
{
    // The flag is set before minimising, so StartBtnClick brings the window back when the run
    // returns. MinimizeToTray is optional and is called only when set.
    MinimizedByRun = true;
    // Minimised, never hidden: a modal editor that hides ends its modal showing, and the
    // program with it once the run is over.
    showMinimized();
    if (MinimizeToTray) {
        MinimizeToTray();
    }
}

void TBackupForm::UpdateExitButton()
{
    // StayInTray picks one of two captions for both the button and the File menu item, and they
    // share one hint. Only the Quit menu caption keeps its accelerator.
    const bool minimizes = Editor.Settings.AutoFlags.StayInTray;
    const QString hint = minimizes ? Tr("Minimize Tessaro") : Tr("Quit Tessaro");
    ExitBtn->setText(minimizes ? Tr("Minim.") : Tr("Quit"));
    ExitBtn->setIcon(GlyphIcon(style(), minimizes ? GlyphMinimize : GlyphQuit));
    ExitBtn->setToolTip(hint);
    FileExitItem->setText(minimizes ? Tr("Minim.") : Tr("&Quit"));
    FileExitItem->setToolTip(hint);
}
