/*
 * Connects the task code's requests for passwords, text input, FTP settings and a destination
 * folder to Qt dialogs, and InstallRunDialogs registers the two adapter objects. ShowBackupLog
 * opens a backup log in a text viewer. It sets up tags so the viewer can step between sections and
 * between error lines.
 */
#include "ui/tasks/RunDialogs.h"

#include "foundation/MessageDialogs.h"
#include "foundation/Translate.h"
#include "platform/FileSystem.h"
#include "tasks/BackupLog.h"
#include "ui/foundation/InputDialogs.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/foundation/ShellDirDialog.h"
#include "ui/foundation/ShowtextDialog.h"
#include "ui/foundation/WindowPlacement.h"

#include <QApplication>

bool TQtRunDialogs::NewPassword(const std::string& caption, int minLength, bool repeat, std::string& password)
{
    // Reuses the newPwd member for every call and returns its confirmation.
    return newPwd.Execute(caption, password, true, repeat, minLength);
}

bool TQtRunDialogs::AskPassword(const std::string& caption, const std::string& text, std::string& password)
{
    TPasswordDialog dialog(FrontWindow());
    // Builds a new dialog for each call; only MrOk counts as success.
    return dialog.Execute(caption, text, false, password) == MrOk;
}

bool TQtRunDialogs::InputText(const std::string& caption, const std::string& prompt, std::string& value)
{
    return ::InputText(CenteredPoint, caption, prompt, value);
}

bool TQtTaskCheckDialogs::EditFtpSettings(TFtpParams& params)
{
    // When no FtpSettingsDialog callback is set, editing is refused and false is returned.
    return FtpSettingsDialog && FtpSettingsDialog(params);
}

bool TQtTaskCheckDialogs::ChooseDestination(std::string& folder)
{
    return chooser.Execute(TrDefault("Select destination directory"), false, folder);
}

void InstallRunDialogs(TQtRunDialogs* runDialogs, TQtTaskCheckDialogs* checkDialogs)
{
    RegisterRunDialogs(runDialogs, checkDialogs);
}

void ShowBackupLog(TShowtextDialog& viewer, const TBackupLog& log, const std::string& productText)
{
    // If there is no path or no file, only a message is shown and the viewer never opens.
    if (log.LogPath.empty() || !Platform::FileExists(log.LogPath)) {
        InfoDialog({}, TrDefault("No log file found"));
        return;
    }
    // The lambda captures log by reference and reads LogMode live, so the log must still be valid
    // whenever the viewer calls FileInUse, even after this function returns.
    viewer.FileInUse = [&log] { return log.LogMode != LogOff; };
    TShowtextTags tags;
    // Section headings are recognised by the product text followed by " (", and errors by
    // LogErrorPrefix.
    tags.Section = productText + " (";
    tags.PrevSectionHint = TrDefault("Previous section");
    tags.NextSectionHint = TrDefault("Next section");
    tags.Error = LogErrorPrefix;
    tags.PrevErrorHint = TrDefault("Previous error");
    tags.NextErrorHint = TrDefault("Next error");
    // The viewer opens 20 pixels right of and below the corner of the window that asks; asked
    // with no window open (from the tray, "-protocol"), in the middle of the screen.
    const QWidget* owner = OwnerWindow(viewer);
    // For example, an owner frame at (100, 50) puts the viewer at (120, 70).
    const QPoint corner = owner ? owner->frameGeometry().topLeft() + QPoint(20, 20) : QPoint(-1, -1);
    viewer.Execute(log.LogPath, {corner.x(), corner.y()}, 0,
                   ShowPrint | ShowErase | ShowSearch | ShowSections | ShowErrors, 1, tags);
}
