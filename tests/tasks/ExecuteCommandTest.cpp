/*
 * Tests ExecuteCommand and its helpers: the enable bit and empty commands, placeholder expansion
 * done once, programs run from the task folder or HOME, volume labels in the destination, and
 * which end modes turn a failure into a dialog. The fixture writes record.sh, which saves its
 * arguments beside itself and exits with CODE. It also fills a TCommandContext whose Log points at
 * a log opened for each test and closed again, with the test clock reset, in the destructor.
 * Scripted dialogs count what would have been shown.
 */
#include "tasks/ExecuteCommand.h"

#include "EnvGuard.h"
#include "TaskTestFiles.h"
#include "foundation/DateUtils.h"
#include "foundation/ExternalProgram.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "platform/Drives.h"
#include "tasks/BackupLog.h"
#include "tasks/TaskModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class ExecuteCommandTest : public ::testing::Test
{
protected:
    ExecuteCommandTest()
    {
        MakeDir(dir, "tasks");
        MakeDir(dir, "stick");
        // Each argument lands on its own line in tasks/args, so a test can compare exactly what
        // the program received. "said" is there to check output capture, and ${CODE:-0} lets a
        // test force a nonzero exit through the environment.
        WriteScript("tasks/record.sh",
                    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"; echo said; exit ${CODE:-0}");
        context.TaskDir = dir.Win("tasks") + "\\";
        context.Destination = dir.Win("dest");
        context.Log = &log;
        log.LogPath = dir.Win("tessaro.log");
        // A nonzero return from OpenLog would mean the log is not open, and the log assertions
        // below would then fail for an unrelated reason.
        EXPECT_EQ(log.OpenLog(LogLong, false, false), 0);
    }
    ~ExecuteCommandTest() override
    {
        log.CloseLog();
        // Undoes any fixed clock a test set, so that the fixed date cannot reach later tests.
        ResetClock();
    }

    void WriteScript(const std::string& name, const std::string& body)
    {
        // Without the shebang and mode 0755 the file is not executable, and the command would
        // report NotFound instead of running.
        dir.WriteHostFile(name, "#!/bin/sh\n" + body + "\n");
        ::chmod(dir.Host(name).c_str(), 0755);
    }
    // Closing writes the log out to disk before it is read. Reopening lets later ExecuteCommand
    // calls in the same test log again.
    std::string LogText()
    {
        log.CloseLog();
        std::string text = dir.ReadHostFile("tessaro.log");
        log.OpenLog(LogLong, false, false);
        return text;
    }

    TTaskTestDir dir;
    TBackupLog log;
    TCommandContext context;
    TScriptedMessageDialogs dialogs;
};

} // namespace

// Flags of 0 leave the enable bit off. An empty command with the bit set also counts as Done, and
// the absent args file proves the script never started.
TEST_F(ExecuteCommandTest, DisabledOrEmptyCommandsDoNothing)
{
    EXPECT_EQ(ExecuteCommand("record.sh", 0, EndWaitForUser, context), TCommandOutcome::Done);
    EXPECT_EQ(ExecuteCommand("", CommandEnabledBit, EndWaitForUser, context), TCommandOutcome::Done);
    EXPECT_FALSE(std::filesystem::exists(dir.Host("tasks/args")));
    EXPECT_EQ(dialogs.ShownCount(), 0u);
}

TEST_F(ExecuteCommandTest, RelativeProgramRunsInTheTaskFolderWithTheDestination)
{
    // The fixed clock makes %year% in the destination resolve to a known year, which the expected
    // host path dest/2026 relies on.
    SetClockForTests([] { return LocalDateTimeToFileTime(EncodeDateTime(2026, 12, 9, 12, 0, 0)); });
    context.Destination = dir.Win("dest\\%year%");
    // %DEST% in upper case still expands, and %sysdir% gives /usr/bin. The Windows-style
    // destination reaches the script as a host path.
    ASSERT_EQ(ExecuteCommand("record.sh %DEST% \"%sysdir%\"", CommandEnabledBit | 20, EndWaitForUser, context),
              TCommandOutcome::Done);
    EXPECT_EQ(dir.ReadHostFile("tasks/args"), dir.Host("dest/2026") + "\n/usr/bin\n");
    const std::string text = LogText();
    EXPECT_NE(text.find("      said\n"), std::string::npos) << "captured output goes to the log";
    EXPECT_NE(text.find("  ## External program succeeded: record.sh " + dir.Host("dest/2026")), std::string::npos);
    EXPECT_EQ(dialogs.ShownCount(), 0u);
}

// Every placeholder of a command is replaced in one pass over its own text: a value that
// holds a placeholder (a folder named so) goes in as it is.
TEST_F(ExecuteCommandTest, AValueIsNeverExpandedAgain)
{
    SetClockForTests([] { return LocalDateTimeToFileTime(EncodeDateTime(2026, 12, 9, 12, 0, 0)); });
    // The destination's own %year% is still resolved, but the %sysdir%, %DEST% and %user% text in
    // the folder name reaches the script literally.
    context.Destination = dir.Win("logs %sysdir% %DEST% %user% old\\%year%");
    ASSERT_EQ(ExecuteCommand("record.sh %dest% %SYSDIR%-%date%", CommandEnabledBit, EndWaitForUser, context),
              TCommandOutcome::Done);
    EXPECT_EQ(dir.ReadHostFile("tasks/args"),
              dir.Host("logs %sysdir% %DEST% %user% old/2026") + "\n/usr/bin-2026-12-09\n");
    std::string expanded;
    // Both %dest% uses are replaced. "C:\%sysdir%" maps to "/%sysdir%", and the %sysdir% that
    // arrives inside the value stays unexpanded.
    EXPECT_TRUE(ExpandCommand("x %dest%%dest%", "C:\\%sysdir%", expanded));
    EXPECT_EQ(expanded, "x /%sysdir%/%sysdir%");
}

TEST_F(ExecuteCommandTest, VolumeLabelsInTheDestinationNameTheirDrive)
{
    // The drive table follows the environment; reloaded again when the test ends.
    struct TDrives
    {
        TEnvGuard env;
        // Reloads the drive table when the test ends, so that the fake drive does not stay in it.
        ~TDrives() { Platform::ReloadDriveTable(); }
    } drives;
    // Drive E is mapped to the stick folder as a removable drive labelled BACKUP, so
    // ":BACKUP:\daily" becomes stick/daily.
    drives.env.Set("TESSARO_DRIVES", "E=" + dir.Host("stick") + ",removable,BACKUP");
    Platform::ReloadDriveTable();
    context.Destination = ":BACKUP:\\daily";
    EXPECT_EQ(ExecuteCommand("record.sh %dest%", CommandEnabledBit, EndWaitForUser, context), TCommandOutcome::Done);
    EXPECT_EQ(dir.ReadHostFile("tasks/args"), dir.Host("stick") + "/daily\n");

    // An unknown label gives NotFound before anything runs. EndWaitOnError shows the dialog, and
    // rfind(...,0)==0 checks that its text starts with the message.
    context.Destination = ":NOSUCHLABEL:\\daily";
    std::filesystem::remove(dir.Host("tasks/args"));
    EXPECT_EQ(ExecuteCommand("record.sh %dest%", CommandEnabledBit, EndWaitOnError, context),
              TCommandOutcome::NotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.Host("tasks/args"))) << "an unknown label must not run the command";
    EXPECT_EQ(dialogs.LastText().rfind("External program not found: record.sh", 0), 0u);
}

TEST_F(ExecuteCommandTest, FailuresAreLoggedAndShownOnlyWhenTheRunShowsDialogs)
{
    TEnvGuard env;
    // CODE=3 makes every call below exit with errorlevel 3, so each call returns Failed.
    env.Set("CODE", "3");
    for (const int endMode : {EndWaitForUser, EndCloseAfterDelay, EndNotVisible, EndWaitOnError}) {
        const std::size_t before = dialogs.ShownCount();
        EXPECT_EQ(ExecuteCommand("record.sh", CommandEnabledBit, endMode, context), TCommandOutcome::Failed);
        // Only EndWaitForUser and EndWaitOnError show a dialog. EndCloseAfterDelay and
        // EndNotVisible only log the failure.
        const bool shown = endMode == EndWaitForUser || endMode == EndWaitOnError;
        EXPECT_EQ(dialogs.ShownCount(), before + (shown ? 1 : 0)) << endMode;
    }
    EXPECT_EQ(dialogs.LastText(), "Error executing: record.sh\r\nReturned errorlevel = 3");
    EXPECT_NE(LogText().find("  ## Error executing: record.sh -> Returned errorlevel = 3"), std::string::npos);

    // EndNotVisible shows nothing for a missing program either, so the count stays at the two
    // dialogs from the loop.
    EXPECT_EQ(ExecuteCommand("missing.sh arg", CommandEnabledBit, EndNotVisible, context), TCommandOutcome::NotFound);
    EXPECT_EQ(dialogs.ShownCount(), 2u);
    EXPECT_NE(LogText().find("  ## External program not found: missing.sh arg"), std::string::npos);
}

// The program as a Linux user gives it: a host path (quoted where it holds a blank), a
// path inside the task folder or a name found in PATH; placeholders inside an argument
// give host paths too. Without its task folder a command runs in the home folder.
TEST_F(ExecuteCommandTest, ProgramsAsALinuxUserWritesThem)
{
    MakeDir(dir, "tools dir");
    MakeDir(dir, "tasks/bin");
    MakeDir(dir, "home");
    // where.sh writes its working folder into the file named by $1. Its remaining arguments go to
    // where.args one level above the script's own folder.
    const std::string where = "pwd > \"$1\"; shift; printf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/../where.args\"";
    WriteScript("tools dir/where.sh", where);
    WriteScript("tasks/bin/where.sh", where);
    const std::string quoted = "\"" + dir.Host("tools dir/where.sh") + "\" ";
    TEnvGuard env;
    env.Set("HOME", dir.Host("home"));
    // The three forms are a quoted host path containing a blank, a path relative to the task
    // folder, and a bare name looked up in PATH.
    for (const std::string& command : {quoted + dir.Host("run1") + " --to=%dest%", "bin/where.sh " + dir.Host("run2"),
                                       "touch " + dir.Host("run3")}) {
        EXPECT_EQ(ExecuteCommand(command, CommandEnabledBit, EndWaitForUser, context), TCommandOutcome::Done)
            << command;
    }
    // Both pwd results are the task folder, and %dest% inside "--to=" was turned into a host path.
    EXPECT_EQ(dir.ReadHostFile("run1"), dir.Host("tasks") + "\n");
    EXPECT_EQ(dir.ReadHostFile("where.args"), "--to=" + dir.Host("dest") + "\n");
    EXPECT_EQ(dir.ReadHostFile("run2"), dir.Host("tasks") + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir.Host("run3")));

    // When the task folder does not exist, commands run in HOME, and bin/where.sh can no longer be
    // resolved. EndNotVisible keeps the dialog count at zero.
    context.TaskDir = dir.Win("no tasks yet") + "\\";
    EXPECT_EQ(ExecuteCommand(quoted + dir.Host("run4"), CommandEnabledBit, EndWaitForUser, context),
              TCommandOutcome::Done);
    EXPECT_EQ(dir.ReadHostFile("run4"), dir.Host("home") + "\n");
    EXPECT_EQ(ExecuteCommand("bin/where.sh x", CommandEnabledBit, EndNotVisible, context), TCommandOutcome::NotFound);
    EXPECT_EQ(dialogs.ShownCount(), 0u);
}

TEST_F(ExecuteCommandTest, CmdCommandsCheckOnlyWhatFollowsTheSwitch)
{
    const auto exists = [](const std::string& command, const std::string& workDir) {
        return CommandProgramExists(SplitWindowsCommandLine(command), workDir);
    };
    // After /c, the word that follows must be a program. "copy" is not one, while a quoted script
    // path is found. The cmd name matches in any case.
    EXPECT_FALSE(exists("cmd /c copy a b", context.TaskDir));
    EXPECT_TRUE(exists("CMD /C \"" + dir.Win("tasks\\record.sh") + "\" x", context.TaskDir));
    EXPECT_TRUE(exists("cmd.exe /k anything", context.TaskDir));
    EXPECT_TRUE(exists("record.sh", context.TaskDir));
    // An absolute quoted path is found even with an empty work folder.
    EXPECT_TRUE(exists("\"" + dir.Win("tasks\\record.sh") + "\" x", ""));
    EXPECT_FALSE(exists("copy", context.TaskDir));
}
