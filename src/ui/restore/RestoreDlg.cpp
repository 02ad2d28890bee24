/*
 * Builds and runs the modal dialog that restores files from a backup folder, keeping its options
 * in the run object that does the restore. Controls and options are synced both ways:
 * OptionsToControls shows run.Options, and ControlsToOptions reads them back before each step that
 * uses or stores them (start, load, save, close, writing settings). Execute and ExecuteFtp prepare
 * source and destination, run the dialog, then let Done put back the dialog's own settings when a
 * task file was loaded, and end the session. One dialog instance is created on first use and
 * reused by the interactive and batch entry points.
 */
#include "ui/restore/RestoreDlg.h"

#include "foundation/History.h"
#include "foundation/MessageDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/ShownPaths.h"
#include "foundation/StatusView.h"
#include "platform/Drives.h"
#include "restore/JobFile.h"
#include "restore/RestoreTask.h"
#include "tasks/BackupLog.h"
#include "tasks/IniValues.h"
#include "tasks/Placeholders.h"
#include "tasks/TaskEditor.h"
#include "ui/foundation/CommonDialogs.h"
#include "ui/foundation/DialogButtons.h"
#include "ui/foundation/HistoryCombo.h"
#include "ui/foundation/QtTranslation.h"
#include "ui/foundation/ShellDirDialog.h"
#include "ui/foundation/TabPages.h"
#include "ui/foundation/WindowPlacement.h"
#include "ui/restore/ConfirmFilesDlg.h"
#include "ui/restore/RestFilterDlg.h"
#include "ui/restore/RestPwdDlg.h"
#include "ui/tasks/DialogTools.h"
#include "ui/tasks/TimeCompareDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Every folder field is an editable history combo with the same minimum width.
QComboBox* PathCombo(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    MakeHistoryField(*box);
    box->setMinimumWidth(360);
    return box;
}

// The combo box lists the history (Windows text) as host paths, the first one chosen.
void ShowHistory(QComboBox* box, const std::vector<std::string>& history)
{
    box->clear();
    for (const std::string& entry : history) {
        box->addItem(QStr(ShownFolderText(entry)));
    }
    // Index -1 leaves an empty list with no selection and no text.
    box->setCurrentIndex(history.empty() ? -1 : 0);
}

// A folder goes on top of its history and becomes the combo box's text.
void PutOnTop(QComboBox* box, std::vector<std::string>& history, const std::string& win)
{
    // An empty folder would add a blank history entry, so it is ignored.
    if (win.empty()) {
        return;
    }
    AddToHistory(history, win);
    ShowHistory(box, history);
}

// A zero date stands for none and becomes today; any other value gives its own year, month and
// day.
QDate ToQDate(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date == 0 ? Date() : date, y, m, d);
    return QDate(y, m, d);
}

} // namespace

// run receives pwdDialog.get() as its password prompt; members initialise in declaration order, so
// this relies on pwdDialog being declared ahead of run.
TRestoreDialog::TRestoreDialog(TTaskEditor& taskEditor, QWidget* parent)
    : QDialog(parent), editor(taskEditor), pwdDialog(std::make_unique<TRestorePwdDialog>(this)),
      confirmDialog(std::make_unique<TConfirmFilesDialog>(this)),
      run(taskEditor.Log, TheProgressView(), TheStatusView(), pwdDialog.get())
{
    setWindowTitle(QStr(editor.ProductText) + " - " + TrQ("Restore files from backup"));
    ModalToItsOwners(*this);
    hcbSource = PathCombo(this);
    sbtSource = new QToolButton(this);
    sbtSource->setText("...");
    pcSource = new QTabWidget(this);
    auto* dirPage = new QWidget(pcSource);
    auto* dirLayout = new QHBoxLayout(dirPage);
    dirLayout->addWidget(hcbSource, 1);
    dirLayout->addWidget(sbtSource);
    auto* ftpPage = new QWidget(pcSource);
    auto* ftpLayout = new QHBoxLayout(ftpPage);
    edtFtp = new QLabel(ftpPage);
    sbtFtp = new QToolButton(ftpPage);
    sbtFtp->setText("...");
    ftpLayout->addWidget(edtFtp, 1);
    ftpLayout->addWidget(sbtFtp);
    pcSource->addTab(dirPage, TrQ("Directory"));
    pcSource->addTab(ftpPage, TrQ("FTP server"));

    gbxDest = new QGroupBox(TrQ("Restore to"), this);
    rbtOrigin = new QRadioButton(TrQ("Origin"), gbxDest);
    rbtSelect = new QRadioButton(TrQ("Selection"), gbxDest);
    hcbDest = PathCombo(gbxDest);
    sbtDest = new QToolButton(gbxDest);
    sbtDest->setText("...");
    auto* destLayout = new QGridLayout(gbxDest);
    destLayout->addWidget(rbtOrigin, 0, 0);
    destLayout->addWidget(rbtSelect, 1, 0);
    destLayout->addWidget(hcbDest, 1, 1);
    destLayout->addWidget(sbtDest, 1, 2);
    destLayout->setColumnStretch(1, 1);

    gbxRestore = new QGroupBox(this);
    GzUnPackCB = new QCheckBox(TrQ("Unpack gz-files"), gbxRestore);
    auto* overwriteBox = new QGroupBox(TrQ("Overwrite"), gbxRestore);
    auto* overwriteLayout = new QVBoxLayout(overwriteBox);
    // Button ids 0 to 2 follow the item order and are the values kept in Options.Overwrite, so
    // OptionsToControls can look a button up by the stored value.
    OverwriteRG = new QButtonGroup(this);
    const char* overwriteItems[] = {TrNoopDefault("overwrite all files"), TrNoopDefault("overwrite older files"),
                                    TrNoopDefault("no overwrite")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(TrQ(overwriteItems[i]), overwriteBox);
        OverwriteRG->addButton(button, i);
        overwriteLayout->addWidget(button);
    }
    auto* ageBox = new QGroupBox(TrQ("Restore"), gbxRestore);
    auto* ageLayout = new QVBoxLayout(ageBox);
    // As with overwrite, ids 0 to 2 are the stored AgeMode values; mode AgeAll hides the date
    // field.
    RestoreRG = new QButtonGroup(this);
    const char* ageItems[] = {TrNoopDefault("all"), TrNoopDefault("all older than:"), TrNoopDefault("all newer than:")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(TrQ(ageItems[i]), ageBox);
        RestoreRG->addButton(button, i);
        ageLayout->addWidget(button);
    }
    DateTimePicker = new QDateEdit(ageBox);
    DateTimePicker->setCalendarPopup(true);
    DateTimePicker->setDisplayFormat(DateFieldFormat());
    ageLayout->addWidget(DateTimePicker);
    FilterText = new QLabel(gbxRestore);
    FilterBtn = new QPushButton(TrQ("Filter"), gbxRestore);
    // The time button lives in the overwrite box; UpdateTimeButton shows it only for the
    // overwrite-older choice.
    btnTimeSettings = new QPushButton(TrQ("Time"), overwriteBox);
    btnTimeSettings->setToolTip(TrQ("Timestamp comparison of files"));
    overwriteLayout->addWidget(btnTimeSettings, 0, Qt::AlignLeft);
    auto* restoreLayout = new QGridLayout(gbxRestore);
    restoreLayout->addWidget(overwriteBox, 0, 0);
    restoreLayout->addWidget(ageBox, 0, 1);
    restoreLayout->addWidget(GzUnPackCB, 1, 0);
    restoreLayout->addWidget(FilterText, 2, 0);
    restoreLayout->addWidget(FilterBtn, 2, 1, Qt::AlignRight);
    filterDialog = new TRestoreFilterDialog(this);
    timeDialog = new TTimeCompareDialog(this);

    LoadBtn = new QPushButton(TrQ("Load"), this);
    SaveBtn = new QPushButton(TrQ("Save"), this);
    bbtStart = new QPushButton(TrQ("Start &restore"), this);
    bbtBack = new QPushButton(TrQ("&Done"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LoadBtn);
    buttons->addWidget(SaveBtn);
    buttons->addStretch();
    buttons->addWidget(bbtStart);
    buttons->addWidget(bbtBack);

    auto* layout = new QVBoxLayout;
    layout->addWidget(new QLabel(TrQ("Restore from:"), this));
    layout->addWidget(pcSource);
    layout->addWidget(gbxDest);
    layout->addWidget(gbxRestore);
    layout->addLayout(buttons);
    ScrollContents(*this, layout);
    LetEnterPressNoButton(*this);

    // Both browse buttons go through ChooseFolder, which puts a confirmed folder on top of that
    // field's history.
    connect(sbtSource, &QToolButton::clicked, this, [this] {
        ChooseFolder(hcbSource, run.SourceHistory, TrNoopDefault("Select from where to restore files"));
    });
    connect(sbtDest, &QToolButton::clicked, this,
            [this] { ChooseFolder(hcbDest, run.DestHistory, TrNoopDefault("Select directory to restore")); });
    connect(FilterBtn, &QPushButton::clicked, this, &TRestoreDialog::FilterBtnClick);
    connect(pcSource, &QTabWidget::currentChanged, this, &TRestoreDialog::PageChanged);
    connect(sbtFtp, &QToolButton::clicked, this, [this] {
        // EditFtp is an optional hook; without it the button does nothing, and the label is
        // refreshed only when the hook reports success.
        if (EditFtp && EditFtp(run.Ftp)) {
            edtFtp->setText(QStr(JobFtpText(run.Ftp)));
        }
    });
    connect(btnTimeSettings, &QPushButton::clicked, this, &TRestoreDialog::TimeSettingsClick);
    connect(OverwriteRG, &QButtonGroup::idClicked, this, [this] { UpdateTimeButton(); });
    connect(rbtOrigin, &QRadioButton::toggled, this, [this](bool origin) {
        hcbDest->setEnabled(!origin);
        sbtDest->setEnabled(!origin);
    });
    connect(RestoreRG, &QButtonGroup::idClicked, this, [this] { UpdateFilterText(); });
    connect(bbtStart, &QPushButton::clicked, this, [this] { StartClick(); });
    connect(bbtBack, &QPushButton::clicked, this, &QDialog::accept);
    // The open dialog starts at the current task file, or at the task folder when none is loaded;
    // the filter label is refreshed even when nothing was chosen.
    connect(LoadBtn, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, TrQ("Load restore task"),
            QStr(ShownFolderText(run.TaskFileName.empty() ? editor.Settings.JobDir : run.TaskFileName)),
            TrQ("Restore tasks") + " (*.rsj);;" + TrQ("all") + " (*)");
        if (!file.isEmpty()) {
            LoadTask(FolderOfShownText(file.toStdString()));
        }
        UpdateFilterText();
    });
    connect(SaveBtn, &QPushButton::clicked, this, [this] {
        QString file = QFileDialog::getSaveFileName(
            this, TrQ("Save restore task"),
            QStr(ShownFolderText(run.TaskFileName.empty() ? editor.Settings.JobDir : run.TaskFileName)),
            TrQ("Restore tasks") + " (*.rsj);;" + TrQ("all") + " (*)");
        if (!file.isEmpty()) {
            // A name without any dot gets the task extension, e.g. "daily" becomes "daily.rsj",
            // while "my.task" is kept as typed.
            if (!file.contains('.')) {
                file += ".rsj";
            }
            SaveTask(FolderOfShownText(file.toStdString()));
        }
    });
    // Shows the default options before any settings or task are loaded.
    OptionsToControls();
}

TRestoreDialog::~TRestoreDialog() = default;

void TRestoreDialog::ChooseFolder(QComboBox* box, std::vector<std::string>& history, const char* title)
{
    // The field's shown text is turned back into a folder; the folder dialog starts there and only
    // a confirmed choice reaches the history.
    std::string folder = FolderOfShownText(box->currentText().toStdString());
    if (SharedOrOwn(CommonDialogs().DirDialog, ownDirDialog, this).Execute(TrDefault(title), false, folder)) {
        PutOnTop(box, history, folder);
    }
}

void TRestoreDialog::ShowHistories()
{
    // The combos are reloaded from the histories first, and a task's folders then override the
    // edit text.
    ShowHistory(hcbSource, run.SourceHistory);
    ShowHistory(hcbDest, run.DestHistory);
    // A task's folders are shown even when the histories do not hold them.
    if (!run.Options.SourceDir.empty()) {
        hcbSource->setEditText(QStr(ShownFolderText(run.Options.SourceDir)));
    }
    if (!run.Options.DestDir.empty()) {
        hcbDest->setEditText(QStr(ShownFolderText(run.Options.DestDir)));
    }
}

void TRestoreDialog::UpdateTimeButton()
{
    // Only the overwrite-older choice uses the timestamp settings.
    btnTimeSettings->setVisible(OverwriteRG->checkedId() == OverwriteOlder);
}

void TRestoreDialog::ShowTaskName(const std::string& file)
{
    // A bare name over the options would read as one of them: it says what it names.
    gbxRestore->setTitle(file.empty() ? QString()
                                      : QStr(TrDefault("Restore task: ") + RemoveExtension(ExtractFileName(file))));
}

void TRestoreDialog::FilterBtnClick()
{
    TRestoreOptions& o = run.Options;
    // The filter dialog gets the source folder as it stands in the field, not the last stored
    // option, and the label is refreshed only when it reports success.
    if (filterDialog->Execute(FolderOfShownText(hcbSource->currentText().toStdString()), o.BackupCopies, o.Filter,
                              o.Suffix)) {
        UpdateFilterText();
    }
}

void TRestoreDialog::TimeSettingsClick()
{
    // Timespan is edited in a local copy and stored only when the time dialog reports success.
    int32_t timespan = run.Options.Timespan;
    if (timeDialog->Execute(timespan, run.Options.IgnoreDst)) {
        run.Options.Timespan = timespan;
    }
}

void TRestoreDialog::OptionsToControls()
{
    const TRestoreOptions& o = run.Options;
    (o.Origin ? rbtOrigin : rbtSelect)->setChecked(true);
    hcbDest->setEnabled(!o.Origin);
    sbtDest->setEnabled(!o.Origin);
    GzUnPackCB->setChecked(o.UnCompress);
    OverwriteRG->button(o.Overwrite)->setChecked(true);
    RestoreRG->button(o.AgeMode)->setChecked(true);
    // Dates after today cannot be picked.
    DateTimePicker->setMaximumDate(QDate::currentDate());
    DateTimePicker->setDate(ToQDate(o.Date));
    edtFtp->setText(QStr(JobFtpText(run.Ftp)));
    UpdateTimeButton();
    UpdateFilterText();
}

void TRestoreDialog::ControlsToOptions()
{
    TRestoreOptions& o = run.Options;
    // Folders are read from the combo texts, so a typed folder counts even if it was never chosen
    // from the list.
    o.SourceDir = FolderOfShownText(hcbSource->currentText().toStdString());
    o.DestDir = FolderOfShownText(hcbDest->currentText().toStdString());
    o.Origin = rbtOrigin->isChecked();
    o.UnCompress = GzUnPackCB->isChecked();
    o.Overwrite = OverwriteRG->checkedId();
    o.AgeMode = RestoreRG->checkedId();
    const QDate d = DateTimePicker->date();
    o.Date = EncodeDate(d.year(), d.month(), d.day());
    // Tab 1 is the FTP page, so the tab index alone decides the source kind.
    o.FtpBackup = pcSource->currentIndex() == 1;
}

void TRestoreDialog::UpdateFilterText()
{
    // The date is needed only for the older-than and newer-than modes.
    DateTimePicker->setVisible(RestoreRG->checkedId() != AgeAll);
    FilterText->setText(TrQ("Filter:") + " " + QStr(RestoreFilterText(run.Options)));
}

void TRestoreDialog::Prepare(const std::string& source, const std::string& dest)
{
    // Any earlier session is ended before the new one starts, and the dialog opens on the
    // directory tab.
    run.EndSession();
    ShowPageQuietly(*pcSource, 0);
    // Placeholder parts are cut from the backup destination; if nothing is left, the earlier
    // source folder stays.
    const std::string folder = StripPlaceholderDirs(source);
    if (!folder.empty()) {
        run.Options.SourceDir = folder;
        AddToHistory(run.SourceHistory, folder);
    }
    if (!dest.empty()) {
        run.Options.DestDir = dest;
        AddToHistory(run.DestHistory, dest);
    }
    ShowHistories();
    OptionsToControls();
}

void TRestoreDialog::Execute(const std::string& source, const std::string& dest, int logMode)
{
    run.LogMode = logMode;
    Prepare(source, dest);
    // Done runs after exec() whichever way the dialog closed, so the controls are always read back
    // before the session ends.
    exec();
    Done();
    run.EndSession();
}

void TRestoreDialog::ExecuteFtp(const TFtpParams& ftp, const std::string& dest, int logMode)
{
    run.LogMode = logMode;
    // The directory source is left as it was; Prepare showed the old server in the label, so it is
    // refreshed once run.Ftp holds the new parameters.
    Prepare({}, dest);
    run.Ftp = ftp;
    run.Ftp.SubDir = StripFtpPlaceholderDirs(ftp.SubDir);
    edtFtp->setText(QStr(JobFtpText(run.Ftp)));
    ShowPageQuietly(*pcSource, 1);
    exec();
    Done();
    run.EndSession();
}

void TRestoreDialog::PageChanged(int index)
{
    // Without a server the FTP page has nothing to show.
    if (index == 1 && (EditFtp ? !EditFtp(run.Ftp) : run.Ftp.Host.empty())) {
        index = 0;
    } else if (index == 1) {
        edtFtp->setText(QStr(JobFtpText(run.Ftp)));
    }
    ShowPageQuietly(*pcSource, index);
}

void TRestoreDialog::Done()
{
    ControlsToOptions();
    // Controls are read back first; with a loaded task, run then restores its own settings, which
    // are shown again while the title loses the task name.
    if (run.TaskLoaded) {
        run.RestoreOwnSettings();
        ShowTaskName({});
        ShowHistories();
        OptionsToControls();
    }
}

void TRestoreDialog::LoadFromIni(const std::string& settingsFile, const std::string& fallbackFile)
{
    // The filter dialog reads the settings file only the first time one becomes known.
    const bool first = run.SettingsFile.empty();
    run.LoadFromIni(settingsFile, fallbackFile);
    if (first && !run.SettingsFile.empty()) {
        filterDialog->LoadFromIni(run.SettingsFile);
    }
    ShowHistories();
    OptionsToControls();
    // After loading, Selection is always checked whatever the stored Origin, and Origin's toggled
    // signal then enables the destination fields.
    rbtSelect->setChecked(true);
    ShowTaskName({});
}

void TRestoreDialog::WriteToIni()
{
    ControlsToOptions();
    run.WriteToIni();
}

void TRestoreDialog::StartClick()
{
    // Each check below shows an error and returns before anything is added to the histories or
    // run.
    ControlsToOptions();
    const TRestoreOptions& o = run.Options;
    if (o.FtpBackup) {
        ErrorDialog(windowTitle().toStdString(), TrDefault("FTP-Restore noch nicht implementiert!"));
        return;
    }
    if (o.SourceDir.empty()) {
        ErrorDialog(windowTitle().toStdString(), TrDefault("Please select directory from where to restore files"));
        return;
    }
    if (!o.Origin && o.DestDir.empty()) {
        ErrorDialog(windowTitle().toStdString(), TrDefault("Please specify the directory you want to restore"));
        return;
    }
    // Only a restore that passes the checks puts its folders on top of the histories; the
    // destination only when it is used.
    PutOnTop(hcbSource, run.SourceHistory, o.SourceDir);
    if (!o.Origin) {
        PutOnTop(hcbDest, run.DestHistory, o.DestDir);
    }
    run.ProductText = editor.ProductText;
    run.BufferSize = editor.Settings.BufferSize;
    const int logError = run.LogMode > 0 ? editor.Log.OpenLog(editor.Settings.Protocol, false, false) : 0;
    if (logError != 0) {
        // The restore runs all the same, unlogged.
        ShowLogOpenError(logError);
    }
    // logged holds only when a log was asked for and opened, so CloseLog is paired with a
    // successful OpenLog.
    const bool logged = run.LogMode > 0 && logError == 0;
    // confirm lives until this method returns, so it spans the whole RunRestore call.
    TScopedConfirmFiles confirm(confirmDialog.get());
    run.RunRestore(o.SourceDir, o.DestDir, o.Origin, true, false, editor.Settings.WaitTime);
    if (logged) {
        editor.Log.CloseLog();
    }
}

bool TRestoreDialog::LoadTask(const std::string& file)
{
    ControlsToOptions();
    // The current controls are stored first; if loading fails, the dialog stays as it was.
    if (!run.LoadTask(file)) {
        return false;
    }
    ShowTaskName(file);
    ShowHistories();
    // The tab follows the task's source kind before the controls are refreshed.
    ShowPageQuietly(*pcSource, run.Options.FtpBackup ? 1 : 0);
    OptionsToControls();
    return true;
}

bool TRestoreDialog::SaveTask(const std::string& file)
{
    ControlsToOptions();
    run.ProductText = editor.ProductText;
    // Product text and file version go into the saved task; any nonzero result from SaveTask
    // counts as a write failure.
    run.FileVersion = editor.FileVersion;
    if (run.SaveTask(file) != 0) {
        ErrorDialog(windowTitle().toStdString(),
                    FormatText(TrDefault("Could not write file: %s"), ShownFolderText(file)));
        return false;
    }
    ShowTaskName(file);
    return true;
}

int TRestoreDialog::AutoRestore(const std::string& list, int logMode, bool quiet, int closeDelay)
{
    run.ProductText = editor.ProductText;
    run.BufferSize = editor.Settings.BufferSize;
    run.TaskDir = editor.Settings.JobDir;
    // The batch restore runs without showing the dialog; afterwards the controls show whatever
    // options run ended with.
    const int outcome = run.AutoRestore(list, logMode, quiet, closeDelay);
    ShowHistories();
    OptionsToControls();
    return outcome;
}

TRestoreDialog& TheRestoreDialog(TTaskEditor& editor, QWidget* parent)
{
    // One dialog lives for the rest of the program; later calls reuse it and their editor and
    // parent arguments are not used.
    static TRestoreDialog* dialog = nullptr;
    if (!dialog) {
        dialog = new TRestoreDialog(editor, parent);
    }
    return *dialog;
}

namespace {

int RestoreLogMode(const TTaskEditor& editor)
{
    // Restores are logged only when the restore flag is set in Protocol; the mode is then Protocol
    // masked with 0x0F, otherwise 0.
    return (editor.Settings.Protocol & ProtocolRestores) != 0 ? static_cast<int>(editor.Settings.Protocol & 0x0F) : 0;
}

} // namespace

void OpenRestoreDialog(TTaskEditor& editor, QWidget* parent)
{
    TRestoreDialog& dialog = TheRestoreDialog(editor, parent);
    if (editor.Task.FtpBackup) {
        // FTP tasks open on the FTP page; both kinds start with the documents folder as
        // destination.
        dialog.ExecuteFtp(editor.Task.Ftp, dialog.DocumentsDir, RestoreLogMode(editor));
    } else {
        dialog.Execute(editor.Task.Destination, dialog.DocumentsDir, RestoreLogMode(editor));
    }
}

int RunRestoreTasks(TTaskEditor& editor, const std::string& list, bool quiet)
{
    TRestoreDialog& dialog = TheRestoreDialog(editor, nullptr);
    const int logMode = RestoreLogMode(editor);
    // The log is opened around the whole batch; a failed open runs it unlogged, with no error
    // message.
    const bool logged = logMode > 0 && editor.Log.OpenLog(editor.Settings.Protocol, false, false) == 0;
    const int outcome = dialog.AutoRestore(list, logMode, quiet, editor.Settings.WaitTime);
    if (logged) {
        editor.Log.CloseLog();
    }
    return outcome;
}
