/*
 * Runs a command line as a host process without a shell and collects what it writes. The line is
 * first split by Windows quoting rules into argv. FindProgram resolves the program, and arguments
 * that are absolute Windows paths are mapped to host paths. The process is then started in the
 * host form of workDir and waited for, with the message loop running. Its output is bounded by
 * TKeptOutput and handed to the caller's callback or to the registered output window. That window
 * is shared state, guarded by a mutex.
 */
#include "foundation/ExternalProgram.h"

#include "foundation/MessageDialogs.h"
#include "foundation/MessageLoop.h"
#include "foundation/NumberText.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/HostCommand.h"
#include "platform/StopSignals.h"
#include "platform/WinError.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>

namespace {

// Guards outputWindow. Readers copy the function under the lock and call it after releasing it.
std::mutex windowMutex;
TProgramOutputWindow outputWindow;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t SkipBlanks(const std::string& text, std::size_t pos)
{
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    return pos;
}

std::string ReadProgramName(const std::string& text, std::size_t& pos)
{
    // Quotes only toggle blank handling and backslashes are kept as they stand. `"C:\Program
    // Files\x.exe" -v` yields C:\Program Files\x.exe and stops at the blank before -v.
    std::string name;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
        } else if (IsBlank(c) && !quoted) {
            break;
        } else {
            name += c;
        }
    }
    return name;
}

std::string ReadArgument(const std::string& text, std::size_t& pos)
{
    std::string arg;
    bool quoted = false;
    while (pos < text.size() && (quoted || !IsBlank(text[pos]))) {
        std::size_t slashes = 0;
        // Backslashes are counted first, because their meaning depends on whether a quote follows.
        // In `a\\\"b` three backslashes come before the quote: one backslash is kept and the quote
        // is literal, giving a\"b.
        while (pos < text.size() && text[pos] == '\\') {
            ++slashes;
            ++pos;
        }
        if (pos < text.size() && text[pos] == '"') {
            arg.append(slashes / 2, '\\');
            if (slashes % 2 == 1) {
                arg += '"';
            } else if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
                arg += '"';
                ++pos;
            } else {
                quoted = !quoted;
            }
            ++pos;
            continue;
        }
        // Backslashes not followed by a quote are kept as they stand. The next character is copied
        // only when there were none, so the loop looks at it again on the next pass.
        arg.append(slashes, '\\');
        if (slashes == 0 && pos < text.size()) {
            arg += text[pos++];
        }
    }
    return arg;
}

bool IsAbsoluteWindowsPath(const std::string& text)
{
    const bool drive =
        text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' && text[2] == '\\';
    // A drive path such as "C:\x" or a UNC path starting with two backslashes.
    return drive || text.rfind("\\\\", 0) == 0;
}

// Absolute Windows paths among the arguments become host paths, so that "%dest%" and
// folders of the task reach the program in a form it can open.
std::string HostArgument(const std::string& arg)
{
    if (!IsAbsoluteWindowsPath(arg)) {
        return arg;
    }
    // When no host mapping exists, the argument is passed on unchanged.
    return Platform::WinToHost(arg).value_or(arg);
}

std::string ExistingHostFile(const std::string& winPath)
{
    return Platform::FileExists(winPath) ? Platform::WinToHost(winPath).value_or(std::string()) : std::string();
}

int StartError(int err)
{
    // Errno values become negated Windows error codes, matching the other start failures.
    return -Platform::ErrorFromErrno(err);
}

// A program's output as it comes, kept up to a bound: its first and last ProgramOutputKept
// bytes and the count of those between.
class TKeptOutput
{
public:
    void Add(std::string_view chunk)
    {
        // The head fills once up to ProgramOutputKept bytes; everything after it goes to the tail.
        const std::size_t toHead = std::min(chunk.size(), ProgramOutputKept - head.size());
        head.append(chunk.substr(0, toHead));
        tail.append(chunk.substr(toHead));
        // Trimmed now and then only, so that a trim costs little per byte.
        if (tail.size() > 2 * ProgramOutputKept) {
            // With 64 KiB kept, a tail of 131073 bytes drops 65537 bytes at once and returns to
            // 65536; leftOut records them.
            const std::size_t over = tail.size() - ProgramOutputKept;
            tail.erase(0, over);
            leftOut += over;
        }
    }

    std::string Text() const
    {
        // Nothing was dropped and all the output fits, so it is returned whole, with no marker
        // line.
        if (leftOut == 0 && tail.size() <= ProgramOutputKept) {
            return head + tail;
        }
        std::string_view last = tail;
        if (last.size() > ProgramOutputKept) {
            last.remove_prefix(last.size() - ProgramOutputKept);
        }
        // No character is cut in two where the text is cut.
        const std::string_view first = WholeCharactersAtEnd(head);
        last = WholeCharactersAtStart(last);
        // Bytes cut off at either edge to keep characters whole are counted along with the trimmed
        // ones.
        const std::uint64_t between = leftOut + (head.size() - first.size()) + (tail.size() - last.size());
        std::string text(first);
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += ReplaceText(TrUnits("[%s bytes left out]"), "%s", Int64ToText(-1, static_cast<std::int64_t>(between)));
        text += '\n';
        text.append(last);
        return text;
    }

private:
    static bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    static std::string_view WholeCharactersAtStart(std::string_view text)
    {
        std::size_t skip = 0;
        // At most three leading continuation bytes are skipped, the most a UTF-8 character can
        // have after its lead byte.
        while (skip < text.size() && skip < 3 && Continuation(text[skip])) {
            ++skip;
        }
        return text.substr(skip);
    }

    static std::string_view WholeCharactersAtEnd(std::string_view text)
    {
        // The lead byte of the last character, and whether all its bytes are there.
        std::size_t lead = text.size();
        // Walks back over up to four trailing continuation bytes, so `lead - 1` is the lead byte
        // of the last character. For plain ASCII the loop does not run and the last byte is its
        // own lead.
        while (lead > 0 && text.size() - lead < 4 && Continuation(text[lead - 1])) {
            --lead;
        }
        if (lead == 0) {
            return text;
        }
        const auto first = static_cast<unsigned char>(text[lead - 1]);
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        // Example: a head ending in E2 82 holds 2 of the 3 bytes the E2 lead announces, so both
        // bytes are cut. A complete character is kept.
        return text.size() - (lead - 1) >= length ? text : text.substr(0, lead - 1);
    }

    std::string head;
    std::string tail;
    std::uint64_t leftOut = 0;
};

} // namespace

std::string FindProgram(const std::string& program, const std::string& workDir)
{
    if (program.empty()) {
        return {};
    }
    // A host path is checked through its Windows form and returned in host form again.
    if (program.front() == '/') {
        return ExistingHostFile(Platform::HostToWin(program).value_or(std::string()));
    }
    if (IsAbsolutePath(program)) {
        return ExistingHostFile(program);
    }
    if (!workDir.empty()) {
        // A relative program is looked up inside workDir first, with forward slashes turned into
        // Windows separators.
        if (std::string inWorkDir = ExistingHostFile(AddPathDelimiter(workDir) + ReplaceChar(program, '/', '\\'));
            !inWorkDir.empty()) {
            return inWorkDir;
        }
    }
    const bool hasFolder = program.find_first_of("/\\") != std::string::npos;
    // A relative path with a folder part that was not found in workDir is not searched in PATH.
    return hasFolder ? std::string() : Platform::FindHostCommand(program);
}

std::size_t ProgramNameEnd(const std::string& commandLine)
{
    std::size_t pos = SkipBlanks(commandLine, 0);
    // Only the position is wanted, left at the blank after the name or at the end.
    ReadProgramName(commandLine, pos);
    return pos;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine)
{
    std::vector<std::string> items;
    std::size_t pos = SkipBlanks(commandLine, 0);
    if (pos >= commandLine.size()) {
        return items;
    }
    items.push_back(ReadProgramName(commandLine, pos));
    while ((pos = SkipBlanks(commandLine, pos)) < commandLine.size()) {
        items.push_back(ReadArgument(commandLine, pos));
    }
    return items;
}

TProgramOutputWindow SetProgramOutputWindow(TProgramOutputWindow window)
{
    std::lock_guard lock(windowMutex);
    // Installs the new window and hands back the previous one in a single step under the lock.
    std::swap(outputWindow, window);
    return window;
}

int RunProgramWithOutput(const std::string& commandLine, const std::string& workDir, int timeout, bool forceExitCode,
                         const TProgramOutput& output)
{
    return RunProgramWithOutput(SplitWindowsCommandLine(commandLine), workDir, timeout, forceExitCode, output);
}

int RunProgramWithOutput(std::vector<std::string> argv, const std::string& workDir, int timeout, bool forceExitCode,
                         const TProgramOutput& output)
{
    if (argv.empty()) {
        return -Platform::ErrorFileNotFound;
    }
    // argv[0] becomes a host path, or empty when no such file exists.
    argv[0] = FindProgram(argv[0], workDir);
    if (argv[0].empty()) {
        return -Platform::ErrorFileNotFound;
    }
    for (std::size_t i = 1; i < argv.size(); ++i) {
        argv[i] = HostArgument(argv[i]);
    }
    std::string hostDir;
    if (!workDir.empty()) {
        hostDir = Platform::WinToHost(workDir).value_or(std::string());
        if (hostDir.empty()) {
            return -Platform::ErrorPathNotFound;
        }
    }
    Platform::THostProcess process;
    const int started = Platform::StartHostProcess(argv, hostDir, process);
    if (started != 0) {
        // EMFILE or ENFILE means the descriptor limit was reached. The user is told the output
        // pipe failed.
        if (started == EMFILE || started == ENFILE) {
            ErrorDialog(TrUnits("Execute Error"), TrUnits("Stdout pipe creation failed"));
            return ProgramPipeFailed;
        }
        return StartError(started);
    }
    TKeptOutput kept;
    const auto collect = [&kept](std::string_view chunk) { kept.Add(chunk); };
    const int limitMs =
        timeout == 0 ? -1 : static_cast<int>(std::min<long long>(std::llabs(timeout) * 1000LL, INT_MAX));
    int exitCode = 0;
    int result = 0;
    if (Platform::WaitHostProcess(process, limitMs, collect, ProcessMessages, exitCode)) {
        result = exitCode;
    } else if (forceExitCode) {
        // After a time-out or stop, the exit code is still asked for. A process not yet ended
        // reports ProgramStillActive.
        result = Platform::HostProcessEnded(process, exitCode) ? exitCode : ProgramStillActive;
    } else {
        result = Platform::StopRequested() ? ProgramStopped : ProgramTimedOut;
    }
    // The process handle is released on every path after a successful start, before the result is
    // looked at.
    Platform::ReleaseHostProcess(process);
    // Time-out and stop results are negative and return here, so their output is not handed on.
    if (result < 0) {
        return result;
    }
    const std::string text = kept.Text();
    if (output) {
        output(text);
    } else if (timeout > 0) {
        // A negative time-out shows nothing: the window is used only when the caller passed no
        // callback and the time-out is positive.
        TProgramOutputWindow window;
        {
            std::lock_guard lock(windowMutex);
            window = outputWindow;
        }
        if (window) {
            window(text, timeout);
        }
    }
    return result;
}
