#pragma once

// Runs another program (the commands a task runs before and after a backup) and waits
// for it: RunProgramWithOutput, SplitWindowsCommandLine, SetProgramOutputWindow.
//
// Command lines are split by the quoting rules of Windows programs; no shell takes part.
// The program may be a host path ("/home/ann/bin/dump.sh") or Windows text; arguments that
// are absolute Windows paths are mapped to host paths. See FindProgram for the program.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Results besides the exit code.
inline constexpr int ProgramTimedOut = -258;   // the time-out passed before the program ended
inline constexpr int ProgramStopped = -1223;   // a stop signal ended the wait (the program runs on)
inline constexpr int ProgramStillActive = 259; // forced exit code of a program still running
inline constexpr int ProgramPipeFailed = -1;   // the program's output could not be set up

// Receives the captured standard output and error, in one piece, after the program ended.
using TProgramOutput = std::function<void(const std::string& text)>;

// Of a program's output the first and the last so many bytes are kept; what lay between is
// left out and one line of its own says how many bytes ("[1 048 576 bytes left out]"), so
// that memory and the log stay bounded whatever a program writes.
inline constexpr std::size_t ProgramOutputKept = std::size_t{64} * 1024;

// workDir is Windows text (empty: our own folder). The program's standard output and error are its own, captured,
// never ours (platform/HostCommand.h), and kept only in part (ProgramOutputKept). timeout 0: it is waited for without
// limit, the message loop running between checks; otherwise at most |timeout| seconds. Once it ended, its output goes
// to `output` when given, else to the output window for a positive time-out (shown for timeout seconds), and is
// dropped otherwise. Result: the exit code;
// ProgramTimedOut after the time-out and ProgramStopped after a stop signal (platform/StopSignals.h; then no output is
// handed on), unless forceExitCode asks for the exit code anyway (ProgramStillActive while it runs); minus the Windows
// error code when the program cannot be started (-2 missing program). A program still running after the time-out is
// left running, its later output dropped, and reaped when it ends.
int RunProgramWithOutput(const std::string& commandLine, const std::string& workDir, int timeout, bool forceExitCode,
                         const TProgramOutput& output = {});
// The same with the command line split already: the program and each argument as they
// are to arrive.
int RunProgramWithOutput(std::vector<std::string> argv, const std::string& workDir, int timeout, bool forceExitCode,
                         const TProgramOutput& output = {});

// The host path of a command's program: an absolute host path or Windows path as it stands,
// a relative one ("dump.sh", "bin/dump.sh") inside workDir (Windows text) when it is there,
// else a bare name found in PATH. Empty when no such file exists.
std::string FindProgram(const std::string& program, const std::string& workDir);

// Where the program of a command line ends (the blank after it, or the end): the rest are
// its arguments.
std::size_t ProgramNameEnd(const std::string& commandLine);

// Splits a command line as Windows programs do (unlike SplitCommandLine of shortcuts,
// backslashes before quotes count): the program name runs to the next blank
// outside double quotes (quotes removed); in the arguments 2n backslashes before a quote
// give n backslashes and toggle quoting, 2n+1 give n and a literal quote, "" inside
// quotes is a literal quote, other backslashes stay.
std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine);

// The output window: shows a program's captured text for displaySeconds. The window layer
// registers it; without one the text is dropped. Returns the previous one.
using TProgramOutputWindow = std::function<void(const std::string& text, int displaySeconds)>;
TProgramOutputWindow SetProgramOutputWindow(TProgramOutputWindow window);
