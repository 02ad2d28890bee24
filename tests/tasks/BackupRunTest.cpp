/*
 * Runs whole backups of a task through TBackupRun inside a temporary folder and checks what
 * reaches the destinations, the log, the progress view and the list of commands run before and
 * after. BackupRunTest sets a clone-of-source destination and plugs in the fake prompts of
 * TFakeRunDialogs. It records each command in `commands` instead of executing it. Run opens the
 * log with the settings' protocol, runs the backup and closes the log, so a test can read the
 * whole block of each run afterwards. Some tests also check results with a local FTP peer, an FTP
 * proxy process, or external testers (unzip, 7zz, a Python reader); the external testers are used
 * only where RequirePeer lets them.
 */
#include "tasks/BackupRun.h"

#include "BackupRunFixture.h"
#include "EnvGuard.h"
#include "PeerTools.h"
#include "engine/ExtFtp.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "foundation/StringUtils.h"
#include "peers/FtpPeer.h"
#include "peers/PeerProcess.h"
#include "platform/Drives.h"
#include "tasks/TimeStamp.h"

#include <gtest/gtest.h>
#include <map>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a shell command with all its output discarded. Returns the exit status, or -1 when the
// shell did not exit normally (for example, when it was ended by a signal).
int Shell(const std::string& command)
{
    // The parentheses make the redirection apply to the whole command, even when it is a compound
    // one.
    const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Plays the person at a run's prompts. Password prompts record their caption in Asked and answer
// with Password; an empty Password reads as a cancelled prompt. InputText answers with Input the
// same way, but it records nothing.
class TFakeRunDialogs : public IRunDialogs
{
public:
    // The int and bool parameters are ignored; only the caption and the answer matter to the
    // tests.
    bool NewPassword(const std::string& caption, int, bool, std::string& password) override
    {
        Asked.push_back(caption);
        password = Password;
        return !Password.empty();
    }
    bool AskPassword(const std::string& caption, const std::string&, std::string& password) override
    {
        Asked.push_back(caption);
        password = Password;
        return !Password.empty();
    }
    // Not recorded in Asked, so the tests that count password prompts are not affected by a name
    // prompt.
    bool InputText(const std::string&, const std::string&, std::string& value) override
    {
        value = Input;
        return !Input.empty();
    }
    // Empty by default, so every password prompt is cancelled until a test sets it.
    std::string Password;
    std::string Input;
    // Captions in the order they were asked; tests clear it between runs when they count prompts.
    std::vector<std::string> Asked;
};

// Drive S: holds the sources, E: the destinations and L: the log, all in a temporary folder.
class BackupRunTest : public TBackupRunFixture
{
protected:
    // The fixture's own setup runs first. Then each test starts from a clone-of-source
    // destination, and commands are recorded and reported as Done. The two commands are named
    // "pre" and "post", so a test can compare `commands` with the exact order in which they ran.
    void SetUp() override
    {
        TBackupRunFixture::SetUp();
        task.DestMode = DestCloneOfSource;
        run.Dialogs = &runDialogs;
        // The two numeric parameters are ignored: every command succeeds unless a test replaces
        // this hook.
        run.ExecuteCommand = [this](const std::string& command, int32_t, int) {
            commands.push_back(command);
            return TCommandOutcome::Done;
        };
        task.PreCommand = "pre";
        task.PostCommand = "post";
    }
    // SourceDir and ExpandedDir are both set to the folder as given, so the run sees the same path
    // either way.
    void AddSource(const std::string& folder)
    {
        TExtensionList entry;
        entry.SourceDir = entry.ExpandedDir = folder;
        task.Sources.push_back(entry);
    }
    // The task backs up to the peer, as its own user, in passive mode.
    void UseFtpDestination(const TFtpPeer& peer)
    {
        task.FtpBackup = true;
        task.Ftp.Host = "127.0.0.1";
        task.Ftp.Port = peer.Port();
        task.Ftp.Username = TFtpPeer::User;
        task.Ftp.Password = TFtpPeer::Password;
        task.Ftp.Passive = true;
    }
    // The two false flags ask for the plain backup log only, with no per-run log. Closing the log
    // after the run ends the run's block with its empty line, so LogText holds the whole run when
    // the test reads it.
    bool Run(int endMode = EndNotVisible, int autoIndex = 0)
    {
        log.OpenLog(settings.Protocol, false, false);
        const bool result = run.RunBackup(autoIndex, task.FileName, endMode);
        log.CloseLog();
        return result;
    }
    // Relative to the host folder behind drive E:, using '/' separators.
    bool InDest(const std::string& relative) const { return fs::exists(temp.Host("e/" + relative)); }

    TFakeRunDialogs runDialogs;
    std::vector<std::string> commands;
};

// Worked names: seven daily cycles give a two-digit folder "BD01", twelve weekly cycles give
// "BW12", and 120 cycles widen the number to three digits, "BD007". The digit count follows
// Cycles, not ActCycle.
TEST(BackupRunNames, RotationFoldersAndTags)
{
    TAutoTask slot("L:\\t.buj");
    slot.StepMode = StepDaily;
    slot.Cycles = 7;
    EXPECT_EQ(RotationFolderName(slot), "BD01");
    slot.StepMode = StepWeekly;
    slot.ActCycle = slot.Cycles = 12;
    EXPECT_EQ(RotationFolderName(slot), "BW12");
    EXPECT_EQ(RotationText(slot), " (Week 12)");
    slot.StepMode = StepDaily;
    slot.ActCycle = 7;
    slot.Cycles = 120;
    EXPECT_EQ(RotationFolderName(slot), "BD007");

    slot.Cycles = 6;
    // With six cycles, the expected tags put a full run (F) on cycles 1 and 4 and differential
    // runs (D) between them.
    slot.SchedMode = 3;
    std::string tags;
    for (int cycle = 1; cycle <= 6; ++cycle) {
        slot.ActCycle = cycle;
        tags += RunTag(&slot, false, false);
    }
    EXPECT_EQ(tags, " (F) (D) (D) (F) (D) (D)");
    slot.ActCycle = 1;
    // The encryption mark is joined to the slot's tag with '+'. Without a slot, the
    // synchronisation flag alone gives " (S)".
    EXPECT_EQ(RunTag(&slot, false, true), " (F)+(Enc.)");
    EXPECT_EQ(RunTag(nullptr, true, false), " (S)");
    EXPECT_EQ(RunTag(nullptr, false, true), " (Enc.)");
}

// No source is added, so the task is invalid: the run fails before the command before it, and the
// log names the task with the text as the code writes it.
TEST_F(BackupRunTest, InvalidTaskRunsNoCommand)
{
    EXPECT_FALSE(Run());
    EXPECT_TRUE(commands.empty());
    EXPECT_NE(LogText().find("    *** Unvalid task configuration - Backup task: daily.buj"), std::string::npos);
}

// Each method runs with both sources rewritten, so every method has changed files to copy. The
// stamp is removed before each run and is expected again after it. A stale file in the shared
// folder B is expected to be gone after every run.
TEST_F(BackupRunTest, OneDirectoryWithTwoSourcesKeepsBothUnderEveryMethod)
{
    AddSource("S:\\a");
    AddSource("S:\\b");
    task.DestMode = DestOneDirectory;
    for (int method : {MethodFull, MethodDifferential, MethodIncremental}) {
        task.SetBackupMethod(method);
        Write("a/a1.txt", "changed " + std::to_string(method)); // sets the archive bit again
        Write("b/b1.txt", "changed " + std::to_string(method));
        temp.WriteHostFile("e/B/stale.txt", "old");
        fs::remove(temp.Host("e/B/$TimeStamp.tsu"));
        ASSERT_TRUE(Run()) << method;
        EXPECT_TRUE(InDest("B/a1.txt")) << method;
        EXPECT_TRUE(InDest("B/b1.txt")) << method;
        EXPECT_FALSE(InDest("B/stale.txt")) << method;
        EXPECT_GT(ReadTimeStamp("E:\\B"), 0);
    }
    // Every one of the three runs executes "pre" and "post" exactly once, in that order.
    EXPECT_EQ(commands, (std::vector<std::string>{"pre", "post", "pre", "post", "pre", "post"}));
}

// A destination starting ":BACKUP:" names the target by volume label, not by drive letter.
TEST_F(BackupRunTest, DestinationByVolumeLabel)
{
    fs::create_directories(temp.Host("x"));
    Write("a/f.txt");
    AddSource("S:\\a");
    task.Destination = ":BACKUP:\\dir";

    // Quiet: gives up at once.
    EXPECT_FALSE(Run(EndNotVisible));
    EXPECT_EQ(dialogs.ShownCount(), 0u);
    EXPECT_NE(LogText().find("Path \":BACKUP:\\dir\" not found!"), std::string::npos);
    EXPECT_EQ(commands.back(), "post");

    // Interactive: asked until the volume is there.
    dialogs.OnShow = [this](const TMessageRequest&) {
        // Answering the prompt makes a removable drive X labelled BACKUP appear over host folder
        // x. The next look finds it, and the copy lands under x/dir.
        SetDrives(";X=" + temp.Host("x") + ",removable,BACKUP");
        return MrOk;
    };
    EXPECT_TRUE(Run(EndWaitForUser));
    EXPECT_EQ(dialogs.LastText(), "Volume \"BACKUP\" not found!\r\nPlease insert media!");
    EXPECT_TRUE(fs::exists(temp.Host("x/dir/a/f.txt")));

    const size_t shown = dialogs.ShownCount();
    task.Destination = ":MISSING:\\dir";
    dialogs.OnShow = nullptr;
    // With no OnShow hook, the queued Cancel ends the wait for the missing volume after exactly
    // one more prompt.
    dialogs.QueueAnswer(MrCancel);
    EXPECT_FALSE(Run(EndWaitForUser));
    EXPECT_EQ(dialogs.ShownCount(), shown + 1);
}

// The share is mapped as a remote drive over host folder nas. NetUser makes the run want a
// password, but only the run that waits for the user may ask for it. All three runs still succeed
// and copy.
TEST_F(BackupRunTest, NetworkPasswordIsAskedOnlyInInteractiveRuns)
{
    fs::create_directories(temp.Host("nas"));
    SetDrives(";\\\\nas\\data=" + temp.Host("nas") + ",remote");
    Write("a/f.txt");
    AddSource("S:\\a");
    task.Destination = "\\\\nas\\data\\backup";
    task.NetUser = "anna";
    runDialogs.Password = "pw";
    for (int endMode : {EndNotVisible, EndCloseAfterDelay, EndWaitForUser}) {
        runDialogs.Asked.clear();
        EXPECT_TRUE(Run(endMode));
        // Worked: EndNotVisible and EndCloseAfterDelay expect 0 prompts, EndWaitForUser expects 1.
        EXPECT_EQ(runDialogs.Asked.size(), endMode == EndWaitForUser ? 1u : 0u) << endMode;
    }
    EXPECT_EQ(runDialogs.Asked.front(), "Net connection");
    EXPECT_TRUE(fs::exists(temp.Host("nas/backup/a/f.txt")));
}

TEST_F(BackupRunTest, CancelEndsTheRunButNotThePostCommand)
{
    Write("a/f.txt");
    AddSource("S:\\a");
    // Set before the run starts, so the run stops before copying anything: the status line shows 0
    // of 0, while "pre" and "post" both still run.
    view.CancelPressed = true;
    EXPECT_FALSE(Run());
    EXPECT_EQ(run.Totals().EndText, "Cancelled by user");
    EXPECT_EQ(commands, (std::vector<std::string>{"pre", "post"}));
    EXPECT_NE(LogText().find("  Status: Cancelled by user (0 of 0 files copied)"), std::string::npos);
}

// A command that runs and fails does not stop the run, and the run ends with a warning; one
// that is not there skips the backup.
TEST_F(BackupRunTest, FailedCommandsEndTheRunWithAWarning)
{
    Write("a/f.txt");
    AddSource("S:\\a");
    // operator[] adds a value-initialised outcome for any command not listed, so each round only
    // has to name the command it changes.
    std::map<std::string, TCommandOutcome> outcomes;
    run.ExecuteCommand = [&](const std::string& command, int32_t, int) {
        commands.push_back(command);
        return outcomes[command];
    };
    // A failed "pre" is only a warning: the file is still copied (1 of 1), and the run counts as
    // successful with warnings.
    outcomes = {{"pre", TCommandOutcome::Failed}};
    EXPECT_TRUE(Run());
    EXPECT_EQ(run.Totals().EndText, "1 Warnings on backup!");
    EXPECT_NE(LogText().find("  Status: 1 Warnings on backup! (1 of 1 files copied)"), std::string::npos) << LogText();
    EXPECT_EQ(run.Outcome(true), TRunOutcome::Warnings);

    // The commands after the run come before its end, which counts them: the window, the log
    // and the batch's outcome all say so.
    const auto lastStatus = [this] {
        const std::string text = LogText();
        const size_t status = text.rfind("  Status: ");
        return status == std::string::npos ? std::string() : text.substr(status, text.find('\n', status) - status);
    };
    // A failed or missing "post" counts as one warning. The source file was copied by the previous
    // run and not touched since, so the expected count is 0 of 1.
    for (const TCommandOutcome post : {TCommandOutcome::Failed, TCommandOutcome::NotFound}) {
        outcomes = {{"post", post}};
        EXPECT_TRUE(Run(EndWaitOnError));
        EXPECT_EQ(run.Totals().EndText, "1 Warnings on backup!");
        EXPECT_EQ(view.FinishedStatus, FinishWarnings);
        EXPECT_EQ(view.FinishedText, "1 Warnings on backup! - 0 of 1 files copied");
        EXPECT_EQ(lastStatus(), "  Status: 1 Warnings on backup! (0 of 1 files copied)");
        EXPECT_EQ(run.Outcome(true), TRunOutcome::Warnings);
    }

    // An automatic task's slot brings commands of its own around the task: a failure of either
    // is a warning of the run, and the one after runs before the end, after the task's own.
    outcomes.clear();
    commands.clear();
    std::vector<std::string> order;
    // Builds the slot's command after the run. When it runs, it snapshots `commands` into `order`,
    // which shows which task commands ran before it, and then reports the given outcome.
    const auto slotAfter = [&](TCommandOutcome outcome) {
        // The init-capture binds a reference to the member, because `this` is not captured here.
        return [&order, &commands = commands, outcome] {
            order = commands;
            return outcome;
        };
    };
    // One log block around both RunBackup calls, so lastStatus reads the second run's status.
    log.OpenLog(settings.Protocol, false, false);
    EXPECT_TRUE(
        run.RunBackup(0, task.FileName, EndNotVisible, {TCommandOutcome::Done, slotAfter(TCommandOutcome::Failed)}));
    // The slot's after-command saw both "pre" and "post", so it ran after the task's own command
    // after the run.
    EXPECT_EQ(order, (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(run.Totals().EndText, "1 Warnings on backup!");
    EXPECT_TRUE(
        run.RunBackup(0, task.FileName, EndNotVisible, {TCommandOutcome::Failed, slotAfter(TCommandOutcome::Failed)}));
    // Two warnings: the slot's command before the run (the first element) failed, and so did its
    // command after.
    EXPECT_EQ(run.Totals().EndText, "2 Warnings on backup!");
    log.CloseLog();
    EXPECT_EQ(lastStatus(), "  Status: 2 Warnings on backup! (0 of 1 files copied)");

    // A "pre" that is not found skips the backup and the command after it, and the run's outcome
    // is a failure.
    outcomes = {{"pre", TCommandOutcome::NotFound}};
    commands.clear();
    EXPECT_FALSE(Run());
    EXPECT_EQ(commands, (std::vector<std::string>{"pre"}));
    EXPECT_EQ(run.Outcome(false), TRunOutcome::Failed);
    // The slot's command after the run runs once however the run ends.
    int slotRuns = 0;
    const TSlotCommands counted{TCommandOutcome::Done, [&slotRuns] {
                                    ++slotRuns;
                                    return TCommandOutcome::Done;
                                }};
    log.OpenLog(settings.Protocol, false, false);
    // The first run fails on the missing "pre"; the second fails because clearing Sources makes
    // the task invalid. The slot's after-command still runs once for each, so slotRuns ends at 2.
    EXPECT_FALSE(run.RunBackup(0, task.FileName, EndNotVisible, counted));
    task.Sources.clear();
    EXPECT_FALSE(run.RunBackup(0, task.FileName, EndNotVisible, counted));
    log.CloseLog();
    EXPECT_EQ(slotRuns, 2);
}

// A run from the editor that ends before it copies shows why in the progress window and ends
// its entry in the log: a command before it that is not found (the window waits for the
// person), a cancelled password prompt (the window closes as for a cancelled run). Neither
// runs the command after it.
TEST_F(BackupRunTest, ARunThatEndsBeforeItCopiesShowsWhy)
{
    Write("a/f.txt");
    AddSource("S:\\a");
    // Only the first run sees "pre" as missing; later runs get Done for every command.
    bool preMissing = true;
    run.ExecuteCommand = [&](const std::string& command, int32_t, int) {
        commands.push_back(command);
        return command == "pre" && preMissing ? TCommandOutcome::NotFound : TCommandOutcome::Done;
    };
    EXPECT_FALSE(Run(EndWaitForUser));
    EXPECT_EQ(view.FinishedStatus, FinishWarnings);
    EXPECT_EQ(view.FinishedText, "Command before the run not found");
    // A delay of 0 keeps the window open for the person, as the run's end mode asks.
    EXPECT_EQ(view.FinishedDelay, 0);
    EXPECT_NE(LogText().find("daily.buj\n  Status: Command before the run not found (0 of 0 files copied)\n"),
              std::string::npos)
        << LogText();

    preMissing = false;
    // runDialogs.Password is still empty, so the encryption prompt is cancelled.
    task.Encrypt = true;
    EXPECT_FALSE(Run(EndWaitForUser)); // the prompt is cancelled
    EXPECT_EQ(runDialogs.Asked, (std::vector<std::string>{"File encryption with AES"}));
    EXPECT_EQ(view.FinishedStatus, FinishCancelled);
    EXPECT_EQ(view.FinishedText, "Cancelled by user");
    EXPECT_NE(LogText().find("daily.buj\n  Status: Cancelled by user (0 of 0 files copied)\n"), std::string::npos)
        << LogText();

    task.Encrypt = false;
    task.FtpBackup = true;
    task.Ftp.Host = "127.0.0.1";
    task.Ftp.Username = "anna";
    runDialogs.Asked.clear();
    // Expected trace over the three runs: run one records "pre" (not found); run two is cancelled
    // at the encryption prompt before any command; run three runs "pre", is cancelled at the FTP
    // password prompt, then runs "post".
    EXPECT_FALSE(Run(EndWaitForUser)); // the FTP password prompt is cancelled: no connection tried
    EXPECT_EQ(runDialogs.Asked.size(), 1u);
    EXPECT_EQ(run.Totals().EndText, "Cancelled by user");
    EXPECT_EQ(commands, (std::vector<std::string>{"pre", "pre", "post"})) << "a run that began runs its command after";
    EXPECT_FALSE(InDest("B"));
}

TEST_F(BackupRunTest, RotationSubfolderAndItsRemovalWhenOnlyTheStampIsLeft)
{
    Write("a/f.txt");
    AddSource("S:\\a");
    // Automatic index 1 runs with this slot, as the "Automatic backup 1" header and the updated
    // LastCycle show.
    TAutoTask& slot = settings.AutoTasks[0];
    slot = TAutoTask("L:\\daily.buj");
    slot.StepMode = StepDaily;
    slot.Cycles = 7;
    slot.SchedMode = 1;
    ASSERT_TRUE(Run(EndNotVisible, 1));
    EXPECT_TRUE(InDest("B/BD01/a/f.txt"));
    // The stamp is written inside the cycle's folder, not in B.
    EXPECT_GT(ReadTimeStamp("E:\\B\\BD01"), 0);
    EXPECT_EQ(slot.LastCycle, 1);
    EXPECT_NE(LogText().find("Start: "), std::string::npos);
    EXPECT_NE(LogText().find(" - Automatic backup 1: daily (F)"), std::string::npos);

    // A cycle whose folder ends up holding nothing but the stamp is removed.
    task.EmptyDirs = true;
    fs::remove_all(temp.Host("s/a"));
    fs::create_directories(temp.Host("s/a"));
    fs::create_directories(temp.Host("e/B/BD02"));
    WriteTimeStamp("E:\\B\\BD02", 1000.0);
    slot.ActCycle = 2;
    slot.SchedMode = 0;
    task.SetBackupMethod(MethodCopy);
    ASSERT_TRUE(Run(EndNotVisible, 1));
    EXPECT_FALSE(InDest("B/BD02"));
    EXPECT_TRUE(InDest("B/BD01/a/f.txt"));
}

TEST_F(BackupRunTest, ZipRunPassesForeignTesters)
{
    Write("a/one.txt", std::string(5000, 'x'));
    Write("a/sub/two.txt", "second");
    AddSource("S:\\a");
    task.DestMode = DestZipFile;
    // The ".7z" given is replaced: the archive is expected as "Set.zip", and the verify line names
    // it that way.
    task.ZipName = "Set.7z";
    task.Verify = true;
    ASSERT_TRUE(Run());
    EXPECT_EQ(run.Totals().Copied, 2u);
    EXPECT_NE(LogText().find("    => Zip file: \"Set.zip\" verified"), std::string::npos);
    const std::string archive = temp.Host("e/B/Set.zip");
    ASSERT_TRUE(fs::exists(archive));
    if (RequirePeer("unzip")) {
        EXPECT_EQ(Shell("unzip -t '" + archive + "'"), 0);
    }
    if (RequirePeer("7zz")) {
        EXPECT_EQ(Shell("7zz t '" + archive + "'"), 0);
    }

    // Encrypted entries open with the password only.
    task.Encrypt = true;
    task.FixPassword = true;
    task.Password = "zip-secret";
    // Cleared before the run; the archive is then expected under the task's new name, Enc.zip.
    run.ZipName.clear();
    task.ZipName = "Enc";
    ASSERT_TRUE(Run());
    if (RequirePeer("7zz")) {
        const std::string encrypted = temp.Host("e/B/Enc.zip");
        EXPECT_EQ(Shell("7zz t -pzip-secret '" + encrypted + "'"), 0);
        // The same archive must fail the test with a wrong password, so its entries really are
        // encrypted.
        EXPECT_NE(Shell("7zz t -pwrong '" + encrypted + "'"), 0);
    }
}

// Files are copied, compressed and encrypted side by side on the work pool (a thread per
// core), yet the log names them one by one in the folder's order, each once, for every kind
// of destination.
TEST_F(BackupRunTest, ManyFilesAreLoggedInTheFoldersOrder)
{
    // 160 files, f000.txt to f159.txt. Each file's content and size differ, so the run cannot
    // treat two files as the same.
    std::vector<std::string> names;
    for (int i = 0; i < 160; ++i) {
        char name[16];
        // "%03d" pads to three digits: i = 7 gives "f007.txt". The 16-byte buffer leaves room for
        // any index below 1000.
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        names.emplace_back(name);
        // Every fifth file is too large to be copied on the walk's own thread.
        Write("a/" + names.back(), std::string(i % 5 == 0 ? 100000 : 200 + i, static_cast<char>('a' + i % 26)));
    }
    AddSource("S:\\a");
    task.DestMode = DestDrivesSeparated;
    task.FixPassword = true;
    task.Password = "order-secret";
    // Collects the file names in the order their log lines appear, at most one name per line.
    const auto loggedNames = [this] {
        std::vector<std::string> logged;
        const std::regex named("f[0-9]{3}\\.txt");
        std::istringstream lines(LogText());
        for (std::string line; std::getline(lines, line);) {
            if (std::smatch match; std::regex_search(line, match, named)) {
                logged.push_back(match.str());
            }
        }
        return logged;
    };
    struct TKind
    {
        const char* Name;
        int DestMode;
        bool Compress;
        bool Encrypt;
    };
    // The password is fixed once for all kinds, but only the "encrypted" kind turns encryption on.
    for (const TKind& kind :
         {TKind{"folder", DestDrivesSeparated, false, false}, TKind{"gzip", DestDrivesSeparated, true, false},
          TKind{"encrypted", DestDrivesSeparated, false, true}, TKind{"zip", DestZipFile, true, false}}) {
        SCOPED_TRACE(kind.Name);
        // The destination and the log are removed before each kind, so each log holds a single run
        // and copies from the previous kind cannot count.
        fs::remove_all(temp.Host("e/B"));
        fs::remove(temp.Host("l/tessaro.log"));
        task.DestMode = kind.DestMode;
        task.Compress = kind.Compress;
        task.Encrypt = kind.Encrypt;
        run.ZipName.clear();
        task.ZipName = "Order";
        ASSERT_TRUE(Run());
        EXPECT_EQ(run.Totals().Copied, names.size());
        // Equal vectors prove both the folder's order and that each file is logged exactly once.
        EXPECT_EQ(loggedNames(), names);
    }
}

TEST_F(BackupRunTest, EncryptedFilesDecryptWithTheIndependentReader)
{
    Write("a/plain.txt", "the quick brown fox");
    AddSource("S:\\a");
    // A fixed password is needed here: a quiet run has no one to ask.
    task.Encrypt = true;
    task.FixPassword = true;
    task.Password = "s3cret";
    ASSERT_TRUE(Run());
    EXPECT_NE(LogText().find(" - Backup task: daily.buj (Enc.)"), std::string::npos);
    const std::string encrypted = temp.Host("e/B/a/plain.txt.enc");
    ASSERT_TRUE(fs::exists(encrypted));
    // The reader is given the password and the encrypted file and writes the plain text to
    // l/out.txt. The run's own code plays no part in the decryption.
    const std::string command = "/usr/bin/python3 '" + std::string(TESSARO_SOURCE_DIR) +
                                "/tests/engine/encstream.py' decrypt 1 s3cret '" + encrypted + "' '" +
                                temp.Host("l/out.txt") + "'";
    ASSERT_EQ(Shell(command), 0);
    EXPECT_EQ(temp.ReadHostFile("l/out.txt"), "the quick brown fox");
}

TEST_F(BackupRunTest, EncryptionWithoutAPasswordIsRefused)
{
    Write("a/plain.txt");
    AddSource("S:\\a");
    task.Encrypt = true;
    // Refused before "pre", so no command runs and B is never made.
    task.FixPassword = true; // but no password stored
    EXPECT_FALSE(Run());
    EXPECT_FALSE(InDest("B"));
    EXPECT_TRUE(commands.empty());
    EXPECT_NE(LogText().find("    *** No password for the encryption"), std::string::npos);

    task.FixPassword = false; // a quiet run cannot ask
    EXPECT_FALSE(Run(EndNotVisible));
    EXPECT_TRUE(runDialogs.Asked.empty());
    EXPECT_FALSE(InDest("B"));

    runDialogs.Password = "typed-in";
    // The waiting run may ask: the typed password is used, and the copy arrives with ".enc" added.
    EXPECT_TRUE(Run(EndWaitForUser));
    // The prompt's title says with what, not "File encryption with".
    EXPECT_EQ(runDialogs.Asked, (std::vector<std::string>{"File encryption with AES"}));
    EXPECT_TRUE(InDest("B/a/plain.txt.enc"));
}

TEST_F(BackupRunTest, SynchronisationDeletesExactlyTheOrphans)
{
    Write("a/Keep.TXT");
    Write("a/gone.txt");
    Write("a/sub/deep.txt");
    AddSource("S:\\a");
    task.SyncMode = SyncAllFiles;
    // Copies are lower case while the source keeps "Keep.TXT". The second run must still find the
    // copy's source and delete nothing.
    settings.FilenameCase = 1; // copies are lower case; sources are not
    ASSERT_TRUE(Run());
    ASSERT_TRUE(InDest("B/a/keep.txt"));

    ASSERT_TRUE(Run());
    EXPECT_EQ(run.Totals().Deleted, 0u);
    EXPECT_TRUE(InDest("B/a/keep.txt"));
    EXPECT_TRUE(InDest("B/a/gone.txt"));

    fs::remove(temp.Host("s/a/gone.txt"));
    fs::remove_all(temp.Host("s/a/sub"));
    // Worked: removing gone.txt and the sub folder (which held deep.txt) gives 2 deletions, while
    // keep.txt stays.
    ASSERT_TRUE(Run());
    EXPECT_EQ(run.Totals().Deleted, 2u);
    EXPECT_TRUE(InDest("B/a/keep.txt"));
    EXPECT_FALSE(InDest("B/a/gone.txt"));
    EXPECT_FALSE(InDest("B/a/sub"));
    EXPECT_NE(LogText().find("  ==> Start: "), std::string::npos);
    EXPECT_NE(LogText().find("daily.buj (S)"), std::string::npos);
    // The status line is matched as the code writes it, with the doubled colon.
    EXPECT_NE(LogText().find("      Status: : 2 files deleted"), std::string::npos);
}

// The synchronisation before the walk keeps the versions the task keeps of a file that is
// there, and deletes them with the file.
TEST_F(BackupRunTest, SynchronisationKeepsTheKeptVersionsOfFilesThatAreThere)
{
    AddSource("S:\\a");
    task.SyncMode = SyncAllFiles;
    task.BakFiles = true;
    // "#2" keeps two rotating versions, named with -1 and -2. The three rounds copy report.txt
    // three times, so both versions exist.
    task.BakSuffix = "old-#2";
    for (int round = 0; round < 3; ++round) {
        Write("a/report.txt", "v" + std::to_string(round));
        Write("a/gone.txt", "v" + std::to_string(round));
        // Each round moves the times forward one minute further, so every run sees newer sources
        // and copies them again.
        fs::last_write_time(temp.Host("s/a/report.txt"),
                            fs::file_time_type::clock::now() + std::chrono::minutes(round));
        fs::last_write_time(temp.Host("s/a/gone.txt"), fs::file_time_type::clock::now() + std::chrono::minutes(round));
        ASSERT_TRUE(Run());
        // Kept versions are not orphans: no round deletes anything while their files are there.
        EXPECT_EQ(run.Totals().Deleted, 0u) << LogText();
    }
    EXPECT_TRUE(InDest("B/a/report.old-1.txt") && InDest("B/a/report.old-2.txt")) << LogText();
    fs::remove(temp.Host("s/a/gone.txt"));
    ASSERT_TRUE(Run());
    // Worked: gone.txt and its two kept versions make 3 deletions. report.txt's versions stay
    // because report.txt is still there.
    EXPECT_EQ(run.Totals().Deleted, 3u);
    EXPECT_FALSE(InDest("B/a/gone.txt") || InDest("B/a/gone.old-1.txt") || InDest("B/a/gone.old-2.txt"));
    EXPECT_TRUE(InDest("B/a/report.old-1.txt") && InDest("B/a/report.old-2.txt"));
}

TEST_F(BackupRunTest, WholeDriveAsSource)
{
    Write("a/f.txt");
    Write("top.txt");
    // A drive root as source: both files are expected below the LwS folder, and the log's source
    // line shows the host folder with its trailing '/'.
    AddSource("S:\\");
    task.DestMode = DestDrivesSeparated;
    EXPECT_TRUE(Run()) << LogText();
    EXPECT_TRUE(InDest("B/LwS/a/f.txt"));
    EXPECT_TRUE(InDest("B/LwS/top.txt"));
    EXPECT_NE(LogText().find("  Source: " + temp.Host("s/") + "\n"), std::string::npos) << LogText();
}

TEST_F(BackupRunTest, MissingSourceCountsAnErrorAndGoesOn)
{
    Write("b/f.txt");
    AddSource("S:\\missing");
    AddSource("S:\\b");
    // The missing source is shown to the person and counted as one error. The run goes on with the
    // second source and still returns true.
    EXPECT_TRUE(Run(EndWaitOnError));
    EXPECT_EQ(dialogs.LastText(), "Path \"S:\\missing\" not found!");
    EXPECT_EQ(run.Totals().Errors, 1u);
    EXPECT_EQ(run.Totals().EndText, "1 Error on backup");
    EXPECT_TRUE(InDest("B/b/f.txt"));
}

TEST_F(BackupRunTest, FilesBelowAFolderThatCannotBeMadeAreCountedAndNamed)
{
    Write("d/top.txt");
    Write("d/sub/one.txt");
    Write("d/sub/deep/two.txt");
    AddSource("S:\\d");
    fs::create_directories(temp.Host("e/B/d"));
    // A file stands where the folder d/sub must be made. The two files below it become one error
    // each, named by their paths relative to d, and only top.txt is copied (1 of 3).
    temp.WriteHostFile("e/B/d/sub", "a file where the backup needs its folder");
    Run();
    EXPECT_EQ(run.Totals().Errors, 2u);
    const std::string text = LogText();
    EXPECT_NE(text.find("Could not create directory: " + temp.Host("e/B/d/sub") + "!\n"), std::string::npos) << text;
    for (const char* file : {"sub/one.txt\n", "sub/deep/two.txt\n"}) {
        EXPECT_NE(text.find(std::string(": ") + file), std::string::npos) << file << "\n" << text;
    }
    EXPECT_NE(text.find("(1 of 3 files copied)"), std::string::npos) << text;
    EXPECT_EQ(temp.ReadHostFile("e/B/d/sub"), "a file where the backup needs its folder");

    // The source folder's own destination that cannot be made is an error of the run too.
    fs::remove_all(temp.Host("e/B/d"));
    temp.WriteHostFile("e/B/d", "a file where the backup needs its folder");
    Run();
    EXPECT_EQ(run.Totals().Errors, 1u);
    EXPECT_EQ(run.Totals().EndText, "1 Error on backup");
    EXPECT_EQ(temp.ReadHostFile("e/B/d"), "a file where the backup needs its folder");
}

// The path limit of Windows text: 260 characters and more are not backed up, and named.
TEST_F(BackupRunTest, PathsOfTwoHundredSixtyCharactersAreNamedNotBackedUp)
{
    AddSource("S:\\d");
    const std::string folder = "S:\\d\\";
    // "S:\d\" has 5 characters: tooLong has 255, so its path has 260. fitting has 252, so the
    // source path has 257 and the copy "E:\B\d\" plus 252 has 259.
    const std::string tooLong(260 - folder.size(), 'l');
    const std::string fitting(257 - folder.size(), 'f');                                // its copy "E:\B\d\..." has 259
    const std::string longFolder = std::string(127, 'a') + "/" + std::string(128, 'b'); // "S:\d\" + 255
    Write("d/" + tooLong);
    Write("d/" + fitting);
    Write("d/" + longFolder + "/x.txt");
    Write("d/" + longFolder + "/y.txt");
    Run();
    // Each file is counted, and named once: no line for the folders on the way.
    EXPECT_EQ(run.Totals().Errors, 3u);
    EXPECT_TRUE(InDest("B/d/" + fitting));
    EXPECT_FALSE(InDest("B/d/" + tooLong));
    const std::string text = LogText();
    EXPECT_NE(text.find("    *** Error: Path too long (Copy): " + tooLong + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/x.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/y.txt\n"), std::string::npos) << text;
    // The over-long folder produces no directory error; only its two files are named, and the
    // count stays at three errors.
    EXPECT_EQ(text.find("Could not create directory"), std::string::npos) << text;
    EXPECT_NE(text.find("(1 of 4 files copied)"), std::string::npos) << text;
}

// A proxy password typed in for one run logs on through the proxy but never lands in the task,
// which the editor may save afterwards.
TEST_F(BackupRunTest, AskedProxyPasswordStaysOutOfTheTask)
{
    TFtpPeer peer;
    ASSERT_TRUE(peer.Start());
    TPeerProcess proxy;
    // The proxy (type 2) forwards to the peer with the peer's own login. It expects the proxy
    // login fw/fwpass, while the task stores only the proxy user, so the run has to ask for the
    // password.
    ASSERT_TRUE(proxy.Start("ftp_proxy.py",
                            {"--type", "2", "--upstream-port", std::to_string(peer.Port()), "--user", TFtpPeer::User,
                             "--password", TFtpPeer::Password, "--proxy-user", "fw", "--proxy-password", "fwpass"}));
    Write("a/one.txt", "first");
    AddSource("S:\\a");
    UseFtpDestination(peer);
    task.Ftp.Proxy.ProxyType = 2;
    task.Ftp.Proxy.Server = "127.0.0.1";
    task.Ftp.Proxy.Port = proxy.Port();
    task.Ftp.Proxy.Username = "fw";
    task.DestMode = DestZipFile;
    task.ZipName = "Set";
    runDialogs.Password = "fwpass";
    ASSERT_TRUE(Run(EndWaitForUser)) << LogText();
    EXPECT_EQ(runDialogs.Asked.size(), 1u);
    EXPECT_TRUE(fs::exists(peer.Root() / "Set.zip"));
    // The typed password reached the proxy, yet the task's field stays empty.
    EXPECT_TRUE(task.Ftp.Proxy.Password.empty());
}

TEST_F(BackupRunTest, ZipRunToFtpUploadsTheArchiveAndTheStamp)
{
    TFtpPeer peer;
    ASSERT_TRUE(peer.Start());
    Write("a/one.txt", "first");
    Write("a/sub/two.txt", "second");
    AddSource("S:\\a");
    UseFtpDestination(peer);
    task.Ftp.SubDir = "up/zips";
    task.DestMode = DestZipFile;
    task.ZipName = "Set";
    task.SetBackupMethod(MethodFull);
    ASSERT_TRUE(Run()) << LogText();
    EXPECT_EQ(run.Totals().Copied, 2u);
    const fs::path archive = peer.Root() / "up/zips/Set.zip";
    ASSERT_TRUE(fs::exists(archive));
    if (RequirePeer("unzip")) {
        EXPECT_EQ(Shell("unzip -t '" + archive.string() + "'"), 0);
    }

    // A separate client logs on to the peer to check that the stamp was uploaded beside the
    // archive in up/zips.
    TExtFtp ftp;
    ftp.Host = "127.0.0.1";
    ftp.Port = peer.Port();
    ftp.Username = TFtpPeer::User;
    ftp.Password = TFtpPeer::Password;
    ASSERT_TRUE(ftp.Connect());
    ASSERT_TRUE(ftp.ChangeDir("up/zips"));
    EXPECT_GT(ReadFtpTimeStamp(ftp), 0);
    ftp.Disconnect();

    // A server that is gone fails the destination and touches nothing.
    peer.Stop();
    // With the peer stopped, the run fails on the connection, logs the server's address, and still
    // runs "post".
    EXPECT_FALSE(Run());
    EXPECT_EQ(run.Totals().EndText, "Connection to FTP server failed");
    EXPECT_NE(LogText().find("    *** FTP-Server: ftp://127.0.0.1:"), std::string::npos);
    EXPECT_EQ(commands.back(), "post");
}

// The lock of a server folder lies in the user's home. Whatever another user could have put
// in its place, or a folder others may write in, stops the run with an error that says why:
// nothing goes to the server unlocked, where a clean-up might delete beside it.
TEST_F(BackupRunTest, AnFtpRunNeverGoesOnUnlocked)
{
    TFtpPeer peer;
    ASSERT_TRUE(peer.Start());
    Write("a/one.txt", "first");
    AddSource("S:\\a");
    UseFtpDestination(peer);
    TEnvGuard env;
    // HOME points into the test folder, so the lock folder is looked for below it and the user's
    // real home is left alone.
    env.Set("HOME", temp.Host("home"));
    const std::string lockDir = temp.Host("home/.local/state/tessaro");
    fs::create_directories(temp.Host("home/.local/state"));
    fs::create_directories(temp.Host("elsewhere"));
    // Returns a planting step that makes the lock folder with the given permissions and owner.
    // perms and owner are copied into it, because it runs after folder() has returned.
    const auto folder = [&](fs::perms perms, uid_t owner) {
        return [&, perms, owner] {
            fs::create_directory(lockDir);
            fs::permissions(lockDir, perms);
            EXPECT_EQ(chown(lockDir.c_str(), owner, owner), 0);
        };
    };
    // Each entry plants something at the lock path, paired with the end of the message the run
    // must give for it.
    const struct
    {
        std::function<void()> Plant;
        const char* Why;
    } planted[] = {
        {[&] { fs::create_directory_symlink(temp.Host("elsewhere"), lockDir); }, " is a symbolic link"},
        {[&] { temp.WriteHostFile("home/.local/state/tessaro", ""); }, " is not a folder"},
        {folder(fs::perms::owner_all, 4321), " belongs to another user"},
        {folder(fs::perms::all, getuid()), " can be written by other users"},
    };
    for (const auto& place : planted) {
        SCOPED_TRACE(place.Why);
        fs::remove_all(lockDir);
        place.Plant();
        EXPECT_FALSE(Run());
        const std::string why = "The run cannot be locked: " + lockDir + place.Why;
        EXPECT_EQ(run.Totals().EndText, why);
        EXPECT_NE(LogText().find("    *** " + why + "\n"), std::string::npos) << LogText();
        // Neither the server nor the symbolic link's target may receive anything when the lock is
        // refused.
        EXPECT_TRUE(fs::is_empty(peer.Root()));
        EXPECT_TRUE(fs::is_empty(temp.Host("elsewhere")));
    }
    // Once it is the user's alone again, the run locks and copies.
    fs::remove_all(lockDir);
    EXPECT_TRUE(Run()) << LogText();
    EXPECT_EQ(peer.ReadFile("a/one.txt"), "first");
    // The folder the run makes for itself grants all access to its owner and none to anyone else.
    EXPECT_EQ(fs::status(lockDir).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(BackupRunTest, StartButtonAsksBeforeItRuns)
{
    Write("a/f.txt");
    AddSource("S:\\a");
    int saved = 0;
    bool saveHappens = true;
    // Counts save attempts and reports whether a file was written, as chosen by each case.
    run.SaveTask = [&] {
        ++saved;
        return saveHappens;
    };
    // One row per start: whether the task deletes its source files, whether it is new (no file
    // name), the answers queued for the prompts, and whether the run and how many saves are
    // expected.
    struct Case
    {
        bool deleteFile;
        bool newTask;
        std::vector<int> answers;
        bool runs;
        int saves;
        bool saveHappens = true;
    } cases[] = {
        {true, false, {MrNo}, false, 0},
        {true, false, {MrYes}, true, 0},
        {false, true, {MrCancel}, false, 0},
        {false, true, {MrNo}, true, 0},
        {false, true, {MrYes}, true, 1},
        {true, true, {MrYes, MrYes, MrNo}, false, 0}, // the second warning, before saving
        {false, true, {MrYes}, false, 1, false},      // "Yes", and then no file was written
    };
    for (const Case& c : cases) {
        saveHappens = c.saveHappens;
        task.DeleteFile = c.deleteFile;
        task.FileName = c.newTask ? "" : "L:\\daily.buj";
        commands.clear();
        saved = 0;
        for (int answer : c.answers) {
            dialogs.QueueAnswer(answer);
        }
        run.StartBtnClick();
        EXPECT_EQ(!commands.empty(), c.runs) << c.deleteFile << c.newTask;
        EXPECT_EQ(saved, c.saves);
        // Every queued answer must be used, so each case proves exactly how many prompts were
        // shown.
        EXPECT_EQ(dialogs.PendingAnswers(), 0u);
        Write("a/f.txt"); // DeleteFile may have taken it
    }
}

TEST_F(BackupRunTest, StartButtonNamesTheArchive)
{
    Write("a/f.txt");
    AddSource("S:\\a");
    task.DestMode = DestZipFile;
    // With no zip name in the task, the name is asked for; the empty Input cancels, so no command
    // runs.
    EXPECT_FALSE(run.StartBtnClick()); // no name typed
    EXPECT_TRUE(commands.empty());
    runDialogs.Input = "Weekly.tar";
    // "Weekly.tar" is typed, but the archive is expected as Weekly.zip.
    EXPECT_TRUE(run.StartBtnClick());
    EXPECT_TRUE(InDest("B/Weekly.zip"));

    task.ZipName = "Fixed";
    // With a fixed name, the run only asks for confirmation, naming the archive after "\r".
    dialogs.QueueAnswer(MrYes);
    EXPECT_TRUE(run.StartBtnClick());
    EXPECT_EQ(dialogs.LastText(), "Backup to Zip file:\rFixed.zip");
    EXPECT_TRUE(InDest("B/Fixed.zip"));

    task.DestMode = DestOneDirectory;
    // A destination at the root of the drive that holds the source is refused before anything
    // runs.
    task.Destination = "S:\\";
    EXPECT_FALSE(run.StartBtnClick());
    EXPECT_NE(dialogs.LastText().find("root directory of the same drive"), std::string::npos);
}

// The whole log of a run, line by line, against the golden file (times masked).
TEST_F(BackupRunTest, LogOfAWholeRunMatchesTheGoldenFile)
{
    Write("src/top.txt");
    Write("src/sub/inner.txt");
    AddSource("S:\\src");
    task.DestMode = DestDrivesSeparated;
    task.SetBackupMethod(MethodFull);
    EXPECT_TRUE(run.StartBtnClick());

    // Keeps the "==> Start: " or "==> End: " text and " - Backup task", and replaces only the time
    // between them with "<time>".
    std::string text = std::regex_replace(LogText(), std::regex("(==> (Start|End): ).*( - Backup task)"), "$1<time>$3");
    // Paths are shown as host paths, below the test's folder.
    text = ReplaceText(text, temp.Host(""), "<tmp>/");
    std::ifstream golden(std::string(TESSARO_SOURCE_DIR) + "/tests/tasks/BackupRunGolden.log");
    std::stringstream expected;
    expected << golden.rdbuf();
    std::istringstream got(text);
    std::istringstream want(expected.str());
    std::string gotLine;
    std::string wantLine;
    int number = 0;
    // Walks the golden lines: a log that is too short stops at the first missing line. Each
    // differing line is reported with its number, and any line left over afterwards fails as
    // extra.
    while (std::getline(want, wantLine)) {
        ++number;
        ASSERT_TRUE(std::getline(got, gotLine)) << "log ends before line " << number;
        EXPECT_EQ(gotLine, wantLine) << "line " << number;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "extra line: " << gotLine;
}

} // namespace
