#include "foundation/ExternalProgram.h"

#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// A shell script in the folder, executable.
void WriteScript(const TTempFolder& folder, const std::string& name, const std::string& body)
{
    folder.WriteHostFile(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(folder.Host(name).c_str(), 0755);
}

// A value of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it is not there.
long StatusKb(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// A zombie stays in /proc until its parent reaps it.
bool ProcessGone(int pid)
{
    for (int i = 0; i < 500 && std::filesystem::exists("/proc/" + std::to_string(pid)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

} // namespace

TEST(SplitWindowsCommandLine, FollowsTheQuotingRulesOfWindowsPrograms)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {R"(prog a b)", {"prog", "a", "b"}},
        {R"(  "C:\Program Files\x.exe"  "a b"   c )", {R"(C:\Program Files\x.exe)", "a b", "c"}},
        {R"(p C:\dir\ "q r")", {"p", R"(C:\dir\)", "q r"}},
        {R"(p a\\"b c" d)", {"p", R"(a\b c)", "d"}},
        {R"(p a\"b)", {"p", R"(a"b)"}},
        {R"(p "say ""hi""")", {"p", R"(say "hi")"}},
        {R"(p "")", {"p", ""}},
        {R"(C:\dir\"x" y)", {R"(C:\dir\x)", "y"}},
        {"", {}},
    };
    for (const auto& [line, words] : cases) {
        EXPECT_EQ(SplitWindowsCommandLine(line), words) << line;
    }
}

// The program's standard output and error are its own in every mode: captured, never ours.
TEST(RunProgramWithOutput, ReturnsTheExitCodeAndCapturesTheOutputInEveryMode)
{
    TTempFolder dir;
    for (const int timeout : {0, 30, -30}) {
        std::string captured;
        const TProgramOutput sink = [&captured](const std::string& text) { captured += text; };
        EXPECT_EQ(RunProgramWithOutput(R"(sh -c "echo out; echo err >&2; exit 3")", dir.Win(), timeout, false, sink), 3)
            << timeout;
        EXPECT_EQ(captured, "out\nerr\n") << timeout;
    }
}

TEST(RunProgramWithOutput, ShowsOrDropsOutputWithoutATarget)
{
    TTempFolder dir;
    std::string shown;
    int seconds = 0;
    const auto previous = SetProgramOutputWindow([&](const std::string& text, int display) {
        shown = text;
        seconds = display;
    });
    EXPECT_EQ(RunProgramWithOutput("sh -c \"echo shown\"", dir.Win(), 7, false), 0);
    EXPECT_EQ(shown, "shown\n");
    EXPECT_EQ(seconds, 7);
    shown.clear();
    EXPECT_EQ(RunProgramWithOutput("sh -c \"echo dropped\"", dir.Win(), -7, false), 0);
    EXPECT_EQ(shown, "");
    SetProgramOutputWindow(previous);
}

TEST(RunProgramWithOutput, TimeOutLeavesTheProgramRunningAndReapsItLater)
{
    TTempFolder dir;
    WriteScript(dir, "slow.sh", "echo $$ > pid; echo early; exec sleep 30");
    std::string captured;
    const TProgramOutput sink = [&captured](const std::string& text) { captured += text; };
    EXPECT_EQ(RunProgramWithOutput("slow.sh", dir.Win(), -2, false, sink), ProgramTimedOut);
    EXPECT_EQ(captured, "") << "no output after a time-out";
    const int pid = std::stoi(dir.ReadHostFile("pid"));
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ProcessGone(pid)) << "left as a zombie";

    EXPECT_EQ(RunProgramWithOutput("slow.sh", dir.Win(), -1, true, sink), ProgramStillActive);
    ::kill(std::stoi(dir.ReadHostFile("pid")), SIGTERM);
}

// What a program left running writes later is kept nowhere: its output, held in memory
// for it, would grow for as long as it runs, long after our end. The same holds for a
// program that one started in the background and that outlives it.
TEST(RunProgramWithOutput, WhatAProgramLeftRunningWritesLaterTakesNoMemory)
{
    const char* talker = "read x < go; head -c 1000000 /dev/zero; : > wrote; exec sleep 30";
    for (const std::string& body :
         {"echo $$ > pid; " + std::string(talker), "sh -c 'echo $$ > pid; " + std::string(talker) + "' &"}) {
        TTempFolder dir;
        ASSERT_EQ(::mkfifo(dir.Host("go").c_str(), 0600), 0);
        WriteScript(dir, "talker.sh", body);
        const int result = RunProgramWithOutput("talker.sh", dir.Win(), -1, false, [](const std::string&) {});
        EXPECT_TRUE(result == ProgramTimedOut || result == 0) << result;
        for (int i = 0; i < 12000 && dir.ReadHostFile("pid").empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int pid = std::stoi(dir.ReadHostFile("pid"));
        std::ofstream(dir.Host("go")) << "go\n";
        for (int i = 0; i < 12000 && !std::filesystem::exists(dir.Host("wrote")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        struct stat output = {};
        EXPECT_EQ(::stat(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), &output), 0) << body;
        EXPECT_EQ(output.st_size, 0) << body;
        ::kill(pid, SIGTERM);
    }
}

TEST(RunProgramWithOutput, ReportsMissingProgramsAsWindowsErrors)
{
    TTempFolder dir;
    EXPECT_EQ(RunProgramWithOutput("no-such-program-here arg", dir.Win(), -5, false), -2);
    EXPECT_EQ(RunProgramWithOutput(dir.Win("missing.sh"), dir.Win(), 0, false), -2);
    EXPECT_EQ(RunProgramWithOutput("sh -c true", dir.Win("no-folder"), -5, false), -2);
}

// Far more than a pipe holds is read while the program runs; of it the first and the last
// 64 KiB are kept, and a line of their own tells how much lay between.
TEST(RunProgramWithOutput, KeepsTheHeadAndTailOfLargeOutput)
{
    TTempFolder dir;
    std::string captured;
    const TProgramOutput sink = [&captured](const std::string& text) { captured += text; };
    ASSERT_EQ(RunProgramWithOutput("seq 1 200000", dir.Win(), -60, false, sink), 0);
    // 1 288 895 bytes in all.
    EXPECT_EQ(captured.substr(0, 4), "1\n2\n");
    EXPECT_EQ(captured.substr(captured.size() - 14), "199999\n200000\n");
    EXPECT_NE(captured.find("\n[1 157 823 bytes left out]\n"), std::string::npos);
    EXPECT_EQ(captured.size(), 2 * ProgramOutputKept + std::string("\n[1 157 823 bytes left out]\n").size());

    // No character is cut in two where the output is cut: 50 000 euro signs of 3 bytes each.
    captured.clear();
    WriteScript(dir, "euro.sh", "i=0; while [ $i -lt 50000 ]; do printf '\\342\\202\\254'; i=$((i+1)); done");
    ASSERT_EQ(RunProgramWithOutput("euro.sh", dir.Win(), -60, false, sink), 0);
    std::string euros;
    for (int i = 0; i < 21845; ++i) {
        euros += "\xE2\x82\xAC";
    }
    const std::string expected = euros + "\n[18 930 bytes left out]\n" + euros;
    EXPECT_TRUE(captured == expected) << captured.size() << " bytes, " << expected.size() << " expected";
}

// However much a program writes, what is kept of it costs this process a few MiB at most.
TEST(RunProgramWithOutput, AProgramsOutputTakesBoundedMemory)
{
    TTempFolder dir;
    WriteScript(dir, "flood.sh", "yes 'line of output' | head -c 134217728; echo last");
    // The peak resident size starts again from the present one (Linux 4.0 and later).
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmHWM");
    std::string captured;
    const TProgramOutput sink = [&captured](const std::string& text) { captured += text; };
    ASSERT_EQ(RunProgramWithOutput("flood.sh", dir.Win(), -600, false, sink), 0);
    const long grown = StatusKb("VmHWM") - before;
    EXPECT_LT(grown, 8 * 1024) << "kB";
    EXPECT_EQ(captured.substr(0, 30), "line of output\nline of output\n");
    EXPECT_NE(captured.find("\n[134 086 661 bytes left out]\n"), std::string::npos);
    // 128 MiB end 8 bytes into a line.
    EXPECT_EQ(captured.substr(captured.size() - 28), "line of output\nline of last\n");
}

TEST(RunProgramWithOutput, FindsRelativeProgramsInTheWorkingFolderAndMapsPaths)
{
    TTempFolder dir;
    std::filesystem::create_directories(dir.Host("tools"));
    WriteScript(dir, "tools/args.sh", "printf '%s|' \"$@\"; pwd");
    WriteScript(dir, "here.sh", "exit 7");
    std::string captured;
    const TProgramOutput sink = [&captured](const std::string& text) { captured += text; };
    const std::string line = "tools\\args.sh \"" + dir.Win("a b") + "\" plain";
    ASSERT_EQ(RunProgramWithOutput(line, dir.Win(), -10, false, sink), 0);
    EXPECT_EQ(captured, dir.Host("a b") + "|plain|" + dir.Host() + "\n");
    EXPECT_EQ(RunProgramWithOutput("here.sh", dir.Win(), -10, false), 7);
}
