// What a run started by cron or a script says, and what it does with what a Linux user
// writes: the program itself with HOME and PATH alone, no display, no session folder.

#include "ProgramRun.h"
#include "ReadOnlyFolder.h"
#include "foundation/DateUtils.h"
#include "peers/FtpPeer.h"
#include "tasks/Settings.h"
#include "tasks/TaskModel.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// As RunFromCron, without waiting: the process to wait for. Its standard output and error
// go to output when given (as cron reads them, through a pipe), else nowhere.
pid_t StartFromCron(const TTempFolder& folder, const std::string& args, int output = -1)
{
    const std::string command = "cd '" + folder.Host() + "' && exec env -i HOME='" + folder.Host("home") +
                                "' PATH=/usr/bin:/bin '" + ProgramFile() + "' " + args +
                                (output < 0 ? " >/dev/null 2>&1" : "");
    const pid_t pid = fork();
    if (pid == 0) {
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Everything in the pipe now; ended tells whether no writer holds it any more (its end).
std::string ReadWithoutWaiting(int pipe, bool& ended)
{
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipe, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ended = n == 0;
    return text;
}

int ExitStatusOf(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (two minutes at most) for a file that another process makes.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 12000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(path);
}

// True while the process waits for the lock of the file (a blocked flock, as /proc/locks
// lists it: "1: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF").
bool WaitsForLockOf(pid_t pid, const std::string& file)
{
    struct stat st = {};
    if (stat(file.c_str(), &st) != 0) {
        return false;
    }
    const std::string inode = ":" + std::to_string(st.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string arrow, kind, advisory, access, owner, device;
        words >> arrow >> kind >> advisory >> access >> owner >> device;
        if (arrow == "->" && kind == "FLOCK" && owner == std::to_string(pid) && device.ends_with(inode)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Commands as a Linux user writes them, on a fresh install whose task folder does not exist
// yet: a quoted host path and a program on PATH run (in the home folder); one that fails
// leaves the run with a warning, and exit status 1 tells the script.
TEST_F(Program, CommandsAsALinuxUserWritesThemRunFromCron)
{
    folder.WriteHostFile("source/report.txt", "r");
    std::filesystem::create_directories(folder.Host("my tools"));
    folder.WriteHostFile("my tools/before.sh", "#!/bin/sh\npwd > '" + folder.Host("before-ran") + "'\n");
    std::filesystem::permissions(folder.Host("my tools/before.sh"), std::filesystem::perms::owner_all);
    WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
        task.PreCommand = "\"" + folder.Host("my tools/before.sh") + "\"";
        task.PostCommand = "false";
        task.PreWait = task.PostWait = CommandEnabledBit;
    });
    std::string errors;
    EXPECT_EQ(RunFromCron(folder, "-force -log:2 task.buj", errors), 1) << errors << CronLog(folder);
    EXPECT_EQ(folder.ReadHostFile("before-ran"), folder.Host("home") + "\n");
    EXPECT_TRUE(std::filesystem::exists(folder.Host("dest/report.txt")));
    EXPECT_NE(CronLog(folder).find("  ## Error executing: false -> Returned errorlevel = 1\n"), std::string::npos)
        << CronLog(folder);
    // The error output names the command, then tells how the run ended: with the warning
    // that its exit status tells, in the log as well.
    const std::string status = " - Backup task: task.buj\n  Status: 1 Warnings on backup! (1 of 1 files copied)\n";
    const std::size_t failed = errors.find("  ## Error executing: false -> Returned errorlevel = 1\n");
    ASSERT_NE(failed, std::string::npos) << errors;
    EXPECT_NE(errors.find(status, failed), std::string::npos) << errors;
    EXPECT_NE(CronLog(folder).find(status), std::string::npos) << CronLog(folder);
    EXPECT_EQ(CronLog(folder).find("Status: OK"), std::string::npos) << CronLog(folder);

    // A command after the run that is not found is no more an OK run than one that fails.
    WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
        task.PostCommand = "no-such-program";
        task.PostWait = CommandEnabledBit;
    });
    EXPECT_EQ(RunFromCron(folder, "-force task.buj", errors), 1) << errors;
    EXPECT_EQ(errors.find("  ## External program not found: no-such-program\n"), 0u) << errors;
    EXPECT_NE(errors.find("  Status: 1 Warnings on backup! (0 of 1 files copied)\n"), std::string::npos) << errors;
}

// A folder on the server that the run cannot enter, or a server that will not say where the
// run stands, fails the run with each file it could not send: the status line names the
// errors and the exit status is 2, as for a local folder that cannot be made.
TEST_F(Program, AnFtpFolderTheRunCannotReachFailsTheRun)
{
    TFtpPeer peer;
    ASSERT_TRUE(peer.Start({"--refuse-cwd", "private"}));
    const uint16_t port = peer.Port();
    std::filesystem::create_directories(folder.Host("source/private"));
    folder.WriteHostFile("source/a.txt", "a");
    folder.WriteHostFile("source/private/b.txt", "b");
    WriteExampleTask(folder, true, "", "", [&](TBackupTask& task) {
        task.DestMode = DestCloneOfSource;
        task.FtpBackup = true;
        peer.FillLogin(task.Ftp);
        task.Ftp.Passive = true;
    });
    std::string errors;
    EXPECT_EQ(RunFromCron(folder, "-force task.buj", errors), 2) << errors;
    EXPECT_NE(errors.find("    *** Error changing directory on FTP server: " + folder.Host("source/private") + "\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("    *** Error: FTP write failed (Copy): private/b.txt\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("  Status: 1 Error on backup (1 of 2 files copied)\n"), std::string::npos) << errors;
    const auto filesOnServer = [&peer] {
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(peer.Root())) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        return files;
    };
    const std::string copies = folder.Host("source").substr(1);
    EXPECT_EQ(peer.ReadFile(copies + "/a.txt"), "a");
    EXPECT_EQ(filesOnServer(), 1u);
    std::filesystem::remove_all(peer.Root() / copies.substr(0, copies.find('/')));

    peer.Stop();
    ASSERT_TRUE(peer.Start({"--refuse-pwd"}, port));
    folder.WriteHostFile("source/a.txt", "changed");
    EXPECT_EQ(RunFromCron(folder, "-force task.buj", errors), 2) << errors;
    EXPECT_NE(errors.find("  Status: 1 Error on backup (0 of 0 files copied)\n"), std::string::npos) << errors;
    EXPECT_EQ(filesOnServer(), 0u);
}

// What a command writes, however much, costs the run a few MiB of memory at most and the log
// its first and last 64 KiB, with a line that says how much lay between.
TEST_F(Program, ACommandsOutputIsBoundedInMemoryAndInTheLog)
{
    folder.WriteHostFile("source/a.txt", "a");
    folder.WriteHostFile("flood.sh", "#!/bin/sh\nyes 'line of output' | head -c 134217728\necho last\n");
    std::filesystem::permissions(folder.Host("flood.sh"), std::filesystem::perms::owner_all);
    // The peak resident size of a run whose command after it is given (kB); -1 when it failed.
    const auto peakOfRunWith = [&](const std::string& command) -> long {
        WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
            task.PostCommand = command;
            task.PostWait = CommandEnabledBit;
        });
        std::filesystem::remove(folder.Host("home/.config/Tessaro/tessaro.log"));
        const pid_t pid = StartFromCron(folder, "-force -log:2 task.buj");
        int status = 0;
        rusage usage = {};
        const bool ok = wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return ok ? usage.ru_maxrss : -1;
    };
    const long quiet = peakOfRunWith("true");
    const long flooded = peakOfRunWith("\"" + folder.Host("flood.sh") + "\"");
    ASSERT_GT(quiet, 0);
    ASSERT_GT(flooded, 0);
    EXPECT_LT(flooded - quiet, 8 * 1024) << "kB more for 128 MiB of output";
    const std::string log = CronLog(folder);
    EXPECT_LT(log.size(), 256u * 1024) << "bytes of log";
    EXPECT_NE(log.find("\n      line of output\n      line of output\n"), std::string::npos);
    EXPECT_NE(log.find("\n      [134 086 661 bytes left out]\n"), std::string::npos);
    EXPECT_NE(log.find("\n      line of output\n      line of last\n  ## External program succeeded: "),
              std::string::npos);
}

// A backup, a restore and a clean-up that went well say nothing on either output, so that
// cron mails nothing; the log keeps their lines.
TEST_F(Program, RunsThatWentWellSayNothingToCron)
{
    folder.WriteHostFile("source/report.txt", "r");
    WriteExampleTask(folder);
    WriteRestoreTask(folder, "back.rsj", "dest", "restored");
    folder.WriteHostFile("tidy.cuj",
                         "[Cleanup]\nDirectory=" + folder.Win("dest") + "\nMode=0\nTypes=1\nTypeList=tmp\n");
    for (const char* args : {"-force task.buj", "-restore back.rsj", "-clean tidy.cuj", "-force -quiet task.buj",
                             "-restore -quiet back.rsj", "-clean -quiet tidy.cuj"}) {
        std::string errors;
        std::string output;
        EXPECT_EQ(RunFromCron(folder, std::string("-log:50 ") + args, errors, &output), 0) << args << errors;
        EXPECT_EQ(errors, "") << args;
        EXPECT_EQ(output, "") << args;
    }
    EXPECT_EQ(folder.ReadHostFile("restored/report.txt"), "r");
    const std::string log = CronLog(folder);
    EXPECT_EQ(CountOf(log, "  Status: OK (1 of 1 files copied)\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "  Status: OK (0 of 1 files copied)\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "  Status: OK (1 files copied)\n"), 2u) << log;
    EXPECT_EQ(CountOf(log, "  Status: OK (0 files deleted)\n"), 2u) << log;
}

// What a restore and a clean-up left undone reaches the error output whatever the log mode, as
// a backup's problems do: the folder a restore cannot make, the folder a synchronised
// clean-up skips because its origin (an unplugged stick's mount folder) is away.
TEST_F(Program, EveryProblemOfARestoreOrCleanUpReachesCron)
{
    std::filesystem::create_directories(folder.Host("source/stick"));
    folder.WriteHostFile("source/report.txt", "r");
    folder.WriteHostFile("source/stick/photo.jpg", "p");
    WriteExampleTask(folder, false, "", "", [](TBackupTask& task) { task.DestMode = DestDrivesSeparated; });
    std::string errors;
    ASSERT_EQ(RunFromCron(folder, "-force task.buj", errors), 0) << errors;
    std::filesystem::remove_all(folder.Host("source/stick"));
    std::filesystem::create_directories(folder.Host("source/stick"));
    folder.WriteHostFile("sync.cuj", "[Cleanup]\nDirectory=" + folder.Win("dest") + "\nMode=0\nSync=1\n");
    for (const char* quiet : {"", "-quiet "}) {
        EXPECT_EQ(RunFromCron(folder, std::string("-clean ") + quiet + "sync.cuj", errors), 1) << errors;
        EXPECT_NE(errors.find("    *** Could not find directory: \"" + folder.Host("source/stick") + "\"\n"),
                  std::string::npos)
            << quiet << errors;
        EXPECT_NE(errors.find("  Status: 1 directories skipped (0 files deleted)\n"), std::string::npos) << errors;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.Host("dest/LwC" + folder.Host("source/stick/photo.jpg"))));

    folder.WriteHostFile("blocker", "a file where the restore's folder would be");
    WriteRestoreTask(folder, "back.rsj", "dest", "blocker/restored");
    for (const char* quiet : {"", "-quiet "}) {
        EXPECT_EQ(RunFromCron(folder, std::string("-restore ") + quiet + "back.rsj", errors), 2) << errors;
        EXPECT_NE(errors.find("    *** Could not create directory: \"" + folder.Host("blocker/restored") + "\"\n"),
                  std::string::npos)
            << quiet << errors;
    }
}

// A run that ends before it copies says why, with its end lines, in the log and on the error
// output: a command before it that is not found, a refused task, no password for the
// encryption or for the FTP server where nobody can be asked.
TEST_F(Program, ARunThatEndsBeforeItCopiesTellsWhy)
{
    folder.WriteHostFile("source/report.txt", "r");
    struct
    {
        const char* name;
        std::function<void(TBackupTask&)> adjust;
        const char* reason;
        const char* status;
    } cases[] = {
        {"pre",
         [](TBackupTask& task) {
             task.PreCommand = "no-such-program";
             task.PreWait = CommandEnabledBit;
         },
         "  ## External program not found: no-such-program\n", "Command before the run not found"},
        {"empty", [](TBackupTask& task) { task.Sources.clear(); },
         "    *** Unvalid task configuration - Backup task: taskempty.buj\n", "Unvalid task configuration"},
        {"enc",
         [](TBackupTask& task) {
             task.Encrypt = true;
             task.FixPassword = false;
         },
         "    *** No password for the encryption: the task was not run - Backup task: taskenc.buj\n",
         "No password for the encryption"},
        {"ftp",
         [](TBackupTask& task) {
             task.FtpBackup = true;
             task.Ftp.Host = "127.0.0.1";
             task.Ftp.Port = 2121;
             task.Ftp.Username = "anna";
             task.Ftp.Password.clear();
         },
         "    *** FTP-Server: ftp://127.0.0.1:2121/ -> No password for user anna\n", "No password for the FTP server"},
    };
    for (const auto& c : cases) {
        WriteExampleTask(folder, false, c.name, "", c.adjust);
        std::filesystem::remove(folder.Host("home/.config/Tessaro/tessaro.log"));
        std::string errors;
        const std::string task = std::string("task") + c.name + ".buj";
        EXPECT_EQ(RunFromCron(folder, "-force -quiet -log:2 " + task, errors), 2) << errors;
        const std::string ending = " - Backup task: " + task + "\n  Status: " + c.status + " (0 of 0 files copied)\n";
        const std::string log = CronLog(folder);
        const std::size_t start = log.find("  ==> Start: ");
        const std::size_t reason = log.find(c.reason);
        const std::size_t end = log.find(ending);
        EXPECT_LT(start, reason) << log;
        EXPECT_NE(reason, std::string::npos) << log;
        EXPECT_LT(reason, end) << log;
        EXPECT_NE(end, std::string::npos) << log;
        EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
        EXPECT_NE(errors.find(ending), std::string::npos) << errors;
        EXPECT_FALSE(std::filesystem::exists(folder.Host(std::string("dest") + c.name + "/report.txt.gz")));
    }
}

// A command before the run that outlives its wait runs on, but with an output of its own:
// cron, reading the run's output through a pipe, sees its end when the program ends, not
// when the command does.
TEST_F(Program, ACommandLeftRunningNeverHoldsTheBatchOutput)
{
    folder.WriteHostFile("source/report.txt", "r");
    WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
        task.PreCommand = "sh -c \"echo $$ > '" + folder.Host("sleeper") + "'; exec sleep 300\"";
        task.PreWait = CommandEnabledBit | 1; // waited for one second
    });
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t run = StartFromCron(folder, "-force task.buj", pipe[1]);
    close(pipe[1]);
    EXPECT_EQ(ExitStatusOf(run), 1) << "a command that timed out is a warning";
    bool ended = false;
    const std::string output = ReadWithoutWaiting(pipe[0], ended);
    close(pipe[0]);
    EXPECT_TRUE(ended) << "the command left running holds the run's output";
    EXPECT_NE(output.find("  ## Error executing: sh -c "), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(folder.Host("dest/report.txt"))) << "the run went on";
    const int sleeper = std::stoi(folder.ReadHostFile("sleeper"));
    EXPECT_EQ(kill(sleeper, 0), 0) << "the command runs on";
    kill(sleeper, SIGTERM);
}

// Two runs at once where no block can wait beside the log (its folder read-only, the log
// writable): the second run waits for the log at its end, and each run's lines stand whole.
TEST_F(Program, TwoRunsAtOnceWithTheLogFolderReadOnlyEachReachTheLogWhole)
{
    std::filesystem::create_directories(folder.Host("logs"));
    std::filesystem::create_directories(folder.Host("home/.config/Tessaro"));
    folder.WriteHostFile("home/.config/Tessaro/tessaro.ini", "[Config]\nProtDir=" + folder.Win("logs") + "\\\n");
    folder.WriteHostFile("logs/tessaro.log", "");
    folder.WriteHostFile("source/report.txt", "r");
    std::filesystem::create_directories(folder.Host("source2"));
    folder.WriteHostFile("source2/notes.txt", "n");
    ASSERT_EQ(mkfifo(folder.Host("go").c_str(), 0600), 0);
    // A waits in its command before the run, with the log open, until the test lets it go.
    WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
        task.PreCommand = "sh -c \"touch started; read line < go\"";
        task.PreWait = CommandEnabledBit;
    });
    WriteExampleTask(folder, false, "2");
    const TReadOnlyFolder readOnly(folder.Host("logs"));
    if (!readOnly.Holds()) {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    const pid_t first = StartFromCron(folder, "-force -log:2 -taskdir:'" + folder.Host() + "' task.buj");
    ASSERT_TRUE(WaitForFile(folder.Host("started")));
    const pid_t second = StartFromCron(folder, "-force -log:2 task2.buj");
    // B has ended, or waits for the log at its end: A writes on and lets it go.
    int secondStatus = -1;
    for (int i = 0; i < 12000 && !WaitsForLockOf(second, folder.Host("logs/tessaro.log")); ++i) {
        int status = 0;
        if (waitpid(second, &status, WNOHANG) == second) {
            secondStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(folder.Host("go")) << "go\n";
    EXPECT_EQ(ExitStatusOf(first), 0);
    if (secondStatus < 0) {
        secondStatus = ExitStatusOf(second);
    }
    EXPECT_EQ(secondStatus, 0);

    const std::string log = folder.ReadHostFile("logs/tessaro.log");
    const std::size_t startOfB = log.find("Tessaro (Vers. ", log.find("Tessaro (Vers. ") + 1);
    ASSERT_NE(startOfB, std::string::npos) << log;
    const std::string a = log.substr(0, startOfB);
    const std::string b = log.substr(startOfB);
    EXPECT_EQ(CountOf(log, "Tessaro (Vers. "), 2u) << log;
    for (const auto& [block, task] : {std::pair{a, "task.buj"}, std::pair{b, "task2.buj"}}) {
        EXPECT_EQ(block.rfind("Tessaro (Vers. ", 0), 0u) << log;
        EXPECT_EQ(CountOf(block, "  ==> Start: "), 1u) << log;
        EXPECT_NE(block.find(" - Backup task: " + std::string(task) + "\n  Status: OK (1 of 1 files copied)\n\n"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(block.ends_with("files copied)\n\n")) << log;
    }
}

// A batch run from cron names its problems on the error output at the default log mode
// (logging off), so that cron mails them; a run that went well says nothing.
TEST_F(Program, ABatchRunFromCronNamesItsProblems)
{
    folder.WriteHostFile("source/report.txt", "r");
    WriteExampleTask(folder);
    std::string errors;
    EXPECT_EQ(RunFromCron(folder, "-force task.buj", errors), 0) << errors;
    EXPECT_EQ(errors, "");
    std::filesystem::remove_all(folder.Host("source"));
    EXPECT_EQ(RunFromCron(folder, "-force task.buj", errors), 2);
    EXPECT_NE(errors.find("    *** Path \"" + folder.Host("source") + "\" not found!\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" - Backup task: task.buj\n  Status: 1 Error on backup (0 of 0 files copied)\n"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(folder.Host("home/.config/Tessaro/tessaro.log"))) << "the log stays off";
}

// A start that needs a display ends at once where there is none, with a message and exit
// status 2, also where an automatic task at a set time would keep it waiting in the tray.
TEST_F(Program, AStartFromCronThatNeedsADisplayEndsAtOnce)
{
    WriteExampleTask(folder);
    const TTimeStampPair today = DateTimeToTimeStamp(Now());
    std::filesystem::create_directories(folder.Host("home/.config/Tessaro"));
    folder.WriteHostFile("home/.config/Tessaro/tessaro.ini",
                         "[Config]\nStartup=0\nTaskCount=1\n[AutoTask0]\nName=" + folder.Win("task.buj") +
                             "\nMode=3\nLastDate=" + std::to_string(today.Date) +
                             "\nLastTime=0\nBackupDate=" + std::to_string(today.Date + 1) + "\nBackupTime=0\n");
    std::string errors;
    EXPECT_EQ(RunFromCron(folder, "-frce task.buj", errors), 2);
    EXPECT_EQ(errors, "Unknown option ignored: -frce\nTessaro: The task editor needs a display.\n");
    EXPECT_EQ(RunFromCron(folder, "task.buj", errors), 2);
    EXPECT_EQ(errors, "Tessaro: The task editor needs a display.\n");
    EXPECT_EQ(RunFromCron(folder, "-protocol", errors), 2);
    EXPECT_EQ(errors, "Tessaro: The log viewer needs a display.\n");
    EXPECT_FALSE(std::filesystem::exists(folder.Host("dest/report.txt"))) << "nothing ran";
}

// Run A (from the desktop, say) writes the log while run B of the same user, from cron,
// fails: B's lines reach the log a person reads, whole, after A's.
TEST_F(Program, TwoRunsAtOnceBothReachTheLog)
{
    folder.WriteHostFile("source/report.txt", "r");
    ASSERT_EQ(mkfifo(folder.Host("go").c_str(), 0600), 0);
    // A waits in its command before the run, with the log open, until the test lets it go.
    WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
        task.PreCommand = "sh -c \"touch started; read line < go\"";
        task.PreWait = CommandEnabledBit;
    });
    WriteExampleTask(folder, false, "2"); // its source is missing
    const pid_t first = StartFromCron(folder, "-force -log:2 -taskdir:'" + folder.Host() + "' task.buj");
    ASSERT_TRUE(WaitForFile(folder.Host("started")));
    std::string errors;
    EXPECT_EQ(RunFromCron(folder, "-force -log:2 task2.buj", errors), 2) << errors;
    std::ofstream(folder.Host("go")) << "go\n";
    EXPECT_EQ(ExitStatusOf(first), 0);

    const std::string log = CronLog(folder);
    const std::size_t endOfA = log.find("Backup task: task.buj\n  Status: OK (1 of 1 files copied)\n\n");
    const std::size_t startOfB = log.find("Tessaro (Vers. ", log.find("Tessaro (Vers. ") + 1);
    ASSERT_NE(endOfA, std::string::npos) << log;
    ASSERT_NE(startOfB, std::string::npos) << log;
    EXPECT_LT(endOfA, startOfB) << log;
    const std::string b = log.substr(startOfB);
    EXPECT_NE(b.find("  ==> Start: "), std::string::npos) << log;
    EXPECT_NE(b.find(" - Backup task: task2.buj\n"), std::string::npos) << log;
    EXPECT_NE(b.find("    *** Path \"" + folder.Host("source2") + "\" not found!\n"), std::string::npos) << log;
    EXPECT_NE(b.find("  Status: 1 Error on backup (0 of 0 files copied)\n\n"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "Tessaro (Vers. "), 2u) << log;
}
