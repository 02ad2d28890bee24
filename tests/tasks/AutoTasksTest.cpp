/*
 * Tests how TAutoTasks schedules backup slots: which slots run at logon, at logoff, on the timer
 * or by hand; what rotation counter each step mode gives; how catch-up runs and due times move;
 * and how task names expand. The fixture writes three task files a, b and c and sets the clock to
 * a Wednesday noon. It replaces the host's RunBackup with a recorder that notes each run and, on
 * success, updates LastCycle and LastRun as a real run would. Slots are set through UseSlot, which
 * renews the automatic flags after each change. The last test connects a real TBackupRun instead
 * and checks copied files, command order and the saved settings.
 */
#include "tasks/AutoTasks.h"

#include "TaskTestFiles.h"
#include "foundation/IniFile.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "tasks/BackupLog.h"
#include "tasks/BackupRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One call of RunBackup as the recorder saw it. ActCycle is the slot's cycle at the moment of the
// call, and 0 for a run by file name, whose index is 0.
struct TRecordedRun
{
    int Index = 0;
    std::string File;
    int EndMode = 0;
    int Priority = 0;
    int32_t ActCycle = 0;
};

void SetLocalNow(TDateTime now)
{
    // Every clock read in the code under test returns this local time, converted to file time.
    SetClockForTests([now] { return LocalDateTimeToFileTime(now); });
}

// 2026-12-09 is a Wednesday.
const TDateTime Wednesday = EncodeDate(2026, 12, 9);

class AutoTasksTest : public ::testing::Test
{
protected:
    // tasks holds references to settings, task, log and env, which are declared before it and so
    // already exist when it is built.
    AutoTasksTest() : tasks(settings, task, log, env)
    {
        env.ProgramText = "Tessaro";
        env.FileVersion = "0.1.0";
        env.DefaultDate = DefaultDateFilter(40000);
        // Task names without a path expand into this folder; its trailing backslash is part of the
        // expected results.
        settings.JobDir = dir.Win() + "\\";
        settings.FileName = dir.Win("tessaro.ini");
        log.LogPath = dir.Win("tessaro.log");
        for (const char* name : {"a", "b", "c"}) {
            TBackupTask t;
            t.Destination = dir.Win("dest");
            EXPECT_TRUE(WriteTaskFile(t, dir.Win(std::string(name) + ".buj"), -1, -1, env));
        }
        // index is the 1-based slot number, or 0 for a run by file name. On success only rotating
        // slots (StepMode > 0) record their cycle, and every slot gets the clock's time as
        // LastRun. duringRun then lets a test act while the run is still in progress.
        tasks.Host.RunBackup = [this](int index, const std::string& file, int endMode, int priority,
                                      const TSlotCommands&) {
            TAutoTask* slot = index > 0 ? &settings.AutoTasks[static_cast<size_t>(index - 1)] : nullptr;
            runs.push_back({index, file, endMode, priority, slot ? slot->ActCycle : 0});
            if (backupOk && slot) {
                if (slot->StepMode > 0) {
                    slot->LastCycle = slot->ActCycle;
                }
                slot->LastRun = Now();
            }
            if (duringRun) {
                duringRun();
            }
            return backupOk;
        };
        tasks.Host.StartAnimation = [this](char) { ++animations; };
        tasks.Host.StopAnimation = [this] { --animations; };
        // Wednesday 12:00.
        SetLocalNow(Wednesday + 0.5);
    }
    // The clock is reset so later tests see real time.
    ~AutoTasksTest() override { ResetClock(); }

    // slot is 0-based here, whereas recorded run indexes are 1-based. UpdateAutoFlags follows so
    // the new mode takes effect.
    TAutoTask& UseSlot(int slot, const char* name, int32_t mode)
    {
        TAutoTask& t = settings.AutoTasks[static_cast<size_t>(slot)];
        t = TAutoTask(dir.Win(std::string(name) + ".buj"));
        t.Mode = mode;
        t.AutoEnd = EndNotVisible;
        tasks.UpdateAutoFlags();
        return t;
    }
    std::vector<int> RunIndexes() const
    {
        std::vector<int> indexes;
        for (const auto& run : runs) {
            indexes.push_back(run.Index);
        }
        return indexes;
    }

    TTaskTestDir dir;
    TProgramSettings settings;
    TBackupTask task;
    TBackupLog log;
    TTaskFileEnv env;
    TAutoTasks tasks;
    std::vector<TRecordedRun> runs;
    bool backupOk = true;
    int animations = 0;
    std::function<void()> duringRun;
    TScriptedMessageDialogs dialogs;
};

} // namespace

TEST_F(AutoTasksTest, DailyRotationInWeeksFollowsTheWeekday)
{
    TAutoTask& t = UseSlot(0, "a", AutoDailyLogon);
    t.StepMode = StepDaily;
    t.Cycles = 14;
    t.WeekOffset = 1;
    t.ActCycle = 9; // Tuesday of the second week
    t.LastRun = Wednesday - 1;
    // The second call falls on the next Monday and also sets WeekOffset back to 0.
    EXPECT_EQ(tasks.RotationCounter(0, Wednesday), 0x100A);
    t.ActCycle = 10;
    EXPECT_EQ(tasks.RotationCounter(0, Wednesday + 5), 0x1001) << "next Monday starts a new week";
    EXPECT_EQ(t.WeekOffset, 0);
}

TEST_F(AutoTasksTest, RotationValuesOfEveryStepMode)
{
    struct TCase
    {
        int32_t StepMode, Mode, Cycles, ActCycle, LastCycle;
        TDateTime LastRun, Day;
        int Expected;
        int32_t ActCycleAfter;
    };
    const TDateTime monday = Wednesday - 2;
    // Each row gives step mode, logon mode, cycles, ActCycle, LastCycle, LastRun, the day asked
    // for, the expected counter and ActCycle afterwards. ActCycle stays as given except in the
    // weekly same-week row, where it falls back to LastCycle.
    const TCase cases[] = {
        {StepNone, AutoDailyLogon, 5, 3, 3, Wednesday - 1, Wednesday, 0, 3},
        {StepDaily, AutoDailyLogon, 5, 5, 5, Wednesday - 1, Wednesday, 1, 5},
        {StepDaily, AutoDailyLogon, 5, 2, 2, Wednesday + 0.3, Wednesday, RotationSkip, 2},
        {StepDaily, AutoEveryLogon, 5, 2, 2, Wednesday + 0.3, Wednesday, 3, 2},
        {StepDaily, AutoOnLogoff, 5, 2, 2, Wednesday + 0.3, Wednesday, 3, 2},
        {StepDaily, AutoDailyLogon, 0, 4, 4, Wednesday - 1, Wednesday, 1, 4}, // 0 cycles read as 1
        {StepDaily, AutoDailyLogon, 7, 3, 3, EncodeDate(2026, 12, 31), EncodeDate(2027, 1, 1), 0x1005, 3},
        {StepWeekly, AutoEveryLogon, 4, 3, 2, monday, Wednesday, 3, 2},          // same week: last cycle again
        {StepWeekly, AutoEveryLogon, 4, 2, 2, Wednesday - 3, Wednesday, 3, 2},   // Sunday before: new week
        {StepWeekly, AutoEveryLogon, 4, 4, NoCycleYet, monday, Wednesday, 1, 4}, // first run
        {StepOncePerWeek, AutoWeeklyLogon, 4, 2, 2, monday, Wednesday, RotationSkip, 2},
        {StepOncePerWeek, AutoWeeklyLogon, 4, 4, 4, Wednesday - 3, Wednesday, 1, 4},
    };
    for (const TCase& c : cases) {
        // UseSlot renews the slot for each row, so no state leaks from one row into the next.
        TAutoTask& t = UseSlot(0, "a", c.Mode);
        t.StepMode = c.StepMode;
        t.Cycles = c.Cycles;
        t.ActCycle = c.ActCycle;
        t.LastCycle = c.LastCycle;
        t.LastRun = c.LastRun;
        EXPECT_EQ(tasks.RotationCounter(0, c.Day), c.Expected) << "step " << c.StepMode << " act " << c.ActCycle;
        EXPECT_EQ(t.ActCycle, c.ActCycleAfter) << "step " << c.StepMode;
    }
    // Weeks start on Monday: Monday (Wednesday - 2) and Sunday (Wednesday + 4) share a week, and
    // the Sunday before falls in the previous one.
    EXPECT_EQ(WeekNumber(Wednesday - 2), WeekNumber(Wednesday + 4));
    EXPECT_EQ(WeekNumber(Wednesday - 3) + 1, WeekNumber(Wednesday - 2));
    EXPECT_EQ(StartOfWeek(Wednesday + 0.7), Wednesday - 2);
}

TEST_F(AutoTasksTest, LogonRunsFollowTheDueRuleOfEachMode)
{
    UseSlot(0, "a", AutoEveryLogon).LastRun = Wednesday + 0.2;
    UseSlot(1, "b", AutoDailyLogon).LastRun = Wednesday + 0.2; // ran today
    UseSlot(2, "c", AutoDailyLogon).LastRun = Wednesday - 0.5; // yesterday
    UseSlot(3, "a", AutoWeeklyLogon).LastRun = Wednesday - 2;  // Monday of this week
    UseSlot(4, "b", AutoWeeklyLogon).LastRun = Wednesday - 3;  // Sunday before
    UseSlot(5, "c", AutoNever);
    // Runs 1, 3 and 5 are expected: the every-logon slot, the daily slot last run yesterday and
    // the weekly slot last run the Sunday before. The daily slot that ran today, the weekly slot
    // from this Monday and the Never slot stay idle.
    EXPECT_TRUE(tasks.RunAutoTasks("", ReasonAutoStart, 3, false));
    EXPECT_EQ(RunIndexes(), (std::vector<int>{1, 3, 5}));
    // The weekly slot that just ran is due next Monday.
    EXPECT_EQ(settings.AutoTasks[4].NextBackup, Wednesday + 5) << "start of next week";
    // Each animation start is matched by a stop.
    EXPECT_EQ(animations, 0);
    EXPECT_FALSE(tasks.TimerEnabled());

    // The year changes between two logons of a daily slot.
    runs.clear();
    settings.AutoTasks = {};
    // The run at 23:00 on Dec 31 was on another day than 00:05 on Jan 1, so the first logon runs;
    // the second, on the same day, does not.
    UseSlot(0, "a", AutoDailyLogon).LastRun = EncodeDateTime(2026, 12, 31, 23, 0, 0);
    SetLocalNow(EncodeDateTime(2027, 1, 1, 0, 5, 0));
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    EXPECT_EQ(RunIndexes(), (std::vector<int>{1}));
}

TEST_F(AutoTasksTest, TimedAndLogoffSlotsKeepTheProgramInTheTray)
{
    UseSlot(0, "a", AutoOnLogoff);
    std::vector<bool> timer;
    tasks.Host.TimerChanged = [&timer](bool on) { timer.push_back(on); };
    // A logoff slot alone runs nothing at start, switches the timer on once and gives false.
    EXPECT_FALSE(tasks.RunAutoTasks("", ReasonAutoStart, 3, false));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(timer, std::vector<bool>{true});

    // Daily at 10:00: at noon of a day it has not run yet, it runs and moves to tomorrow.
    TAutoTask& t = UseSlot(1, "b", AutoDailyAt);
    // Due Sunday 10:00, last run Tuesday. At Wednesday noon it runs (index 2), and the next due
    // time becomes Thursday 10:00 rather than one day after the old due time.
    t.NextBackup = Wednesday - 3 + 10.0 / 24;
    t.LastRun = Wednesday - 1;
    EXPECT_FALSE(tasks.RunAutoTasks("", ReasonAutoStart, 3, false));
    EXPECT_EQ(RunIndexes(), std::vector<int>{2});
    EXPECT_DOUBLE_EQ(t.NextBackup, Wednesday + 1 + 10.0 / 24);

    // Logoff runs only the logoff slot.
    runs.clear();
    // At the end of a session only slot 1 runs, the timed slot does not, and the timer is switched
    // off.
    EXPECT_TRUE(tasks.RunAutoTasks("", ReasonEndOfSession, 3, false));
    EXPECT_EQ(RunIndexes(), std::vector<int>{1});
    EXPECT_FALSE(tasks.TimerEnabled());
}

TEST_F(AutoTasksTest, RunNowListsPickSlotsOrTaskFiles)
{
    UseSlot(0, "a", AutoEveryLogon);
    UseSlot(2, "b", AutoDailyLogon);
    TAutoTask& weekly = UseSlot(3, "c", AutoWeeklyLogon);
    weekly.StepMode = StepOncePerWeek;
    weekly.Cycles = 4;
    weekly.LastRun = Wednesday - 1; // already ran this week: not skipped by hand
    // "#3" picks the 1-based slot 3 and "#" every set slot in order. A weekly slot that already
    // ran this week still runs when started by hand, with the slot's own end mode.
    EXPECT_TRUE(tasks.RunAutoTasks("#3", ReasonRunNow, 3, true));
    EXPECT_EQ(RunIndexes(), std::vector<int>{3});
    runs.clear();
    EXPECT_TRUE(tasks.RunAutoTasks("#", ReasonRunNow, 3, true));
    EXPECT_EQ(RunIndexes(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(runs[0].EndMode, EndNotVisible);
    EXPECT_EQ(weekly.ActCycle, 1) << "rotation -1 is not stored";

    runs.clear();
    // Bare names expand to JobDir plus ".buj". A missing file shows a dialog while the other names
    // still run, each with index 0, the given priority and the close-after-delay end mode.
    // CurrentTask is left at the first task run.
    EXPECT_TRUE(tasks.RunAutoTasks("a,missing,b", ReasonRunNow, 2, false));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].File, dir.Win("a.buj"));
    EXPECT_EQ(runs[1].File, dir.Win("b.buj"));
    EXPECT_EQ(runs[0].Index, 0);
    EXPECT_EQ(runs[0].Priority, 2);
    EXPECT_EQ(runs[0].EndMode, EndCloseAfterDelay);
    EXPECT_EQ(dialogs.LastText(), "File\r\n\"" + dir.Win("missing.buj") + "\"\r\nnot found!");
    EXPECT_EQ(tasks.CurrentTask, dir.Win("a.buj"));
    // An empty list started by hand runs nothing and gives false.
    EXPECT_FALSE(tasks.RunAutoTasks("", ReasonRunNow, 3, false));
}

TEST_F(AutoTasksTest, RunNowRestoresTheTimerForTimedSlots)
{
    UseSlot(0, "a", AutoDailyAt).NextBackup = Wednesday + 0.9;
    // The timer is on before the run by hand and must still be on after it.
    tasks.SetTimer(true);
    EXPECT_TRUE(tasks.RunAutoTasks("#1", ReasonRunNow, 3, true));
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_TRUE(tasks.TimerEnabled());
}

TEST_F(AutoTasksTest, CatchUpRunsDifferBetweenLogonAndTimer)
{
    TAutoTask& t = UseSlot(0, "a", AutoEveryLogon);
    t.StepMode = StepDaily;
    t.Cycles = 5;
    // With SchedMode 1 a logon a day after the last run gives two runs: a catch-up with cycle 1,
    // then the normal run with cycle 3, after which ActCycle is 4.
    t.SchedMode = 1;
    t.ActCycle = 3;
    t.LastCycle = 3;
    t.LastRun = Wednesday - 1;
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ActCycle, 1) << "catch-up run";
    EXPECT_EQ(runs[1].ActCycle, 3) << "normal run with the cycle of the previous run";
    EXPECT_EQ(t.ActCycle, 4);

    runs.clear();
    t.Mode = AutoDailyAt;
    t.ActCycle = 3;
    t.LastCycle = 3;
    t.LastRun = Wednesday - 1;
    t.NextBackup = Wednesday + 0.25;
    tasks.UpdateAutoFlags();
    // The timer path makes a catch-up run only when ActCycle is below LastCycle. With 3 and 3 only
    // the normal run happens; with 2 and 3 a catch-up with cycle 1 comes first, then the normal
    // run with cycle 2.
    tasks.TimerTimer();
    ASSERT_EQ(runs.size(), 1u) << "no catch-up: ActCycle is not below LastCycle";
    t.ActCycle = 2;
    t.LastCycle = 3;
    t.LastRun = Wednesday - 1; // put back after the catch-up: the normal run is not skipped
    const TDateTime lastRun = t.LastRun;
    t.NextBackup = Wednesday + 0.25;
    runs.clear();
    tasks.TimerTimer();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ActCycle, 1);
    EXPECT_EQ(runs[1].ActCycle, 2);
    EXPECT_NE(lastRun, t.LastRun);
    EXPECT_TRUE(tasks.TimerEnabled());
}

TEST_F(AutoTasksTest, TimerOnlyMovesADueTimeThatIsStillAheadToday)
{
    TAutoTask& t = UseSlot(0, "a", AutoDailyAt);
    t.NextBackup = Wednesday - 2 + 0.75; // Monday 18:00, now is Wednesday noon
    int reloads = 0;
    tasks.Host.ReloadCurrentTask = [&reloads] { ++reloads; };
    // An overdue time from Monday is not run; it is moved to today 18:00. At 19:12 (0.8 of the
    // day) it is due, runs, moves to tomorrow 18:00 and reloads the current task once.
    tasks.TimerTimer();
    EXPECT_TRUE(runs.empty());
    EXPECT_DOUBLE_EQ(t.NextBackup, Wednesday + 0.75);
    SetLocalNow(Wednesday + 0.8);
    tasks.TimerTimer();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(t.NextBackup, Wednesday + 1.75);
    EXPECT_EQ(reloads, 1);
}

TEST_F(AutoTasksTest, ARefusedPreCommandStopsTheAnimationAndSkipsTheRun)
{
    TAutoTask& t = UseSlot(0, "a", AutoEveryLogon);
    t.PreCommand = "no-such-program";
    // CommandEnabledBit turns the pre-command on. The missing program skips the backup, the
    // animation with letter 'B' is started and stopped again, and the long log records the error.
    t.PreWait = CommandEnabledBit;
    settings.Protocol = LogLong;
    int starts = 0;
    tasks.Host.StartAnimation = [&starts](char letter) {
        EXPECT_EQ(letter, 'B');
        ++starts;
    };
    tasks.Host.StopAnimation = [&starts] { --starts; };
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(dialogs.ShownCount(), 0u) << "quiet runs show no dialog";
    EXPECT_NE(dir.ReadHostFile("tessaro.log").find("External program not found: no-such-program"), std::string::npos);
}

TEST_F(AutoTasksTest, RequestsDuringARunWaitForItsEnd)
{
    UseSlot(0, "a", AutoEveryLogon);
    std::vector<std::string> events;
    tasks.Host.AskSaveChangedTask = [&events] {
        events.push_back("ask");
        return true;
    };
    tasks.Host.OpenTask = [&events](const std::string& file) { events.push_back("open " + file); };
    // While the run is in progress the task is marked changed, a handover request gives false and
    // the timer ticks. Only after the run does the program ask to save and then open b.
    duringRun = [&] {
        events.push_back("run");
        task.Modified = true;
        EXPECT_FALSE(tasks.RunAutoTasks("b", ReasonHandOver, 3, false));
        tasks.TimerTimer();
    };
    tasks.RunAutoTasks("#1", ReasonRunNow, 3, true);
    EXPECT_EQ(events, (std::vector<std::string>{"run", "ask", "open " + dir.Win("b.buj")}));
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(AutoTasksTest, TaskNamesAndInfoText)
{
    // A bare name and a relative path with a backslash both go under JobDir with ".buj". A drive
    // path with its own extension stays unchanged, and a path from the root only gains ".buj".
    EXPECT_EQ(tasks.ExpandTaskName("daily"), dir.Win("daily.buj"));
    EXPECT_EQ(tasks.ExpandTaskName("john.doe\\daily"), dir.Win("john.doe\\daily.buj"));
    EXPECT_EQ(tasks.ExpandTaskName("C:\\t\\x.old"), "C:\\t\\x.old");
    EXPECT_EQ(tasks.ExpandTaskName("\\t\\x"), "\\t\\x.buj");

    UseSlot(0, "a", AutoDailyLogon);
    UseSlot(2, "b", AutoWeeklyLogon).NextBackup = Wednesday + 5;
    UseSlot(3, "c", AutoOnLogoff);
    // Only set slots are listed, by 1-based number and separated by "\r"; a weekly slot shows the
    // week number of its next backup.
    EXPECT_EQ(tasks.AutoTaskInfoText(), "1: Backup task: a\r   - Next backup: Once per day on logon\r"
                                        "3: Backup task: b\r   - Next backup: At first logon in week 51\r"
                                        "4: Backup task: c\r   - Next backup: At logoff or shutdown");

    // A time still ahead today is due today, an earlier one tomorrow, and unreadable text gives
    // the same time tomorrow. A weekly logon slot is due next Monday.
    EXPECT_DOUBLE_EQ(NextBackupFor(AutoDailyAt, "18:30", Wednesday + 0.5), Wednesday + 18.5 / 24);
    EXPECT_DOUBLE_EQ(NextBackupFor(AutoDailyAt, "08:00", Wednesday + 0.5), Wednesday + 1 + 8.0 / 24);
    EXPECT_DOUBLE_EQ(NextBackupFor(AutoDailyAt, "8 o'clock", Wednesday + 0.5), Wednesday + 1.5);
    EXPECT_DOUBLE_EQ(NextBackupFor(AutoWeeklyLogon, "", Wednesday + 0.5), Wednesday + 5);
}

TEST_F(AutoTasksTest, WeeklyRotationKeepsOneFolderPerWeek)
{
    TAutoTask& t = UseSlot(0, "a", AutoEveryLogon);
    t.StepMode = StepWeekly;
    t.Cycles = 4;
    t.ActCycle = 2;
    t.LastCycle = 1;
    t.LastRun = Wednesday - 7;
    // Three logons: the last run was a week ago, so cycle 2 runs; later the same day cycle 2 runs
    // again; next Monday cycle 3 runs.
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    SetLocalNow(Wednesday + 0.7);
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    SetLocalNow(Wednesday + 5.3); // Monday
    tasks.RunAutoTasks("", ReasonAutoStart, 3, false);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].ActCycle, 2);
    EXPECT_EQ(runs[1].ActCycle, 2) << "same week, same folder";
    EXPECT_EQ(runs[2].ActCycle, 3);
}

TEST(AutoTaskRun, RunsTheSlotThroughTheBackupRunWithItsRotationAndCommands)
{
    TTaskTestDir dir;
    MakeDir(dir, "src");
    dir.WriteHostFile("src/f.txt", "data");
    // The script appends its first argument to "order" in its working folder, so the file shows
    // the order in which the commands ran.
    dir.WriteHostFile("slot.sh", "#!/bin/sh\necho \"$1\" >> order\n");
    ::chmod(dir.Host("slot.sh").c_str(), 0755);
    TTaskFileEnv env;
    env.FileVersion = "1.0";
    {
        TBackupTask written;
        written.Destination = dir.Win("dest");
        written.DestMode = DestCloneOfSource;
        written.Compress = false;
        TExtensionList entry;
        entry.SourceDir = entry.ExpandedDir = dir.Win("src");
        written.Sources.push_back(entry);
        ASSERT_TRUE(WriteTaskFile(written, dir.Win("daily.buj"), -1, -1, env));
    }
    TProgramSettings settings;
    settings.JobDir = dir.Win() + "\\";
    settings.FileName = dir.Win("tessaro.ini");
    settings.Protocol = LogLong;
    TAutoTask& slot = settings.AutoTasks[0] = TAutoTask(dir.Win("daily.buj"));
    slot.Mode = AutoDailyLogon;
    slot.StepMode = StepDaily;
    slot.Cycles = 3;
    slot.PreCommand = "slot.sh pre";
    slot.PostCommand = "slot.sh post";
    // Both commands are enabled.
    slot.PreWait = slot.PostWait = CommandEnabledBit | 30;
    ASSERT_TRUE(WriteSettings(settings));
    TBackupTask task;
    TBackupLog log;
    log.LogPath = dir.Win("tessaro.log");
    TBackupSupervision supervision;
    TBackupRun run(task, settings, log, supervision);
    run.TaskFileEnv = env;
    TAutoTasks tasks(settings, task, log, env);
    // The tasks' host is wired to the real backup run, so RunBackup copies files and runs the
    // commands.
    ConnectBackupRun(tasks, run);
    TScriptedMessageDialogs dialogs;

    EXPECT_TRUE(tasks.RunAutoTasks("#1", ReasonRunNow, 3, true));
    EXPECT_EQ(dir.ReadHostFile("order"), "pre\npost\n");
    bool copied = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Host("dest/BD01"))) {
        copied = copied || entry.path().filename() == "f.txt";
    }
    EXPECT_TRUE(copied) << "rotation folder of the cycle before the run";
    // After the run LastCycle holds the cycle just used and ActCycle has moved on to the next.
    EXPECT_EQ(slot.LastCycle, 1);
    EXPECT_EQ(slot.ActCycle, 2);
    EXPECT_GT(slot.LastRun, 0);
    EXPECT_EQ(dialogs.ShownCount(), 0u);
    TIniFile ini(settings.FileName);
    // Settings sections count slots from 0, so slot "#1" is written under AutoTask0.
    EXPECT_EQ(ini.ReadInteger("AutoTask0", "ActCycle", 0), 2) << "run dates written";
    EXPECT_EQ(ini.ReadInteger("AutoTask0", "LastCycle", 0), 1);
}
