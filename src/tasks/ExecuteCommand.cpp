/*
 * Runs the commands a task runs before and after its backup. The command text is expanded twice:
 * once as a whole, only for log lines and dialogs, and once argument by argument for the actual
 * launch. The program's existence is checked first, then it is started in the task folder (or the
 * home folder) while its output streams into the log. The result becomes a TCommandOutcome.
 * Problems are logged with the command prefix, and shown in an error dialog only for the end modes
 * that wait for the user.
 */
#include "tasks/ExecuteCommand.h"

#include "foundation/DriveUtils.h"
#include "foundation/ExternalProgram.h"
#include "foundation/MessageDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/ShownPaths.h"
#include "foundation/StringUtils.h"
#include "foundation/SysErrors.h"
#include "foundation/Translate.h"
#include "foundation/WinServices.h"
#include "platform/FileSystem.h"
#include "tasks/BackupLog.h"
#include "tasks/Placeholders.h"
#include "tasks/TaskModel.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Marks the lines the command handling writes itself; the program's own output goes behind
// LogFilePrefix instead.
constexpr const char* CommandLogPrefix = "  ## ";

std::string Format(const std::string& pattern, const std::string& value)
{
    return ReplaceText(pattern, "%s", value);
}

// ":LABEL:\rest" -> the root of the drive labelled LABEL + rest; false for an unknown label.
bool ResolveVolumeLabel(const std::string& destination, std::string& resolved)
{
    // A destination that does not start with ':' passes unchanged and counts as resolved.
    if (destination.empty() || destination.front() != ':') {
        resolved = destination;
        return true;
    }
    // Example: ":BACKUP:\sets\daily" gives head ":BACKUP:", label "BACKUP" (the leading ':' and
    // one trailing ':' dropped), and rest "sets\daily", so the result is the drive root plus
    // "sets\daily". Without a backslash the whole text is the head and rest is empty.
    const std::size_t delim = destination.find('\\');
    const std::string head = destination.substr(0, delim);
    std::string label = head.substr(1);
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    std::string root;
    // An empty label, as in ":" or "::", is treated like a label that no drive carries.
    if (label.empty() || !FindVolumeDrive(label, root)) {
        return false;
    }
    const std::string rest = delim == std::string::npos ? std::string() : destination.substr(delim + 1);
    resolved = AddPathDelimiter(root) + rest;
    return true;
}

void Log(const TCommandContext& context, const std::string& line)
{
    if (context.Log != nullptr) {
        context.Log->WriteLog(CommandLogPrefix + line);
    }
}

void LogProblem(const TCommandContext& context, const std::string& line)
{
    if (context.Log != nullptr) {
        context.Log->WriteProblem(CommandLogPrefix + line);
    }
}

bool ShowsDialogs(int endMode)
{
    return endMode == EndWaitForUser || endMode == EndWaitOnError;
}

void LogOutput(const TCommandContext& context, const std::string& text)
{
    // With no log, or logging switched off, the output is simply dropped.
    if (context.Log == nullptr || context.Log->LogMode == LogOff) {
        return;
    }
    // Splits at '\n' and drops one '\r' per line, so "a\r\nb\n" logs "a" and "b". A final newline
    // adds no empty line, because the loop stops once start reaches the size.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        context.Log->WriteLogVerbatim(LogFilePrefix + line);
        start = end + 1;
    }
}

std::string ReturnedErrorText(int result)
{
    // Positive results are exit codes shown as an errorlevel. Anything else that reaches here is a
    // negated system error code, so -5 is looked up as error 5.
    if (result > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(result));
        return ReplaceText(TrDefault("Returned errorlevel = %u"), "%u", number);
    }
    return SysErrorMessage(-result);
}

} // namespace

bool ExpandCommand(const std::string& command, const std::string& destination, std::string& expanded)
{
    // "%dest%" first expands the date placeholders of the destination, then resolves a volume
    // label. An unknown label yields nullopt, which aborts the whole expansion. "%sysdir%" always
    // has a value.
    const std::vector<TExtraPlaceholder> extra = {
        {"%dest%",
         [&destination]() -> std::optional<std::string> {
             std::string dest;
             if (!ResolveVolumeLabel(ExpandPlaceholders(false, destination), dest)) {
                 return std::nullopt;
             }
             return ShownFolderText(dest);
         }},
        {"%sysdir%", [] { return std::optional<std::string>(ShownFolderText(GetSystemDir())); }}};
    const std::optional<std::string> text = ExpandPlaceholders(false, command, extra);
    // On failure, expanded still gets the command with only its date placeholders filled in, so
    // the not-found message can show it. The return value tells whether the label was resolved.
    expanded = text ? *text : ExpandPlaceholders(false, command);
    return text.has_value();
}

bool ExpandCommandArguments(const std::string& command, const std::string& destination,
                            std::vector<std::string>& arguments)
{
    // Split before the values go in: no quote or blank of a value splits or joins arguments.
    arguments = SplitWindowsCommandLine(command);
    for (std::string& argument : arguments) {
        std::string expanded;
        if (!ExpandCommand(argument, destination, expanded)) {
            return false;
        }
        argument = std::move(expanded);
    }
    return true;
}

bool CommandProgramExists(const std::vector<std::string>& arguments, const std::string& workDir)
{
    if (arguments.empty()) {
        return false;
    }
    // Any first item beginning with "cmd" in any case (so "cmd.exe" too) has the item after "/c"
    // checked instead. With no "/c", or nothing after it, the check passes.
    if (StartsWithIgnoringCase(arguments.front(), "cmd")) {
        const auto run = std::find_if(arguments.begin() + 1, arguments.end(),
                                      [](const std::string& argument) { return SameTextIgnoringCase(argument, "/c"); });
        return run == arguments.end() || std::next(run) == arguments.end() || Platform::AnyExists(*std::next(run));
    }
    return !FindProgram(arguments.front(), workDir).empty();
}

std::string CommandFolder(const std::string& taskDir)
{
    return !taskDir.empty() && Platform::DirectoryExists(taskDir) ? taskDir : GetProfileDir();
}

TCommandOutcome ExecuteCommand(const std::string& command, int32_t wait, int endMode, const TCommandContext& context)
{
    // An empty or disabled command counts as done, so the run carries on as if it had succeeded.
    if (command.empty() || (wait & CommandEnabledBit) == 0) {
        return TCommandOutcome::Done;
    }
    std::string expanded;
    std::vector<std::string> arguments;
    // If the first expansion fails, the second is not tried and arguments stays empty; both fail
    // on the same unknown label.
    const bool labelFound = ExpandCommand(command, context.Destination, expanded) &&
                            ExpandCommandArguments(command, context.Destination, arguments);
    const std::string workDir = CommandFolder(context.TaskDir);
    // An unresolved volume label is reported exactly like a missing program, so a pre-command's
    // backup is skipped in that case too.
    if (!labelFound || !CommandProgramExists(arguments, workDir)) {
        const std::string text = Format(TrDefault("External program not found: %s"), expanded);
        LogProblem(context, text);
        if (ShowsDialogs(endMode)) {
            ErrorDialog("", text);
        }
        return TCommandOutcome::NotFound;
    }
    // The seconds held in the low bits are handed over negated; a wait of 0 stays 0.
    const int timeout = -(wait & CommandWaitMask);
    const int result = RunProgramWithOutput(std::move(arguments), RemovePathDelimiter(workDir), timeout, false,
                                            [&context](const std::string& text) { LogOutput(context, text); });
    if (result == 0) {
        Log(context, Format(TrDefault("External program succeeded: %s"), expanded));
        return TCommandOutcome::Done;
    }
    // A stop while waiting shows no dialog, even for end modes that would otherwise show one.
    if (result == ProgramStopped) {
        // The program runs on; the run ends as cancelled.
        LogProblem(context, Format(TrDefault("The run was stopped while waiting for: %s"), expanded));
        return TCommandOutcome::Failed;
    }
    const std::string failed = Format(TrDefault("Error executing: %s"), expanded);
    // The errorlevel or system error text follows the arrow in the log and appears on a second
    // line in the dialog.
    LogProblem(context, failed + " -> " + ReturnedErrorText(result));
    if (ShowsDialogs(endMode)) {
        ErrorDialog("", failed + "\r\n" + ReturnedErrorText(result));
    }
    return TCommandOutcome::Failed;
}
