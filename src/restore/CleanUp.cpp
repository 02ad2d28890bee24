/*
 * Cleans up a backup folder, local or on an FTP server. It lists files (or, in folder mode, the
 * top-level folders) chosen by age, file type and name filter, can keep only those whose file of
 * origin is gone (synchronising with a folder or with the backup's origin), lets a person confirm
 * the list, then deletes and reports. TScan collects the candidates in List, together with a
 * parallel Owners vector that ties each row to an origin folder; the compared and missing counts
 * of each origin folder decide whether it is refused as mostly missing. RunCleanUp and
 * RunFtpCleanUp follow the same order: check the input, set up TScan, lock the run folder, scan,
 * ScanAccepted, LogStart, delete, Finish. AutoCleanUp runs a comma-separated list of task files
 * and then restores the user's own settings.
 */
#include "restore/CleanUp.h"

#include "foundation/IniFile.h"
#include "restore/BackupLayout.h"
#include "restore/CleanUpOrigins.h"
#include "restore/CleanUpTask.h"
#include "restore/ConfirmFiles.h"
#include "restore/JobFile.h"

#include "foundation/CommaText.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageLoop.h"
#include "foundation/PathUtils.h"
#include "foundation/ShellFileOps.h"
#include "foundation/StatusView.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MountInfo.h"
#include "platform/StopSignals.h"
#include "tasks/BackupLog.h"
#include "tasks/BackupNames.h"
#include "tasks/BackupSelection.h"
#include "tasks/BackupTemporary.h"
#include "tasks/BackupWorkRecord.h"
#include "tasks/IniValues.h"
#include "tasks/Placeholders.h"
#include "tasks/ProgressView.h"
#include "tasks/RunLock.h"
#include "tasks/TaskChecks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr uint32_t ColorRed = 0x0000FF;
constexpr uint32_t ColorBlue = 0xFF0000;

// Only the first "%u" is replaced, and a translation without "%u" comes back unchanged. Example:
// "%u files" with 3 gives "3 files".
std::string CountText(const char* format, uint32_t value)
{
    const std::string text = TrDefault(format);
    const size_t pos = text.find("%u");
    return pos == std::string::npos ? text : text.substr(0, pos) + std::to_string(value) + text.substr(pos + 2);
}

// The first "%u" gets first, the second second.
std::string TwoCountsText(const char* format, uint32_t first, uint32_t second)
{
    // CountText fills the first "%u"; this fills the next one. Example: "%u of %u" with 4 and 9
    // gives "4 of 9".
    std::string text = CountText(format, first);
    const size_t pos = text.find("%u");
    return pos == std::string::npos ? text : text.replace(pos, 2, std::to_string(second));
}

std::string DeletedText(bool filesMode, uint32_t count)
{
    return CountText(filesMode ? "%u files deleted" : TrNoopDefault("%u directories deleted"), count);
}

std::string UpperAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    // An empty side drops out, so JoinPath(folder, "") is the folder itself. ScanCleanUpDir relies
    // on this for the root of a scan.
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return AddPathDelimiter(a) + b;
}

std::string DisplayName(const std::string& folder, const std::string& path)
{
    const std::string base = AddPathDelimiter(folder);
    // A path inside the folder is shown relative to it, any other path in full. Example: the
    // folder "/b" and the path "/b/x/y" give "x/y".
    return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
}

bool IsFolderEntry(const Platform::TSearchRec& rec)
{
    return (rec.Attr & faDirectory) != 0;
}

// Entries of a folder, files and folders. links gets the full paths of the symbolic links
// the search passed over. A backup's temporaries and its work record (runFiles) are no files
// of the backup: the next backup tidies them after a run that died, by its record, and one
// running beside the clean-up still writes them.
template <class F>
void ForEachEntry(const std::string& folder, const TRunFiles& runFiles, F&& each, std::vector<std::string>& links)
{
    Platform::TSearchRec rec;
    // A folder that cannot be listed gives neither entries nor links.
    if (Platform::FindFirst(AddPathDelimiter(folder) + "*", faAnyFile, rec) != 0) {
        return;
    }
    do {
        // Only files are tested against the run's own files; folders are always passed on.
        if (IsFolderEntry(rec) || !runFiles.Holds(folder, rec.Name)) {
            each(rec);
        }
    } while (Platform::FindNext(rec) == 0);
    // The links are taken from rec before FindClose, while rec still holds them.
    for (const std::string& name : Platform::SkippedLinks(rec)) {
        links.push_back(AddPathDelimiter(folder) + name);
    }
    Platform::FindClose(rec);
}

// Removes the folders that lost files, and each parent up to and including the top folder,
// as long as they are empty. Folders that were empty before the run are left alone.
void RemoveEmptiedDirs(const std::string& top, const std::set<std::string>& touched)
{
    const std::string topPath = RemovePathDelimiter(top);
    std::vector<std::string> folders(touched.begin(), touched.end());
    // Longest paths first, so a subfolder is removed before its parent is tried.
    std::sort(folders.begin(), folders.end(), [](auto& a, auto& b) { return a.size() > b.size(); });
    for (std::string dir : folders) {
        // The climb stays within the top folder. RemoveDir fails on a folder that still holds
        // entries, and that ends the climb. Example: touched {"/b/x/y"} with top "/b": y, then x,
        // then /b are removed as long as each is empty, and the climb stops at /b.
        while (dir.size() >= topPath.size() && dir.rfind(topPath, 0) == 0) {
            if (Platform::RemoveDir(dir) != 0) {
                break;
            }
            if (dir.size() == topPath.size()) {
                break;
            }
            dir = RemovePathDelimiter(ExtractFilePath(dir));
        }
    }
}

// A candidate of the list; clean-up items have no destination.
TTransferItem CandidateItem(std::uint8_t kind, const std::string& text, const std::string& source,
                            std::uint32_t attributes = 0, std::uint32_t dosTime = 0, std::int64_t size = 0)
{
    // The destination argument is left empty.
    return {text,
            TFileTransferInfo(kind, true, false, size, attributes, static_cast<std::int32_t>(dosTime), {}, source)};
}

std::uint32_t DosTimeOfUnix(int64_t unixTime)
{
    // The time is converted to local time before it is packed into DOS form.
    return static_cast<std::uint32_t>(DateTimeToDosTime(UnixToLocalDateTime(unixTime)));
}

} // namespace

// ---- selection rules ----------------------------------------------------------------------------

TCleanUpAge CleanUpAgeLimit(int ageMode, TDateTime picked, TDateTime now)
{
    // Indexed by the preset age modes, with days as the parallel table of day counts.
    static const char* const texts[] = {TrNoopDefault("all"), TrNoopDefault("older than 1 week"),
                                        TrNoopDefault("older than 4 weeks"), TrNoopDefault("older than 6 months"),
                                        TrNoopDefault("older than 1 year")};
    static const int days[] = {0, 7, 28, 183, 365};
    // today is midnight at the start of the current day.
    const TDateTime today = std::floor(now);
    TCleanUpAge age;
    TDateTime limit = 0;
    // For a picked date the limit is midnight at the start of that day. Older then decides whether
    // files before the limit or files on and after it are taken.
    if (ageMode == CleanUpAgeOlderThan || ageMode == CleanUpAgeSince) {
        limit = std::floor(picked);
        age.Older = ageMode == CleanUpAgeOlderThan;
        age.Text =
            FormatText(TrDefault(age.Older ? "older than %s" : TrNoopDefault("all since %s")), TaskDateText(limit));
    } else {
        // A mode outside the preset range falls back to "all".
        const int mode = ageMode >= 0 && ageMode <= CleanUpAgeYear ? ageMode : CleanUpAgeAll;
        // For "all" the limit lies one day after now. For a preset, it is that many days before
        // today's midnight; for example, "older than 1 week" on a Wednesday puts the limit at the
        // previous Wednesday, 00:00.
        limit = mode == CleanUpAgeAll ? now + 1 : today - days[mode];
        age.Text = TrDefault(texts[mode]);
    }
    // The limit is kept as Unix seconds, so it compares directly with file times.
    age.Limit = LocalDateTimeToUnix(limit);
    return age;
}

bool AgeTaken(const TCleanUpAge& age, int64_t unixTime)
{
    const auto time = static_cast<uint64_t>(unixTime);
    const auto limit = static_cast<uint64_t>(age.Limit);
    // Older takes times before the limit; otherwise times at or after it are taken.
    return age.Older ? time < limit : time >= limit;
}

std::string CleanUpFileType(const std::string& name, bool compressed)
{
    // The type is the upper-case extension of the name RestoreNameOf gives for the file, so a
    // compressed copy is judged by the extension of the file it restores to.
    return UpperAscii(GetExtension(RestoreNameOf(name, compressed).Restored));
}

std::string CleanUpTypesText(int typeRule, const std::string& typeText)
{
    switch (typeRule) {
    case CleanUpTypesOnly:
        return FormatText(TrDefault("of types \"%s\""), typeText);
    case CleanUpTypesExcept:
        return FormatText(TrDefault("except of types \"%s\""), typeText);
    default:
        return TrDefault("all");
    }
}

std::string CleanUpFilterText(bool regular, int filterMode, const std::string& filter)
{
    std::string text;
    // Mode 1 keeps only the matching names, mode 2 keeps all but them, and any other mode keeps
    // everything; "(RE)" marks a regular expression.
    if (filterMode == 1) {
        text = FormatText(TrDefault("only %s"), filter);
    } else if (filterMode == 2) {
        text = FormatText(TrDefault("except of %s"), filter);
    } else {
        return TrDefault("all");
    }
    return regular ? text + " (RE)" : text;
}

std::string CleanUpFtpText(const TFtpParams& ftp)
{
    return JobFtpText(ftp);
}

bool FolderReadable(const std::string& folder)
{
    // A folder counts as readable when listing it succeeds, or when the listing reports that the
    // folder is empty.
    if (folder.empty() || !Platform::DirectoryExists(folder)) {
        return false;
    }
    Platform::TSearchRec rec;
    const int result = Platform::FindFirst(AddPathDelimiter(folder) + "*", faAnyFile, rec);
    if (result == 0) {
        Platform::FindClose(rec);
    }
    return result == 0 || result == Platform::ErrorFileNotFound || result == Platform::ErrorNoMoreFiles;
}

bool FolderHoldsEntries(const std::string& folder)
{
    Platform::TSearchRec rec;
    // An empty folder also gives false here, as FindFirst then reports no entry.
    if (folder.empty() || Platform::FindFirst(AddPathDelimiter(folder) + "*", faAnyFile, rec) != 0) {
        return false;
    }
    Platform::FindClose(rec);
    return true;
}

bool MostlyMissing(uint32_t missing, uint32_t compared)
{
    // A few orphans are what a clean-up is for, however few files were compared.
    constexpr uint32_t fewMissing = 10;
    // Example: 12 missing of 20 is true (12 ≥ 10 and 24 > 20); 9 of 9 is false (fewer than 10); 10
    // of 25 is false (20 is not above 25).
    return missing >= fewMissing && static_cast<uint64_t>(missing) * 2 > compared;
}

TRunOutcome RunOutcomeOf(TCleanUpOutcome outcome)
{
    // Errors, Cancelled and Failed all map to Failed through the default.
    switch (outcome) {
    case TCleanUpOutcome::Ok:
        return TRunOutcome::Ok;
    case TCleanUpOutcome::Warnings:
        return TRunOutcome::Warnings;
    default:
        return TRunOutcome::Failed;
    }
}

std::string CleanUpCaption()
{
    return TrDefault(" - Clean up backup directory");
}

std::string NoDirectoryText()
{
    return TrDefault("No directory specified");
}

std::string CouldNotFindDirText(const std::string& folder)
{
    return FormatText(TrDefault("Could not find directory: \"%s\""), folder);
}

// ---- the run --------------------------------------------------------------------------------------

struct TCleanUp::TScan
{
    // Holds both the file candidates and the folder rows that come before their files.
    TTransferList List;
    std::unique_ptr<TRunFiles> RunFiles; // of the folder cleaned up
    std::vector<int> Owners;             // for each item of List its origin folder in Origins, or -1
    // Counts the file candidates added through Add; folder rows are not counted.
    uint32_t Counter = 0;
    bool Compressed = true;
    bool FilesMode = true;
    int TypeRule = 0;
    TCleanUpAge Age;
    // In folder mode this stays off; RunCleanUp and RunFtpCleanUp set it.
    int Sync = CleanUpSyncOff;
    std::vector<std::string> Links; // symbolic links met, left alone
    // A folder of the backup whose files are judged together: a source folder as far as
    // the backup shows it (the first folder down a path that holds files or more than one
    // folder), compared with its origin folder, or a folder whose origin folder is away, with
    // everything below it.
    struct TOriginFolder
    {
        std::string Path;      // in the origin
        bool Away = false;     // missing or empty: nothing of it was compared
        uint32_t Compared = 0; // files looked up there
        uint32_t Missing = 0;  // of them not there: its candidates
        bool Refused = false;  // too many missing to delete them unasked
        bool Confirmed = false;
        // Its files go only when a person selects them in the confirmation list.
        bool LeftOut() const { return (Away || Refused) && !Confirmed; }
    };
    // Indexed by Owners and by Current.
    std::vector<TOriginFolder> Origins;
    int Current = -1;                  // the origin folder of the files scanned now
    std::optional<TOriginJudge> Judge; // while comparing with an origin
    bool Ftp = false;
    bool Quiet = false;
    // Set only by RunFtpCleanUp. It lets files whose listing has no time pass the age test.
    bool AllAges = false;
    // The text of the type rule, as shown in the log and in the confirmation list.
    std::string TypesText;
    std::string SyncText;

    // A stop signal ends a quiet scan as well: nothing is deleted after it.
    bool Cancelled() const { return Platform::StopRequested() || (!Quiet && TheStatusView().Cancelled()); }
    // A candidate that passed every test.
    void Add(TTransferItem item)
    {
        // The row is owned by the origin folder that is current, and it counts as a file
        // candidate.
        AddFolderRow(std::move(item));
        ++Counter;
    }
    // The row of a folder whose files follow.
    void AddFolderRow(TTransferItem item)
    {
        // List and Owners must stay the same length. Every insertion goes through here, and every
        // removal goes through EraseRow.
        List.push_back(std::move(item));
        Owners.push_back(Current);
    }
    void EraseRow(size_t index)
    {
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(index));
        Owners.erase(Owners.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // The files from here on are judged with the origin folder; returns what to go back to
    // once the folder and those below it are done.
    int OpenOrigin(const std::string& path, bool away)
    {
        // Away folders with the same path share one entry, so one missing drive is named once; a
        // folder that is not away always gets a new entry. When no entry matches, Current becomes
        // Origins.size(), which the push_back then makes valid.
        const int previous = Current;
        const auto same = std::find_if(Origins.begin(), Origins.end(),
                                       [&](const TOriginFolder& o) { return away && o.Away && o.Path == path; });
        Current = static_cast<int>(same - Origins.begin());
        if (same == Origins.end()) {
            Origins.push_back({path, away});
        }
        return previous;
    }
    bool InAway() const { return Current >= 0 && Origins[static_cast<size_t>(Current)].Away; }
    // The origin folder a scan starts in, when comparing with an origin: a drive that is
    // away is left out with everything of it.
    TOriginLevel OpenRoot(const std::string& origin)
    {
        // Without a judge nothing is compared, and the empty level leaves every file a candidate.
        if (!Judge) {
            return {};
        }
        TOriginLevel root = Judge->Root(origin);
        // Each root starts with no folder open. A root that is away opens its away folder at once,
        // so all files below it belong to that folder and are left out unless confirmed.
        Current = -1;
        if (root.State == TOriginState::Away) {
            OpenOrigin(root.AwayFolder, true);
        }
        return root;
    }
    // The origin folder of a subfolder, when comparing with an origin.
    TOriginLevel OriginBelow(const TOriginLevel& origin, const std::string& name, const TBackupEntries& entries) const
    {
        return Judge ? Judge->Below(origin, name, entries) : TOriginLevel{};
    }
    void NoteCompared(bool missing)
    {
        // Files scanned while no origin folder is open are not counted.
        if (Current >= 0) {
            ++Origins[static_cast<size_t>(Current)].Compared;
            Origins[static_cast<size_t>(Current)].Missing += missing ? 1 : 0;
        }
    }
    // Whether the file of origin of a backup file in that origin folder is gone. Each origin
    // folder is listed once; one whose entries cannot be told keeps every backup file.
    bool OriginMissing(const std::string& folder, const std::string& backupName)
    {
        // One listing is cached: the files of one folder, which come one after another, reuse it.
        if (folder != ListedOrigin) {
            ListedOrigin = folder;
            OriginFiles = TOriginNames();
            OriginKnown = ListOrigin(folder, OriginFiles, OriginFiles);
        }
        // An origin whose listing failed reports nothing missing, so its backup files are kept.
        return OriginKnown && !OriginFiles.HasOriginOf(backupName);
    }
    std::string ListedOrigin;
    TOriginNames OriginFiles;
    bool OriginKnown = false;
    // Rows owned by no origin folder (-1) are never left out.
    bool LeftOut(size_t row) const { return Owners[row] >= 0 && Origins[static_cast<size_t>(Owners[row])].LeftOut(); }
    // Nothing is left to compare: every origin folder was away or refused.
    bool NothingCompared() const
    {
        // With no origin folders at all this is false, so a run without comparing never fails
        // here.
        return !Origins.empty() &&
               std::all_of(Origins.begin(), Origins.end(), [](const TOriginFolder& o) { return o.LeftOut(); });
    }
    // Why each origin folder left out was left out.
    std::vector<std::string> Skipped() const;
};

std::vector<std::string> TCleanUp::TScan::Skipped() const
{
    // Away folders are reported as not found, and refused folders with their counts and path;
    // folders a person confirmed are not reported.
    std::vector<std::string> lines;
    for (const TOriginFolder& origin : Origins) {
        if (origin.LeftOut()) {
            lines.push_back(origin.Away ? CouldNotFindDirText(origin.Path)
                                        : TwoCountsText(TrNoopDefault("Nothing deleted: %u of %u files compared are "
                                                                      "missing in the origin (more than half)"),
                                                        origin.Missing, origin.Compared) +
                                              ": " + origin.Path);
        }
    }
    return lines;
}

TCleanUp::TCleanUp(TBackupLog& log, IProgressView& view, IStatusView& status)
    : BackupLog(log), View(view), Status(status)
{
    // The picked date for the age modes starts out as today.
    Settings.Date = ::Date();
}

TCleanUp::~TCleanUp() = default;

void TCleanUp::Log(int minMode, const std::string& line)
{
    // The second argument tells WriteLog whether the log mode reaches minMode.
    BackupLog.WriteLog(line, LogMode >= minMode);
}

void TCleanUp::LogEnd(const std::string& status, bool ok)
{
    BackupLog.WriteEndLine(LogNotePrefix + TrDefault("End") + ": " + DateTimeText(Now()), ok, LogMode > 0);
    BackupLog.WriteEndLine("  Status: " + status, ok, LogMode > 0);
    // A blank line ends the run's part of the log.
    Log(1, "");
}

void TCleanUp::NotFound(const std::string& folder, bool quiet)
{
    Log(1, LogErrorPrefix + CouldNotFindDirText(folder));
    if (!quiet) {
        ErrorDialog({}, CouldNotFindDirText(folder));
    }
}

bool TCleanUp::ApplyFilter()
{
    // SetMask may throw on an invalid expression. The error is logged, and the run fails before
    // anything is scanned.
    NameFilter.IsRegEx = Settings.Regular;
    NameFilter.Mode = static_cast<uint8_t>(Settings.FilterMode);
    try {
        NameFilter.SetMask(Settings.Filter);
        return true;
    } catch (const std::exception& error) {
        Log(1, LogErrorPrefix + std::string(error.what()));
        return false;
    }
}

bool TCleanUp::FileSelected(TScan& scan, const std::string& name, int64_t unixTime)
{
    if (!AgeTaken(scan.Age, unixTime)) {
        return false;
    }
    // The type rule applies only in files mode.
    if (scan.FilesMode && scan.TypeRule != CleanUpTypesAll) {
        const std::string type = CleanUpFileType(name, scan.Compressed);
        const bool listed = std::find(TypeItems.begin(), TypeItems.end(), type) != TypeItems.end();
        // With "only", a file must be listed; with "except", it must not be. Example: TypeItems
        // {"TMP"} and "a.tmp": it is listed, so "only" keeps it and "except" drops it.
        if (listed != (scan.TypeRule == CleanUpTypesOnly)) {
            return false;
        }
    }
    try {
        // The filter sees the name without its extension.
        return NameFilter.Match(RemoveExtension(name));
    } catch (const std::exception&) {
        return false; // a regular expression that cannot finish selects nothing
    }
}

std::string TCleanUp::ResolveVolume(const std::string& folder, bool quiet)
{
    // A folder text that starts with ':' names a volume by its label; any other text is a path and
    // is returned as it is.
    if (folder.empty() || folder.front() != ':') {
        return folder;
    }
    std::string rest = folder;
    // The label is taken off the front of rest; what remains is the path below the volume's root.
    const std::string label = ReadNextQuotedItem(rest, '\\', ':');
    // The person is asked to insert the medium until it is found or they cancel. A quiet run gives
    // up after the first miss and returns empty, which the callers report as not found.
    for (;;) {
        std::string root;
        if (FindVolumeDrive(label, root)) {
            return AddPathDelimiter(root) + rest;
        }
        if (quiet || MessageDialog({},
                                   FormatText(TrDefault("Volume \"%s\" not found!"), label) + "\r\n" +
                                       TrDefault("Please insert media!"),
                                   TMsgDlgType::Confirmation, MbOkCancel) != MrOk) {
            return {};
        }
    }
}

bool TCleanUp::OriginReady(const std::string& origin, bool quiet)
{
    // A missing origin is reported (with a dialog unless quiet), and the run goes no further.
    if (OriginThere(origin)) {
        return true;
    }
    NotFound(origin, quiet);
    return false;
}

TOriginSync OriginSyncOf(const std::string& folder, bool ftpPage)
{
    TOriginSync sync;
    // A backup on a server has no origin on this machine.
    if (ftpPage) {
        sync.Refusal = TrDefault("Synchronizing to origin is not available with FTP");
        return sync;
    }
    // The backup folder's own origin is used first. Only when there is none are the origins of the
    // drive folders inside it joined with ";".
    sync.Origins = OriginOfBackupFolder(folder, true);
    if (sync.Origins.empty()) {
        for (const TDriveFolder& drive : DriveFoldersIn(folder, true)) {
            sync.Origins += (sync.Origins.empty() ? "" : ";") + drive.Origin;
        }
    }
    if (sync.Origins.empty()) {
        sync.Refusal = TrDefault("No synchronizing to origin possible");
    }
    return sync;
}

bool TCleanUp::FillOriginDirs(const std::string& folder, bool ftpPage, std::string& text, bool quiet)
{
    const TOriginSync sync = OriginSyncOf(folder, ftpPage);
    text = sync.Origins;
    // Quiet suppresses the dialog. FTP gets an information dialog, a local folder an error dialog.
    if (!sync.Possible() && !quiet) {
        if (ftpPage) {
            InfoDialog({}, sync.Refusal);
        } else {
            ErrorDialog({}, sync.Refusal);
        }
    }
    return sync.Possible();
}

std::string TCleanUp::SyncRefusal() const
{
    // Only files mode with synchronising to origin can be refused.
    if (!Settings.FilesMode || Settings.Sync != CleanUpSyncOrigin) {
        return {};
    }
    return OriginSyncOf(Settings.Directory, Settings.FtpBackup).Refusal;
}

void TCleanUp::ScanCleanUpDir(TScan& scan, const std::string& folder, const std::string& relative,
                              const TOriginLevel& origin)
{
    // Cancellation is checked once for each folder; a cancelled scan just stops descending.
    if (scan.Cancelled()) {
        return;
    }
    const std::string current = JoinPath(RemovePathDelimiter(folder), relative);
    // One listing serves the folder's files and the folders below it.
    std::vector<Platform::TFindData> files;
    TBackupEntries entries;
    // A single listing feeds both lists: every name goes into entries (for judging origins), and
    // each file's find data goes into files (for its time and size).
    ForEachEntry(
        current, *scan.RunFiles,
        [&](Platform::TSearchRec& rec) {
            if (IsFolderEntry(rec)) {
                entries.Folders.push_back(rec.Name);
            } else {
                entries.Files.push_back(rec.Name);
                files.push_back(std::move(rec.FindData));
            }
        },
        scan.Links);
    // The origin folder is opened before the files are judged, so Candidate counts them under it.
    // The value returned is restored at the end.
    const int outer = EnterOrigin(scan, origin, entries);
    size_t folderItem = std::string::npos;
    // A scan's starting folder has no row. A subfolder's row is added before its files and is
    // removed again in EndFolderScan when none of them is added.
    if (!relative.empty()) {
        folderItem = scan.List.size();
        scan.AddFolderRow(CandidateItem(TransferFolder, "..\\" + relative, current));
    }
    const uint32_t before = scan.Counter;
    for (const Platform::TFindData& file : files) {
        const int64_t time = Platform::UnixSecondsFromFileTime(file.LastWriteTime);
        // FileSelected comes first, so only files that pass the age, type and name tests are
        // counted in Compared and Missing; the mostly-missing ratio covers only those files.
        if (FileSelected(scan, file.Name, time) && Candidate(scan, origin, file.Name)) {
            scan.Add(CandidateItem(TransferFile, file.Name, JoinPath(current, file.Name), file.Attr,
                                   FileTimeToDosTime(file.LastWriteTime), static_cast<std::int64_t>(file.Size)));
        }
        // The scan may be long: messages get a turn after each file.
        ProcessMessagesWhenDue();
    }
    EndFolderScan(scan, folderItem, before);
    // Subfolders are scanned after the folder's own files, so each folder row stays directly in
    // front of its files in List.
    for (const std::string& name : entries.Folders) {
        ScanCleanUpDir(scan, folder, JoinPath(relative, name), scan.OriginBelow(origin, name, entries));
    }
    scan.Current = outer;
}

int TCleanUp::EnterOrigin(TScan& scan, const TOriginLevel& origin, const TBackupEntries& entries)
{
    const int outer = scan.Current;
    // Inside an away folder everything below it stays in that folder.
    if (!scan.Judge || scan.InAway()) {
        return outer;
    }
    // Wherever a folder of copies sits, one whose origin folder is away (a stick unplugged
    // from its mount folder, a share not mounted) has its files not compared; one the user
    // deleted has them compared, all missing. The first folder down a path that holds files
    // or branches is a source of the backup, its files judged together.
    const bool holdsFiles = !entries.Files.empty();
    if (origin.State == TOriginState::Away) {
        if (holdsFiles) {
            scan.OpenOrigin(origin.AwayFolder, true);
        }
    } else if (outer < 0 && (holdsFiles || (entries.Folders.size() > 1 && !origin.DriveRoot))) {
        scan.OpenOrigin(origin.Folder, false);
    }
    // outer is returned even when a folder was opened, so that the caller can go back to it.
    return outer;
}

bool TCleanUp::Candidate(TScan& scan, const TOriginLevel& origin, const std::string& name)
{
    // Without a judge, or inside an away folder, every selected file is a candidate; in an away
    // folder the file is owned by that folder and stays unselected unless confirmed.
    if (!scan.Judge || scan.InAway()) {
        return true;
    }
    // A deleted origin folder makes each of its files missing without a listing.
    const bool missing = origin.State == TOriginState::Deleted || scan.OriginMissing(origin.Folder, name);
    scan.NoteCompared(missing);
    return missing;
}

void TCleanUp::EndFolderScan(TScan& scan, size_t folderItem, uint32_t countBefore)
{
    // A folder without candidates is no row of the list.
    if (scan.Counter == countBefore && folderItem != std::string::npos) {
        scan.EraseRow(folderItem);
    }
    if (!scan.Quiet) {
        Status.ShowProgress(TrDefault("Found: ") + CountText("%u files", scan.Counter));
    }
}

void TCleanUp::ScanRootFolders(TScan& scan, const std::string& folder)
{
    // Folder mode: only the top-level folders are judged, by name and time; files are passed over,
    // and nothing is scanned below.
    ForEachEntry(
        folder, *scan.RunFiles,
        [&](const Platform::TSearchRec& rec) {
            const int64_t time = Platform::UnixSecondsFromFileTime(rec.FindData.LastWriteTime);
            // FilesMode is false here, so FileSelected skips the type rule.
            if (IsFolderEntry(rec) && FileSelected(scan, rec.Name, time)) {
                scan.Add(CandidateItem(TransferFolder, rec.Name, JoinPath(RemovePathDelimiter(folder), rec.Name),
                                       rec.Attr, FileTimeToDosTime(rec.FindData.LastWriteTime)));
            }
            ProcessMessagesWhenDue();
        },
        scan.Links);
}

void TCleanUp::ShowScanning(bool quiet)
{
    if (!quiet) {
        ShowStatusWindow(ProductText + TrDefault(" - Clean up"), TrDefault("Scanning directories"), 5, true);
    }
}

TCleanUpOutcome TCleanUp::ScanAccepted(bool quiet, bool interactive, const std::string& folder, TScan& scan)
{
    if (!quiet) {
        // The cancel state is read before the status window is hidden, because the window supplies
        // it.
        const bool cancelled = TheStatusView().Cancelled();
        HideStatusWindow();
        if (cancelled) {
            return TCleanUpOutcome::Cancelled;
        }
    }
    // Refused must be set before the list is shown or filtered, as both LeftOut and Skipped depend
    // on it.
    RefuseMostlyMissing(scan);
    if (interactive) {
        return ConfirmList(folder, scan) ? TCleanUpOutcome::Ok : TCleanUpOutcome::Cancelled;
    }
    // Without the list, what only a person may confirm stays; the rest goes.
    for (size_t row = scan.List.size(); row-- > 0;) {
        if (scan.LeftOut(row)) {
            scan.Counter -= scan.List[row].Info.IsFolder() ? 0 : 1;
            scan.EraseRow(row);
        }
    }
    const std::vector<std::string> skipped = scan.Skipped();
    if (!skipped.empty() && !quiet) {
        std::string text;
        for (const std::string& line : skipped) {
            text += (text.empty() ? "" : "\r\n") + line;
        }
        ErrorDialog({}, text);
    }
    // When every origin folder was left out, the run fails and logs the reasons here, because
    // LogStart is never reached.
    if (scan.NothingCompared()) {
        for (const std::string& line : skipped) {
            Log(1, LogErrorPrefix + line);
        }
        return TCleanUpOutcome::Failed;
    }
    return TCleanUpOutcome::Ok;
}

bool TCleanUp::ConfirmList(const std::string& folder, TScan& scan)
{
    // What a run without the list would leave is listed unselected: a person may select it.
    for (size_t row = 0; row < scan.List.size(); ++row) {
        // Rows that a run without the list would leave start out unselected; all other rows start
        // selected.
        scan.List[row].Info.Selected = !scan.LeftOut(row);
    }
    std::string leftOut;
    for (const TScan::TOriginFolder& origin : scan.Origins) {
        leftOut += origin.Away ? CouldNotFindDirText(origin.Path) + "\r\n" : std::string();
    }
    TConfirmRequest request;
    request.Mode = scan.FilesMode ? TConfirmMode::DeleteFiles : TConfirmMode::DeleteFolders;
    request.BaseFolder = folder;
    request.Count = static_cast<int>(scan.Counter);
    request.Line1 = scan.FilesMode ? FormatText(TrDefault("Mode: %s"), scan.TypesText) : TrDefault("Directories only");
    request.Line2 = FormatText(TrDefault("Age: %s"), scan.Age.Text);
    request.Line3 =
        FormatText(TrDefault("Filter: %s"), CleanUpFilterText(Settings.Regular, Settings.FilterMode, Settings.Filter));
    // The origin folders that lost most of their files, together.
    uint32_t missing = 0;
    uint32_t compared = 0;
    // Example: two refused folders with 12 of 20 and 30 of 40 missing give "42 of 60" in the
    // warning.
    for (const TScan::TOriginFolder& origin : scan.Origins) {
        if (origin.Refused) {
            missing += origin.Missing;
            compared += origin.Compared;
        }
    }
    if (missing > 0) {
        request.Warning =
            TwoCountsText(TrNoopDefault("Warning: %u of %u files compared are missing in the origin (more than half)!"),
                          missing, compared) +
            "\r\n";
    }
    if (missing > 0 || !leftOut.empty()) {
        request.Warning += leftOut + TrDefault("Their files are not selected: select them to delete them anyway.");
    }
    // The person may change which rows are selected; a cancelled list cancels the run.
    if (!ConfirmFiles(request, scan.List)) {
        return false;
    }
    // A folder left out whose files the person selected is confirmed.
    for (size_t row = 0; row < scan.List.size(); ++row) {
        // Any selected file row confirms its origin folder, so Skipped no longer counts that
        // folder and Finish reports no skip for it.
        if (scan.Owners[row] >= 0 && scan.List[row].Info.Selected && !scan.List[row].Info.IsFolder()) {
            scan.Origins[static_cast<size_t>(scan.Owners[row])].Confirmed = true;
        }
    }
    return true;
}

void TCleanUp::RefuseMostlyMissing(TScan& scan)
{
    // A source that is away (renamed, not mounted) looks like one whose files were all
    // deleted: only a person who sees the list may confirm that.
    for (TScan::TOriginFolder& origin : scan.Origins) {
        // Away folders had nothing compared, so they are never refused; Refused is set afresh for
        // each folder.
        origin.Refused = !origin.Away && MostlyMissing(origin.Missing, origin.Compared);
    }
}

void TCleanUp::LogStart(const std::string& folder, const TScan& scan)
{
    if (LogMode > 0) {
        LogHead(folder, scan);
    }
    // Also where the log is off: a batch run's error output names what was left out.
    for (const std::string& line : scan.Skipped()) {
        Log(1, LogErrorPrefix + line);
    }
}

void TCleanUp::LogHead(const std::string& folder, const TScan& scan)
{
    BackupLog.WriteLogHeader(TrDefault(" - Clean up"));
    std::string start = LogStatusPrefix + TrDefault("Start") + ": " + DateTimeText(Now());
    // Only a run from a task file names that file.
    if (TaskLoaded) {
        start += " - " + TrDefault("Clean up task: ") + ExtractFileName(TaskFileName);
    }
    BackupLog.WriteLog(start);
    BackupLog.WriteLog("  " + TrDefault("Directory ") + folder);
    std::string selection = "  " + TrDefault("Selection: ") + scan.Age.Text;
    if (Settings.FilterMode != 0) {
        selection += " [" + CleanUpFilterText(Settings.Regular, Settings.FilterMode, Settings.Filter) + "]";
    }
    if (scan.FilesMode && scan.TypeRule != CleanUpTypesAll) {
        selection += " " + scan.TypesText;
    }
    if (!scan.SyncText.empty()) {
        selection += " " + scan.SyncText;
    }
    BackupLog.WriteLog(selection);
    // Links are never followed nor deleted; each one met is named once.
    for (const std::string& link : scan.Links) {
        BackupLog.WriteLog(LogNotePrefix + TrDefault("Symbolic link in the backup, left alone: ") + link);
    }
}

TCleanUpOutcome TCleanUp::Finish(bool cancelled, int closeDelay, size_t skipped)
{
    const bool filesMode = Settings.FilesMode;
    const std::string action = TrDefault("Clean up completed");
    std::string status;
    TCleanUpOutcome outcome = TCleanUpOutcome::Ok;
    // The checks go in order of precedence: cancelled, then delete errors, then skipped folders;
    // only a plain success gets the caller's close delay.
    if (cancelled) {
        View.Finish(FinishCancelled, action, TrDefault("Cancelled by user"), ColorRed, -1);
        status = TrDefault("Cancelled by user");
        outcome = TCleanUpOutcome::Cancelled;
    } else if (ErrorCount > 0) {
        status = CountText("%u error(s) on deleting", ErrorCount);
        View.Finish(FinishWarnings, action, status + " - " + DeletedText(filesMode, Deleted), ColorRed, 0);
        outcome = TCleanUpOutcome::Errors;
    } else if (skipped > 0) {
        status = CountText("%u directories skipped", static_cast<uint32_t>(skipped));
        View.Finish(FinishWarnings, action, status + " - " + DeletedText(filesMode, Deleted), ColorRed, 0);
        outcome = TCleanUpOutcome::Warnings;
    } else {
        View.Finish(FinishOk, action, DeletedText(filesMode, Deleted), ColorBlue, closeDelay);
        status = "OK";
    }
    // The end line is marked as fine only for a plain Ok.
    LogEnd(status + " (" + DeletedText(filesMode, Deleted) + ")", outcome == TCleanUpOutcome::Ok);
    return outcome;
}

namespace {

int RunCloseDelay(int closeDelay, bool quiet, bool interactive)
{
    if (quiet) {
        // A quiet run gives a negative delay: 5 gives -5, and 0 gives -1, so the result is never
        // zero or positive. A run with the list gives 0.
        return -closeDelay - (closeDelay == 0 ? 1 : 0);
    }
    return interactive ? 0 : closeDelay;
}

std::vector<std::string> TypeItemsOf(const std::string& typeText)
{
    std::vector<std::string> items;
    // Example: " .tmp, Bak ,," gives {"TMP", "BAK"}: each item is trimmed, loses one leading dot,
    // is dropped when empty, and is upper-cased.
    for (std::string item : SplitCommaText(typeText)) {
        item = TrimText(item);
        if (!item.empty() && item.front() == '.') {
            item.erase(0, 1);
        }
        if (!item.empty()) {
            items.push_back(UpperAscii(item));
        }
    }
    return items;
}

} // namespace

TCleanUpOutcome TCleanUp::RunCleanUp(const std::string& folderText, const std::string& typeText, int closeDelay,
                                     bool quiet, bool interactive, bool recycleBin, bool compressed, int typeRule,
                                     int ageMode)
{
    // The counters are reset because AutoCleanUp runs several clean-ups on one object.
    Deleted = ErrorCount = 0;
    // The volume is resolved first. On failure the folder text is reported as typed.
    const std::string folder = RemovePathDelimiter(ResolveVolume(folderText, quiet));
    if (folder.empty() || !FolderReadable(folder)) {
        NotFound(folderText, quiet);
        return TCleanUpOutcome::Failed;
    }
    if (!ApplyFilter()) {
        return TCleanUpOutcome::Failed;
    }
    TScan scan;
    // Built for this folder, so the scan skips the temporaries and the work record of a backup
    // there.
    scan.RunFiles = std::make_unique<TRunFiles>(folder);
    scan.Quiet = quiet;
    scan.Compressed = compressed;
    scan.FilesMode = Settings.FilesMode;
    scan.TypeRule = typeRule;
    scan.Age = CleanUpAgeLimit(ageMode, Settings.Date, Now());
    scan.TypesText = CleanUpTypesText(typeRule, typeText);
    // Synchronising applies only in files mode.
    scan.Sync = Settings.FilesMode ? Settings.Sync : CleanUpSyncOff;
    TypeItems = TypeItemsOf(typeText);
    const int delay = RunCloseDelay(closeDelay, quiet, interactive);

    // Which origins the files are compared with; each must be readable before anything goes.
    struct TOriginScan
    {
        std::string Relative; // where it starts in the folder
        std::string Origin;
    };
    std::vector<TOriginScan> scans;
    if (scan.Sync == CleanUpSyncFolder) {
        // A sync folder is compared with the whole backup, from its root.
        if (!OriginReady(Settings.SyncDir, quiet)) {
            return TCleanUpOutcome::Failed;
        }
        scan.SyncText = FormatText(TrDefault("synchronized to %s"), ShortenPath(Settings.SyncDir, 40));
        scans.push_back({"", RemovePathDelimiter(Settings.SyncDir)});
    } else if (scan.Sync == CleanUpSyncOrigin) {
        scan.SyncText = TrDefault("synchronized to origin");
        // The backup folder's own origin is used first; otherwise each drive folder inside it is
        // scanned against its own origin.
        const std::string origin = OriginOfBackupFolder(folder, true);
        if (!origin.empty()) {
            if (!OriginReady(origin, quiet)) {
                return TCleanUpOutcome::Failed;
            }
            scans.push_back({"", origin});
        } else {
            const std::vector<TDriveFolder> drives = DriveFoldersIn(folder, true);
            if (drives.empty()) {
                Log(1, LogErrorPrefix + TrDefault("No synchronizing to origin possible"));
                if (!quiet) {
                    ErrorDialog({}, TrDefault("No synchronizing to origin possible"));
                }
                return TCleanUpOutcome::Failed;
            }
            for (const TDriveFolder& drive : drives) {
                // A drive that is not there is left out; the others are cleaned.
                scans.push_back({DisplayName(folder, drive.Folder), drive.Origin});
            }
        }
    } else {
        // Without synchronising, a single scan covers the whole folder with no origin.
        scans.push_back({"", ""});
    }
    if (scan.Sync != CleanUpSyncOff) {
        // The judge is what switches comparing on in OpenRoot, EnterOrigin and Candidate.
        scan.Judge.emplace();
    }

    // From the scan on the folder is this run's alone: what it finds decides what goes.
    std::string waitNote;
    std::string lockFailed;
    // The lock object lives until this function returns, so both the scan and the deleting happen
    // under it. The callbacks let a wait be cancelled, and note when the run had to wait.
    const auto lock = LockRunFolder(
        std::make_unique<Platform::TFolderLock>(folder), [this] { return RunCancelled(View); },
        [&] { waitNote = LogNotePrefix + WaitingForRunText(folder); }, &lockFailed);
    // No lock with an error text means failure; no lock without one means the wait was cancelled.
    if (!lock) {
        if (!lockFailed.empty()) {
            Log(1, LogErrorPrefix + lockFailed);
            return TCleanUpOutcome::Failed;
        }
        return TCleanUpOutcome::Cancelled;
    }
    ShowScanning(quiet);
    if (!scan.FilesMode) {
        ScanRootFolders(scan, folder);
    } else {
        for (const TOriginScan& origin : scans) {
            ScanCleanUpDir(scan, folder, origin.Relative, scan.OpenRoot(origin.Origin));
            // Each drive folder starts with no origin folder open, so none inherits another's.
            scan.Current = -1;
        }
    }
    if (const TCleanUpOutcome accepted = ScanAccepted(quiet, interactive, folder, scan);
        accepted != TCleanUpOutcome::Ok) {
        return accepted;
    }
    // The log head is written only once the list has been accepted, so a run that is cancelled or
    // refused earlier writes no head. The wait note comes after the head.
    LogStart(AddPathDelimiter(folder), scan);
    if (!waitNote.empty()) {
        Log(1, waitNote);
    }
    View.Start(nullptr, ProductText + TrDefault(" - Clean up"), folder, delay);
    if (scan.FilesMode) {
        DeleteFileList(folder, scan.List, recycleBin);
    } else {
        DeleteDirList(folder, scan.List, recycleBin);
    }
    // The skipped count is taken after confirmation, so confirmed folders do not count.
    return Finish(RunCancelled(View), delay, scan.Skipped().size());
}

void TCleanUp::DeleteFileList(const std::string& folder, TTransferList& list, bool recycleBin)
{
    std::set<std::string> touched;
    for (size_t i = 0; i < list.size(); ++i) {
        const TFileTransferInfo& item = list[i].Info;
        // Folder rows only group the files for the list; only the selected file rows are deleted.
        if (item.IsFolder() || !item.Selected) {
            continue;
        }
        const std::string display = DisplayName(folder, item.Source);
        if (RunCancelled(View)) {
            // A cancel returns at once, so emptied folders are not removed either.
            return;
        }
        View.ShowFile(ItemFile, TrDefault("is being deleted"), display);
        View.SetFileProgress(0);
        // The percentage counts all rows, folder rows included. Example: row 5 of 20 gives 25.
        View.SetTotalProgress(std::lround(100.0 / static_cast<double>(list.size()) * static_cast<double>(i)));
        ProcessMessagesWhenDue();
        // Deleting is tried only when the attributes could be set; either failure counts as an
        // error.
        const bool deleted = Platform::SetFileAttributes(item.Source, faArchive) == 0 &&
                             ShellDeleteFiles(item.Source, recycleBin, TrDefault("Delete file"));
        if (deleted) {
            ++Deleted;
            // The file's folder is noted, so it can be removed later if it is now empty.
            touched.insert(RemovePathDelimiter(ExtractFilePath(item.Source)));
            Log(2, LogFilePrefix + TrDefault("Delete: ") + display);
        } else {
            ++ErrorCount;
            Log(1, LogErrorPrefix + TrDefault("Delete: ") + display);
        }
    }
    RemoveEmptiedDirs(folder, touched);
}

void TCleanUp::DeleteDirList(const std::string& folder, TTransferList& list, bool recycleBin)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const TFileTransferInfo& item = list[i].Info;
        if (!item.Selected) {
            continue;
        }
        const std::string display = DisplayName(folder, item.Source);
        if (RunCancelled(View)) {
            return;
        }
        View.ShowFile(ItemDirectory, TrDefault("is being deleted"), display);
        View.SetTotalProgress(std::lround(100.0 / static_cast<double>(list.size()) * static_cast<double>(i)));
        ProcessMessagesWhenDue();
        // The result of setting the attributes is not checked here.
        Platform::SetFileAttributes(item.Source, faArchive | faDirectory);
        ShellDeleteTree(item.Source, recycleBin, TrDefault("Delete: ") + display);
        // Success is judged by whether the path is still there, not by what the delete call
        // returned.
        if (!Platform::AnyExists(item.Source)) {
            ++Deleted;
            Log(2, LogFilePrefix + TrDefault("Delete: ") + display);
        } else {
            ++ErrorCount;
            Log(1, LogErrorPrefix + FormatText(TrDefault("Could not delete \"%s\""), display));
        }
    }
}

// ---- FTP ------------------------------------------------------------------------------------------

bool TCleanUp::ConnectFtp(bool quiet)
{
    const TFtpParams& params = Settings.Ftp;
    // A new connection object is made on each call; AutoCleanUp resets it after each task.
    Ftp = std::make_unique<TExtFtp>();
    Ftp->Host = params.Host;
    Ftp->Port = static_cast<uint16_t>(params.Port);
    Ftp->Username = params.Username.empty() ? "anonymous" : params.Username;
    Ftp->Passive = params.Passive;
    Ftp->NameCase = params.NameCase;
    Ftp->TransferTimeout = 30000;
    Ftp->Password = params.Password;
    // Returns false without asking in a quiet run, or when no AskPassword handler is set; the
    // connect is then abandoned.
    const auto ask = [&](const std::string& text, std::string& password) {
        return !quiet && AskPassword && AskPassword(FtpConnectionCaption(), text, password);
    };
    // A password is asked for only when a user is named and no password is stored.
    if (!params.Username.empty() && Ftp->Password.empty() &&
        !ask(FtpPasswordNeededText(params.Host, Ftp->Port, params.Username), Ftp->Password)) {
        return false;
    }
    if (params.Proxy.ProxyType != 0) {
        Ftp->Proxy.Type = static_cast<TFtpProxyType>(params.Proxy.ProxyType);
        Ftp->Proxy.Host = params.Proxy.Server;
        Ftp->Proxy.Port = static_cast<uint16_t>(params.Proxy.Port);
        Ftp->Proxy.Username = params.Proxy.Username;
        Ftp->Proxy.Password = params.Proxy.Password;
        if (!params.Proxy.Username.empty() && Ftp->Proxy.Password.empty() &&
            !ask(FtpProxyPasswordNeededText(params.Proxy.Server, Ftp->Proxy.Port, params.Proxy.Username),
                 Ftp->Proxy.Password)) {
            return false;
        }
    }
    if (!Ftp->Connect()) {
        return false;
    }
    // Entering the folder must not create it: a clean-up never changes what it looks at.
    const std::string folder = BackslashToSlash(params.SubDir);
    if (!folder.empty() && !Ftp->ChangeDir(folder)) {
        Ftp->Disconnect();
        return false;
    }
    // The absolute start folder is recorded for EnterFtpFolder and ReconnectFtp; connecting
    // succeeds only when it can be read.
    return Ftp->PrintWorkingDir(FtpStartDir);
}

bool TCleanUp::ReconnectFtp()
{
    Ftp->Disconnect();
    // After reconnecting, the session stands in the start folder again.
    return Ftp->Connect() && Ftp->ChangeDir(FtpStartDir);
}

bool TCleanUp::EnterFtpFolder(const std::string& relative)
{
    // The path is always built from the absolute start folder, so the result does not depend on
    // where the session stands.
    return Ftp->ChangeDir(relative.empty() ? FtpStartDir : JoinFtpPath(FtpStartDir, relative));
}

void TCleanUp::ScanFtpCleanUpDir(TScan& scan, const std::string& relative, const TOriginLevel& origin)
{
    // A failure to enter the start folder is not counted. A subfolder that cannot be entered
    // counts as an error, unless the scan was cancelled.
    if (scan.Cancelled() || !EnterFtpFolder(relative)) {
        if (!relative.empty() && !scan.Cancelled()) {
            ++ErrorCount;
            Log(1, LogErrorPrefix + CouldNotFindDirText(relative));
        }
        return;
    }
    std::vector<TFtpListItem> dirs;
    Ftp->FillDirList(dirs);
    // Folder mode judges only the top-level folders and does not descend.
    if (!scan.FilesMode) {
        for (const TFtpListItem& entry : dirs) {
            // As for files below: a folder without a usable time passes only when every age is
            // taken.
            if ((entry.HasTime || scan.AllAges) && FileSelected(scan, entry.Name, entry.ModifiedUnix)) {
                scan.Add(CandidateItem(TransferFolder, entry.Name, entry.Name, 0, DosTimeOfUnix(entry.ModifiedUnix)));
            }
        }
        return;
    }
    // A failed file listing counts as no files, so the subfolders are still scanned.
    const bool listed = Ftp->FillFileList();
    const std::vector<TFtpListItem> noFiles;
    const std::vector<TFtpListItem>& files = listed ? Ftp->Listing : noFiles;
    TBackupEntries entries;
    for (const TFtpListItem& entry : files) {
        entries.Files.push_back(entry.Name);
    }
    for (const TFtpListItem& dir : dirs) {
        entries.Folders.push_back(dir.Name);
    }
    const int outer = EnterOrigin(scan, origin, entries);
    size_t folderItem = std::string::npos;
    if (!relative.empty()) {
        // A folder item's source is its path relative to the start folder.
        folderItem = scan.List.size();
        // Its source is what DeleteFtpFileList enters before it deletes the files that follow.
        scan.AddFolderRow(CandidateItem(TransferFolder, "../" + relative, relative));
    }
    const uint32_t before = scan.Counter;
    for (const TFtpListItem& entry : files) {
        // A listing without a usable time would make every file look old: such files go
        // only when every age is taken.
        if ((entry.HasTime || scan.AllAges) && FileSelected(scan, entry.Name, entry.ModifiedUnix) &&
            Candidate(scan, origin, entry.Name)) {
            // Text holds the plain name, which DeleteFtpFileList deletes inside the entered
            // folder; Source holds the relative path shown to the person.
            scan.Add(CandidateItem(TransferFile, entry.Name,
                                   relative.empty() ? entry.Name : relative + "/" + entry.Name, 0,
                                   DosTimeOfUnix(entry.ModifiedUnix), std::max<int64_t>(entry.Size, 0)));
        }
        ProcessMessagesWhenDue();
    }
    EndFolderScan(scan, folderItem, before);
    for (const TFtpListItem& dir : dirs) {
        ScanFtpCleanUpDir(scan, relative.empty() ? dir.Name : relative + "/" + dir.Name,
                          scan.OriginBelow(origin, dir.Name, entries));
    }
    scan.Current = outer;
}

TCleanUpOutcome TCleanUp::RunFtpCleanUp(const std::string& typeText, int ageMode, int closeDelay, bool quiet,
                                        bool interactive, bool compressed, int typeRule)
{
    Deleted = ErrorCount = 0;
    const std::string ftpText = CleanUpFtpText(Settings.Ftp);
    // ConnectFtp must have succeeded before this is called.
    if (!Ftp || !ApplyFilter()) {
        return TCleanUpOutcome::Failed;
    }
    TScan scan;
    scan.Ftp = true;
    scan.Quiet = quiet;
    scan.Compressed = compressed;
    scan.FilesMode = Settings.FilesMode;
    scan.TypeRule = typeRule;
    scan.Age = CleanUpAgeLimit(ageMode, Settings.Date, Now());
    scan.AllAges = ageMode == CleanUpAgeAll;
    scan.TypesText = CleanUpTypesText(typeRule, typeText);
    scan.Sync = Settings.FilesMode ? Settings.Sync : CleanUpSyncOff;
    TypeItems = TypeItemsOf(typeText);
    const int delay = RunCloseDelay(closeDelay, quiet, interactive);
    if (scan.Sync == CleanUpSyncOrigin) {
        // A remote folder has no origin on this machine.
        Log(1, LogErrorPrefix + TrDefault("Synchronizing to origin is not available with FTP"));
        if (!quiet) {
            InfoDialog({}, TrDefault("Synchronizing to origin is not available with FTP"));
        }
        Ftp->Disconnect();
        return TCleanUpOutcome::Failed;
    }
    if (scan.Sync == CleanUpSyncFolder) {
        if (!OriginReady(Settings.SyncDir, quiet)) {
            Ftp->Disconnect();
            return TCleanUpOutcome::Failed;
        }
        // The sync folder is local; the files on the server are judged against it.
        scan.Judge.emplace();
        scan.SyncText = FormatText(TrDefault("synchronized to %s"), ShortenPath(Settings.SyncDir, 40));
    }
    // As for a local folder: from the scan on the server folder is this run's alone.
    std::string waitNote;
    std::string lockFailed;
    // The lock is taken in the server folder, so a local backup or clean-up of the same folder
    // sees it.
    const auto lock = LockRunFolder(
        FtpFolderLock(*Ftp, Settings.Ftp.SubDir), [this] { return RunCancelled(View); },
        [&] { waitNote = LogNotePrefix + WaitingForRunText(ftpText); }, &lockFailed);
    if (!lock) {
        Ftp->Disconnect();
        if (lockFailed.empty()) {
            return TCleanUpOutcome::Cancelled;
        }
        // Never unlocked: a backup into the same folder could lose what is deleted beside it.
        Log(1, LogErrorPrefix + lockFailed);
        if (!quiet) {
            ErrorDialog({}, lockFailed);
        }
        return TCleanUpOutcome::Failed;
    }
    // The server may have given up the idle connection meanwhile.
    if (!waitNote.empty() && !ReconnectFtp()) {
        return TCleanUpOutcome::Failed;
    }
    ShowScanning(quiet);
    // A single scan from the start folder. Without a judge, OpenRoot returns an empty level
    // whatever SyncDir holds.
    ScanFtpCleanUpDir(scan, "", scan.OpenRoot(RemovePathDelimiter(Settings.SyncDir)));
    // The connection is dropped while the list may wait on a person, and is opened again before
    // deleting.
    Ftp->Disconnect();
    if (const TCleanUpOutcome accepted = ScanAccepted(quiet, interactive, ftpText, scan);
        accepted != TCleanUpOutcome::Ok) {
        return accepted;
    }
    LogStart(ftpText, scan);
    if (!waitNote.empty()) {
        Log(1, waitNote);
    }
    View.Start(nullptr, ProductText + TrDefault(" - Clean up"), ftpText, delay);
    if (!ReconnectFtp()) {
        const std::string failed = FtpConnectionFailedText();
        View.Finish(FinishWarnings, TrDefault("Clean up completed"), failed, ColorRed, 0);
        LogEnd(failed, false);
        return TCleanUpOutcome::Failed;
    }
    if (scan.FilesMode) {
        DeleteFtpFileList(scan.List);
    } else {
        DeleteFtpDirList(scan.List);
    }
    Ftp->Disconnect();
    return Finish(RunCancelled(View), delay, scan.Skipped().size());
}

void TCleanUp::DeleteFtpFileList(TTransferList& list)
{
    // File rows follow their folder row; root files come before any folder row, while the session
    // still stands in the start folder.
    bool inFolder = true; // the start folder was entered on connecting
    for (size_t i = 0; i < list.size(); ++i) {
        const TFileTransferInfo& item = list[i].Info;
        if (item.IsFolder()) {
            // Folder rows are entered whether or not they are selected. A folder that cannot be
            // entered makes each of its selected files an error, up to the next folder row.
            inFolder = EnterFtpFolder(item.Source);
            if (!inFolder) {
                Log(1, LogErrorPrefix + CouldNotFindDirText(item.Source));
            }
            continue;
        }
        if (!item.Selected) {
            continue;
        }
        if (RunCancelled(View)) {
            break;
        }
        View.ShowFile(ItemFile, TrDefault("is being deleted"), item.Source);
        View.SetFileProgress(0);
        View.SetTotalProgress(std::lround(100.0 / static_cast<double>(list.size()) * static_cast<double>(i)));
        ProcessMessagesWhenDue();
        // The plain name is deleted relative to the folder entered last.
        if (inFolder && Ftp->DeleteFile(list[i].Text)) {
            ++Deleted;
            Log(2, LogFilePrefix + TrDefault("Delete: ") + item.Source);
        } else {
            ++ErrorCount;
            Log(1, LogErrorPrefix + TrDefault("Delete: ") + item.Source);
        }
    }
    // Returns to the start folder after the loop, also after a cancel.
    EnterFtpFolder("");
}

void TCleanUp::DeleteFtpDirList(TTransferList& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const TFileTransferInfo& item = list[i].Info;
        if (!item.Selected) {
            continue;
        }
        if (RunCancelled(View)) {
            break;
        }
        View.ShowFile(ItemDirectory, TrDefault("is being deleted"), item.Source);
        View.SetTotalProgress(std::lround(100.0 / static_cast<double>(list.size()) * static_cast<double>(i)));
        ProcessMessagesWhenDue();
        int counter = 0;
        // The tree is deleted from the start folder, and only when that is where we stand.
        if (EnterFtpFolder("") && Ftp->DeleteTree(item.Source, counter)) {
            ++Deleted;
            Log(2, LogFilePrefix + TrDefault("Delete: ") + item.Source);
        } else {
            ++ErrorCount;
            Log(1, LogErrorPrefix + FormatText(TrDefault("Could not delete \"%s\""), item.Source));
        }
    }
}

// ---- batch ------------------------------------------------------------------------------------------

void TCleanUp::RememberOwnSettings()
{
    // The user's settings are kept before a task overwrites them.
    Own.Remember(Settings, TaskLoaded);
}

void TCleanUp::RestoreOwnSettings()
{
    // The synchronisation folder is the dialog's current choice, never a task's.
    const std::string syncDir = Settings.SyncDir;
    // When the stored settings were put back, the synchronisation folder keeps the value it had
    // before.
    if (Own.PutBack(Settings)) {
        Settings.SyncDir = syncDir;
    }
    TaskLoaded = false;
}

bool TCleanUp::LoadTask(const std::string& fileName)
{
    // Remembered before loading, so that RestoreOwnSettings can undo the task's settings.
    RememberOwnSettings();
    if (!LoadCleanUpTask(fileName, Settings)) {
        return false;
    }
    TaskFileName = fileName;
    TaskLoaded = true;
    return true;
}

bool TCleanUp::SaveTask(const std::string& fileName)
{
    if (!SaveCleanUpTask(fileName, Settings, ProductText, FileVersion)) {
        return false;
    }
    TaskFileName = fileName;
    return true;
}

void TCleanUp::LoadFromIni(const std::string& settingsFile, const std::string& fallbackFile)
{
    // Only the first call that has a file reads it; later calls keep the settings file and the
    // histories already read.
    if (SettingsFile.empty() && (!settingsFile.empty() || !fallbackFile.empty())) {
        SettingsFile = settingsFile.empty() ? fallbackFile : settingsFile;
        // An empty source means there is nothing to read; the defaults and the histories held so
        // far stay.
        if (const std::string source = JobSettingsSource(settingsFile, fallbackFile); !source.empty()) {
            const TIniFile ini(source);
            ReadCleanUpSettings(ini, Settings);
            TCleanUpHistories histories;
            ReadCleanUpHistories(ini, histories);
            FolderHistory = histories.Folders;
            SyncDirHistory = histories.SyncDirs;
        }
    }
    // Synchronising always starts off. The folder and the sync folder take the newest entries of
    // their histories when there are any.
    Settings.Sync = CleanUpSyncOff;
    Settings.Directory = FolderHistory.empty() ? Settings.Directory : FolderHistory.front();
    Settings.SyncDir = SyncDirHistory.empty() ? Settings.SyncDir : SyncDirHistory.front();
    Own.Forget();
    TaskLoaded = false;
}

void TCleanUp::WriteToIni()
{
    if (SettingsFile.empty()) {
        return;
    }
    // What a loaded task set is not the user's own choice.
    RestoreOwnSettings();
    TIniFile ini(SettingsFile);
    WriteCleanUpSettings(ini, Settings);
    WriteCleanUpHistories(ini, {FolderHistory, SyncDirHistory});
    ini.UpdateFile();
}

TCleanUpOutcome TCleanUp::AutoCleanUp(const std::string& taskList, int logMode, bool quiet, int closeDelay)
{
    LogMode = logMode;
    TCleanUpOutcome worst = TCleanUpOutcome::Ok;
    const auto note = [&](TCleanUpOutcome outcome) {
        // A higher enum value counts as a worse outcome, so the batch reports the worst outcome of
        // its runs.
        if (static_cast<int>(outcome) > static_cast<int>(worst)) {
            worst = outcome;
        }
    };
    std::string rest = taskList;
    while (!rest.empty()) {
        // Tasks are separated by commas and trimmed. Example: "a, ,b" runs "a" and "b"; the empty
        // item is skipped.
        const size_t comma = rest.find(',');
        std::string item = TrimText(rest.substr(0, comma));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (item.empty()) {
            continue;
        }
        // After a stop signal the batch ends with the run it cancelled.
        if (Platform::StopRequested()) {
            note(TCleanUpOutcome::Failed);
            break;
        }
        // Placeholders are expanded; a name without a folder or extension gets TaskDir and "cuj".
        const std::string file = ExpandFileNameDefaults(ExpandPlaceholders(true, item), TaskDir, "cuj");
        // A task that cannot be read has not run: the batch must not end as if it had.
        const char* refused = !Platform::FileExists(file) ? TrNoopDefault("Clean-up task file not found: %s")
                              : !LoadTask(file)           ? TrNoopDefault("Not a clean-up task file: %s")
                                                          : nullptr;
        if (refused) {
            ReportRefusedJob(BackupLog, LogMode, TrDefault(" - Clean up"), FormatText(TrDefault(refused), file));
            note(TCleanUpOutcome::Failed);
            continue;
        }
        const int typeRule = Settings.Types;
        // A local task whose folder text FullFolderText rejects is refused without running.
        if (!Settings.FtpBackup && !FullFolderText(Settings.Directory)) {
            ReportRefusedJob(BackupLog, LogMode, TrDefault(" - Clean up"),
                             UnvalidJobText(TrDefault("Clean up task: "), file));
            note(TCleanUpOutcome::Failed);
        } else if (!Settings.FtpBackup) {
            // A volume label is looked up first: the folder exists only on the inserted medium.
            const std::string folder = ResolveVolume(Settings.Directory, quiet);
            // The run needs a non-empty folder text, a resolved volume and a readable folder;
            // otherwise it fails without scanning.
            if (!Settings.Directory.empty() && !folder.empty() && FolderReadable(folder)) {
                // Batch runs never show the confirmation list: interactive is false.
                note(RunCleanUp(folder, Settings.TypeList, closeDelay, quiet, false, Settings.UseRecycler,
                                Settings.Compressed, typeRule, Settings.AgeMode));
            } else {
                Log(1, LogErrorPrefix + CouldNotFindDirText(Settings.Directory));
                note(TCleanUpOutcome::Failed);
            }
        } else if (ConnectFtp(quiet)) {
            note(RunFtpCleanUp(Settings.TypeList, Settings.AgeMode, closeDelay, quiet, false, Settings.Compressed,
                               typeRule));
            // The connection object is dropped after each FTP task, so the next one connects
            // afresh.
            Ftp.reset();
        } else {
            Log(1, LogErrorPrefix + FtpConnectionFailedText() + ": " + CleanUpFtpText(Settings.Ftp));
            Ftp.reset();
            note(TCleanUpOutcome::Failed);
        }
    }
    // The user's own settings are back in place after the batch, whatever the tasks loaded.
    RestoreOwnSettings();
    return worst;
}
