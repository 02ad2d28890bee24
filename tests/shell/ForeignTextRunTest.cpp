// What others can write decides nothing: text found in a destination, and the characters of
// a folder's name, are taken as what they are and never lead a batch run elsewhere.

#include "ProgramRun.h"
#include "tasks/TaskModel.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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

// A placeholder's value is one literal part of one argument, whatever characters the
// folder's name holds: a quote neither vanishes nor splits the argument.
TEST_F(Program, APlaceholderReachesTheCommandAsOneArgument)
{
    folder.WriteHostFile("source/a.txt", "a");
    const std::string dest = "d say \"hi\" \"and more";
    folder.WriteHostFile("args.sh",
                         "#!/bin/sh\nfor arg; do printf '%s\\n' \"$arg\"; done >'" + folder.Host("args.txt") + "'\n");
    fs::permissions(folder.Host("args.sh"), fs::perms::owner_all);
    WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
        task.Destination = folder.Win(dest);
        task.PostCommand = "\"" + folder.Host("args.sh") + "\" \"%dest%\" %DEST%/x \"in %dest% too\"";
        task.PostWait = CommandEnabledBit;
    });
    std::string output;
    EXPECT_EQ(RunProgram(folder, "-force -quiet -log:2 '" + folder.Host("task.buj") + "'", output), 0) << output;
    EXPECT_TRUE(fs::exists(folder.Host(dest + "/a.txt")));
    const std::string host = folder.Host(dest);
    EXPECT_EQ(folder.ReadHostFile("args.txt"), host + "\n" + host + "/x\nin " + host + " too\n")
        << folder.ReadHostFile("config/Tessaro/tessaro.log");
}
