/*
 * Runs the backup task slots on their own: at logon, at a time of day from a timer, at the end of
 * the session, or on request (run now, or hand a task over to the editor). RunAutoTasks is the way
 * in. While a run is under way the busy count is above zero, and requests that arrive meanwhile
 * wait in a queue and are taken in order once it is back at zero. RunRequest picks the path by
 * reason. Each slot run goes RotationCounter, RunSlot, RunAutoTask, then StoreCycle and
 * WriteRunDates. The run itself and the tray animation are reached through the optional Host
 * callbacks, which ConnectBackupRun points at a TBackupRun.
 */
#include "tasks/AutoTasks.h"

#include "engine/CopyThread.h"
#include "foundation/DriveUtils.h"
#include "foundation/MessageDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "tasks/BackupLog.h"
#include "tasks/BackupRun.h"
#include "tasks/ExecuteCommand.h"
#include "tasks/IniValues.h"
#include "tasks/Placeholders.h"
#include "tasks/ZipDest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr const char* TaskExtension = "buj";

TDateTime DayOf(TDateTime time)
{
    // The whole days are the integer part, since a day is added as 1, so truncation gives the date
    // at midnight and the fraction is the time of day.
    return std::trunc(time);
}

TDateTime TimeOfDay(TDateTime time)
{
    return time - std::trunc(time);
}

// A cycle count of 0 (a hand-edited settings file) would divide by zero.
int32_t CyclesOf(const TAutoTask& slot)
{
    return slot.Cycles > 0 ? slot.Cycles : 1;
}

// Translated in parts: catalogues keep no line breaks inside a message.
std::string FileNotFoundText(const std::string& name)
{
    return TrDefault("File") + "\r\n\"" + name + "\"\r\n" + TrDefault("not found!");
}

// Ends the tray animation however the run ends.
class TAnimationScope
{
public:
    // The animation starts only for a run that asks for it, and only if the host set
    // StartAnimation; StopAnimation is checked on its own, so a host may set just one of them. The
    // letter is always 'B'.
    TAnimationScope(const TAutoTaskHost& host, bool animate) : host_(host), animate_(animate)
    {
        if (animate_ && host_.StartAnimation) {
            host_.StartAnimation('B');
        }
    }
    ~TAnimationScope()
    {
        if (animate_ && host_.StopAnimation) {
            host_.StopAnimation();
        }
    }
    // With no copies there is exactly one destructor call, so the animation is stopped once.
    TAnimationScope(const TAnimationScope&) = delete;
    TAnimationScope& operator=(const TAnimationScope&) = delete;

private:
    const TAutoTaskHost& host_;
    bool animate_;
};

// Only the %u marker changes, so a translated pattern may put the number anywhere in its text.
std::string FormatNumber(const std::string& pattern, unsigned value)
{
    return ReplaceText(pattern, "%u", std::to_string(value));
}

// A daily-at slot shows its next date and time, a weekly slot the ISO week of its next backup, and
// any mode not listed shows as deactivated.
std::string ModeText(const TAutoTask& slot)
{
    switch (slot.Mode) {
    case AutoEveryLogon:
        return TrDefault("At logon");
    case AutoDailyLogon:
        return TrDefault("Once per day on logon");
    case AutoDailyAt:
        return DateTimeToStr(slot.NextBackup);
    case AutoOnLogoff:
        return TrDefault("At logoff or shutdown");
    case AutoWeeklyLogon:
        return FormatNumber(TrDefault("At first logon in week %u"),
                            static_cast<unsigned>(IsoWeekOfYear(slot.NextBackup)));
    default:
        return TrDefault("Deactivated");
    }
}

} // namespace

// A slot's priority: 1 very low, 2 low, 3 normal, 4 high.
TThreadPriority ThreadPriorityOf(int priority)
{
    // 0, 3 and any value outside 1 to 4 fall to normal.
    switch (priority) {
    case 1:
        return TThreadPriority::tpLowest;
    case 2:
        return TThreadPriority::tpLower;
    case 4:
        return TThreadPriority::tpHigher;
    default:
        return TThreadPriority::tpNormal;
    }
}

// The callbacks hold tasks and run by reference, so both must outlive any use of Host. Before each
// backup the run gets the slot's priority, a zip name made from the current task and the user name
// that the request read.
void ConnectBackupRun(TAutoTasks& tasks, TBackupRun& run)
{
    tasks.Host.RunBackup = [&tasks, &run](int index, const std::string& taskFile, int endMode, int priority,
                                          const TSlotCommands& slot) {
        run.Priority = ThreadPriorityOf(priority);
        run.ZipName = MakeZipName(tasks.Task().ZipName);
        run.NetUserName = tasks.NetUserName;
        return run.RunBackup(index, taskFile, endMode, slot);
    };
    tasks.Host.RefuseBackup = [&run](int index, const std::string& taskFile, int endMode, const std::string& reason) {
        run.RefuseBackup(index, taskFile, endMode, reason);
    };
    tasks.Host.RunOutcome = [&run](bool ok) { return run.Outcome(ok); };
    tasks.Host.MailUsable = [&run] { return run.MailUsable; };
}

int WeekNumber(TDateTime date)
{
    // Day numbers are counted off in blocks of seven starting at day 2: days 9 to 15 give 1, and
    // day 16 gives 2.
    return static_cast<int>((static_cast<long long>(DayOf(date)) - 2) / 7);
}

TDateTime StartOfWeek(TDateTime date)
{
    // DayOfTheWeek counts from 1, so stepping back weekday minus 1 days lands on the first day of
    // the week; on weekday 3 that is two days back.
    return DayOf(date) - (DayOfTheWeek(date) - 1);
}

bool ParseStartTime(const std::string& text, TDateTime& time)
{
    // Any text after the minutes makes sscanf fill the third field and return 3, so "7:30" is
    // taken and "7:30h" and "7" are refused. Text was trimmed first, so trailing blanks cannot be
    // read as that character. On refusal time stays as it was.
    const std::string trimmed = TrimText(text);
    int hour = -1;
    int minute = -1;
    char tail = 0;
    if (std::sscanf(trimmed.c_str(), "%d:%d%c", &hour, &minute, &tail) != 2 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59) {
        return false;
    }
    time = EncodeTime(hour, minute, 0, 0);
    return true;
}

// A weekly slot is due at the start of next week. A time that does not parse gives noon tomorrow.
// Otherwise, at 14:00 a start time of "18:00" gives today 18:00 and "09:30" gives tomorrow 09:30;
// a time equal to now counts as past.
TDateTime NextBackupFor(int mode, const std::string& startTime, TDateTime now)
{
    if (mode == AutoWeeklyLogon) {
        return StartOfWeek(now + 7);
    }
    TDateTime time = 0;
    if (!ParseStartTime(startTime, time)) {
        return DayOf(now) + 1.5;
    }
    const TDateTime due = DayOf(now) + time;
    return now >= due ? due + 1 : due;
}

TAutoTasks::TAutoTasks(TProgramSettings& settings_, TBackupTask& task_, TBackupLog& log_, const TTaskFileEnv& taskEnv_)
    : settings(settings_), task(task_), log(log_), taskEnv(taskEnv_)
{}

// ---- rotation ---------------------------------------------------------------------------

int TAutoTasks::RotationCounter(int slot, TDateTime date)
{
    // The slot is held by reference because the 7-day branch writes WeekOffset back into the
    // settings.
    TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    const int32_t cycles = CyclesOf(t);
    // 0 means no rotation, and StoreCycle then ignores the value.
    if (t.StepMode <= StepNone) {
        return 0;
    }
    if (t.StepMode == StepDaily) {
        // The slot runs once per day, except that every-logon and logoff slots rotate on each run.
        if (!(DayOf(t.LastRun) < DayOf(date) || t.Mode == AutoOnLogoff || t.Mode == AutoEveryLogon)) {
            return RotationSkip;
        }
        // Plain counting: with 5 cycles, ActCycle 5 gives 1 and ActCycle 2 gives 3.
        if (cycles % 7 != 0) {
            return t.ActCycle % cycles + 1;
        }
        // With a multiple of 7 cycles the cycle follows the weekday. With 14 cycles, WeekOffset 0
        // and ActCycle 7, a day with weekday 1 gives 1, which is below 7. WeekOffset then turns to
        // 1 and the result is 8 plus RotationStoreFirst. That addend tells the callers to store
        // the cycle before the run.
        const int weekday = DayOfTheWeek(date);
        const int value = weekday + 7 * t.WeekOffset;
        if (value >= t.ActCycle) {
            return value + RotationStoreFirst;
        }
        t.WeekOffset = (t.WeekOffset + 1) % (cycles / 7);
        return weekday + 7 * t.WeekOffset + RotationStoreFirst;
    }
    if (t.StepMode == StepWeekly) {
        // Within the same week as the last run, counting starts again from the cycle recorded
        // last, so repeated runs in one week give the same cycle.
        if (t.LastCycle != NoCycleYet && WeekNumber(date) <= WeekNumber(t.LastRun)) {
            t.ActCycle = t.LastCycle;
        }
        return t.ActCycle % cycles + 1;
    }
    // Other step modes move on only in a newer week than the last run.
    return WeekNumber(date) > WeekNumber(t.LastRun) ? t.ActCycle % cycles + 1 : RotationSkip;
}

void TAutoTasks::StoreCycle(int slot, int value)
{
    TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    // Values of 0 or below, and slots without rotation, leave ActCycle as it is. Only the bits of
    // RotationCycleMask are kept.
    if (value > 0 && t.StepMode > StepNone) {
        t.ActCycle = value & RotationCycleMask;
    }
}

void TAutoTasks::WriteRunDates(int slot)
{
    ::WriteRunDates(settings.FileName, settings.AutoTasks[static_cast<size_t>(slot)], Now());
}

// ---- names and texts -----------------------------------------------------------------------

std::string TAutoTasks::ExpandTaskName(const std::string& name) const
{
    // A name without a dot in its file part, such as "daily", gets ".buj" before it is completed
    // against JobDir.
    std::string full = ExpandPlaceholders(true, name);
    // Only the name part decides: a folder called "john.doe" is no extension.
    if (ExtractFileName(full).find('.') == std::string::npos) {
        full += std::string(".") + TaskExtension;
    }
    return ExpandFileNameDefaults(full, settings.JobDir, "");
}

std::string TAutoTasks::AutoTaskInfoText() const
{
    // The text is empty when all slots are free. Entries are numbered from 1 and kept apart by
    // "\r".
    std::string text;
    for (int i = 0; i < AutoTaskSlots; ++i) {
        const TAutoTask& t = settings.AutoTasks[static_cast<size_t>(i)];
        if (t.Free()) {
            continue;
        }
        if (!text.empty()) {
            text += "\r";
        }
        text += std::to_string(i + 1) + ": " + TrDefault("Backup task: ") + t.DisplayName + "\r   - " +
                TrDefault("Next backup: ") + ModeText(t);
    }
    return text;
}

void TAutoTasks::UpdateAutoFlags()
{
    settings.AutoFlags = ComputeAutoFlags(settings.AutoTasks);
}

void TAutoTasks::SetTimer(bool on)
{
    // The host hears only of real changes, so callers may switch the timer freely.
    if (timerOn == on) {
        return;
    }
    timerOn = on;
    if (Host.TimerChanged) {
        Host.TimerChanged(on);
    }
}

// ---- one run --------------------------------------------------------------------------------

bool TAutoTasks::ReadTask(const std::string& name)
{
    // The file is read into a fresh, reset task and moved in only on success, so a file that fails
    // to read leaves the current task as it was.
    TBackupTask loaded;
    ResetTaskOptions(loaded, taskEnv);
    if (!ReadTaskFile(loaded, name, true, false, taskEnv)) {
        return false;
    }
    task = std::move(loaded);
    return true;
}

void TAutoTasks::AddOutcome(TRunOutcome outcome)
{
    // Without an Outcome collector the outcomes are dropped.
    if (Outcome) {
        Outcome->Add(outcome);
    }
}

void TAutoTasks::RefuseTaskFile(const std::string& text, const std::string& dialogText, bool quiet)
{
    // A refused file still leaves a log entry, and it counts as failed for the batch outcome. The
    // dialog is left out for quiet runs.
    log.OpenLog(settings.Protocol, false, false);
    log.WriteLogHeader(" - " + TrDefault("Data backup"));
    log.WriteLog(LogErrorPrefix + text);
    log.CloseLog();
    if (!quiet) {
        ErrorDialog("", dialogText);
    }
    AddOutcome(TRunOutcome::Failed);
}

bool TAutoTasks::RunAutoTask(int index, int endMode, int priority, const std::string& name,
                             const std::string& preCommand, const std::string& postCommand, int32_t preWait,
                             int32_t postWait)
{
    // Sources are cleared even when the file is then refused.
    task.Sources.clear();
    const bool quiet = endMode == EndNotVisible;
    // After a stop signal the batch ends with the run it cancelled: the tasks after it
    // are not started at all.
    if (Platform::StopRequested()) {
        AddOutcome(TRunOutcome::Failed);
        return false;
    }
    if (!Platform::FileExists(name)) {
        RefuseTaskFile(FormatText(TrDefault("Task file not found: %s"), name), FileNotFoundText(name), quiet);
        return false;
    }
    if (!ReadTask(name)) {
        const std::string text = FormatText(TrDefault("Not a backup task file: %s"), name);
        RefuseTaskFile(text, text, quiet);
        return false;
    }
    // From here on, requests made through the host during the run are queued by RunAutoTasks. The
    // early returns above come before this, so busy stays balanced.
    ++busy;
    TAnimationScope animation(Host, quiet);
    bool ok = false;
    if (Host.HideMainWindow) {
        Host.HideMainWindow();
    }
    // Without a MailUsable callback, the task's mail setting alone decides.
    const bool mailed = task.SendMail && (!Host.MailUsable || Host.MailUsable());
    const int opened = log.OpenLog(settings.Protocol, true, mailed);
    if (opened != 0 && !quiet) {
        ShowLogOpenError(opened);
    }
    log.WriteLogHeader(" - " + TrDefault("Data backup"));
    const TCommandContext commands{task.Destination, settings.JobDir, &log};
    const TCommandOutcome pre = ExecuteCommand(preCommand, preWait, endMode, commands);
    // A missing command before the run refuses the backup. A failed one still lets it run.
    if (pre != TCommandOutcome::NotFound) {
        // The run runs the slot's command after it before its end lines, which count it.
        std::optional<TCommandOutcome> post;
        // After runs the command after the run and keeps its outcome in post. The backup may call
        // it before writing its end lines, or leave it to this method.
        const TSlotCommands slotCommands{pre, [&] {
                                             post = ExecuteCommand(postCommand, postWait, endMode, commands);
                                             return *post;
                                         }};
        // With no RunBackup callback the run counts as failed.
        ok = Host.RunBackup && Host.RunBackup(index, name, endMode, priority, slotCommands);
        TRunOutcome outcome = Host.RunOutcome ? Host.RunOutcome(ok) : RunOutcomeOf(ok, 0, 0);
        if (ok) {
            UpdateTaskStatistics(task, name, taskEnv);
        }
        // The backup did not run the command after it, so it runs here. A result other than Done
        // is told in the log after the end lines.
        if (!post) {
            slotCommands.After();
            if (*post != TCommandOutcome::Done) {
                log.TellEndAfterAll();
            }
        }
        // The slot's commands do not stop the run; a failed one, or one after it that was
        // not found, leaves a warning.
        if (pre == TCommandOutcome::Failed || *post != TCommandOutcome::Done) {
            // The enum's order is used: max keeps a worse outcome and raises a better one to
            // warnings.
            outcome = std::max(outcome, TRunOutcome::Warnings);
        }
        AddOutcome(outcome);
    } else {
        if (Host.RefuseBackup) {
            Host.RefuseBackup(index, name, endMode, CommandBeforeNotFoundText());
        }
        AddOutcome(TRunOutcome::Failed);
    }
    log.CloseLog();
    --busy;
    return ok;
}

bool TAutoTasks::RunSlot(int slot, int endMode)
{
    // The slot is copied, so the run uses the values it had at its start. The index passed on is
    // 1-based, and 0 stands for a plain task list.
    const TAutoTask t = settings.AutoTasks[static_cast<size_t>(slot)];
    return RunAutoTask(slot + 1, endMode, t.Priority, t.Name, t.PreCommand, t.PostCommand, t.PreWait, t.PostWait);
}

// ---- the run reasons ------------------------------------------------------------------------

bool TAutoTasks::RunAutoTasks(const std::string& list, int reason, int speed, bool quiet)
{
    const TRequest request{list, reason, speed, quiet};
    // False tells the caller that something is still pending. The request runs after the current
    // one.
    if (busy > 0) {
        deferred.push_back(request);
        return false;
    }
    ++busy;
    const bool result = RunRequest(request);
    --busy;
    RunDeferred();
    return result;
}

void TAutoTasks::RunDeferred()
{
    // Requests run one after another in arrival order, and their results are dropped. The loop
    // stops if one of them leaves the count raised.
    while (busy == 0 && !deferred.empty()) {
        const TRequest next = deferred.front();
        deferred.pop_front();
        ++busy;
        RunRequest(next);
        --busy;
    }
}

bool TAutoTasks::RunRequest(const TRequest& request)
{
    SetCurrentTask(request.List);
    // The user name is read again for each request.
    NetUserName = GetNetUserName();
    switch (request.Reason) {
    case ReasonEditor:
        if (Host.ShowEditorModal) {
            Host.ShowEditorModal();
        }
        return true;
    case ReasonHandOver:
        return HandOver();
    case ReasonRunNow:
        return RunNow(request);
    case ReasonEndOfSession:
        return RunAtEndOfSession();
    // Any other reason is handled as a start at logon.
    default:
        return RunAtLogon();
    }
}

void TAutoTasks::SetCurrentTask(const std::string& list)
{
    // A selector starting with '#' names slots, not files, so there is no current task. Otherwise
    // the first item of the comma list is kept.
    if (list.empty() || list.front() == '#') {
        CurrentTask.clear();
        return;
    }
    std::string items = list;
    CurrentTask = ExpandTaskName(ReadNextItem(items, ','));
}

bool TAutoTasks::HandOver()
{
    if (!CurrentTask.empty() && Platform::FileExists(CurrentTask)) {
        // A changed task is replaced only when the user agrees to save, or when the host cannot
        // ask.
        const bool mayReplace = !task.Modified || !Host.AskSaveChangedTask || Host.AskSaveChangedTask();
        if (mayReplace && Host.OpenTask) {
            Host.OpenTask(CurrentTask);
        }
    }
    CurrentTask.clear();
    return true;
}

bool TAutoTasks::RunNow(const TRequest& request)
{
    SetTimer(false);
    if (request.List.empty()) {
        return false;
    }
    // "#" runs every slot and "#3" runs slot index 2. A '#' followed by anything other than 1 to 8
    // runs nothing.
    if (request.List.front() != '#') {
        RunTaskList(request.List, request.Speed, request.Quiet);
    } else if (request.List.size() == 1) {
        for (int slot = 0; slot < AutoTaskSlots; ++slot) {
            RunSlotNow(slot, request.Quiet);
        }
    } else if (request.List[1] >= '1' && request.List[1] <= '8') {
        RunSlotNow(request.List[1] - '1', request.Quiet);
    }
    // A run by hand must not stop the slots that wait for their time.
    UpdateAutoFlags();
    // The timer comes back on only when some slot still needs it.
    SetTimer(settings.AutoFlags.StayInTray);
    return true;
}

void TAutoTasks::RunSlotNow(int slot, bool quiet)
{
    const TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    if (t.Free() || Platform::StopRequested()) {
        return; // a slot that did not run keeps its run dates
    }
    // The counter is computed even for a manual run. The dates are written whether or not the run
    // succeeds.
    const int c = RotationCounter(slot, Date());
    if (c > RotationStoreFirst) {
        StoreCycle(slot, c);
    }
    // A quiet request overrides the slot's own end setting.
    const int endMode = quiet ? int{EndNotVisible} : int{t.AutoEnd};
    const bool ok = RunSlot(slot, endMode);
    if (ok && c > 0) {
        StoreCycle(slot, c);
    }
    WriteRunDates(slot);
}

void TAutoTasks::RunTaskList(const std::string& list, int speed, bool quiet)
{
    std::string items = list;
    while (!items.empty()) {
        const std::string name = ExpandTaskName(ReadNextItem(items, ','));
        // Listed files have no slot: index 0, no commands, and the request's speed used as the
        // priority.
        RunAutoTask(0, quiet ? EndNotVisible : EndCloseAfterDelay, speed, name, "", "", 0, 0);
    }
}

bool TAutoTasks::RunAtEndOfSession()
{
    // The timer stays off: the session is ending.
    SetTimer(false);
    for (int slot = 0; slot < AutoTaskSlots; ++slot) {
        const TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
        if (!t.Free() && t.Mode == AutoOnLogoff) {
            NormalRun(slot, false);
        }
    }
    return true;
}

bool TAutoTasks::NormalRun(int slot, bool writeDatesAlways, const std::function<void()>& beforeDates)
{
    const int c = RotationCounter(slot, Date());
    // The period has had its run, so nothing runs. True is returned for any run that was started,
    // even a failed one.
    if (c < 0) {
        return false;
    }
    if (c > RotationStoreFirst) {
        StoreCycle(slot, c);
    }
    const bool ok = RunSlot(slot, settings.AutoTasks[static_cast<size_t>(slot)].AutoEnd);
    if (ok) {
        StoreCycle(slot, c);
        // The hook runs before the dates are written, so what it sets is written too.
        if (beforeDates) {
            beforeDates();
        }
    }
    if (ok || writeDatesAlways) {
        WriteRunDates(slot);
    }
    return true;
}

void TAutoTasks::CatchUp(int slot, bool keepLastRun)
{
    TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    const int32_t savedCycle = t.ActCycle;
    const TDateTime savedLastRun = t.LastRun;
    // The run that was missed is made with cycle 1, and ActCycle is put back afterwards. LastRun
    // is put back as well unless keepLastRun, so the NormalRun that follows in RunTimedSlot still
    // sees the earlier date when it works out the rotation.
    t.ActCycle = 1;
    if (RunSlot(slot, t.AutoEnd)) {
        WriteRunDates(slot);
    }
    t.ActCycle = savedCycle;
    if (!keepLastRun) {
        t.LastRun = savedLastRun;
    }
}

bool TAutoTasks::RunAtLogon()
{
    if (Host.UpdateTaskMenu) {
        Host.UpdateTaskMenu();
    }
    // A daily-at or logoff slot still waits for its time, so the result is false while any of them
    // is used.
    bool nothingPending = true;
    for (int slot = 0; slot < AutoTaskSlots; ++slot) {
        const TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
        if (t.Free()) {
            continue;
        }
        if (t.Mode == AutoDailyAt) {
            RunDailyAt(slot);
            nothingPending = false;
        } else if (t.Mode == AutoOnLogoff) {
            nothingPending = false;
        } else {
            RunAtLogonSlot(slot);
        }
    }
    UpdateAutoFlags();
    if (settings.AutoFlags.StayInTray) {
        SetTimer(true);
    }
    return nothingPending;
}

void TAutoTasks::RunAtLogonSlot(int slot)
{
    TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    const TDateTime today = Date();
    // Every-logon slots are always due, daily ones on a later day than the last run, and weekly
    // ones in a newer week.
    const bool due = t.Mode == AutoEveryLogon || (t.Mode == AutoDailyLogon && today > DayOf(t.LastRun)) ||
                     (t.Mode == AutoWeeklyLogon && WeekNumber(today) > WeekNumber(t.LastRun));
    if (!due) {
        return;
    }
    // With a schedule mode set, a cycle that is not ahead of the last one recorded, and not 1,
    // first gets a catch-up run.
    if (t.SchedMode != 0 && t.ActCycle <= t.LastCycle && t.ActCycle != 1) {
        CatchUp(slot, true);
    }
    if (t.Mode == AutoWeeklyLogon) {
        // After a successful weekly run the next backup moves to the start of next week, and it is
        // saved with the run dates.
        NormalRun(slot, false, [&t] { t.NextBackup = StartOfWeek(Now() + 7); });
    } else {
        NormalRun(slot, false);
    }
}

void TAutoTasks::RunDailyAt(int slot)
{
    TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    const TDateTime now = Now();
    const TDateTime today = DayOf(now);
    // Example: a time of 08:00, last run yesterday, logon at 09:15 today means it runs. At 07:30
    // nothing runs here, and the timer takes it up later.
    if (!(today > DayOf(t.LastRun) && TimeOfDay(now) > TimeOfDay(t.NextBackup))) {
        return;
    }
    t.NextBackup = today + TimeOfDay(t.NextBackup);
    const int c = RotationCounter(slot, today);
    if (c > RotationStoreFirst) {
        StoreCycle(slot, c);
    }
    // Moved to tomorrow before the run, so the dates written after a success already hold the next
    // due time.
    t.NextBackup += 1;
    if (c >= 0 && RunSlot(slot, t.AutoEnd)) {
        StoreCycle(slot, c);
        WriteRunDates(slot);
    }
}

// ---- the timer -----------------------------------------------------------------------------

void TAutoTasks::TimerTimer()
{
    // A tick during a run is ignored. The count is raised so that requests wait until every due
    // slot has had its turn.
    if (!settings.AutoFlags.StayInTray || busy > 0) {
        return;
    }
    ++busy;
    SetTimer(false);
    bool ran = false;
    const TDateTime now = Now();
    for (int slot = 0; slot < AutoTaskSlots; ++slot) {
        const TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
        if (!t.Free() && t.Mode == AutoDailyAt && t.NextBackup <= now) {
            ran = RunTimedSlot(slot, now) || ran;
        }
    }
    // Runs replace the shared task through ReadTask, so the host reloads the one it shows.
    if (ran && Host.ReloadCurrentTask) {
        Host.ReloadCurrentTask();
    }
    SetTimer(true);
    --busy;
    RunDeferred();
}

bool TAutoTasks::RunTimedSlot(int slot, TDateTime now)
{
    TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
    const TDateTime today = DayOf(now);
    // A slot whose day has come but whose time has not yet come only moves to today: 22:00
    // yesterday becomes 22:00 today when the tick comes at 08:00.
    if (TimeOfDay(now) <= TimeOfDay(t.NextBackup)) {
        t.NextBackup = today + TimeOfDay(t.NextBackup);
        return false;
    }
    t.NextBackup = today + 1 + TimeOfDay(t.NextBackup);
    bool ran = false;
    // Here the catch-up needs a cycle strictly below the last one recorded. LastRun is put back
    // afterwards.
    if (t.SchedMode != 0 && t.ActCycle < t.LastCycle && t.ActCycle != 1) {
        CatchUp(slot, false);
        ran = true;
    }
    return NormalRun(slot, true) || ran;
}
