#pragma once

// The commands a task (and an automatic-task slot) runs before and after a backup.
//
//   TCommandOutcome ExecuteCommand(const std::string& command, int32_t wait, int endMode,
//                                  const TCommandContext& context);
//
// wait: bit 0x2000 (CommandEnabledBit) switches the command on; bits 0..12 hold the
// longest wait in seconds, 0 waiting until the program ends. endMode is the run's
// AutoEnd: messages are shown only for EndWaitForUser and EndWaitOnError. A program that
// was not found skips the backup of a pre-command; one that fails or times out is logged
// and reported, and the run goes on to end with a warning. The program's standard output
// and error go into the log, never to ours; one that outlives its wait runs on, and what
// it writes after that is dropped.
//
// The program (the first item, in double quotes when it holds blanks) is a host path
// ("/home/ann/bin/dump-db.sh"), Windows text of older task files, a name in the task
// folder or a name found in PATH. The command runs in the task folder, or in the home
// folder while the task folder does not exist.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TBackupLog;

struct TCommandContext
{
    std::string Destination;   // the task's destination as typed, for "%dest%"
    std::string TaskDir;       // the task folder: working folder, home of relative programs
    TBackupLog* Log = nullptr; // lines go there while it is open; may be null
};

enum class TCommandOutcome
{
    Done,     // nothing was to run, or the program ended with exit code 0
    Failed,   // the program failed to start, ended with another code or timed out
    NotFound, // there is no such program: a pre-command's backup is skipped
};

TCommandOutcome ExecuteCommand(const std::string& command, int32_t wait, int endMode, const TCommandContext& context);

// The commands of an automatic task's slot around its task (tasks/AutoTasks.h): how the one
// before it went, and the one after it, which the run runs after the task's own command and
// before its end lines, so that its status line counts a failure of either as a warning.
struct TSlotCommands
{
    TCommandOutcome Before = TCommandOutcome::Done;
    std::function<TCommandOutcome()> After; // empty: none
};

// "%dest%" and "%sysdir%" replaced (ignoring case) by host paths and the date placeholders
// expanded, all in one pass: a value goes in as it is ("%sysdir%" in the destination's name
// stays literal).
// A destination ":LABEL:\..." names its drive by volume label; false when no drive
// carries that label (the command must not run then).
bool ExpandCommand(const std::string& command, const std::string& destination, std::string& expanded);

// The command's program and arguments as they are to arrive: the command split first, then
// the placeholders of each part replaced, so that a value is one literal part of one argument
// whatever it holds (quotes, blanks). False as for ExpandCommand.
bool ExpandCommandArguments(const std::string& command, const std::string& destination,
                            std::vector<std::string>& arguments);

// True when the program of the command exists (arguments as ExpandCommandArguments gives
// them). "cmd ... /c prog ..." checks prog as it stands; any other program is looked for as
// FindProgram does, with workDir (Windows text) as the working folder.
bool CommandProgramExists(const std::vector<std::string>& arguments, const std::string& workDir);

// The folder a command runs in: the task folder, or the home folder while there is none.
std::string CommandFolder(const std::string& taskDir);
