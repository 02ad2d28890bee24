// Task lists run as a batch ("-force", "-auto"): what is refused, what is logged, and
// the outcome that becomes the program's exit status.

#include "TaskTestFiles.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "tasks/AutoTasks.h"
#include "tasks/BackupLog.h"
#include "tasks/BackupRun.h"
#include "tasks/BatchOutcome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Errors go into the ignored error_code, so a folder that does not exist counts as zero instead of
// throwing.
size_t FilesBelow(const std::string& hostDir)
{
    size_t count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(hostDir, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Only regular files count, so folders that a backup creates add nothing to the totals.
        count += it->is_regular_file() ? 1 : 0;
    }
    return count;
}

class BatchRunTest : public ::testing::Test
{
protected:
    BatchRunTest()
    {
        // Five files f0 to f4 are created in src. This is why the tests expect 5 copies in dest
        // and 5 files left in src.
        env.ProgramText = "Tessaro";
        env.FileVersion = "1.0";
        // The trailing backslash matters here. The tests rely on a bare list entry such as "good"
        // being found as good.buj in this folder.
        settings.JobDir = dir.Win() + "\\";
        settings.FileName = dir.Win("tessaro.ini");
        settings.Protocol = LogLong;
        log.LogPath = dir.Win("tessaro.log");
        run.TaskFileEnv = env;
        // Outcome is wired in after ConnectBackupRun, so every run in the list adds to this
        // fixture's outcome.
        ConnectBackupRun(tasks, run);
        tasks.Outcome = &outcome;
        MakeDir(dir, "src");
        for (int i = 0; i < 5; ++i) {
            dir.WriteHostFile("src/f" + std::to_string(i) + ".txt", "data " + std::to_string(i));
        }
    }

    // A task of one source folder "src" into dest (Windows text).
    TBackupTask Task(const std::string& dest, int32_t destMode = DestCloneOfSource) const
    {
        // ResetTaskOptions supplies the defaults, and only the fields a test depends on are
        // overridden afterwards. With compression off, the copies stay as separate files that
        // FilesBelow can count.
        TBackupTask made;
        ResetTaskOptions(made, env);
        made.Destination = dest;
        made.DestMode = destMode;
        made.Compress = false;
        TExtensionList entry;
        entry.SourceDir = entry.ExpandedDir = dir.Win("src");
        made.Sources.push_back(entry);
        return made;
    }
    void Write(TBackupTask written, const std::string& name) const
    {
        // An ASSERT inside a helper only leaves the helper, so a failed write does not stop the
        // test that called it.
        ASSERT_TRUE(WriteTaskFile(written, dir.Win(name), -1, -1, env));
    }
    // The final true makes the run quiet. Passing false, as one test does, lets dialogs be shown.
    bool RunList(const std::string& list) { return tasks.RunAutoTasks(list, ReasonRunNow, 3, true); }
    std::string Log() const { return dir.ReadHostFile("tessaro.log"); }

    TTaskTestDir dir;
    TTaskFileEnv env;
    TProgramSettings settings;
    TBackupTask task;
    TBackupLog log;
    TBackupSupervision supervision;
    // run and tasks hold the members declared above them. Members are built in declaration order,
    // so those members must stay declared first.
    TBackupRun run{task, settings, log, supervision};
    TAutoTasks tasks{settings, task, log, env};
    TBatchOutcome outcome;
    // Counts and records the message dialogs that a run would show, so tests can check both how
    // many appeared and their text.
    TScriptedMessageDialogs dialogs;
};

} // namespace

TEST(BatchOutcome, TheWorstRunDecidesTheExitStatus)
{
    // With the first argument true, a nonzero second count makes the run fail. A nonzero third
    // count on its own only gives a warning.
    EXPECT_EQ(RunOutcomeOf(true, 0, 0), TRunOutcome::Ok);
    EXPECT_EQ(RunOutcomeOf(true, 0, 3), TRunOutcome::Warnings);
    EXPECT_EQ(RunOutcomeOf(true, 1, 3), TRunOutcome::Failed);
    EXPECT_EQ(RunOutcomeOf(false, 0, 0), TRunOutcome::Failed) << "refused or cancelled";

    TBatchOutcome batch;
    // Exit status 0 stands for Ok, 1 for Warnings and 2 for Failed. The batch keeps the worst run,
    // so after 0, 1, 2 and 0 it stays at 2.
    EXPECT_EQ(batch.ExitStatus(), 0) << "nothing ran";
    batch.AddRun(true, 0, 0);
    EXPECT_EQ(batch.ExitStatus(), 0);
    batch.AddRun(true, 0, 2);
    EXPECT_EQ(batch.ExitStatus(), 1);
    batch.AddRun(false, 0, 0);
    batch.AddRun(true, 0, 0);
    EXPECT_EQ(batch.ExitStatus(), 2) << "a later good run does not hide a failure";
    // Refused runs count too, which makes four AddRun calls give four runs.
    EXPECT_EQ(batch.Runs(), 4);
    batch.Reset();
    EXPECT_EQ(batch.ExitStatus(), 0);
}

TEST_F(BatchRunTest, AGoodRunAndARunWithErrorsGiveTheirOutcomes)
{
    Write(Task(dir.Win("dest")), "good.buj");
    EXPECT_TRUE(RunList("good"));
    EXPECT_EQ(FilesBelow(dir.Host("dest")), 5u);
    // The outcome is not reset between the two runs, so the failing second run raises the same
    // batch to 2.
    EXPECT_EQ(outcome.ExitStatus(), 0);

    TBackupTask missingSource = Task(dir.Win("dest2"));
    missingSource.Sources.front().SourceDir = missingSource.Sources.front().ExpandedDir = dir.Win("gone");
    Write(missingSource, "gone.buj");
    RunList("gone");
    EXPECT_EQ(outcome.ExitStatus(), 2) << Log();
}

TEST_F(BatchRunTest, ADestinationInsideTheSourceIsRefusedEveryTime)
{
    Write(Task(dir.Win("src\\backup")), "inside.buj");
    // If any of the three runs had gone ahead, copies would land inside src and the count would
    // rise above five.
    for (int i = 0; i < 3; ++i) {
        RunList("inside");
    }
    EXPECT_EQ(FilesBelow(dir.Host("src")), 5u) << "the previous backup was backed up again";
    EXPECT_NE(Log().find("    *** Overlapping of source and destination directories is not allowed! - Backup task: "
                         "inside.buj"),
              std::string::npos)
        << Log();
    EXPECT_EQ(outcome.ExitStatus(), 2);
    // The quiet run logs the refusal but shows no dialog.
    EXPECT_EQ(dialogs.ShownCount(), 0u) << "a quiet run shows nothing";
}

TEST_F(BatchRunTest, ASourceInsideASynchronisedDestinationIsRefused)
{
    MakeDir(dir, "src/keep");
    dir.WriteHostFile("src/keep/k.txt", "k");
    // The destination src holds the source src\keep, and sync mode could delete from it. The task
    // must be refused before touching either.
    TBackupTask synced = Task(dir.Win("src"), DestOneDirectory);
    synced.Sources.front().SourceDir = synced.Sources.front().ExpandedDir = dir.Win("src\\keep");
    synced.SyncMode = 1;
    Write(synced, "sync.buj");
    RunList("sync");
    // There are six files: the five from the fixture plus k.txt.
    EXPECT_EQ(FilesBelow(dir.Host("src")), 6u) << "nothing deleted or added";
    EXPECT_NE(Log().find("lies in a destination folder that this task empties or synchronises!"), std::string::npos)
        << Log();
    EXPECT_EQ(outcome.ExitStatus(), 2);
}

TEST_F(BatchRunTest, AnUnknownLayoutIsAnInvalidTask)
{
    // 9 is not a layout the code knows, so the task is refused before any destination folder is
    // created.
    Write(Task(dir.Win("dest"), 9), "layout.buj");
    RunList("layout");
    EXPECT_FALSE(std::filesystem::exists(dir.Host("dest")));
    EXPECT_NE(Log().find("    *** Unvalid task configuration - Backup task: layout.buj"), std::string::npos) << Log();
    EXPECT_EQ(outcome.ExitStatus(), 2);
}

TEST_F(BatchRunTest, MissingFilesAndTextsThatAreNoTaskAreLoggedAndFail)
{
    dir.WriteHostFile("note.txt", "Shopping\nmilk\nbread\n");
    // The list is split at the comma. "absent" is looked up as absent.buj, and the text file is
    // read but never rewritten.
    RunList("absent," + dir.Win("note.txt"));
    EXPECT_NE(Log().find("    *** Task file not found: " + dir.Host("absent.buj")), std::string::npos) << Log();
    EXPECT_NE(Log().find("    *** Not a backup task file: " + dir.Host("note.txt")), std::string::npos) << Log();
    EXPECT_EQ(dir.ReadHostFile("note.txt"), "Shopping\nmilk\nbread\n");
    EXPECT_EQ(outcome.ExitStatus(), 2);
    // Each refused entry still counts as a run, which gives two.
    EXPECT_EQ(outcome.Runs(), 2);

    // Shown as well when the run is not quiet.
    tasks.RunAutoTasks("absent", ReasonRunNow, 3, false);
    EXPECT_EQ(dialogs.LastText(), "File\r\n\"" + dir.Win("absent.buj") + "\"\r\nnot found!");
}

TEST_F(BatchRunTest, OnlyTaskFilesTakeTheStatisticsOfARun)
{
    // A note that happens to look like the old plain-text form: line 3 starts with "D ".
    const std::string note = dir.Win("dest") + "\n1\nD " + dir.Win("src") + "\n1 0\n\n\n";
    dir.WriteHostFile("note.txt", note);
    dir.WriteHostFile("old.buj", note);
    RunList(dir.Win("note.txt") + "," + dir.Win("old.buj"));
    EXPECT_EQ(dir.ReadHostFile("note.txt"), note) << "a text file given by mistake is left alone";
    // The same text is given once as .txt and once as .buj. Only the .buj file is taken for an old
    // task and rewritten in the [Global] form.
    EXPECT_NE(dir.ReadHostFile("old.buj").find("[Global]"), std::string::npos) << "an old task file is converted";
}

// An automatic task's own commands: one after it that is not found leaves a warning; one
// before it that is not found ends the run before it copies, with end lines that say why.
TEST_F(BatchRunTest, TheCommandsOfAnAutomaticTaskThatAreNotFound)
{
    Write(Task(dir.Win("dest")), "slot.buj");
    // Slot 0 is addressed as "#1" in the list. UpdateAutoFlags has to run after the slot changes.
    TAutoTask& slot = settings.AutoTasks[0];
    slot = TAutoTask(dir.Win("slot.buj"));
    slot.Mode = AutoEveryLogon;
    slot.PostCommand = "no-such-program";
    slot.PostWait = CommandEnabledBit;
    tasks.UpdateAutoFlags();
    EXPECT_TRUE(RunList("#1"));
    EXPECT_EQ(FilesBelow(dir.Host("dest")), 5u);
    // A post-command that is not found only adds a warning, since the five copies were already
    // made.
    EXPECT_EQ(outcome.ExitStatus(), 1) << Log();
    // It runs before the run's end, whose status says what the exit status says.
    const size_t afterRun = Log().find("  ## External program not found: no-such-program\n");
    ASSERT_NE(afterRun, std::string::npos) << Log();
    EXPECT_NE(Log().find("slot\n  Status: 1 Warnings on backup! (", afterRun), std::string::npos) << Log();

    // Clearing the outcome, dest and log makes the second run's checks see only its own results.
    outcome.Reset();
    std::filesystem::remove_all(dir.Host("dest"));
    std::filesystem::remove(dir.Host("tessaro.log"));
    slot.PreCommand = slot.PostCommand;
    slot.PreWait = CommandEnabledBit;
    RunList("#1");
    EXPECT_EQ(FilesBelow(dir.Host("dest")), 0u);
    EXPECT_EQ(outcome.ExitStatus(), 2);
    const std::string text = Log();
    const size_t notFound = text.find("  ## External program not found: no-such-program\n");
    ASSERT_NE(notFound, std::string::npos) << text;
    // The start line appears after the not-found line, and the status names the pre-command as the
    // cause, with no files copied.
    EXPECT_NE(text.find("  ==> Start: ", notFound), std::string::npos) << text;
    EXPECT_NE(text.find("slot\n  Status: Command before the run not found (0 of 0 files copied)\n", notFound),
              std::string::npos)
        << text;
}
