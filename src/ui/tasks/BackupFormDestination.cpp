// The task editor's destination: folder or FTP server, single files or Zip files.

#include "ui/tasks/BackupForm.h"

#include "foundation/MessageDialogs.h"
#include "foundation/Translate.h"
#include "tasks/OptionRules.h"
#include "ui/foundation/HistoryCombo.h"
#include "ui/foundation/QtText.h"
#include "ui/foundation/TabPages.h"
#include "ui/tasks/BackupFormFolder.h"
#include "ui/tasks/BackupFormWidgets.h"
#include "ui/tasks/TaskOptionsBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace BackupFormWidgets;

// Builds the destination panel. On the left is a tab control whose folder page holds the history
// combo and whose FTP page holds a read-only summary. On the right is a group box where rbSingle
// and rbZip switch a stacked widget between the single-file and Zip sub-options. The two tabs and
// the group box share the row 3:2.
QWidget* TBackupForm::BuildDestination()
{
    auto* panel = Named(new QWidget, "DestPanel");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    pcDest = Named(new QTabWidget(panel), "pcDest");
    tsWin = Named(new QWidget, "tsWin");
    auto* winPage = new QVBoxLayout(tsWin);
    auto* win = new QHBoxLayout;
    winPage->addLayout(win);
    winPage->addStretch(1);
    BuZiel = Named(new QComboBox(tsWin), "BuZiel");
    MakeHistoryField(*BuZiel);
    BuZiel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnDir = SpeedButton(tsWin, "btnDir", "..", "Select backup repository");
    PhDirBtn = SpeedButton(tsWin, "PhDirBtn", "%", "Insert placeholder");
    win->addWidget(BuZiel, 1);
    win->addWidget(btnDir);
    win->addWidget(PhDirBtn);
    pcDest->addTab(tsWin, Tr("Destination folder"));
    tsFtp = Named(new QWidget, "tsFtp");
    auto* ftpPage = new QVBoxLayout(tsFtp);
    auto* ftp = new QHBoxLayout;
    ftpPage->addLayout(ftp);
    ftpPage->addStretch(1);
    edtFtp = Named(new QLineEdit(tsFtp), "edtFtp");
    // The text is only ever produced from task.Ftp by FtpDestinationText, so it is changed through
    // the FTP dialog and not typed.
    edtFtp->setReadOnly(true);
    btnFTP = SpeedButton(tsFtp, "btnFTP", "..", "FTP connection");
    ftp->addWidget(edtFtp, 1);
    ftp->addWidget(btnFTP);
    pcDest->addTab(tsFtp, Tr("FTP server destination"));
    row->addWidget(pcDest, 3);

    gbxDestMode = Named(new QGroupBox(Tr("Backup destination"), panel), "gbxDestMode");
    gbxDestMode->setToolTip(Tr("Select type of backup repository"));
    auto* modes = new QGridLayout(gbxDestMode);
    rbSingle = Named(new QRadioButton(Tr("Single files"), gbxDestMode), "rbSingle");
    rbZip = Named(new QRadioButton(Tr("Zip file(s)"), gbxDestMode), "rbZip");
    modes->addWidget(rbSingle, 0, 0);
    modes->addWidget(rbZip, 0, 1);
    // Page 0 is the single-file page and page 1 the Zip page; ShowDestination relies on this order
    // when it picks the page.
    DestModePages = new QStackedWidget(gbxDestMode);
    auto* single = Named(new QWidget, "tsSingle");
    auto* singleBox = new QGridLayout(single);
    singleBox->setContentsMargins(0, 0, 0, 0);
    DestRB1 = Named(new QRadioButton(Tr("Drives separated "), single), "DestRB1");
    DestRB2 = Named(new QRadioButton(Tr("Clone of source"), single), "DestRB2");
    DestRB3 = Named(new QRadioButton(Tr("In one directory"), single), "DestRB3");
    singleBox->addWidget(DestRB1, 0, 0);
    singleBox->addWidget(DestRB2, 0, 1);
    singleBox->addWidget(DestRB3, 1, 0);
    auto* zip = Named(new QWidget, "tsZip");
    auto* zipBox = new QGridLayout(zip);
    zipBox->setContentsMargins(0, 0, 0, 0);
    DestRB4 = Named(new QRadioButton(Tr("Into one Zip file"), zip), "DestRB4");
    DestRB5 = Named(new QRadioButton(Tr("Separated by directories"), zip), "DestRB5");
    ZipNameEdit = Named(new QLineEdit(zip), "ZipNameEdit");
    ZipNameEdit->setToolTip(Tr("Name of Zip file"));
    PhZipBtn = SpeedButton(zip, "PhZipBtn", "%", "Insert placeholder");
    zipBox->addWidget(DestRB4, 0, 0);
    zipBox->addWidget(DestRB5, 0, 1, 1, 2);
    zipBox->addWidget(ZipNameEdit, 1, 0, 1, 2);
    zipBox->addWidget(PhZipBtn, 1, 2);
    DestModePages->addWidget(single);
    DestModePages->addWidget(zip);
    modes->addWidget(DestModePages, 1, 0, 1, 2);
    // One group spans both stacked pages, so only one of the five buttons can be checked at a
    // time. The ids are 0 to 4 in the order DestRB1 to DestRB5.
    auto* group = new QButtonGroup(this);
    int id = 0;
    for (QRadioButton* button : {DestRB1, DestRB2, DestRB3, DestRB4, DestRB5}) {
        group->addButton(button, id++);
    }
    row->addWidget(gbxDestMode, 2);
    return panel;
}

// Refills every destination control from Editor.Task and the settings' history. It shows paths in
// display form, and writes no task fields itself.
void TBackupForm::ShowDestination()
{
    const TBackupTask& task = Editor.Task;
    BuZiel->clear();
    for (const std::string& item : Editor.Settings.DestinationHistory) {
        BuZiel->addItem(QStr(ShownPath(item)));
    }
    BuZiel->setEditText(QStr(ShownPath(task.Destination)));
    edtFtp->setText(QStr(FtpDestinationText(task.Ftp)));
    ShowDestinationPage();
    const bool zip = task.IsZipDestination();
    rbZip->setChecked(zip);
    rbSingle->setChecked(!zip);
    DestModePages->setCurrentIndex(zip ? 1 : 0);
    // DestMode values 3 and 4 both check DestRB4, and 5 checks DestRB5. An out-of-range mode is
    // clamped first, so 7 shows DestRB5 and -1 shows DestRB1.
    QRadioButton* const buttons[] = {DestRB1, DestRB2, DestRB3, DestRB4, DestRB4, DestRB5};
    const int mode = std::clamp(task.DestMode, 0, 5);
    buttons[mode]->setChecked(true);
    ZipNameEdit->setText(QStr(task.ZipName));
}

// Re-shows the destination only when the shown text no longer matches the task. A folder
// destination that differs from the combo text is first moved to the head of the history, so the
// refill lists it first.
void TBackupForm::ShowCheckedDestination()
{
    const TBackupTask& task = Editor.Task;
    const std::string shown = StoredPath(BuZiel->currentText().toStdString());
    const bool chosen = !task.FtpBackup && !task.Destination.empty() && task.Destination != shown;
    if (chosen) {
        PutDestinationOnTop(task.Destination);
    }
    if (chosen || edtFtp->text() != QStr(FtpDestinationText(task.Ftp))) {
        // The previous flag is restored rather than cleared, so a call made during an outer update
        // leaves Updating set for the outer code.
        const bool wasUpdating = Updating;
        Updating = true;
        ShowDestination();
        Updating = wasUpdating;
    }
}

void TBackupForm::ShowDestinationPage()
{
    // Uses the quiet page switch so that choosing the tab for the task's kind does not count as a
    // user change.
    ShowPageQuietly(*pcDest, pcDest->indexOf(Editor.Task.FtpBackup ? tsFtp : tsWin));
}

// On the folder tab, FTP is switched off. On the FTP tab, an existing host and user name are
// enough to switch FTP on; otherwise the FTP dialog must be accepted first.
void TBackupForm::pcDestChange(int page)
{
    TBackupTask& task = Editor.Task;
    if (page == pcDest->indexOf(tsWin)) {
        if (task.FtpBackup) {
            task.FtpBackup = false;
            Modified();
        }
    } else if (!task.Ftp.Host.empty() && !task.Ftp.Username.empty()) {
        task.FtpBackup = true;
    } else if (EditFtpSettings(task.Ftp)) {
        edtFtp->setText(QStr(FtpDestinationText(task.Ftp)));
        task.FtpBackup = true;
        Modified();
    }
    // A cancelled FTP dialog: the page the kind stays with.
    ShowDestinationPage();
    UpdateOptionControls();
}

void TBackupForm::btnDirClick()
{
    // The folder dialog opens at the typed path, and folder holds the chosen path once
    // ChooseFolder returns true.
    std::string folder = StoredPath(BuZiel->currentText().toStdString());
    if (!ChooseFolder(TrDefault("Select destination directory"), folder)) {
        return;
    }
    TBackupTask& task = Editor.Task;
    task.Destination = folder;
    task.FtpBackup = false;
    Modified();
    PutDestinationOnTop(folder);
    // Same guarded refill as in ShowCheckedDestination, so the rebuilt combo lists the new folder
    // first.
    const bool wasUpdating = Updating;
    Updating = true;
    ShowDestination();
    Updating = wasUpdating;
}

void TBackupForm::btnFTPClick()
{
    TBackupTask& task = Editor.Task;
    // A cancelled dialog changes neither the kind nor the FTP text.
    if (!EditFtpSettings(task.Ftp)) {
        return;
    }
    task.FtpBackup = true;
    edtFtp->setText(QStr(FtpDestinationText(task.Ftp)));
    Modified();
    ShowDestinationPage();
}

// Asks the hook for a path placeholder (false selects the path page) and inserts it at the cursor
// of edFolder. An empty answer means the choice was cancelled.
void TBackupForm::PhPathBtnClick()
{
    if (!ChoosePlaceholderHook) {
        return;
    }
    const std::string placeholder = ChoosePlaceholderHook(false);
    if (!placeholder.empty()) {
        edFolder->insert(QStr(placeholder));
    }
}

// Date placeholders (true) are appended at the end of the destination text, not at the cursor. The
// task's destination is then set from the new text.
void TBackupForm::PhDirBtnClick()
{
    if (!ChoosePlaceholderHook) {
        return;
    }
    const std::string placeholder = ChoosePlaceholderHook(true);
    if (!placeholder.empty()) {
        BuZiel->setEditText(BuZiel->currentText() + QStr(placeholder));
        Editor.Task.Destination = StoredPath(BuZiel->currentText().toStdString());
        Modified();
    }
}

void TBackupForm::BuZielChange()
{
    Editor.Task.Destination = StoredPath(BuZiel->currentText().toStdString());
    Modified();
}

// Runs when the combo loses focus; an empty text is not put into the history.
void TBackupForm::BuZielExit()
{
    const std::string text = StoredPath(BuZiel->currentText().toStdString());
    if (!text.empty()) {
        PutDestinationOnTop(text);
    }
}

// Removes every equal entry before inserting at the front, so the history keeps no duplicates. For
// example, {A, B, C} with B gives {B, A, C}. The list is never shortened here.
void TBackupForm::PutDestinationOnTop(const std::string& folder)
{
    std::vector<std::string>& history = Editor.Settings.DestinationHistory;
    std::erase(history, folder);
    history.insert(history.begin(), folder);
}

void TBackupForm::ZipNameEditChange()
{
    Editor.Task.ZipName = ZipNameEdit->text().toStdString();
    Modified();
}

// A refused mode change shows the several-source-drives error, and the controls are then re-shown
// from the task. That puts the radios back on the task's real mode. ShowMethod and the shell-copy
// box are refreshed because the task's mode change can change them too. Modified runs in both
// cases.
void TBackupForm::DestRBClick(int destMode)
{
    TBackupTask& task = Editor.Task;
    if (!ChangeDestMode(task, destMode, SelectedIndex() >= 0)) {
        ErrorDialogAt({}, SeveralSourceDrivesText(), CenteredPoint);
    }
    const bool wasUpdating = Updating;
    Updating = true;
    ShowDestination();
    ShowMethod();
    cbShellCopy->setChecked(task.ShellCopy);
    TaskOptions->ShowTask();
    Updating = wasUpdating;
    Modified();
}
