/*
 * Reads and writes the program settings file through TIniFile. ReadSettings first fills the env's
 * missing callbacks, then reads the fallback file when the given one is missing. It reads Config,
 * the type lists, the automatic-task slots and the destination history in that order, and derives
 * the log name. WriteSettings writes the same keys back and erases stale Filter and slot sections,
 * while WriteRunDates rewrites only the cycle and date keys of one slot. Cycle counts and day
 * offsets share one integer as high * 1000 + low, and date-times are stored as a day number and
 * milliseconds.
 */
#include "tasks/Settings.h"

#include "foundation/CommaText.h"
#include "foundation/DateUtils.h"
#include "foundation/History.h"
#include "foundation/IniFile.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tasks/IniValues.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const SecConfig = "Config";
const char* const SecOldTasks = "Tasks";
const char* const SecDestinations = "BDestination";
constexpr int MaxDestinations = 50;
const char* const DefaultNoCompress = "zip,arj,jpg,gif,pdf,png";

// Day number of 1899-12-30 in the time-stamp pair, and of the last day meaning "never".
constexpr int32_t DateDelta = 693594;
// A zeroed pair (Date 0) is also at or below this, so a slot with no dates reads as never run.
constexpr int32_t NeverDay = 693595;
constexpr int32_t DefaultBackupTime = 28800000; // 08:00
// Caps the TaskCount read from the file, so a damaged count cannot make the loop run long.
constexpr int MaxAutoTaskSections = 1000;

std::string FilterSection(int n)
{
    return "Filter" + std::to_string(n);
}

std::string AutoTaskSection(int n)
{
    return "AutoTask" + std::to_string(n);
}

// Out-of-range values take the fallback instead of being clamped: a Priority of 7 becomes 3, not
// 4.
int32_t InRange(int32_t value, int32_t low, int32_t high, int32_t fallback)
{
    return (value < low || value > high) ? fallback : value;
}

// ---- one slot --------------------------------------------------------------------

void ReadSlot(TIniFile& ini, const std::string& section, TAutoTask& task, double now)
{
    task.Mode = InRange(ini.ReadInteger(section, "Mode", AutoNever), AutoNever, AutoWeeklyLogon, AutoNever);
    task.AutoEnd = static_cast<uint8_t>(InRange(ini.ReadInteger(section, "AutoEnd", EndCloseAfterDelay), EndWaitForUser,
                                                EndWaitOnError, EndCloseAfterDelay));
    task.Priority = static_cast<uint8_t>(InRange(ini.ReadInteger(section, "Priority", 3), 1, 4, 3));
    ReadCommandKeys(ini, section, task.PreCommand, task.PostCommand, task.PreWait, task.PostWait);
    task.StepMode = ini.ReadInteger(section, "StepMode", StepNone);

    // A value above 1000 packs the start day: 3005 gives Cycles 5 and StartDay 3. Exactly 1000
    // stays Cycles 1000 with StartDay 0, and 2000 gives Cycles 0, which the max below raises to 1.
    const int32_t cycles = ini.ReadInteger(section, "Cycles", 1);
    task.Cycles = cycles > 1000 ? cycles % 1000 : cycles;
    task.StartDay = cycles > 1000 ? cycles / 1000 : 0;
    task.Cycles = std::max(task.Cycles, 1);
    // Same packing, but WeekOffset changes only when a week offset is packed in; otherwise it
    // keeps the value TAutoTask starts with. ActCycle has no lower bound.
    const int32_t actCycle = ini.ReadInteger(section, "ActCycle", 1);
    task.ActCycle = actCycle > 1000 ? actCycle % 1000 : actCycle;
    if (actCycle > 1000) {
        task.WeekOffset = actCycle / 1000;
    }
    task.SchedMode = static_cast<uint8_t>(ini.ReadInteger(section, "SchedMode", 0));
    task.LastCycle = ini.ReadInteger(section, "LastCycle", NoCycleYet);

    const TTimeStampPair last{ini.ReadInteger(section, "LastDate", 0), ini.ReadInteger(section, "LastTime", 0)};
    // LastRun 0 stands for "never run".
    task.LastRun = last.Date <= NeverDay ? 0 : TimeStampToDateTime(last);
    const TTimeStampPair next{ini.ReadInteger(section, "BackupDate", 0),
                              ini.ReadInteger(section, "BackupTime", DefaultBackupTime)};
    // With no stored date, the slot is due at once (now).
    task.NextBackup = next.Date <= NeverDay ? now : TimeStampToDateTime(next);
}

// The inverse of the unpacking in ReadSlot: high 0 stores low alone, Packed(3, 5) is 3005.
int32_t Packed(int32_t high, int32_t low)
{
    return high > 0 ? high * 1000 + low : low;
}

// lastRun is a parameter so that WriteRunDates can store the current time instead of the slot's
// own LastRun.
void WriteCycleAndDates(TIniFile& ini, const std::string& section, const TAutoTask& task, double lastRun)
{
    ini.WriteInteger(section, "ActCycle", Packed(task.WeekOffset, task.ActCycle));
    ini.WriteInteger(section, "LastCycle", task.LastCycle);
    TTimeStampPair last = DateTimeToTimeStamp(lastRun);
    // LastRun 0 converts to Date 693594, which is at or below NeverDay, so it is stored as 0/0 and
    // reads back as never run.
    if (last.Date <= NeverDay) {
        last = {};
    }
    ini.WriteInteger(section, "LastDate", last.Date);
    ini.WriteInteger(section, "LastTime", last.Time);
    const TTimeStampPair next = DateTimeToTimeStamp(task.NextBackup);
    ini.WriteInteger(section, "BackupDate", next.Date);
    ini.WriteInteger(section, "BackupTime", next.Time);
}

void WriteSlot(TIniFile& ini, const std::string& section, const TAutoTask& task)
{
    // Erasing first means keys this version no longer writes do not linger in the slot's section.
    ini.EraseSection(section);
    WriteText(ini, section, "Name", task.Name);
    ini.WriteInteger(section, "Mode", task.Mode);
    ini.WriteInteger(section, "AutoEnd", task.AutoEnd);
    ini.WriteInteger(section, "Priority", task.Priority);
    WriteCommandKeys(ini, section, task.PreCommand, task.PostCommand, task.PreWait, task.PostWait);
    ini.WriteInteger(section, "StepMode", task.StepMode);
    ini.WriteInteger(section, "Cycles", Packed(task.StartDay, task.Cycles));
    // ActCycle, LastCycle and the dates follow in the file's key order.
    ini.WriteInteger(section, "ActCycle", Packed(task.WeekOffset, task.ActCycle));
    ini.WriteInteger(section, "SchedMode", task.SchedMode);
    WriteCycleAndDates(ini, section, task, task.LastRun);
}

// ---- the parts of ReadSettings ---------------------------------------------------------

void ReadTaskFolder(TIniFile& ini, TProgramSettings& s, const TSettingsEnv& env)
{
    // The stored folder falls back to the one settings holds. If it is empty or cannot be created
    // (ForceDirectories nonzero), a folder inside the documents folder is used instead.
    std::string jobDir = ini.ReadString(SecConfig, "JobDir", s.JobDir);
    if (jobDir.empty() || Platform::ForceDirectories(jobDir) != 0) {
        jobDir = AddPathDelimiter(env.DocumentsDir) + "Tessaro\\";
    }
    s.JobDir = AddPathDelimiter(jobDir);
    s.LastFile = ini.ReadString(SecConfig, "LastFile", "");
    // A name with no drive and no leading "\" is relative to the task folder, as WriteSettings
    // stores it.
    if (!s.LastFile.empty() && Platform::ExtractFileDrive(s.LastFile).empty() && s.LastFile.front() != '\\') {
        s.LastFile = s.JobDir + s.LastFile;
    }
}

void ReadConfig(TIniFile& ini, TProgramSettings& s, const TSettingsEnv& env)
{
    s.DownloadDir = ini.ReadString(SecConfig, "DownloadDir", "");
    s.LastCheckedVersion = ini.ReadString(SecConfig, "LastCheckedVersion", "");
    s.LastDir = ini.ReadString(SecConfig, "LastDir", "");
    ReadTaskFolder(ini, s, env);
    // Only BufferSize is checked for zero or negative values; CompSize and MinPwdLength are taken
    // as read.
    s.BufferSize = ini.ReadInteger(SecConfig, "BufferSize", DefaultBufferSize);
    if (s.BufferSize <= 0) {
        s.BufferSize = DefaultBufferSize;
    }
    s.CompSize = ini.ReadInteger(SecConfig, "CompSize", 512);
    s.MinPwdLength = ini.ReadInteger(SecConfig, "MinPwdLength", 6);
    // WaitTime is clamped to 0 .. 4095 seconds.
    s.WaitTime = std::clamp(ini.ReadInteger(SecConfig, "WaitTime", s.WaitTime), 0, 0xFFF);
    s.Startup = ini.ReadInteger(SecConfig, "Startup", s.Startup);
    s.NoCompress = SplitCommaText(ini.ReadString(SecConfig, "NoCompress", DefaultNoCompress));
    s.ProtDir = ini.ReadString(SecConfig, "ProtDir", "");
    s.Protocol = static_cast<uint32_t>(ini.ReadInteger(SecConfig, "Protocol", 0));
    s.Printer = ini.ReadString(SecConfig, "Printer", "");
    s.FilenameCase = ini.ReadInteger(SecConfig, "FilenameCase", 0);
    s.ReplaceChars = ini.ReadBool(SecConfig, "ReplaceChars", false);
    s.Shutdown = ini.ReadInteger(SecConfig, "Shutdown", 2);
    s.BackupSuffix = ini.ReadString(SecConfig, "BackupSuffix", "bak");
    s.NoSplash = ini.ReadBool(SecConfig, "NoSplash", false);
    s.ScanDir = ini.ReadBool(SecConfig, "ScanDir", true);
    s.Narrow = ini.ReadBool(SecConfig, "Narrow", s.Narrow);
    // A place stored at another screen resolution may lie anywhere at this one: the window opens
    // centred at its default size instead.
    s.Left = env.ScaledDpi ? 0 : ini.ReadInteger(SecConfig, "Left", 0);
    s.Top = ini.ReadInteger(SecConfig, "Top", 0);
    s.Width = ini.ReadInteger(SecConfig, "Width", s.Width);
    s.Height = ini.ReadInteger(SecConfig, "Height", s.Height);
}

void ReadTypeLists(TIniFile& ini, TProgramSettings& s, const TSettingsEnv& env)
{
    s.TypeLists.Clear();
    // At most MaxTypeLists sections are read. Sections with an empty name are skipped, so later
    // lists move up to fill their places.
    const int count = std::min(ini.ReadInteger(SecConfig, "FilterCount", 0), MaxTypeLists);
    for (int n = 0; n < count; ++n) {
        const std::string section = FilterSection(n);
        const std::string name = ini.ReadString(section, "Name", "");
        if (name.empty()) {
            continue;
        }
        // Each list starts from the env's default date record; only Mode and the two type lists
        // come from the file.
        TExtensionList list(env.DefaultDate);
        list.Mode = static_cast<uint8_t>(ini.ReadInteger(section, "Mode", TypeModeExclude));
        list.IncludeList.SetTypes(SplitCommaText(ini.ReadString(section, "Include", "")));
        list.ExcludeList.SetTypes(SplitCommaText(ini.ReadString(section, "Exclude", "")));
        s.TypeLists.Add(name, list);
    }
}

void ReadAutoTasks(TIniFile& ini, TProgramSettings& s, const TSettingsEnv& env, double now)
{
    std::vector<TAutoTask> taken;
    s.AutoFlags = {};
    const int taskCount = std::min(ini.ReadInteger(SecConfig, "TaskCount", 0), MaxAutoTaskSections);
    if (taskCount > 0) {
        // Stops once AutoTaskSlots slots are taken. Sections whose task file is missing are
        // dropped, so later ones move up.
        for (int n = 0; n < taskCount && taken.size() < AutoTaskSlots; ++n) {
            const std::string section = AutoTaskSection(n);
            const std::string name = ini.ReadString(section, "Name", "");
            if (name.empty() || !env.TaskExists(name)) {
                continue;
            }
            TAutoTask task(name);
            ReadSlot(ini, section, task, now);
            // The flags sum up every taken slot.
            AccumulateAutoFlags(task, s.AutoFlags);
            taken.push_back(task);
        }
    } else {
        // Older form: every slot shares the keys of the one section.
        const int count = std::min(ini.ReadInteger(SecOldTasks, "Count", 0), AutoTaskSlots);
        for (int n = 0; n < count; ++n) {
            const std::string name = ini.ReadString(SecOldTasks, "Task" + std::to_string(n), "");
            if (name.empty() || !env.TaskExists(name)) {
                continue;
            }
            TAutoTask task(name);
            ReadSlot(ini, SecOldTasks, task, now);
            // Every old-form slot reads the same keys, so only the first taken slot adds to the
            // flags.
            if (taken.empty()) {
                AccumulateAutoFlags(task, s.AutoFlags);
            }
            taken.push_back(task);
        }
    }
    // Slots beyond those taken are reset to an empty TAutoTask, so nothing from an earlier read
    // survives.
    for (size_t i = 0; i < s.AutoTasks.size(); ++i) {
        s.AutoTasks[i] = i < taken.size() ? taken[i] : TAutoTask{};
    }
}

TSettingsEnv WithDefaults(const TSettingsEnv& env)
{
    TSettingsEnv full = env;
    // Missing callbacks get the file system and the clock, so the rest of the code can call them
    // unchecked.
    if (!full.TaskExists) {
        full.TaskExists = [](const std::string& file) { return Platform::FileExists(file); };
    }
    if (!full.Now) {
        full.Now = [] { return Now(); };
    }
    return full;
}

} // namespace

// ---- public --------------------------------------------------------------------------

TTimeStampPair DateTimeToTimeStamp(double dateTime)
{
    // Rounds to whole milliseconds, then takes the floor of the day so that Time stays in 0 ..
    // MsPerDay-1. For example, 1.5 gives Date 693595 and Time 43200000, and -0.25 gives day -1,
    // Date 693593 and Time 64800000 (18:00).
    const int64_t ms = std::llround(dateTime * static_cast<double>(MsPerDay));
    const int64_t day = ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
    return {static_cast<int32_t>(DateDelta + day), static_cast<int32_t>(ms - day * MsPerDay)};
}

double TimeStampToDateTime(const TTimeStampPair& stamp)
{
    // The exact inverse for any pair whose Time lies within one day.
    return static_cast<double>(stamp.Date - DateDelta) + static_cast<double>(stamp.Time) / MsPerDay;
}

TTaskFileEnv TaskFileEnvFrom(TProgramSettings& settings)
{
    TTaskFileEnv env;
    env.BackupSuffix = settings.BackupSuffix;
    env.NoCompress = settings.NoCompress;
    // Points into settings, so settings must outlive the returned env.
    env.DestinationHistory = &settings.DestinationHistory;
    return env;
}

bool ReadSettings(const std::string& fileName, TProgramSettings& settings, const TSettingsEnv& givenEnv)
{
    const TSettingsEnv env = WithDefaults(givenEnv);
    settings.FileName = fileName;
    std::string readName = fileName;
    // The fallback is only read; settings.FileName keeps the given name, so WriteSettings writes
    // there.
    if (!Platform::FileExists(fileName) && !env.FallbackFile.empty()) {
        readName = env.FallbackFile;
    }
    // Reports whether the file actually read exists, fallback included.
    const bool found = Platform::FileExists(readName);
    TIniFile ini(readName);
    ReadConfig(ini, settings, env);
    ReadTypeLists(ini, settings, env);
    settings.InstantShow = ini.ReadBool(SecConfig, "InstantShow", false);
    // The clock is read once, so every slot without a date gets the same due time.
    ReadAutoTasks(ini, settings, env, env.Now());
    ReadHistory(ini, SecDestinations, "", settings.DestinationHistory, MaxDestinations);
    // Derived from the given name, not from the fallback that may have been read.
    settings.LogName = BackupLogName(fileName, settings.ProtDir);
    return found;
}

void RenameOldDialogSections(const std::string& settingsFile)
{
    if (!Platform::FileExists(settingsFile)) {
        return;
    }
    TIniFile ini(settingsFile);
    for (const auto& [old, now] :
         {std::pair{"DirDialog", DirDialogSection}, std::pair{"LogViewer", TextViewerSection}}) {
        // Skips the rename when there is no old section or when the new one already exists; the
        // old section then stays.
        if (!ini.SectionExists(old) || ini.SectionExists(now)) {
            continue;
        }
        for (const std::string& key : ini.ReadSection(old)) {
            WriteText(ini, now, key, ini.ReadString(old, key));
        }
        ini.EraseSection(old);
    }
    // The file is written even when nothing was renamed; the result is not checked.
    ini.UpdateFile();
}

bool WriteSettings(const TProgramSettings& s)
{
    TIniFile ini(s.FileName);
    WriteText(ini, SecConfig, "DownloadDir", s.DownloadDir);
    WriteText(ini, SecConfig, "LastCheckedVersion", s.LastCheckedVersion);
    // A missing or vanished folder is not written, so the value already in the file stays.
    if (!s.LastDir.empty() && Platform::DirectoryExists(s.LastDir)) {
        WriteText(ini, SecConfig, "LastDir", s.LastDir);
    }
    const std::string jobDir = AddPathDelimiter(s.JobDir);
    WriteText(ini, SecConfig, "JobDir", jobDir);
    std::string lastFile = s.LastFile;
    // The prefix test ignores case; a task file inside the task folder is stored relative to it,
    // and ReadTaskFolder joins it back.
    if (StartsWithIgnoringCase(lastFile, jobDir)) {
        lastFile.erase(0, jobDir.size());
    }
    WriteText(ini, SecConfig, "LastFile", lastFile);
    ini.WriteInteger(SecConfig, "BufferSize", s.BufferSize);
    ini.WriteInteger(SecConfig, "CompSize", s.CompSize);
    ini.WriteInteger(SecConfig, "MinPwdLength", s.MinPwdLength);
    ini.WriteInteger(SecConfig, "WaitTime", s.WaitTime);
    ini.WriteInteger(SecConfig, "Startup", s.Startup);
    WriteText(ini, SecConfig, "NoCompress", CommaTextOf(s.NoCompress));
    WriteText(ini, SecConfig, "ProtDir", s.ProtDir);
    // A log setting from the command line is not saved, so the value stored in the file stays.
    if ((s.Protocol & ProtocolFromCommandLine) == 0) {
        ini.WriteInteger(SecConfig, "Protocol", static_cast<int32_t>(s.Protocol));
    }
    WriteText(ini, SecConfig, "Printer", s.Printer);
    ini.WriteInteger(SecConfig, "FilenameCase", s.FilenameCase);
    ini.WriteBool(SecConfig, "ReplaceChars", s.ReplaceChars);
    ini.WriteInteger(SecConfig, "Shutdown", s.Shutdown);
    WriteText(ini, SecConfig, "BackupSuffix", s.BackupSuffix);
    ini.WriteBool(SecConfig, "NoSplash", s.NoSplash);
    ini.WriteBool(SecConfig, "ScanDir", s.ScanDir);
    ini.WriteBool(SecConfig, "Narrow", s.Narrow);
    ini.WriteInteger(SecConfig, "Left", s.Left);
    ini.WriteInteger(SecConfig, "Top", s.Top);
    ini.WriteInteger(SecConfig, "Width", s.Width);
    ini.WriteInteger(SecConfig, "Height", s.Height);
    ini.WriteInteger(SecConfig, "FilterCount", s.TypeLists.Count());

    // Erases up to max(MaxTypeLists, count) sections, so lists removed since the last save leave
    // no section behind. Only the type list that matches the mode is written.
    for (int n = 0; n < std::max(MaxTypeLists, s.TypeLists.Count()); ++n) {
        const std::string section = FilterSection(n);
        ini.EraseSection(section);
        if (n >= s.TypeLists.Count()) {
            continue;
        }
        const TNamedTypeList& named = s.TypeLists[n];
        WriteText(ini, section, "Name", named.Name);
        ini.WriteInteger(section, "Mode", named.List.Mode);
        if (named.List.Mode == TypeModeInclude) {
            WriteText(ini, section, "Include", CommaTextOf(named.List.IncludeList.Types()));
        } else {
            WriteText(ini, section, "Exclude", CommaTextOf(named.List.ExcludeList.Types()));
        }
    }
    ini.WriteBool(SecConfig, "InstantShow", s.InstantShow);
    // Always writes every slot, empty ones included, so TaskCount is always AutoTaskSlots.
    ini.WriteInteger(SecConfig, "TaskCount", AutoTaskSlots);
    for (int n = 0; n < AutoTaskSlots; ++n) {
        WriteSlot(ini, AutoTaskSection(n), s.AutoTasks[static_cast<size_t>(n)]);
    }
    WriteHistory(ini, SecDestinations, "", s.DestinationHistory, true, MaxDestinations);
    // UpdateFile returns 0 on success.
    return ini.UpdateFile() == 0;
}

bool WriteRunDates(const std::string& settingsFile, const TAutoTask& slot, double now)
{
    if (slot.Name.empty() || !Platform::FileExists(settingsFile)) {
        return false;
    }
    TIniFile ini(settingsFile);
    // Searches at least AutoTaskSlots sections even when TaskCount is missing or smaller, and
    // never more than MaxAutoTaskSections.
    const int sections = std::clamp(ini.ReadInteger(SecConfig, "TaskCount", 0), AutoTaskSlots, MaxAutoTaskSections);
    for (int n = 0; n < sections; ++n) {
        const std::string section = AutoTaskSection(n);
        // The first section whose Name matches, ignoring case, gets the dates; later matches are
        // left as they are.
        if (SameTextIgnoringCase(ini.ReadString(section, "Name", ""), slot.Name)) {
            WriteCycleAndDates(ini, section, slot, now);
            return ini.UpdateFile() == 0;
        }
    }
    return false;
}

std::string BackupLogName(const std::string& settingsFile, const std::string& protDir)
{
    // With settings "C:\x\prog.ini" and protDir "D:\logs", the name is "D:\logs\prog.log"; with no
    // protDir it is "C:\x\prog.log".
    std::string name = ReplaceExtension(settingsFile, "log");
    if (!protDir.empty()) {
        name = AddPathDelimiter(protDir) + ExtractFileName(name);
    }
    return name;
}
