#pragma once

// Runs a host program and waits for it (for the few services that only a command offers:
// gio mounts, logind session end).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct THostCommandResult
{
    int ExitCode = -1;  // -1 when the program could not be started or did not exit normally
    std::string Output; // standard output and standard error together
};

// argv[0] is looked up in PATH; input is written to the program's standard input, which is
// closed afterwards.
THostCommandResult RunHostCommand(const std::vector<std::string>& argv, const std::string& input = {});

// True when the program can be found in PATH.
bool HostCommandExists(const std::string& program);
// The executable a name stands for: itself when it holds a "/", else the first one found in
// PATH; empty when there is none.
std::string FindHostCommand(const std::string& program);

// A program started with StartHostProcess. Pid -1: nothing runs.
struct THostProcess
{
    int Pid = -1;
    int OutputFd = -1;            // the file in memory that holds the program's output
    int PidFd = -1;               // becomes readable when the program ends, -1 where the kernel has none
    std::int64_t OutputRead = 0;  // the output up to here was handed on
    std::int64_t OutputFreed = 0; // and up to here it no longer takes memory
};

// Starts argv[0] (a host path, or a name looked up in PATH) in workDir (host path; empty:
// our own folder), with normal priority and our environment. Its standard output and error
// go into a file in memory of its own (read through WaitHostProcess), never to ours: a
// caller that reads our output up to its end (a pipe from cron) never waits for the
// program. 0, or the errno of the failed start (ENOENT for a missing program or folder).
int StartHostProcess(const std::vector<std::string>& argv, const std::string& workDir, THostProcess& process);

// Waits at most timeoutMs (negative: without limit) for the program to end; writing never
// blocks the program meanwhile. Its output goes to onOutput (may be empty) as it comes, in
// pieces, and is freed once handed on, so that the file holds only what is not read yet
// however much the program writes. onIdle (may be empty) runs about every 100 ms. True
// when the program ended: then onOutput has had all it wrote until its end, and exitCode is
// its exit status (128 + signal number after a signal). A stop signal (StopSignals.h) ends
// the wait as the time limit does: the program is left to run on.
bool WaitHostProcess(THostProcess& process, int timeoutMs, const std::function<void(std::string_view)>& onOutput,
                     const std::function<void()>& onIdle, int& exitCode);

// True when the program has ended (exitCode as above); never waits.
bool HostProcessEnded(THostProcess& process, int& exitCode);

// Lets the program run on: a program that has not ended yet is reaped in the background
// when it does, so it never stays a zombie. Its output file is emptied and cannot grow any
// more: what it, or a program it left in the background, writes from now on fails and
// takes no memory. process becomes empty.
void ReleaseHostProcess(THostProcess& process);

} // namespace Platform
