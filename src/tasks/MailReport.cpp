/*
 * Builds and sends the mail report of a backup run. StartMailReport sets the subject and first
 * body lines, and AddMailLine appends lines as the run goes on. SendMailReport closes the run log
 * and, only when the task sends mail, adds the status line, fills in the server, credentials and
 * sender, attaches the run log and sends. The log is attached as a zip beside it when asked and
 * zipping works, otherwise as plain text. A temporary zip is deleted afterwards, and a failure is
 * logged and, with the status window in use, shown in a dialog.
 */
#include "tasks/MailReport.h"

#include "engine/StatusCodes.h"
#include "engine/ZipWrite.h"
#include "foundation/MessageDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/ShownPaths.h"
#include "foundation/StatusView.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/FileSystem.h"
#include "tasks/BackupLog.h"
#include "tasks/BackupSelection.h"
#include "tasks/IniValues.h"

#include <stdexcept>

namespace {

// "name.log" -> "name.zip", beside it.
std::string ZipNameOf(const std::string& logPath)
{
    // Only a dot after the last backslash counts as an extension: "C:\run.log" gives "C:\run.zip",
    // while "C:\a.b\log" gives "C:\a.b\log.zip".
    const size_t dot = logPath.rfind('.');
    const size_t slash = logPath.rfind('\\');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? logPath.substr(0, dot) : logPath) + ".zip";
}

} // namespace

TMailReport::TMailReport(TBackupLog& log, const TBackupTask& task) : Log(log), Task(task)
{}

void TMailReport::StartMailReport(const std::string& startLine, TDateTime startTime)
{
    if (!Task.SendMail) {
        return;
    }
    Mailer.Subject = "Tessaro: " + TrDefault("Backup at ") + DateTimeText(startTime);
    // The body is cleared here, so each run's report starts without the lines of an earlier run.
    Mailer.Body.clear();
    Mailer.Body.push_back(Log.ProductText + " (Vers. " + Log.FileVersion + ")");
    Mailer.Body.push_back(startLine);
}

void TMailReport::AddMailLine(const std::string& line)
{
    if (Task.SendMail) {
        Mailer.Body.push_back(line);
    }
}

bool TMailReport::SetSender()
{
    // A sender without '@' is used only as the display name, with the trimmed Reply-To as the
    // address. The result says whether the address that ended up chosen is valid.
    if (Task.Mail.Sender.find('@') == std::string::npos) {
        // A plain name: the reply-to address carries the mail.
        Mailer.From = {Task.Mail.Sender, TrimText(Task.Mail.ReplyTo)};
    } else {
        Mailer.From = {"Tessaro", TrimText(Task.Mail.Sender)};
    }
    return ValidMailAddress(Mailer.From.Address);
}

bool TMailReport::ZipRunLog(const std::string& zipPath)
{
    try {
        // On any exception the partly written archive is deleted and false makes the caller fall
        // back to attaching the plain log.
        TZipWrite zip(zipPath, ExtractFilePath(Log.RunLogPath), "", 0, BufferSize);
        zip.AddFile(Log.RunLogPath);
        zip.Close();
        return true;
    } catch (const std::exception&) {
        Platform::DeleteFile(zipPath);
        return false;
    }
}

void TMailReport::AttachRunLog(std::string& zipPath)
{
    // Attachments and zipPath are reset first. zipPath stays empty unless a zip was made, which
    // tells Send whether there is a file to delete afterwards.
    Mailer.Attachments.AttachedFiles.clear();
    zipPath.clear();
    if (!Task.Mail.AttachLog || Log.RunLogPath.empty() || !Platform::FileExists(Log.RunLogPath)) {
        return;
    }
    if (Task.Mail.ZipLog && ZipRunLog(ZipNameOf(Log.RunLogPath))) {
        zipPath = ZipNameOf(Log.RunLogPath);
        Mailer.Attachments.AttachedFiles.push_back(zipPath + "|zip");
        return;
    }
    // Not zipped, or zipping failed: the plain log still tells the story.
    Mailer.Attachments.AttachedFiles.push_back(Log.RunLogPath + "|text/plain");
}

void TMailReport::LogFailure(const std::string& cause, bool showError)
{
    // The text names the server through "%s" and then the port through "%u".
    const std::string text = ReplaceText(FormatText(TrDefault("Error sending mail to %s:%u"), Task.Mail.Server), "%u",
                                         std::to_string(Task.Mail.Port));
    Log.WriteLog(LogErrorPrefix + text + " -> " + cause);
    Log.TellEndAfterAll(); // the report comes after the run's end lines
    if (showError) {
        HideStatusWindow();
        ErrorDialog(Caption, text);
    }
}

void TMailReport::SendMailReport(const std::string& statusLine, bool showStatusWindow)
{
    // The run log is closed before sending so that the attached file is complete.
    if (Log.RunLogOpen) {
        Log.CloseRunLog();
    }
    // With SendMail off nothing is sent and LastSent becomes false.
    LastSent = Task.SendMail && Send(statusLine, showStatusWindow);
}

bool TMailReport::Send(const std::string& statusLine, bool showStatusWindow)
{
    if (showStatusWindow) {
        ShowStatusWindow(Caption, TrDefault("Sending E-Mail"), 1, false);
    }
    // The status line becomes the last line of the body.
    Mailer.Body.push_back(statusLine);
    Mailer.SetRecipientsText(Task.Mail.Recipients);
    Mailer.Host = Task.Mail.Server;
    Mailer.Port = Task.Mail.Port;
    Mailer.UserId = Task.Mail.Username;
    Mailer.Password = Task.Mail.Password;
    // Without a valid sender, no attachment is prepared and nothing is sent.
    if (!SetSender()) {
        LogFailure(TrDefault("No sender address"), showStatusWindow);
        return false;
    }
    std::string zipPath;
    AttachRunLog(zipPath);
    Mailer.ClearHeaders();
    Mailer.SetHeader("User-Agent", ProgramTitle);
    Mailer.SetHeader("Sender", Mailer.From.Address);
    Mailer.SetHeader("Reply-To", Task.Mail.ReplyTo);
    // The report shows host paths, as the log does.
    for (std::string& line : Mailer.Body) {
        line = HostPathsInLogLine(line);
    }

    const bool sent = Mailer.Send();
    if (sent) {
        if (showStatusWindow) {
            HideStatusWindow();
        }
        Log.WriteLog(LogStatusPrefix +
                     FormatText(TrDefault("Mail notifications were sent to %s"), Task.Mail.Recipients));
    } else {
        LogFailure(Mailer.LastError, showStatusWindow);
    }
    // The temporary zip is deleted whether or not the mail went out.
    if (!zipPath.empty()) {
        Platform::DeleteFile(zipPath);
    }
    return sent;
}
