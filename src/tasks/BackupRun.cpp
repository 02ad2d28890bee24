/*
 * Runs one backup of a task from the Start button or a scheduled slot through to its end lines.
 * RunBackup keeps all run state in a TRun on its stack and calls, in order: the before-command,
 * destination preparation and locking (local folder or FTP server), rotation into a cycle folder,
 * then a clear-or-synchronise step and a walk for each source folder, the time stamp, the archive
 * finish, and finally the end status and log or mail lines. TRun owns the FTP client, walk,
 * clearer, encryption, archive writer and folder lock; RunBackup releases the lock, encryption and
 * FTP objects before the commands after the run. An exception thrown during the steps or the end
 * is caught and reported through AbortRun as an unknown error. ShowEndStatus fills EndText, which
 * WriteEndLines then reads, so the two must run in that order.
 */
#include "tasks/BackupRun.h"

#include "engine/Encryption.h"
#include "engine/ExtFtp.h"
#include "engine/FileTimes.h"
#include "engine/WriteFtpThread.h"
#include "engine/ZipWrite.h"
#include "foundation/DriveUtils.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageLoop.h"
#include "foundation/NetConnect.h"
#include "foundation/PathUtils.h"
#include "foundation/StatusView.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/DestFolder.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "tasks/BackupLog.h"
#include "tasks/BackupSelection.h"
#include "tasks/BackupTemporary.h"
#include "tasks/BackupWalk.h"
#include "tasks/BackupWalkFtp.h"
#include "tasks/BackupWorkRecord.h"
#include "tasks/DestClear.h"
#include "tasks/ExecuteCommand.h"
#include "tasks/IniValues.h"
#include "tasks/MailReport.h"
#include "tasks/Placeholders.h"
#include "tasks/RunLock.h"
#include "tasks/TaskChecks.h"
#include "tasks/TimeStamp.h"
#include "tasks/ZipDest.h"

#include <cmath>
#include <ctime>

namespace {

constexpr uint32_t ColorRed = 0x0000FF;
constexpr uint32_t ColorBlue = 0xFF0000;

// Replaces only the first "%u" with the number, so chained calls fill the placeholders from left
// to right. A format whose translation has no "%u" comes back unchanged.
std::string WithCount(const std::string& format, uint32_t value)
{
    const size_t pos = format.find("%u");
    return pos == std::string::npos ? format : format.substr(0, pos) + std::to_string(value) + format.substr(pos + 2);
}

std::string CopiedText(uint32_t copied, uint32_t processed)
{
    // The inner call fills the first placeholder and the outer call fills the second: 3 copied of
    // 10 processed gives "3 of 10 files copied".
    return WithCount(WithCount(TrDefault("%u of %u files copied"), copied), processed);
}

std::string DeletedText(uint32_t deleted)
{
    return WithCount(TrDefault("%u files deleted"), deleted);
}

std::string NotFoundText(const std::string& path)
{
    return FormatText(TrDefault("Path \"%s\" not found!"), path);
}

std::string InsertMediaText(const char* format, const std::string& name)
{
    return FormatText(TrDefault(format), name) + "\r\n" + TrDefault("Please insert media!");
}

std::string MethodName(int method)
{
    // The names are only marked for translation here and translated on return. An index outside
    // 0..3 falls back to the first entry, "copy".
    static const char* const names[] = {TrNoopDefault("copy"), TrNoopDefault("full (new)"),
                                        TrNoopDefault("differential"), TrNoopDefault("incremental")};
    return TrDefault(names[method >= 0 && method < 4 ? method : 0]);
}

// End modes that show errors as dialogs.
bool ShowsErrors(int endMode)
{
    return endMode == EndWaitForUser || endMode == EndWaitOnError;
}

// The view reads 0 as waiting for the user, -1 as not shown, and anything else as a close delay.
// EndCloseAfterDelay with a delay of 0 also yields 0, which BeginRun then treats as interactive.
// The default branch lengthens the delay by DelayWaitOnError.
int CloseValueOf(int endMode, int closeDelay)
{
    switch (endMode) {
    case EndWaitForUser:
        return 0;
    case EndCloseAfterDelay:
        return closeDelay;
    case EndNotVisible:
        return -1;
    default:
        return closeDelay + DelayWaitOnError;
    }
}

// S relative to its drive part, without delimiters at either end.
std::string RelativeToDrive(const std::string& source, const std::string& drive)
{
    // The drive part is cut off by its length; the min keeps a drive longer than the source from
    // throwing. Leading delimiters are stripped one at a time and RemovePathDelimiter drops a
    // trailing one. A drive root therefore yields an empty string, which is how WalkSource
    // recognises one.
    std::string rest = source.substr(std::min(drive.size(), source.size()));
    while (!rest.empty() && rest.front() == PathDelim) {
        rest.erase(0, 1);
    }
    return RemovePathDelimiter(rest);
}

} // namespace

// ---- rotation and tags ----------------------------------------------------------------

std::string RotationFolderName(const TAutoTask& slot)
{
    // Daily rotation gets the prefix BD and any other gets BW. The cycle number is zero-padded to
    // two digits, or to three when there are more than 99 cycles: cycle 5 of 14 gives "BD05", and
    // cycle 7 of 120 gives "BD007". UploadArchive builds the same name to find the folder on the
    // server.
    const std::string prefix = slot.StepMode == StepDaily ? "BD" : "BW";
    return prefix + PadLeftChar(std::to_string(slot.ActCycle), '0', slot.Cycles > 99 ? 3 : 2);
}

std::string RotationText(const TAutoTask& slot)
{
    std::string text;
    // When daily cycles come in whole weeks, a cycle is named by its weekday: tm_wday is ActCycle
    // % 7, and strftime with %A gives the locale's weekday name. With 14 cycles and WeekOffset 1
    // the text is "2. " followed by the weekday. All other cases become "Day N" or "Week N", and
    // every result is wrapped in " (...)".
    if (slot.StepMode == StepDaily && slot.Cycles > 0 && slot.Cycles % 7 == 0) {
        std::tm day{};
        day.tm_wday = slot.ActCycle % 7;
        char name[64];
        const size_t length = std::strftime(name, sizeof name, "%A", &day);
        const std::string weekday(name, length);
        text = slot.Cycles == 7 ? weekday : std::to_string(slot.WeekOffset + 1) + ". " + weekday;
    } else if (slot.StepMode == StepDaily) {
        text = TrDefault("Day ") + std::to_string(slot.ActCycle);
    } else {
        text = TrDefault("Week ") + std::to_string(slot.ActCycle);
    }
    return " (" + text + ")";
}

bool IsFullBackup(const TAutoTask& slot)
{
    // Zero cycles count as one. With whole weeks the cycle is counted from StartDay, so with
    // StartDay 2 cycle 3 is position 1. Position 1 is always full. Schedule modes 3 and 4 with at
    // least six cycles also run a full backup at the middle: with 10 cycles, position 10/2+1 = 6
    // is full.
    const int cycles = slot.Cycles > 0 ? slot.Cycles : 1;
    const int c = cycles % 7 == 0 ? slot.ActCycle - slot.StartDay : slot.ActCycle;
    return c == 1 || ((slot.SchedMode == 3 || slot.SchedMode == 4) && cycles >= 6 && c == cycles / 2 + 1);
}

std::string RunTag(const TAutoTask* slot, bool synchronise, bool encrypted)
{
    std::string tag;
    // Only rotating slots with a schedule mode get F, D or I; modes 1 and 3 are differential and
    // the others incremental. A run without a slot that synchronises gets (S). Encryption is added
    // as " (Enc.)" alone or joined with a plus, as in " (F)+(Enc.)".
    if (slot && slot->StepMode > StepNone && slot->SchedMode != 0) {
        if (IsFullBackup(*slot)) {
            tag = " (F)";
        } else {
            tag = slot->SchedMode == 1 || slot->SchedMode == 3 ? " (D)" : " (I)";
        }
    } else if (!slot && synchronise) {
        tag = " (S)";
    }
    if (encrypted) {
        tag += (tag.empty() ? " " : "+") + std::string("(Enc.)");
    }
    return tag;
}

// ---- the run's state --------------------------------------------------------------------

struct TBackupRun::TRun
{
    // Points into Settings.AutoTasks for an automatic run and is null for the Start button or a
    // task file; RecordLastRun writes the cycle and time back through it.
    TAutoTask* Slot = nullptr;
    int EndMode = 0;
    // Computed once by BeginRun from the end mode and passed to every Finish of the progress view;
    // Interactive is true exactly when it is 0.
    int CloseValue = 0;
    bool Interactive = false;
    std::string Title;
    std::string Tag;
    std::string DestText; // the destination as the task names it
    // Start is the start line's time; End is set by CloseDestination or EndBeforeCopying and
    // printed in the end line. RunDate is Start rounded down to the whole day and is compared with
    // the destination's time stamp.
    TDateTime Start = 0;
    TDateTime End = 0;
    TDateTime RunDate = 0;
    // Decided in BeginRun; ClearOrSynchronise synchronises only when this is set and the method is
    // copy, and ShowEndStatus mentions deleted files only for such runs.
    bool Sync = false;
    // Holds the asked or fixed password; an archive destination gets it directly, and every other
    // destination gets it through Encryption.
    std::string Password;
    std::unique_ptr<TEncryption> Encryption;
    std::unique_ptr<TExtFtp> Ftp;
    std::unique_ptr<IWalkFtp> WalkFtp;
    // TempZip is the local file an FTP archive is packed into before its upload; ZipPath names
    // whatever file the archive writer writes.
    std::unique_ptr<TTempArchive> TempZip;
    std::unique_ptr<TZipWrite> Zip;
    std::string ZipPath;
    // Mode 4 locally: the archive is written under a temporary name in its folder.
    std::unique_ptr<Platform::TDestFolder> ZipFolder;
    std::string ZipTempName;
    // Names the archive's folder while the temporary is there, as the walk's record does its
    // folders: the next run tells what a killed one left by it, never by the name alone.
    std::unique_ptr<TWorkRecord> ZipRecord;
    std::unique_ptr<TBackupWalk> Walk;
    std::unique_ptr<TDestClear> Clear;
    // For rotation, ApplyRotation extends Root by the cycle folder while UserRoot stays as chosen.
    // The walk and clearer are confined below UserRoot.
    std::string Root;     // local destination root, or the remote folder of an FTP run
    std::string UserRoot; // the local destination as chosen, before rotation; links below it are not followed
    bool DestOk = false;
    bool Rotation = false;
    std::string RotationNote;
    // The destination's time stamp: it is read from Root for local runs and read once from the
    // server, under StampRead, for FTP runs. ShouldClear compares it with RunDate.
    TDateTime Stamp = 0;
    bool StampRead = false;
    TWalkCounters Counters;
    uint32_t Deleted = 0;
    // The sum of the file counts from each source's previous run; the walk uses it as the expected
    // total for progress.
    uint32_t Expected = 0;
    // Empty while nothing has ended the run; it then holds the reason, or "OK" after a clean end,
    // and WriteEndLines tests for exactly "OK".
    std::string EndText;
    bool Result = false;
    // The destination base of each source walked so far, FTP ones in backslash form, so that
    // ShouldClear never empties something this run has already written.
    std::vector<std::string> WrittenBases;
    // Held for the whole run: another run on this destination waits for it.
    std::unique_ptr<Platform::TFolderLock> Lock;

    // DropTempArchive also runs when the run ends by an exception. The writer is reset first so
    // its file is closed before it is deleted, and the record goes last so it names the folder as
    // long as the temporary exists. Clearing the name makes a second call harmless.
    ~TRun() { DropTempArchive(); }
    void DropTempArchive()
    {
        Zip.reset();
        if (ZipFolder && !ZipTempName.empty()) {
            ZipFolder->DeleteFile(ZipTempName);
        }
        ZipTempName.clear();
        ZipRecord.reset();
    }
};

// MoveToTrash counts a move as done when the platform call returns 0; MakeWalkAndClear copies
// whatever it holds into each run's walk.
TBackupRun::TBackupRun(TBackupTask& task, TProgramSettings& settings, TBackupLog& log, TBackupSupervision& supervision)
    : MoveToTrash([](const std::string& path) { return Platform::MoveToTrash(path) == 0; }), Task(task),
      Settings(settings), Log(log), Supervision(supervision)
{}

TBackupRun::~TBackupRun() = default;

// Every line goes to the log; only lines marked as mailed also reach the mail report, and then
// only when a report is set.
void TBackupRun::Line(TRun&, const std::string& text, bool mailed)
{
    Log.WriteLog(text);
    if (mailed && Mail) {
        Mail->AddMailLine(text);
    }
}

// ---- the Start button -------------------------------------------------------------------

namespace {

// Registrations for the whole process, used when an instance has no Dialogs or CheckDialogs of its
// own.
IRunDialogs* TheRunDialogs = nullptr;
ITaskCheckDialogs* TheTaskCheckDialogs = nullptr;

} // namespace

void RegisterRunDialogs(IRunDialogs* dialogs, ITaskCheckDialogs* checkDialogs)
{
    TheRunDialogs = dialogs;
    TheTaskCheckDialogs = checkDialogs;
}

std::string CommandBeforeNotFoundText()
{
    return TrDefault("Command before the run not found");
}

std::string EncryptionPasswordCaption()
{
    // The program's text names no method; the encryption is AES in every form.
    return TrDefault("File encryption with") + " AES";
}

IRunDialogs* RegisteredRunDialogs()
{
    return TheRunDialogs;
}

ITaskCheckDialogs* RegisteredTaskCheckDialogs()
{
    return TheTaskCheckDialogs;
}

// An invisible run gets no dialogs, so nothing can wait for an answer nobody will give; otherwise
// the instance's own dialogs win over the registered ones.
IRunDialogs* TBackupRun::Prompts(int endMode) const
{
    if (endMode == EndNotVisible) {
        return nullptr;
    }
    return Dialogs ? Dialogs : TheRunDialogs;
}

// A task that deletes its sources needs an explicit Yes first. A task already saved in a file
// starts at once. For a new task, Yes saves it (after asking again about deletion) and starts only
// when the save worked or no SaveTask is set, No starts without saving, and any other answer
// starts nothing.
bool TBackupRun::ConfirmStart()
{
    const std::string warning = TrDefault("You selected the option \"Delete source files after backup\"!") + "\r\n" +
                                TrDefault("After backing up successfully the files are erased at origin!") + "\r\n";
    if (Task.DeleteFile && MessageDialog({}, warning + TrDefault("Do you really want to execute this task?"),
                                         TMsgDlgType::Confirmation, MbYesNo) != MrYes) {
        return false;
    }
    if (!Task.FileName.empty()) {
        return true;
    }
    const int answer = MessageDialog({}, TrDefault("Save new backup task?"), TMsgDlgType::Confirmation, MbYesNoCancel);
    if (answer == MrYes) {
        if (Task.DeleteFile && MessageDialog({}, warning + TrDefault("Do you really want to save this task?"),
                                             TMsgDlgType::Confirmation, MbYesNo) != MrYes) {
            return false;
        }
        // "Yes" asked for the task in a file: a save that did not happen starts nothing.
        return !SaveTask || SaveTask();
    }
    return answer == MrNo;
}

// With no name in the task the user types one, and missing dialogs or a cancelled input mean no
// run; otherwise the task's name is shown for confirmation. The result is left in ZipName, so
// BeginRun does not name the archive again.
bool TBackupRun::AskZipName()
{
    const std::string caption = TrDefault("Backup to Zip file");
    if (Task.ZipName.empty()) {
        std::string name;
        IRunDialogs* prompts = Prompts(EndWaitForUser);
        if (!prompts || !prompts->InputText(caption, TrDefault("Filename"), name)) {
            return false;
        }
        ZipName = MakeZipName(name);
        return true;
    }
    ZipName = MakeZipName(Task.ZipName);
    return MessageDialog({}, caption + ":\r" + ZipName, TMsgDlgType::Confirmation, MbYesNo) == MrYes;
}

// The checks, confirmations and archive name all come before the log is opened, so a refusal here
// leaves no log entry. An error opening the log is shown but does not stop the run. Statistics are
// updated only for a successful run of a task that has a file.
bool TBackupRun::StartBtnClick()
{
    if (DestinationOnSourceRoot(Task, !Task.Sources.empty())) {
        ErrorDialog({}, DestinationOnSourceRootText());
        return false;
    }
    if (!TaskChecks(Task, CheckDialogs ? CheckDialogs : RegisteredTaskCheckDialogs()) || !ConfirmStart()) {
        return false;
    }
    if (Task.DestMode == DestZipFile && !AskZipName()) {
        return false;
    }
    const int error = Log.OpenLog(Settings.Protocol, true, Task.SendMail && MailUsable);
    if (error > 0) {
        ShowLogOpenError(error);
    }
    Log.WriteLogHeader(" - " + TrDefault("Data backup"));
    Priority = TThreadPriority::tpNormal;
    const bool result = RunBackup(0, Task.FileName, EndWaitForUser);
    if (result && !Task.FileName.empty()) {
        UpdateTaskStatistics(Task, Task.FileName, TaskFileEnv);
    }
    Log.CloseLog();
    if (ShowSummary) {
        ShowSummary();
    }
    return result;
}

// ---- RunBackup ----------------------------------------------------------------------------

void TBackupRun::NameRun(TRun& run, int autoIndex, const std::string& taskFile, int endMode)
{
    // Indexes 1..AutoTaskSlots select a scheduled slot; any other value is a run named after its
    // task file. LastTotals is cleared first, so the previous run's totals never survive into this
    // one, even if it ends in AbortRun, which sets only the end text.
    run.EndMode = endMode;
    if (autoIndex > 0 && autoIndex <= AutoTaskSlots) {
        run.Slot = &Settings.AutoTasks[static_cast<size_t>(autoIndex - 1)];
        run.Title =
            ReplaceText(TrDefault(" - Automatic backup %u: "), "%u", std::to_string(autoIndex)) + run.Slot->DisplayName;
    } else {
        run.Title = " - " + TrDefault("Backup task: ") + ExtractFileName(taskFile);
    }
    LastTotals = {};
}

// A run the caller turns away still gets start and end lines with the reason; it has no slot
// commands, so nothing runs after it.
bool TBackupRun::RefuseBackup(int autoIndex, const std::string& taskFile, int endMode, const std::string& reason)
{
    TRun run;
    NameRun(run, autoIndex, taskFile, endMode);
    run.EndText = reason;
    return RefuseRun(run, {}, {});
}

bool TBackupRun::RunBackup(int autoIndex, const std::string& taskFile, int endMode, const TSlotCommands& slot)
{
    TRun run;
    NameRun(run, autoIndex, taskFile, endMode);

    if (Task.FtpBackup) {
        // The display copy shows "anonymous" for an empty user, the same name ConnectFtp logs in
        // with.
        TFtpParams shown = Task.Ftp;
        shown.Username = shown.Username.empty() ? "anonymous" : shown.Username;
        run.DestText = FtpDestinationText(shown);
    } else {
        run.DestText = Task.Destination;
    }
    // Checked before the password prompt, so an unusable task never asks for a password.
    if (const std::string invalid = InvalidTaskText(run); !invalid.empty()) {
        run.EndText = invalid;
        return RefuseRun(run, LogErrorPrefix + invalid + run.Title, slot);
    }
    if (std::string refusal; !PrepareEncryption(run, endMode, refusal)) {
        return RefuseRun(run, refusal, slot);
    }

    bool goOn = true;
    bool aborted = false;
    // A failed slot command from before the run counts as a warning of this run.
    run.Counters.Warnings += slot.Before == TCommandOutcome::Failed ? 1 : 0;
    try {
        // RunSteps returns false only when the before-command was not found, and in that case it
        // has already written the end lines.
        goOn = RunSteps(run, endMode);
    } catch (...) {
        AbortRun(run);
        aborted = true;
    }
    // The command after the run may well start a run on this destination.
    run.Lock.reset();
    run.Encryption.reset();
    run.WalkFtp.reset();
    run.Ftp.reset();
    ZipName.clear(); // each run is given its own
    // Here the end was already written, so a failing slot command can only be reported after it;
    // the task's own after-command does not run.
    if (!goOn) {
        RunSlotCommandAfter(slot, true);
        return false;
    }
    // A command that failed or was not found does not stop the run, but it must not end as
    // if all went well: its end lines come after the commands and count them.
    if (ExecuteCommand && ExecuteCommand(Task.PostCommand, Task.PostWait, endMode) != TCommandOutcome::Done) {
        ++run.Counters.Warnings;
    }
    // When the run was aborted, the end lines already exist and a failure is told after them;
    // otherwise it becomes a warning that EndRun counts.
    run.Counters.Warnings += RunSlotCommandAfter(slot, aborted) ? 0 : 1;
    if (aborted) {
        return false; // its end was told as it happened
    }
    // An exception in the end steps also goes through AbortRun, which sets Result to false.
    try {
        EndRun(run);
        RecordLastRun(run);
    } catch (...) {
        AbortRun(run);
    }
    return run.Result;
}

// Returns true when there is no command after the run or it succeeded. If the end lines are
// already written, the log is told that a failure came after them, because it can no longer be
// counted.
bool TBackupRun::RunSlotCommandAfter(const TSlotCommands& slot, bool afterEndLines)
{
    if (!slot.After || slot.After() == TCommandOutcome::Done) {
        return true;
    }
    if (afterEndLines) {
        Log.TellEndAfterAll();
    }
    return false;
}

// BeginRun resets the cancel flag, so CancelRun must come after it. An empty EndText here means a
// prompt was cancelled, and ShowEndStatus then reports the run as cancelled by the user.
bool TBackupRun::RefuseRun(TRun& run, const std::string& reasonLine, const TSlotCommands& slot)
{
    BeginRun(run, run.EndMode);
    if (run.EndText.empty()) {
        Supervision.CancelRun(); // the person cancelled a prompt
    }
    AnnounceStart(run);
    if (!reasonLine.empty()) {
        Line(run, reasonLine, false);
    }
    EndBeforeCopying(run);
    ZipName.clear();
    RunSlotCommandAfter(slot, true);
    return false;
}

// The progress view has to be started before ShowEndStatus can finish it. The end lines are not
// mailed, so WriteEndLines closes the run log instead of sending a report.
void TBackupRun::EndBeforeCopying(TRun& run)
{
    StartProgressView(run);
    run.End = Now();
    ShowEndStatus(run);
    WriteEndLines(run, false);
}

// An empty result means the task may run. The destination text, sources, mode range and, for local
// runs, a full folder path are checked first; the unsafe-destination text is folded onto one line
// so it fits in the log.
std::string TBackupRun::InvalidTaskText(const TRun& run) const
{
    if (run.DestText.empty() || Task.Sources.empty() || Task.DestMode < DestDrivesSeparated ||
        Task.DestMode > DestZipPerDirectory || (!Task.FtpBackup && !FullFolderText(Task.Destination))) {
        return TrDefault("Unvalid task configuration");
    }
    // Every start checks this, not only the Start button: a batch run would back up
    // its own previous backup again, or empty a source.
    return ReplaceText(UnsafeDestinationText(Task), "\r\n", " ");
}

// A fixed password comes from the task; otherwise only a visible run can ask for one. A cancelled
// prompt returns false with both the refusal and EndText empty, which RefuseRun treats as a
// cancel. An invisible run without a fixed password, or an empty fixed password, is refused.
// Archive destinations encrypt inside the archive with the password, so only the other
// destinations get a TEncryption.
bool TBackupRun::PrepareEncryption(TRun& run, int endMode, std::string& refusal)
{
    if (!Task.Encrypt) {
        return true;
    }
    if (Task.FixPassword) {
        run.Password = Task.Password;
    } else if (IRunDialogs* prompts = Prompts(endMode)) {
        if (!prompts->NewPassword(EncryptionPasswordCaption(), Settings.MinPwdLength, true, run.Password)) {
            return false;
        }
    }
    if (run.Password.empty()) {
        // Never back up unencrypted what the task says to encrypt.
        refusal = LogErrorPrefix + TrDefault("No password for the encryption: the task was not run") + run.Title;
        run.EndText = TrDefault("No password for the encryption");
        return false;
    }
    if (!Task.IsZipDestination()) {
        run.Encryption = std::make_unique<TEncryption>(run.Password, Settings.BufferSize, 0);
    }
    return true;
}

// Returns false only when the before-command was not found. Every other outcome, including a
// missing destination, returns true and is judged later by EndRun. A missing destination is
// reported only when nothing else explains it, so a lock failure, a refused password or a cancel
// keeps its own text.
bool TBackupRun::RunSteps(TRun& run, int endMode)
{
    BeginRun(run, endMode);
    AnnounceStart(run);
    if (ExecuteCommand) {
        const TCommandOutcome pre = ExecuteCommand(Task.PreCommand, Task.PreWait, endMode);
        if (pre == TCommandOutcome::NotFound) {
            run.EndText = CommandBeforeNotFoundText();
            EndBeforeCopying(run);
            return false;
        }
        run.Counters.Warnings += pre == TCommandOutcome::Failed ? 1 : 0;
    }
    StartProgressView(run);

    if (Task.FtpBackup) {
        // Connected first: the lock names the folder as the server sees it.
        run.DestOk = PrepareFtpDestination(run) && LockFtpDestination(run);
    } else {
        // Made again when a run before this one removed it empty while this one waited.
        run.DestOk = PrepareLocalDestination(run, endMode) &&
                     LockDestination(run, run.UserRoot, std::make_unique<Platform::TFolderLock>(run.UserRoot, true));
    }
    if (run.DestOk) {
        BackupToDestination(run, endMode);
    } else if (!Supervision.Cancelled() && run.EndText.empty()) {
        ReportMissingDestination(run);
    }
    CloseDestination(run);
    return true;
}

// The lock is taken on the server folder through the open connection. Only after a wait is the
// connection dropped and made again.
bool TBackupRun::LockFtpDestination(TRun& run)
{
    bool waited = false;
    if (!LockDestination(run, run.DestText, FtpFolderLock(*run.Ftp, ExpandPlaceholders(false, Task.Ftp.SubDir)),
                         &waited)) {
        return false;
    }
    // The server may have given up the idle connection meanwhile.
    if (waited) {
        run.Ftp->Disconnect();
        if (!ConnectFtp(run)) {
            Line(run, LogErrorPrefix + FtpConnectionFailedText());
            return false;
        }
    }
    return true;
}

// LockRunFolder polls the cancel flag and calls the lambda when it has to wait; the lambda logs
// the wait, shows it, and sets *waited when asked. The result is the lock, or null. Only a failure
// fills failed; a null lock with no failure text leaves EndText empty, so the end is judged by the
// cancel flag.
bool TBackupRun::LockDestination(TRun& run, const std::string& folder, std::unique_ptr<Platform::TFolderLock> lock,
                                 bool* waited)
{
    std::string failed;
    run.Lock = LockRunFolder(
        std::move(lock), [this] { return Supervision.Cancelled(); },
        [&] {
            Line(run, LogNotePrefix + WaitingForRunText(folder));
            Supervision.View().SetStatusText(WaitingForRunText(folder));
            if (waited) {
                *waited = true;
            }
        },
        &failed);
    if (!failed.empty()) {
        // Never unlocked: a clean-up of the same server folder could delete what is copied.
        Line(run, LogErrorPrefix + failed);
        run.EndText = failed;
    }
    return run.Lock != nullptr;
}

// Shell copying is made silent for invisible runs. The cancel flag of any earlier run is reset
// here. Synchronisation applies only to the separated-drives and clone modes, or to one directory
// holding a single source. The tag needs the password, so PrepareEncryption must run first. An
// archive name not chosen at the Start button is made from the task's name here.
void TBackupRun::BeginRun(TRun& run, int endMode)
{
    run.Start = Now();
    run.CloseValue = CloseValueOf(endMode, CloseDelay);
    run.Interactive = run.CloseValue == 0;
    Supervision.ShellCopyFlags =
        Task.ShellCopy ? static_cast<uint8_t>(endMode == EndNotVisible ? cfShellCopy | cfShellSilent : cfShellCopy) : 0;
    Supervision.CreationTime = Task.CreationTime;
    Supervision.ResetCancel();
    run.RunDate = std::floor(run.Start);
    run.Sync =
        Task.SyncMode != SyncOff && (Task.DestMode == DestDrivesSeparated || Task.DestMode == DestCloneOfSource ||
                                     (Task.DestMode == DestOneDirectory && Task.Sources.size() == 1));
    run.Tag = RunTag(run.Slot, run.Sync, !run.Password.empty());
    if (Task.DestMode == DestZipFile && ZipName.empty()) {
        ZipName = MakeZipName(Task.ZipName);
    }
}

// The mail report begins with the same start line the log gets, timed by run.Start.
void TBackupRun::AnnounceStart(TRun& run)
{
    const std::string startLine =
        LogStatusPrefix + TrDefault("Start") + ": " + DateTimeText(run.Start) + run.Title + run.Tag;
    if (Mail) {
        Mail->StartMailReport(startLine, run.Start);
    }
    Log.WriteLog(startLine);
}

// Negative file counts from earlier runs add nothing to the expected total.
void TBackupRun::StartProgressView(TRun& run)
{
    IProgressView& view = Supervision.View();
    view.Start(&Supervision, ProductText + run.Title + run.Tag, {}, run.CloseValue);
    ProcessMessages();
    for (const TExtensionList& entry : Task.Sources) {
        run.Expected += entry.FileCount > 0 ? static_cast<uint32_t>(entry.FileCount) : 0;
    }
}

// An FTP destination is named by its display text; a local one by run.Root, which
// PrepareLocalDestination sets even when the volume or drive is missing.
void TBackupRun::ReportMissingDestination(TRun& run)
{
    if (Task.FtpBackup) {
        Line(run, LogErrorPrefix + FormatText(TrDefault("FTP-Server: %s"), run.DestText));
        run.EndText = FtpConnectionFailedText();
    } else {
        Line(run, LogErrorPrefix + NotFoundText(run.Root));
        run.EndText = NotFoundText(run.Root);
    }
}

// Order matters: rotation sets the root, the walk is made, a local destination is first tidied
// after any interrupted run and its stamp is read, and then the sources run. The stamp is written
// and the archive finished after the loop, even when it was cancelled. A full volume ends the run
// with the walk's text unless another reason came first.
void TBackupRun::BackupToDestination(TRun& run, int endMode)
{
    if (!ApplyRotation(run)) {
        return;
    }
    Log.WriteLog(std::string("  Mode:   ") + DestinationModeText(Task.DestMode));
    MakeWalkAndClear(run, endMode);
    if (!Task.FtpBackup) {
        // Before a clearing or synchronisation could take the record for a file of the backup.
        run.Walk->TidyAfterInterruptedRun(run.UserRoot, run.Counters);
        run.Stamp = ReadTimeStamp(run.Root);
    }
    for (TExtensionList& entry : Task.Sources) {
        if (Supervision.Cancelled()) {
            break;
        }
        BackupSource(run, entry);
    }
    FinishTimeStamp(run);
    if (Task.DestMode == DestZipFile) {
        FinishArchive(run);
    }
    if (run.EndText.empty()) {
        run.EndText = run.Walk->VolumeFullText; // the run stopped for it: not cancelled by the user
    }
}

// The walk gets the settings, the encryption for plain copies and the password for archives. Media
// prompts are turned off for invisible runs. The clearer is held to the user's local root; an FTP
// run gives it no folder.
void TBackupRun::MakeWalkAndClear(TRun& run, int endMode)
{
    run.Walk = std::make_unique<TBackupWalk>(Task, Log, Supervision);
    TBackupWalk& walk = *run.Walk;
    walk.CompSize = Settings.CompSize;
    walk.FilenameCase = Settings.FilenameCase;
    walk.ReplaceChars = Settings.ReplaceChars;
    walk.BufferSize = Settings.BufferSize;
    walk.Priority = Priority;
    walk.Encryption = run.Encryption.get();
    walk.ZipPassword = Task.IsZipDestination() ? run.Password : std::string();
    walk.RunDate = run.RunDate;
    walk.MakeZipName = [this] { return MakeZipName(Task.ZipName); };
    walk.MoveToTrash = MoveToTrash;
    walk.AskForMedia = endMode != EndNotVisible;
    run.Clear = std::make_unique<TDestClear>(Task, Log, Supervision);
    run.Clear->FilenameCase = Settings.FilenameCase;
    run.Clear->ReplaceChars = Settings.ReplaceChars;
    run.Clear->LockedFolder = Task.FtpBackup ? std::string() : run.UserRoot;
}

// Sets End, which the end line prints; every path through RunSteps after the destination step
// passes here.
void TBackupRun::CloseDestination(TRun& run)
{
    if (run.Ftp && run.Ftp->Connected()) {
        run.Ftp->Disconnect();
    }
    run.End = Now();
}

void TBackupRun::EndRun(TRun& run)
{
    ShowEndStatus(run);
    WriteEndLines(run, true);
}

// LastBackup is updated on every run that gets this far. A slot's cycle and time are recorded only
// when Result is true, which includes runs that ended with warnings or errors counted by the walk.
void TBackupRun::RecordLastRun(TRun& run)
{
    Task.LastBackup = DateTimeText(run.Start);
    if (run.Result && run.Slot) {
        if (run.Slot->StepMode > StepNone) {
            run.Slot->LastCycle = run.Slot->ActCycle;
        }
        run.Slot->LastRun = run.Start;
    }
}

// The temporary archive and walk are dropped first, so nothing half-written remains. The view and
// run state show an unknown error. Without a mail report the run log is closed here, since no end
// lines will be written.
void TBackupRun::AbortRun(TRun& run)
{
    run.DropTempArchive();
    run.Walk.reset();
    const std::string text = TrDefault("Unknown") + TrDefault(" Error on backup");
    Supervision.View().Finish(FinishWarnings, TrDefault("Backup completed"), text, ColorRed, run.CloseValue);
    Log.WriteLog(LogErrorPrefix + TrDefault("Unknown error") + run.Title + run.Tag);
    run.Result = false;
    run.EndText = text;
    LastTotals.EndText = text;
    if (!Mail) {
        Log.CloseRunLog();
    }
}

// ---- destination ----------------------------------------------------------------------------

bool TBackupRun::ConnectFtp(TRun& run)
{
    // Used for the first connection and for reconnections after a lock wait or before an archive
    // upload; success also needs the change into the expanded subfolder.
    TExtFtp& ftp = *run.Ftp;
    ftp.Username = Task.Ftp.Username.empty() ? "anonymous" : Task.Ftp.Username;
    if (!ftp.Connect()) {
        return false;
    }
    return ftp.ChangeToDir(ExpandPlaceholders(false, Task.Ftp.SubDir));
}

bool TBackupRun::PrepareFtpDestination(TRun& run)
{
    // A password is asked only when a user is set and none is stored. It is kept in the client,
    // never in the task. The proxy is configured only for a nonzero proxy type. A factory, when
    // set, supplies the upload side instead of TBackupWalkFtp.
    run.Ftp = std::make_unique<TExtFtp>();
    TExtFtp& ftp = *run.Ftp;
    ftp.Host = Task.Ftp.Host;
    ftp.Port = static_cast<uint16_t>(Task.Ftp.Port);
    ftp.Username = Task.Ftp.Username;
    ftp.Passive = Task.Ftp.Passive;
    ftp.NameCase = Task.Ftp.NameCase;
    ftp.TransferTimeout = 30000;
    ftp.Password = Task.Ftp.Password;
    if (!Task.Ftp.Username.empty() && ftp.Password.empty() &&
        !AskFtpPassword(run, FtpPasswordNeededText(ftp.Host, ftp.Port, Task.Ftp.Username), Task.Ftp.Username,
                        TrDefault("No password for the FTP server"), ftp.Password)) {
        return false;
    }
    if (Task.Ftp.Proxy.ProxyType != 0) {
        ftp.Proxy.Type = static_cast<TFtpProxyType>(Task.Ftp.Proxy.ProxyType);
        ftp.Proxy.Host = Task.Ftp.Proxy.Server;
        ftp.Proxy.Port = static_cast<uint16_t>(Task.Ftp.Proxy.Port);
        ftp.Proxy.Username = Task.Ftp.Proxy.Username;
        std::string proxyPassword = Task.Ftp.Proxy.Password;
        if (!Task.Ftp.Proxy.Username.empty() && proxyPassword.empty() &&
            !AskFtpPassword(
                run, FtpProxyPasswordNeededText(Task.Ftp.Proxy.Server, ftp.Proxy.Port, Task.Ftp.Proxy.Username),
                Task.Ftp.Proxy.Username, TrDefault("No password for the FTP proxy server"), proxyPassword)) {
            return false;
        }
        // An asked password stays with this run's client: the task must not carry it into a saved file.
        ftp.Proxy.Password = proxyPassword;
    }
    Supervision.View().SetDestination(ExpandPlaceholders(false, run.DestText));
    Supervision.View().SetStatusText(FtpTryingToConnectText());
    ProcessMessages();
    if (!ConnectFtp(run)) {
        Supervision.View().SetStatusText(FtpConnectionFailedText());
        Line(run, LogErrorPrefix + FtpConnectionFailedText());
        return false;
    }
    run.Root = ExpandPlaceholders(false, Task.Ftp.SubDir);
    if (WalkFtpFactory) {
        run.WalkFtp = WalkFtpFactory(ftp);
    } else {
        auto walkFtp = std::make_unique<TBackupWalkFtp>(Task, ftp, Log, Supervision);
        walkFtp->Encryption = run.Encryption.get();
        walkFtp->BufferSize = Settings.BufferSize;
        walkFtp->Priority = Priority;
        run.WalkFtp = std::move(walkFtp);
    }
    return true;
}

// With no dialogs the failure is logged and EndText set, since nobody could answer. A cancelled
// prompt marks the run as cancelled and leaves EndText empty, so the end reads as a cancel.
bool TBackupRun::AskFtpPassword(TRun& run, const std::string& text, const std::string& user,
                                const std::string& noPasswordText, std::string& password)
{
    IRunDialogs* prompts = Prompts(run.EndMode);
    if (!prompts) {
        // Nobody can be asked: say so rather than fail a connection never tried.
        Line(run, LogErrorPrefix + FormatText(TrDefault("FTP-Server: %s"), run.DestText) + " -> " +
                      FormatText(TrDefault("No password for user %s"), user));
        run.EndText = noPasswordText;
        return false;
    }
    if (!prompts->AskPassword(FtpConnectionCaption(), text, password)) {
        Supervision.CancelRun();
        return false;
    }
    return true;
}

std::string TBackupRun::FindVolume(const TRun& run, const std::string& dest) const
{
    // The label is read off the front of dest, and rest keeps the remainder. When the volume stays
    // missing, dest comes back unchanged, still starting with ':', and PrepareLocalDestination
    // treats that as not found. Only an interactive run asks for the media, and it asks again
    // after each OK.
    std::string rest = dest;
    const std::string label = ReadNextQuotedItem(rest, PathDelim, ':');
    for (;;) {
        std::string root;
        if (FindVolumeDrive(label, root)) {
            return AddPathDelimiter(root) + rest;
        }
        if (!run.Interactive || MessageDialog({}, InsertMediaText("Volume \"%s\" not found!", label),
                                              TMsgDlgType::Confirmation, MbOkCancel) != MrOk) {
            return dest;
        }
    }
}

// A path counts as ready when its kind is valid and, for removable media, its volume name can be
// read. Only modes that show errors ask for the media, again after each OK.
bool TBackupRun::DriveReady(const std::string& path, int endMode) const
{
    std::string label;
    for (;;) {
        const int kind = GetPathKind(path);
        if (kind != PathKindInvalid && (kind != PathKindRemovable || GetVolumeName(path, label))) {
            return true;
        }
        if (!ShowsErrors(endMode) ||
            MessageDialog({}, InsertMediaText("Drive \"%s\" not ready!", Platform::ExtractFileDrive(path)),
                          TMsgDlgType::Confirmation, MbOkCancel) != MrOk) {
            return false;
        }
    }
}

// The password is asked only when a user is set, none is stored, the run is interactive and
// dialogs exist. The prompt's result is not checked, so a cancel passes the password it left on to
// the connection.
bool TBackupRun::ConnectShare(TRun& run, const std::string& dest)
{
    std::string password = Task.NetPassword;
    IRunDialogs* prompts = Prompts(run.EndMode);
    if (!Task.NetUser.empty() && password.empty() && run.Interactive && prompts) {
        prompts->NewPassword(TrDefault("Net connection"), 0, false, password);
    }
    SetNetCredentials(Task.NetUser, password);
    return ConnectNetShare(dest, NetUserName, run.Interactive);
}

// run.Root is set before the kind check so a missing volume can still be named in the report. A
// path without a drive is expanded to a full one. Network shares are connected, while invalid or
// removable drives wait for media. A missing folder is then created, and ForceDirectories
// returning 0 counts as success.
bool TBackupRun::PrepareLocalDestination(TRun& run, int endMode)
{
    std::string dest = ExpandPlaceholders(false, Task.Destination);
    if (!dest.empty() && dest.front() == ':') {
        dest = FindVolume(run, dest);
    }
    run.Root = RemovePathDelimiter(dest);
    if (dest.empty() || dest.front() == ':') {
        return false; // the volume was not found
    }
    bool ok = true;
    switch (GetPathKind(dest)) {
    case PathKindNetwork:
        ok = ConnectShare(run, dest);
        break;
    case PathKindNoDrive:
        dest = Platform::ExpandFileName(dest);
        break;
    case PathKindInvalid:
    case PathKindRemovable:
        ok = DriveReady(dest, endMode);
        break;
    default:
        break;
    }
    run.Root = RemovePathDelimiter(dest);
    run.UserRoot = run.Root;
    if (!ok) {
        return false;
    }
    return Platform::DirectoryExists(run.Root) || Platform::ForceDirectories(run.Root) == 0;
}

// Runs without a rotating slot keep their root. On FTP the run changes into the cycle folder, and
// a failure ends it. Locally EnterDestBase creates the cycle folder below the user root; only a
// link stops it there, and any other failure is left to BackupSource, which creates the folder
// again. For scheduled slots the task's clear and archive-bit flags are changed on the task object
// itself, so they hold for the rest of this run.
bool TBackupRun::ApplyRotation(TRun& run)
{
    if (!run.Slot || run.Slot->StepMode <= StepNone) {
        return true;
    }
    const TAutoTask& slot = *run.Slot;
    const std::string folder = RotationFolderName(slot);
    run.Rotation = true;
    if (run.Ftp) {
        run.Root = IncludeTrailingSlash(run.Root) + folder;
        // Never into the folder above, where the other cycles lie.
        if (!run.Ftp->ChangeToDir(folder)) {
            run.EndText = TrDefault("Error changing directory on FTP server: ") + run.Root;
            Line(run, LogErrorPrefix + run.EndText);
            return false;
        }
    } else {
        run.Root = AddPathDelimiter(run.Root) + folder;
        std::string link;
        if (!EnterDestBase(run.UserRoot, run.Root, true, link) &&
            Platform::LastError() == Platform::ErrorStoppedOnSymlink) {
            Line(run, LogErrorPrefix + TrDefault("Symbolic link in the backup, left alone: ") + link);
        }
    }
    run.RotationNote = RotationText(slot);
    if (slot.SchedMode != 0) {
        const bool incremental = slot.SchedMode == 2 || slot.SchedMode == 4;
        Task.ClearDest = true;
        Task.ArchBit = IsFullBackup(slot) || incremental;
        Task.UseArch = !IsFullBackup(slot);
    }
    return true;
}

// ---- one source folder ------------------------------------------------------------------------

bool TBackupRun::SourcePresent(TRun& run, const std::string& source, int endMode)
{
    // Only an interactive run waits for a removable source drive. A missing source is logged,
    // counted as an error, and shown where the mode shows errors.
    if (Platform::DirectoryExists(source)) {
        return true;
    }
    if (run.Interactive && GetPathKind(source) == PathKindRemovable && DriveReady(source, endMode) &&
        Platform::DirectoryExists(source)) {
        return true;
    }
    if (ShowsErrors(endMode)) {
        ErrorDialog({}, NotFoundText(source));
    }
    Line(run, LogErrorPrefix + NotFoundText(source));
    ++run.Counters.Errors;
    return false;
}

// For an FTP archive the first source opens a local temporary archive and drops the connection
// while packing; UploadArchive connects again. For FTP copies the stamp is read once and the run
// changes into the source's base, returning afterwards to the remembered folder. Locally the root
// is made if needed, and an archive is opened under a temporary name in its folder.
void TBackupRun::BackupSource(TRun& run, TExtensionList& entry)
{
    const std::string source = RemovePathDelimiter(entry.ExpandedDir);
    if (!SourcePresent(run, source, run.EndMode)) {
        return;
    }
    const std::string drive = Platform::ExtractFileDrive(source);
    const std::string relative = RelativeToDrive(source, drive);
    const std::string sourceLine = "  Source: " + AddPathDelimiter(drive) + relative;
    IProgressView& view = Supervision.View();
    std::string base;
    std::string remembered; // the remote folder to return to
    if (run.Ftp) {
        Line(run, sourceLine);
        if (Task.DestMode == DestZipFile) {
            if (!run.Zip) {
                run.TempZip = TTempArchive::Create();
                if (!run.TempZip) {
                    throw EZipError(TrDefault("Error writing to Zip file"), ecCreateFile);
                }
                run.ZipPath = run.TempZip->Path();
                run.Zip = std::make_unique<TZipWrite>(run.ZipPath, AddPathDelimiter(drive), run.Password, 0,
                                                      Settings.BufferSize);
                run.Zip->SetOnProgress(Supervision.CopyProgressEvent());
                view.SetDestination(run.DestText + "/" + ZipName + run.RotationNote);
                Line(run, "  Dest.:  " + run.DestText + "/" + ZipName);
                run.Ftp->Disconnect();
            }
        } else {
            if (!run.StampRead) {
                run.Stamp = ReadFtpTimeStamp(*run.Ftp);
                run.StampRead = true;
            }
            base = FtpDestinationBase(source, Task.DestMode);
            // Where the server does not say where the run stands, it could not come back for
            // the next source folder.
            const bool located = run.Ftp->PrintWorkingDir(remembered);
            if (!located || !run.Ftp->ChangeToDir(base)) {
                const std::string above = located ? remembered : ExpandPlaceholders(false, run.DestText);
                Line(run, LogErrorPrefix + TrDefault("Error changing directory on FTP server: ") +
                              IncludeTrailingSlash(above) + base);
                ++run.Counters.Errors;
                if (located) {
                    run.Ftp->ChangeDir(remembered);
                }
                return;
            }
        }
    } else {
        if (!Platform::DirectoryExists(run.Root) && Platform::ForceDirectories(run.Root) != 0) {
            const std::string text = TrDefault("Could not create directory:") + "\r\n" + FormatText("%s!", run.Root);
            if (ShowsErrors(run.EndMode)) {
                ErrorDialog({}, text);
            }
            Line(run, LogErrorPrefix + text);
            ++run.Counters.Errors;
            return;
        }
        Line(run, sourceLine);
        if (Task.DestMode == DestZipFile) {
            if (!run.Zip) {
                run.ZipPath = AddPathDelimiter(run.Root) + ZipName;
                // Written under a temporary name: the previous archive stays until this one is done.
                std::string link;
                run.ZipFolder = EnterDestBase(run.UserRoot, run.Root, true, link);
                if (!run.ZipFolder) {
                    throw EZipError(TrDefault("Error writing to Zip file"), ecCreateFile);
                }
                // What a killed run left here went with its record, before the walk.
                run.ZipRecord = std::make_unique<TWorkRecord>(run.UserRoot);
                run.ZipRecord->Note(run.ZipFolder->Path(), false);
                run.Zip = std::make_unique<TZipWrite>(
                    CreateBackupTemporary(*run.ZipFolder, run.ZipTempName, run.ZipRecord->TemporaryMark()), run.ZipPath,
                    AddPathDelimiter(drive), run.Password, 0, Settings.BufferSize);
                run.Zip->SetOnProgress(Supervision.CopyProgressEvent());
                run.Zip->OnVerifyProgress = Supervision.ZipProgressEvent();
                view.SetDestination(run.ZipPath + run.RotationNote);
                Line(run, "  Dest.:  " + run.ZipPath);
            }
        } else {
            base = DestinationBase(run.Root, source, Task.DestMode);
            view.SetDestination(run.Root + (run.Slot ? run.RotationNote : run.Tag));
        }
    }
    // Only local copies are checked for links on the way to their base; archives and FTP paths are
    // not.
    if (Task.DestMode != DestZipFile && !run.Ftp && !BaseFreeOfLinks(run, base)) {
        return;
    }
    if (Task.DestMode != DestZipFile) {
        ClearOrSynchronise(run, entry, source, base);
    }
    // The walk's FTP side comes from the FTP module; without it nothing can be uploaded.
    const bool canUpload = !run.Ftp || Task.DestMode == DestZipFile || run.WalkFtp;
    if (!canUpload) {
        Line(run, LogErrorPrefix + TrDefault("Error writing to FTP server: ") + run.DestText);
        ++run.Counters.Errors;
    } else if (!Supervision.Cancelled()) {
        WalkSource(run, entry, source, base);
    }
    if (!remembered.empty()) {
        run.Ftp->ChangeDir(remembered);
    }
}

// Copy runs never clear. With the archive bit in use, a stamp from RunDate's day or later means
// this day's clearing is done: RunDate 45000 and stamp 45000.6 floor to the same day, so nothing
// is cleared. A base that contains, or lies inside, a base written earlier in this run is never
// cleared either.
bool TBackupRun::ShouldClear(const TRun& run, const std::string& base) const
{
    if (Task.BackupMethod() == MethodCopy || (Task.UseArch && std::floor(run.Stamp) >= run.RunDate)) {
        return false;
    }
    // Never empty what this run has written already (in mode 2 every source shares one
    // folder, and nested sources share parts of their bases).
    for (const std::string& written : run.WrittenBases) {
        if (PathInside(base, written) || PathInside(written, base)) {
            return false;
        }
    }
    return true;
}

// FTP bases are compared in backslash form, as WrittenBases keeps them. Clearing deletes from the
// current FTP folder, which BackupSource already changed into the base, or clears the local base.
// Synchronising counts the destination first when no count is known and stores the files
// considered minus those deleted for the next run: 120 considered and 20 deleted leave 100.
void TBackupRun::ClearOrSynchronise(TRun& run, TExtensionList& entry, const std::string& source,
                                    const std::string& base)
{
    IProgressView& view = Supervision.View();
    const std::string shownBase = run.Ftp ? JoinFtpPath(run.Root, base) : base;
    const std::string comparedBase = run.Ftp ? SlashToBackslash(shownBase) : base;
    if (ShouldClear(run, comparedBase)) {
        Line(run, "  " + TrDefault("Delete: ") + shownBase);
        Line(run, "  Dest.:  " + shownBase + " - " + MethodName(Task.BackupMethod()));
        if (run.EndMode != EndNotVisible) {
            ShowStatusWindow(TrDefault("Deleting"), {}, 0, false);
        }
        view.ShowFile(ItemDirectory, TrDefault("is being deleted"),
                      RelativeToDrive(source, Platform::ExtractFileDrive(source)));
        int counter = 0;
        if (run.Ftp) {
            run.Ftp->DeleteTree("", counter);
        } else {
            run.Clear->ClearDestDir(base, "", counter);
        }
        HideStatusWindow();
        return;
    }
    if (run.Sync && Task.BackupMethod() == MethodCopy) {
        Line(run, "  Dest.:  " + shownBase);
        Line(run, LogStepPrefix + TrDefault("Synchronize"));
        view.ShowFile(ItemDirectory, TrDefault("is being synchronized"), shownBase);
        view.SetFileProgress(0);
        view.SetPauseEnabled(false);
        int deleted = 0;
        int considered = 0;
        if (run.Ftp) {
            run.Clear->SyncFtpDir(*run.Ftp, source, "", false, deleted, considered, entry);
        } else {
            if (entry.SyncCount == 0) {
                run.Clear->CountDestFiles(source, base, entry, "");
            }
            run.Clear->SyncDestDir(source, base, "", false, deleted, considered, entry);
        }
        entry.SyncCount = considered - deleted;
        run.Deleted += static_cast<uint32_t>(deleted);
        Line(run, std::string("    ") + "  Status: " + ": " + DeletedText(static_cast<uint32_t>(deleted)));
        Line(run, LogStepPrefix + TrDefault("Data backup"));
        view.SetFileProgress(0);
        view.SetPauseEnabled(true);
        return;
    }
    Line(run, "  Dest.:  " + shownBase);
}

// A drive root has no times or attributes of its own, so it is walked as a plain directory. The
// difference in counters before and after the walk becomes the source's file and byte counts,
// which the next run's StartProgressView sums as its expected total.
void TBackupRun::WalkSource(TRun& run, TExtensionList& entry, const std::string& source, const std::string& base)
{
    TBackupWalk& walk = *run.Walk;
    walk.ZipWriter = run.Zip.get();
    walk.Ftp = run.Ftp ? run.WalkFtp.get() : nullptr;
    const bool driveRoot = RelativeToDrive(source, Platform::ExtractFileDrive(source)).empty();
    TFileTimes times;
    uint32_t attr = faDirectory;
    if (!driveRoot) {
        times = GetDirFileTimes(source);
        const uint32_t found = Platform::GetFileAttributes(source);
        attr = found == InvalidFileAttributes ? faDirectory : found;
    }
    const TWalkCounters before = run.Counters;
    TWalkContext ctx(entry, run.Counters);
    ctx.SourceBase = source;
    ctx.DestBase = base;
    ctx.DestRoot = run.Ftp ? std::string() : run.UserRoot;
    ctx.ExpectedTotal = run.Expected;
    walk.BackupDir(ctx, "", times, attr);
    entry.FileCount = static_cast<int32_t>(run.Counters.Processed - before.Processed);
    entry.ByteCount = run.Counters.Bytes - before.Bytes;
    run.WrittenBases.push_back(run.Ftp ? SlashToBackslash(JoinFtpPath(run.Root, base)) : base);
    if (!run.Ftp) {
        TidyAfterWalk(run, source, base);
    }
}

// Only a symbolic link on the way stops the source; any other reason EnterDestBase fails leaves
// the base to the later steps.
bool TBackupRun::BaseFreeOfLinks(TRun& run, const std::string& base)
{
    // Clearing, synchronising and tidying work by path: never through a link on the way.
    std::string link;
    if (EnterDestBase(run.UserRoot, base, false, link) || Platform::LastError() != Platform::ErrorStoppedOnSymlink) {
        return true;
    }
    Line(run, LogErrorPrefix + TrDefault("Symbolic link in the backup, left alone: ") + link);
    ++run.Counters.Errors;
    return false;
}

// The base gets the source folder's attributes without read-only, and its times. With EmptyDirs
// the base is removed and the removal climbs up through the parents while each one is empty,
// stopping at the root or outside it: for root B and base B\C\D, D and then C go if empty, and the
// climb stops at B.
void TBackupRun::TidyAfterWalk(TRun& run, const std::string& source, const std::string& base)
{
    std::string link;
    if (Task.DestMode != DestZipFile && EnterDestBase(run.UserRoot, base, false, link)) {
        Platform::SetFileAttributes(base, Platform::GetFileAttributes(source) & ~faReadOnly);
        const TFileTimes times = GetDirFileTimes(source);
        if (times.Valid != 0) {
            SetFileTimes(base, times, true, Task.CreationTime);
        }
        if (Task.EmptyDirs) {
            const std::string root = RemovePathDelimiter(run.Root);
            std::string folder = RemovePathDelimiter(base);
            while (Platform::RemoveDir(folder) == 0) {
                const std::string parent = ExtractParentDir(folder);
                if (parent == folder || SameTextIgnoringCase(parent, root) || !PathInside(parent, root)) {
                    break;
                }
                folder = parent;
            }
        }
    }
    if (Task.DeleteFile) {
        Platform::RemoveDir(source);
    }
}

// ---- the end -----------------------------------------------------------------------------------

void TBackupRun::FinishTimeStamp(TRun& run)
{
    const bool stamped = Task.BackupMethod() != MethodCopy;
    if (run.Ftp) {
        if (stamped && Task.DestMode != DestZipFile) {
            WriteFtpTimeStamp(*run.Ftp, run.Start);
        }
        return;
    }
    if (OnlyTimeStampLeft(run.Root)) {
        Platform::DeleteFile(AddPathDelimiter(run.Root) + TimeStampName);
        if (run.Rotation) {
            Platform::RemoveDir(run.Root);
        }
    } else if (stamped) {
        WriteTimeStamp(run.Root, run.Start);
    }
}

// When no archive was opened, only the temporary is dropped. The walk's pointer to the writer is
// cleared before the writer is destroyed. After a successful replace the temporary name is
// cleared, so DropTempArchive deletes nothing. An FTP upload happens only when nothing went wrong,
// and a failed upload keeps any text UploadArchive set.
void TBackupRun::FinishArchive(TRun& run)
{
    if (!run.Zip) {
        run.TempZip.reset();
        return;
    }
    if (run.Walk && run.Walk->ZipFailed) {
        run.EndText = TrDefault("Error writing to Zip file");
    } else {
        try {
            run.Zip->Close();
            if (Task.Verify) {
                run.Zip->Verify();
                Log.WriteLog(LogNotePrefix + FormatText(TrDefault("Zip file: \"%s\" verified"), ZipName));
            }
        } catch (const EZipError& error) {
            Line(run, LogErrorPrefix + StatusCodeText(error.Code));
            run.EndText = ErrorNumber(error.Code) == errVerify ? TrDefault("Error verifying Zip file")
                                                               : TrDefault("Error writing to Zip file");
        }
    }
    if (run.Walk) {
        run.Walk->ZipWriter = nullptr;
    }
    run.Zip.reset();
    if (run.ZipFolder && !run.ZipTempName.empty()) {
        // Only a finished archive of a run that went on replaces the previous one.
        if (run.EndText.empty() && !Supervision.Cancelled()) {
            PutArchiveInPlace(run);
        }
        run.DropTempArchive();
    }
    if (run.Ftp && run.EndText.empty() && !UploadArchive(run) && run.EndText.empty()) {
        run.EndText = TrDefault("Error writing to FTP server: ") + run.DestText;
    }
    run.TempZip.reset();
}

// A link at the archive's name is left alone. A missing name or a plain file is replaced by the
// temporary; any other kind is an error. Every case except a successful replace ends the run with
// a write error.
void TBackupRun::PutArchiveInPlace(TRun& run)
{
    const Platform::TEntryKind kind = run.ZipFolder->Kind(ZipName);
    if (kind == Platform::TEntryKind::Link) {
        Line(run, LogErrorPrefix + TrDefault("Symbolic link in the backup, left alone: ") + run.ZipPath);
    } else if ((kind == Platform::TEntryKind::Missing || kind == Platform::TEntryKind::File) &&
               run.ZipFolder->ReplaceFile(run.ZipTempName, ZipName) == 0) {
        run.ZipTempName.clear();
        return;
    } else {
        Line(run, LogErrorPrefix + StatusCodeText(ecCreateFile) + ": " + run.ZipPath);
    }
    run.EndText = TrDefault("Error writing to Zip file");
}

// The connection was dropped during packing, so it is made again and, for rotation, the cycle
// folder entered. The file size is given to the supervision before the copy thread starts. Only a
// successful upload of a non-copy run writes the stamp.
bool TBackupRun::UploadArchive(TRun& run)
{
    if (!ConnectFtp(run)) {
        Line(run, FtpConnectionFailedText());
        run.EndText = FtpConnectionFailedText();
        return false;
    }
    if (run.Rotation && !run.Ftp->ChangeToDir(RotationFolderName(*run.Slot))) {
        return false;
    }
    Supervision.View().ShowFile(ItemTempZip, "", {});
    Supervision.CurrentFileSize = static_cast<int64_t>(FileSize64(run.ZipPath));
    const TStatusCode status = Supervision.WaitForCopy(std::make_unique<TWriteFtpThread>(
        run.Ftp.get(), run.ZipPath, ZipName, nullptr, false, Settings.BufferSize, Priority));
    if (status == 0 && Task.BackupMethod() != MethodCopy) {
        WriteFtpTimeStamp(*run.Ftp, run.Start);
    }
    return status == 0;
}

// The order decides the outcome: an existing EndText fails the run, then a cancel, which closes
// the view at once with -1. Counted errors or warnings still give a true Result, and errors win
// over warnings, so 2 errors and 1 warning read "2 Error on backup". Only a run with nothing
// counted ends with "OK". LastTotals repeats the figures for the caller.
void TBackupRun::ShowEndStatus(TRun& run)
{
    IProgressView& view = Supervision.View();
    const std::string action = TrDefault("Backup completed");
    const TWalkCounters& c = run.Counters;
    const std::string copied = CopiedText(c.Copied, c.Processed);
    if (!run.EndText.empty()) {
        view.Finish(FinishWarnings, action, run.EndText, ColorRed, run.CloseValue);
        run.Result = false;
    } else if (Supervision.Cancelled()) {
        view.Finish(FinishCancelled, action, TrDefault("Cancelled by user"), ColorRed, -1);
        run.EndText = TrDefault("Cancelled by user");
        run.Result = false;
    } else if (c.Errors + c.Warnings > 0) {
        run.EndText = c.Errors > 0 ? std::to_string(c.Errors) + TrDefault(" Error on backup")
                                   : std::to_string(c.Warnings) + TrDefault(" Warnings on backup!");
        view.Finish(FinishWarnings, action, run.EndText + " - " + copied, ColorRed, run.CloseValue);
        run.Result = true;
    } else {
        std::string text = copied;
        if (run.Sync && run.Deleted > 0) {
            text += " (" + DeletedText(run.Deleted) + ")";
        }
        view.Finish(FinishOk, action, text + "!", ColorBlue, run.CloseValue);
        run.EndText = "OK";
        run.Result = true;
    }
    LastTotals = {c.Processed, c.Copied, c.Errors, c.Warnings, run.Deleted, run.EndText};
}

// The lines are written as OK only when EndText is exactly "OK". Mailed end lines send the report
// and tell it whether the run was visible; unmailed ones close the run log instead.
void TBackupRun::WriteEndLines(TRun& run, bool mailed)
{
    const bool ok = run.EndText == "OK";
    const std::string end = LogStatusPrefix + TrDefault("End") + ": " + DateTimeText(run.End) + run.Title + run.Tag;
    Log.WriteEndLine(end, ok);
    if (mailed && Mail) {
        Mail->AddMailLine(end);
    }
    const std::string status =
        "  Status: " + run.EndText + " (" + CopiedText(run.Counters.Copied, run.Counters.Processed) + ")";
    Log.WriteEndLine(status, ok);
    if (mailed && Mail) {
        Mail->SendMailReport(status, run.CloseValue >= 0);
    } else {
        Log.CloseRunLog();
    }
}
