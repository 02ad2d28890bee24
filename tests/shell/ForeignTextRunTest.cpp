// What others can write decides nothing: text found in a destination, and the characters of
// a folder's name, are taken as what they are and never lead a batch run elsewhere.

#include "ProgramRun.h"
#include "tasks/BackupTemporary.h"
#include "tasks/TaskModel.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A work record that someone else wrote into the destination (a shared stick, a share)
// names folders outside it: absolute, through "..", through a link planted inside it.
// The run acts on none of them, says so once and ends with a warning.
TEST_F(Program, AWorkRecordNeverLeadsOutOfTheDestination)
{
    folder.WriteHostFile("source/a.txt", "a");
    WriteExampleTask(folder);
    const std::string temporary = ".tessaro-0123456789abcdef.part";
    fs::create_directories(folder.Host("outside/empty"));
    fs::create_directories(folder.Host("victim"));
    folder.WriteHostFile("victim/" + temporary, "someone's");
    fs::create_directories(folder.Host("linked/target"));
    fs::create_directories(folder.Host("dest/sub"));
    fs::create_directory_symlink(folder.Host("linked"), folder.Host("dest/sub/lnk"));
    folder.WriteHostFile("dest/.tessaro-work", "Tessaro work record 1\nM " + folder.Host("outside/empty") +
                                                   "\nW sub/../../victim\nM sub/lnk/target\nM sub\\lnk\\target\n"
                                                   "M ..\\outside\\empty\nW \\" +
                                                   folder.Host("victim").substr(1) + "\n");

    std::string output;
    EXPECT_EQ(RunProgram(folder, "-force -quiet -log:2 '" + folder.Host("task.buj") + "'", output), 1) << output;
    EXPECT_TRUE(fs::exists(folder.Host("outside/empty")));
    EXPECT_EQ(folder.ReadHostFile("victim/" + temporary), "someone's");
    EXPECT_TRUE(fs::exists(folder.Host("linked/target")));
    EXPECT_TRUE(fs::is_symlink(folder.Host("dest/sub/lnk")));
    EXPECT_TRUE(fs::exists(folder.Host("dest/a.txt")));
    EXPECT_FALSE(fs::exists(folder.Host("dest/.tessaro-work")));
    const std::string log = folder.ReadHostFile("config/Tessaro/tessaro.log");
    EXPECT_EQ(CountOf(log, "    *** The work record names folders outside the backup, left alone: " +
                               folder.Host("dest/.tessaro-work") + "\n"),
              1u)
        << log;
    EXPECT_EQ(log.find("Removed what an interrupted run left"), std::string::npos) << log;
}

namespace {

// A first backup of a source holding the user's own ".tessaro-work" beside "a.txt"; the
// command line of the backup.
std::string BackUpAUsersWorkRecordName(const TTempFolder& folder)
{
    folder.WriteHostFile("source/.tessaro-work", "mine");
    folder.WriteHostFile("source/a.txt", "a");
    WriteExampleTask(folder);
    const std::string run = "-force -quiet -log:2 '" + folder.Host("task.buj") + "'";
    std::string output;
    EXPECT_EQ(RunProgram(folder, run, output), 0) << output;
    EXPECT_EQ(folder.ReadHostFile("dest/.tessaro-work"), "mine");
    return run;
}

} // namespace

// Such a record under a later name of the record (beside a user's file that holds the first
// one) is named in the warning by its own name.
TEST_F(Program, TheWarningNamesTheWorkRecordThatLeadsOut)
{
    const std::string run = BackUpAUsersWorkRecordName(folder);
    std::string output;
    fs::create_directories(folder.Host("outside/empty"));
    folder.WriteHostFile("dest/.tessaro-work.2", "Tessaro work record 1\nM " + folder.Host("outside/empty") + "\n");
    fs::remove(folder.Host("config/Tessaro/tessaro.log"));

    EXPECT_EQ(RunProgram(folder, run, output), 1) << output;
    EXPECT_TRUE(fs::exists(folder.Host("outside/empty")));
    EXPECT_EQ(folder.ReadHostFile("dest/.tessaro-work"), "mine");
    const std::string log = folder.ReadHostFile("config/Tessaro/tessaro.log");
    EXPECT_EQ(CountOf(log, "    *** The work record names folders outside the backup, left alone: " +
                               folder.Host("dest/.tessaro-work.2") + "\n"),
              1u)
        << log;
    EXPECT_EQ(CountOf(log, "The work record names folders outside"), 1u) << log;
}

// A user's own file named as the work record is a file of the backup like any other: it is
// backed up, kept when its source is gone, and restored. The program knows its record by
// what the record holds, and takes the next free name for it.
TEST_F(Program, AUsersFileNamedAsTheWorkRecordIsBackedUpAndRestored)
{
    const std::string run = BackUpAUsersWorkRecordName(folder);
    std::string output;

    // Gone from the source, its copy stays while a run writes its record beside it, and the
    // record a killed run left under the next name is found and acted on.
    fs::remove(folder.Host("source/.tessaro-work"));
    folder.WriteHostFile("source/b.txt", "b");
    fs::create_directories(folder.Host("dest/left"));
    folder.WriteHostFile("dest/left/.tessaro-0123456789abcdef.part", "half");
    folder.WriteHostFile("dest/.tessaro-work.1", "Tessaro work record 1\nT 01234567\nM left\n");
    EXPECT_EQ(RunProgram(folder, run, output), 0) << output;
    EXPECT_EQ(folder.ReadHostFile("dest/.tessaro-work"), "mine");
    EXPECT_EQ(folder.ReadHostFile("dest/b.txt"), "b");
    EXPECT_FALSE(fs::exists(folder.Host("dest/left")));
    EXPECT_FALSE(fs::exists(folder.Host("dest/.tessaro-work.1")));

    WriteRestoreTask(folder, "back.rsj", "dest", "restored");
    EXPECT_EQ(RunProgram(folder, "-restore -quiet -log:18 '" + folder.Host("back.rsj") + "'", output), 0) << output;
    EXPECT_EQ(folder.ReadHostFile("restored/.tessaro-work"), "mine");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), "a");
}

// In one directory the top of the source is the folder the record lies in: the user's
// ".tessaro-work" there is copied under its name in every run, also where the run wrote its
// record first (a folder's subfolders come before its own files). The record moves to the
// next free name and is gone when the run is done.
TEST_F(Program, AUsersWorkRecordNameBesideTheRecordIsBackedUpEveryRun)
{
    WriteExampleTask(folder);
    fs::create_directories(folder.Host("source/sub"));
    const std::string run = "-force -quiet -log:2 '" + folder.Host("task.buj") + "'";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const std::string mine = "mine " + std::to_string(round);
        folder.WriteHostFile("source/.tessaro-work", mine);
        fs::last_write_time(folder.Host("source/.tessaro-work"),
                            fs::file_time_type::clock::from_sys(
                                std::chrono::sys_seconds(std::chrono::seconds(1700000000 + round * 100))));
        folder.WriteHostFile("source/sub/s" + std::to_string(round) + ".txt", "made in a subfolder first");
        fs::remove(folder.Host("config/Tessaro/tessaro.log"));
        std::string output;
        EXPECT_EQ(RunProgram(folder, run, output), 0) << output;
        const std::string log = folder.ReadHostFile("config/Tessaro/tessaro.log");
        EXPECT_NE(log.find("      Copy: .tessaro-work\n"), std::string::npos) << log;
        EXPECT_NE(log.find("  Status: OK (2 of " + std::to_string(round + 1) + " files copied)"), std::string::npos)
            << log;
        EXPECT_EQ(folder.ReadHostFile("dest/.tessaro-work"), mine);
        for (int index = 1; index < WorkRecordNames; ++index) {
            EXPECT_FALSE(fs::exists(folder.Host("dest/" + WorkRecordNameAt(index))));
        }
    }
}

// A user's files named like the program's temporaries or the security copies of earlier
// versions are files like any other: backed up, left alone by the next run, and restored.
TEST_F(Program, AUsersFilesNamedLikeTemporariesAreBackedUpAndRestored)
{
    const std::vector<std::string> names = {".tessaro-0123456789abcdef.part", ".~a.txt.1.tsbak"};
    folder.WriteHostFile("source/a.txt", "a");
    for (const std::string& name : names) {
        folder.WriteHostFile("source/" + name, "mine: " + name);
    }
    WriteExampleTask(folder);
    const std::string run = "-force -quiet -log:2 '" + folder.Host("task.buj") + "'";
    std::string output;
    EXPECT_EQ(RunProgram(folder, run, output), 0) << output;
    folder.WriteHostFile("source/b.txt", "b"); // the next run writes its record
    EXPECT_EQ(RunProgram(folder, run, output), 0) << output;
    const std::string log = folder.ReadHostFile("config/Tessaro/tessaro.log");
    EXPECT_EQ(log.find("Removed what an interrupted run left"), std::string::npos) << log;
    EXPECT_EQ(log.find("Previous version put back"), std::string::npos) << log;

    WriteRestoreTask(folder, "back.rsj", "dest", "restored");
    EXPECT_EQ(RunProgram(folder, "-restore -quiet -log:18 '" + folder.Host("back.rsj") + "'", output), 0) << output;
    for (const std::string& name : names) {
        EXPECT_EQ(folder.ReadHostFile("dest/" + name), "mine: " + name);
        EXPECT_EQ(folder.ReadHostFile("restored/" + name), "mine: " + name);
    }
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), "a");
}

// A placeholder's value is one literal part of one argument, whatever characters the
// folder's name holds: a quote neither vanishes nor splits the argument, also where the
// argument is the program itself, and a placeholder in the name stays as it is.
TEST_F(Program, APlaceholderReachesTheCommandAsOneArgument)
{
    folder.WriteHostFile("source/a.txt", "a");
    folder.WriteHostFile("args.sh",
                         "#!/bin/sh\nfor arg; do printf '%s\\n' \"$arg\"; done >'" + folder.Host("args.txt") + "'\n");
    fs::permissions(folder.Host("args.sh"), fs::perms::owner_all);
    for (const std::string dest : {"d say \"hi\" \"and more", "logs %sysdir% %Dest% old"}) {
        SCOPED_TRACE(dest);
        fs::remove(folder.Host("before-ran"));
        fs::create_directories(folder.Host(dest));
        folder.WriteHostFile(dest + "/before.sh", "#!/bin/sh\n: >'" + folder.Host("before-ran") + "'\n");
        fs::permissions(folder.Host(dest + "/before.sh"), fs::perms::owner_all);
        WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
            task.Destination = folder.Win(dest);
            task.PreCommand = "%dest%/before.sh";
            task.PreWait = CommandEnabledBit;
            task.PostCommand = "\"" + folder.Host("args.sh") + "\" \"%dest%\" %DEST%/x \"in %dest% too\"";
            task.PostWait = CommandEnabledBit;
        });
        std::string output;
        EXPECT_EQ(RunProgram(folder, "-force -quiet -log:2 '" + folder.Host("task.buj") + "'", output), 0) << output;
        EXPECT_TRUE(fs::exists(folder.Host(dest + "/a.txt")));
        EXPECT_TRUE(fs::exists(folder.Host("before-ran"))) << folder.ReadHostFile("config/Tessaro/tessaro.log");
        const std::string host = folder.Host(dest);
        EXPECT_EQ(folder.ReadHostFile("args.txt"), host + "\n" + host + "/x\nin " + host + " too\n")
            << folder.ReadHostFile("config/Tessaro/tessaro.log");
    }
}
