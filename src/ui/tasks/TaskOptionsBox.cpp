/*
 * Edits a backup task's options: encryption, synchronisation mode, programs run before and after
 * the backup, mail, timestamp comparison, notes, the network password and the log setting. Every
 * edit writes straight into the task and settings references, which must outlive the box. Changed
 * then forwards the edit to Host.Modified. ShowTask loads the task into the widgets. After any
 * edit that affects other controls, ApplyEnabling(OptionEnablingOf(task)) recomputes which
 * controls are usable. The Host callbacks let the surrounding window supply the password and memo
 * dialogs, the caption, and notices about header and log changes.
 */
#include "ui/tasks/TaskOptionsBox.h"

#include "tasks/BackupRun.h"
#include "tasks/OptionRules.h"
#include "ui/foundation/CommonDialogs.h"
#include "ui/foundation/PageDialogs.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/tasks/AddPrograms.h"
#include "ui/tasks/DialogTools.h"
#include "ui/tasks/LogDlg.h"
#include "ui/tasks/MailDlg.h"
#include "ui/tasks/TimeCompareDlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// task and settings are held by reference, not copied.
TTaskOptionsBox::TTaskOptionsBox(TBackupTask& task_, TProgramSettings& settings_, QWidget* parent)
    : QWidget(parent), task(task_), settings(settings_)
{
    // The sub-dialogs are children of the box, so Qt deletes them together with it.
    ProgramsDialog = new TAddProgramsDialog(this);
    MailDialog = new TMailDialog(this);
    TimeCompareDialog = new TTimeCompareDialog(this);
    LogDialog = new TLogDialog(this);

    auto* crypt = new QGroupBox(TrQ("Encryption"), this);
    cbEncrypt = new QCheckBox(TrQ("use AES encryption"), crypt);
    cbFixPwd = new QCheckBox(TrQ("use permanent password"), crypt);
    btnCryptPassword = new QPushButton(TrQ("Define password"), crypt);
    auto* cryptLayout = new QVBoxLayout(crypt);
    cryptLayout->addWidget(cbEncrypt);
    cryptLayout->addWidget(cbFixPwd);
    cryptLayout->addWidget(btnCryptPassword, 0, Qt::AlignLeft);

    auto* sync = new QGroupBox(TrQ("Synchronize"), this);
    rbNoSync = new QRadioButton(TrQ("off"), sync);
    rbAllSync = new QRadioButton(TrQ("all files"), sync);
    rbBuSync = new QRadioButton(TrQ("only backup selections"), sync);
    auto* syncLayout = new QVBoxLayout(sync);
    syncLayout->addWidget(rbNoSync);
    syncLayout->addWidget(rbAllSync);
    syncLayout->addWidget(rbBuSync);

    auto* programs = new QGroupBox(TrQ("External programs"), this);
    cbPreC = new QCheckBox(TrQ("before"), programs);
    cbPostC = new QCheckBox(TrQ("after Backup"), programs);
    ExtBtn = new QPushButton(TrQ("Edit"), programs);
    auto* programLayout = new QHBoxLayout(programs);
    programLayout->addWidget(cbPreC);
    programLayout->addWidget(cbPostC);
    programLayout->addStretch();
    programLayout->addWidget(ExtBtn);

    auto* other = new QGroupBox(TrQ("Other"), this);
    cbSendMail = new QCheckBox(TrQ("send Mail after Backup"), other);
    DstBtn = new QPushButton(TrQ("Time"), other);
    DstBtn->setToolTip(TrQ("Timestamp comparison of files"));
    ComBtn = new QPushButton(TrQ("Notes"), other);
    btnPassword = new QPushButton(TrQ("Password"), other);
    btnPassword->setToolTip(TrQ("Password for the network connection"));
    Protokoll = new QLabel(other);
    ProtSettings = new QPushButton(TrQ("Log file"), other);
    auto* otherGrid = new QGridLayout(other);
    otherGrid->addWidget(cbSendMail, 0, 0, 1, 3);
    otherGrid->addWidget(DstBtn, 1, 0);
    otherGrid->addWidget(ComBtn, 1, 1);
    otherGrid->addWidget(btnPassword, 1, 2);
    otherGrid->addWidget(ProtSettings, 2, 0);
    otherGrid->addWidget(Protokoll, 2, 1, 1, 2);

    auto* grid = new QGridLayout(this);
    grid->addWidget(crypt, 0, 0);
    grid->addWidget(sync, 0, 1);
    grid->addWidget(programs, 1, 0, 1, 2);
    grid->addWidget(other, 2, 0, 1, 2);
    // The empty stretch row keeps the group boxes packed at the top.
    grid->setRowStretch(3, 1);

    connect(cbEncrypt, &QCheckBox::clicked, this, &TTaskOptionsBox::cbEncryptClick);
    connect(cbFixPwd, &QCheckBox::clicked, this, &TTaskOptionsBox::cbFixPwdClick);
    connect(btnCryptPassword, &QPushButton::clicked, this, &TTaskOptionsBox::btnCryptPasswordClick);
    connect(rbNoSync, &QRadioButton::clicked, this, [this] { SyncClick(SyncOff); });
    connect(rbAllSync, &QRadioButton::clicked, this, [this] { SyncClick(SyncAllFiles); });
    connect(rbBuSync, &QRadioButton::clicked, this, [this] { SyncClick(SyncSelections); });
    connect(cbPreC, &QCheckBox::clicked, this, &TTaskOptionsBox::cbPreCClick);
    connect(cbPostC, &QCheckBox::clicked, this, &TTaskOptionsBox::cbPostCClick);
    connect(ExtBtn, &QPushButton::clicked, this, &TTaskOptionsBox::ExtBtnClick);
    connect(cbSendMail, &QCheckBox::clicked, this, &TTaskOptionsBox::cbSendMailClick);
    connect(DstBtn, &QPushButton::clicked, this, &TTaskOptionsBox::DstBtnClick);
    connect(ComBtn, &QPushButton::clicked, this, &TTaskOptionsBox::ComBtnClick);
    connect(btnPassword, &QPushButton::clicked, this, &TTaskOptionsBox::btnPasswordClick);
    connect(ProtSettings, &QPushButton::clicked, this, &TTaskOptionsBox::ProtSettingsClick);

    // Uses the shared new-password dialog when one exists; otherwise it builds a local one for
    // this single call.
    Host.AskNewPassword = [this](const std::string& caption, std::string& password, int minLength) {
        if (TNewPwdDialog* shared = CommonDialogs().NewPwd) {
            return shared->Execute(caption, password, true, true, minLength);
        }
        TNewPwdDialog dialog(this);
        return dialog.Execute(caption, password, true, true, minLength);
    };
    Host.AskMemo = [this](const std::string& caption, const std::string& label, std::string& text) {
        return SharedOrOwn(CommonDialogs().Memo, ownMemo, this).Execute(caption, label, text);
    };
}

TTaskOptionsBox::~TTaskOptionsBox() = default;

void TTaskOptionsBox::Changed()
{
    // Host.Modified is optional; without it, edits are still written to the task.
    if (Host.Modified) {
        Host.Modified();
    }
}

void TTaskOptionsBox::ApplyEnabling(const TOptionEnabling& on)
{
    cbEncrypt->setEnabled(on.Encrypt);
    cbFixPwd->setEnabled(on.FixPassword);
    btnCryptPassword->setEnabled(on.CryptPassword);
    for (QRadioButton* button : {rbNoSync, rbAllSync, rbBuSync}) {
        button->setEnabled(on.Sync);
    }
    DstBtn->setEnabled(on.TimeCompare);
}

void TTaskOptionsBox::ShowCommands()
{
    cbPreC->setChecked(task.PreCommandEnabled());
    cbPreC->setToolTip(task.PreCommandEnabled() ? QStr(task.PreCommand) : QString());
    cbPostC->setChecked(task.PostCommandEnabled());
    cbPostC->setToolTip(task.PostCommandEnabled() ? QStr(task.PostCommand) : QString());
}

void TTaskOptionsBox::ShowTask()
{
    // Programmatic setChecked does not emit clicked, so no click handler writes back or marks the
    // task modified while it loads.
    const QSignalBlocker blocker(this);
    cbEncrypt->setChecked(task.Encrypt);
    cbFixPwd->setChecked(task.FixPassword);
    (task.SyncMode == SyncAllFiles     ? rbAllSync
     : task.SyncMode == SyncSelections ? rbBuSync
                                       : rbNoSync)
        ->setChecked(true);
    ApplyEnabling(OptionEnablingOf(task));
    ShowCommands();
    cbSendMail->setChecked(task.SendMail);
    Protokoll->setText(QStr(LogLabelText(settings.Protocol)));
}

void TTaskOptionsBox::cbEncryptClick()
{
    task.Encrypt = cbEncrypt->isChecked();
    ApplyEnabling(OptionEnablingOf(task));
    Changed();
}

void TTaskOptionsBox::cbFixPwdClick()
{
    task.FixPassword = cbFixPwd->isChecked();
    // Turning the permanent password on asks for it at once. The password is edited in a copy, so
    // cancelling leaves task.Password untouched and also clears FixPassword and the box again.
    if (task.FixPassword) {
        std::string password = task.Password;
        if (Host.AskNewPassword(EncryptionPasswordCaption(), password, settings.MinPwdLength)) {
            task.Password = password;
        } else {
            task.FixPassword = false;
            cbFixPwd->setChecked(false);
        }
    }
    // Enabling is recomputed and Changed is called even when the password prompt was cancelled.
    ApplyEnabling(OptionEnablingOf(task));
    Changed();
}

void TTaskOptionsBox::btnCryptPasswordClick()
{
    std::string password = task.Password;
    if (Host.AskNewPassword(EncryptionPasswordCaption(), password, settings.MinPwdLength)) {
        task.Password = password;
        Changed();
    }
}

void TTaskOptionsBox::SyncClick(int mode)
{
    // Switching to a different active mode resets every source's SyncCount to 0. Switching to off,
    // or clicking the current mode, keeps the counts. For example, all files to selections resets
    // them, but selections to off does not.
    if (mode != SyncOff && mode != task.SyncMode) {
        for (TExtensionList& entry : task.Sources) {
            entry.SyncCount = 0;
        }
    }
    task.SyncMode = mode;
    Changed();
}

void TTaskOptionsBox::CommandChecked(bool checked, bool post)
{
    // These references pick the pre or post fields, so a single body serves both checkboxes.
    int32_t& wait = post ? task.PostWait : task.PreWait;
    const std::string& command = post ? task.PostCommand : task.PreCommand;
    if (checked) {
        // Checking sets the enabled bit. If no command has been entered yet, the programs dialog
        // opens so one can be entered.
        wait |= CommandEnabledBit;
        if (command.empty()) {
            ExtBtnClick();
        }
    } else {
        wait %= CommandEnabledBit;
    }
    // ShowCommands reads the task again, so the checkboxes match whatever the programs dialog
    // left.
    ShowCommands();
    Changed();
}

void TTaskOptionsBox::cbPreCClick()
{
    CommandChecked(cbPreC->isChecked(), false);
}

void TTaskOptionsBox::cbPostCClick()
{
    CommandChecked(cbPostC->isChecked(), true);
}

void TTaskOptionsBox::ExtBtnClick()
{
    // The dialog edits all four fields in place. Changed fires only when it is confirmed, but the
    // checkboxes are refreshed either way.
    if (ProgramsDialog->Execute(settings.JobDir, task.PreCommand, task.PreWait, task.PostCommand, task.PostWait)) {
        Changed();
    }
    ShowCommands();
}

void TTaskOptionsBox::cbSendMailClick()
{
    // Unchecking turns mail off without opening any dialog.
    if (!cbSendMail->isChecked()) {
        task.SendMail = false;
        Changed();
        return;
    }
    // Loads stored values from the settings file before the dialog is shown.
    MailDialog->LoadFromIni(settings.FileName);
    const std::string caption = Host.TaskCaption ? Host.TaskCaption() : std::string();
    if (MailDialog->Execute(caption, task.Mail)) {
        // Mail counts as on only when there is both a server and recipients. For example,
        // confirming with no recipients leaves it off, with the box unchecked, but still marks the
        // task modified.
        task.SendMail = !task.Mail.Server.empty() && !task.Mail.Recipients.empty();
        Changed();
    } else {
        // On cancel, mail is off and nothing is marked modified.
        task.SendMail = false;
    }
    cbSendMail->setChecked(task.SendMail);
}

void TTaskOptionsBox::DstBtnClick()
{
    if (TimeCompareDialog->Execute(task.Timespan, task.IgnoreDst)) {
        Changed();
    }
}

void TTaskOptionsBox::ComBtnClick()
{
    // The caption is taken from the top-level window's title.
    const std::string caption = window()->windowTitle().toStdString();
    std::string note = task.Note;
    if (Host.AskMemo(caption, TrDefault("Description of backup task:"), note)) {
        task.Note = note;
        Changed();
        // A new note changes the task's header, so the host is told.
        if (Host.HeaderChanged) {
            Host.HeaderChanged();
        }
    }
}

void TTaskOptionsBox::btnPasswordClick()
{
    std::string password = task.NetPassword;
    // A minimum length of 0 allows any network password, including an empty one.
    if (Host.AskNewPassword(TrDefault("Net connection"), password, 0)) {
        task.NetPassword = password;
        Changed();
    }
}

bool TTaskOptionsBox::ProtSettingsClick()
{
    // Works on a copy: it stores and notifies only on confirmation. The label is refreshed either
    // way, and the result goes back to the caller.
    uint32_t setting = settings.Protocol;
    const bool confirmed = LogDialog->Execute(setting);
    if (confirmed) {
        settings.Protocol = setting;
        if (Host.LogSettingChanged) {
            Host.LogSettingChanged(setting);
        }
    }
    Protokoll->setText(QStr(LogLabelText(settings.Protocol)));
    return confirmed;
}
