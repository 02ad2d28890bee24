/*
 * Runs one whole backup through TBackupRun with mailing switched on against a local TSmtpPeer,
 * then checks the one message the peer received. The drive letters S:, E: and L: are mapped to
 * temporary host folders through TESSARO_DRIVES, which takes effect only after
 * Platform::ReloadDriveTable, so the mapping is set before the run and cleared after it. The
 * post-run command is made to fail so the report carries a warning status, and the zipped log
 * attachment is saved and checked with the external unzip tool.
 */
#include "tasks/BackupRun.h"
#include "tasks/MailReport.h"

#include "MailPeek.h"
#include "RecordingProgressView.h"
#include "TempFolder.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "peers/SmtpPeer.h"
#include "platform/Drives.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

// A whole backup run mails its report to a real server: S: holds the source, E: the
// destination, L: the backup log. Its command after the run fails: the report says so.
TEST(MailRun, ABackupRunMailsItsReport)
{
    TTempFolder temp;
    for (const char* folder : {"s/docs", "e", "l"}) {
        std::filesystem::create_directories(temp.Host(folder));
    }
    temp.WriteHostFile("s/docs/a.txt", "alpha");
    const std::string drives = "S=" + temp.Host("s") + ";E=" + temp.Host("e") + ";L=" + temp.Host("l");
    setenv("TESSARO_DRIVES", drives.c_str(), 1);
    // Without reloading, the drive table would still hold the old mapping and S:, E: and L: would
    // not point into the temporary folder.
    Platform::ReloadDriveTable();
    TSmtpPeer peer;
    // Every later check reads the peer's messages, so the test stops here if the peer cannot
    // start.
    ASSERT_TRUE(peer.Start(true));

    TScriptedMessageDialogs dialogs;
    TBackupTask task;
    task.Compress = false;
    task.DestMode = DestCloneOfSource;
    task.Destination = "E:\\B";
    task.FileName = "L:\\daily.buj";
    TExtensionList entry;
    entry.SourceDir = entry.ExpandedDir = "S:\\docs\\";
    task.Sources.push_back(entry);
    task.SendMail = true;
    task.Mail.Server = "127.0.0.1";
    task.Mail.Port = peer.Port();
    task.Mail.Username = TSmtpPeer::User;
    task.Mail.Password = TSmtpPeer::Password;
    task.Mail.Sender = "backup@example.org";
    task.Mail.Recipients = "anna@example.org";
    task.Mail.AttachLog = true;
    task.Mail.ZipLog = true;

    TProgramSettings settings;
    TBackupLog log;
    log.LogPath = "L:\\tessaro.log";
    log.ProductText = "Tessaro";
    log.FileVersion = "1.0";
    TRecordingProgressView view;
    TBackupSupervision supervision{view};
    TBackupRun run{task, settings, log, supervision};
    TMailReport report(log, task);
    // TBackupRun reaches the report only through this pointer, and `report` lives on the stack
    // until the end of the test, past the run.
    run.Mail = &report;
    run.MailUsable = true;
    task.PostCommand = "post";
    task.PostWait = CommandEnabledBit;
    // Only the command "post" fails, and any other command reports Done. That failure is what
    // turns the status into "1 Warnings" while the file is still copied.
    run.ExecuteCommand = [](const std::string& command, int32_t, int) {
        return command == "post" ? TCommandOutcome::Failed : TCommandOutcome::Done;
    };

    log.OpenLog(0, true, true);
    // The run still returns true with a warning; only the mail's status line shows the failed
    // command.
    EXPECT_TRUE(run.RunBackup(0, task.FileName, EndNotVisible));
    log.CloseLog();
    // The variable is cleared and the table reloaded so that later tests in the same process do
    // not see these drive letters.
    unsetenv("TESSARO_DRIVES");
    Platform::ReloadDriveTable();

    // If sending failed, the mailer's last error is printed with the assertion.
    ASSERT_TRUE(report.LastSent) << report.Mailer.LastError;
    ASSERT_EQ(peer.MessageCount(), 1);
    const std::string mail = PeekMail(peer.MessagePath(1));
    EXPECT_THAT(mail,
                HasSubstr("From: Tessaro <backup@example.org>\nTo: anna@example.org\nSubject: Tessaro: Backup at "));
    EXPECT_THAT(mail, HasSubstr("Sender: backup@example.org\nUser-Agent: Tessaro\n"));
    // The summary lines only; per-file lines stay in the attached log.
    EXPECT_THAT(mail, HasSubstr("TEXT 'Tessaro (Vers. 1.0)\\n  ==> Start: "));
    EXPECT_THAT(mail, Not(HasSubstr("a.txt")));
    EXPECT_THAT(mail, HasSubstr("  ==> End: "));
    // PeekMail shows line breaks inside the TEXT part as a literal backslash-n, which is why the
    // expected text escapes it.
    EXPECT_THAT(mail, HasSubstr("\\n  Status: 1 Warnings on backup! (1 of 1 files copied)"));
    EXPECT_THAT(mail, HasSubstr("PART application/zip None base64 TS "));
    TTempFolder saved;
    std::string name = SaveAttachments(peer.MessagePath(1), saved.Host());
    ASSERT_FALSE(name.empty());
    // Drops the last character of the name that SaveAttachments returns before the name is used as
    // a file in `saved`.
    name.pop_back();
    EXPECT_EQ(std::system(("unzip -tq '" + saved.Host(name) + "' >/dev/null").c_str()), 0);
    // Swaps the last three characters of the archive name for "log", so for example "tessaro.zip"
    // becomes "tessaro.log", the member expected inside the zip.
    const std::string logName = name.substr(0, name.size() - 3) + "log";
    // unzip -p writes the member to stdout, and grep -q exits 0 only if "a.txt" occurs, so the
    // per-file line left out of the body is in the attachment.
    EXPECT_EQ(std::system(("unzip -p '" + saved.Host(name) + "' '" + logName + "' | grep -q 'a.txt'").c_str()), 0);
    EXPECT_THAT(temp.ReadHostFile("l/tessaro.log"),
                HasSubstr("  ==> Mail notifications were sent to anna@example.org"));
    EXPECT_EQ(temp.ReadHostFile("e/B/docs/a.txt"), "alpha");
}
