/*
 * Deletes from a backup destination what no source holds any more. ClearDestDir removes a whole
 * destination subtree. SyncDestDir, and SyncFtpDir for an FTP server, walk source and destination
 * side by side. At each level the source folder's entries are gathered into TSourceNames: real,
 * converted and FTP-encoded names, plus origins. Each destination subfolder is then descended,
 * kept or deleted as SubfolderStep says, and each file is deleted only when its candidate source
 * name passes the selection and SourceGone and KeptForASource allow it. CountDestFiles fills
 * filter.SyncCount, which ShowSyncProgress turns into a percentage, and the FTP walk keeps the
 * server's working directory in step with its recursion.
 */
#include "tasks/DestClear.h"

#include "engine/ExtFtp.h"
#include "engine/GZipThread.h"
#include "foundation/MessageLoop.h"
#include "foundation/PathUtils.h"
#include "foundation/StatusView.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/FileSystem.h"
#include "platform/FolderEntries.h"
#include "tasks/BackupNames.h"
#include "tasks/BackupSelection.h"
#include "tasks/IniValues.h"

#include <cmath>
#include <vector>

namespace {

std::string JoinRelative(const std::string& base, const std::string& relative)
{
    // An empty relative part means the base itself; otherwise the two are joined with one
    // delimiter between them.
    return relative.empty() ? base : AddPathDelimiter(base) + relative;
}

bool EndsWithLower(const std::string& name, const std::string& suffix)
{
    // The name must be strictly longer than the suffix, so a file named just ".gz" does not count.
    // Only the name side is lowered, so suffix must be given in lower case.
    return name.size() > suffix.size() && AnsiLowerCase(name.substr(name.size() - suffix.size())) == suffix;
}

// Folders and files of a folder, read before anything in it is deleted.
void ListEntries(const std::string& folder, std::vector<std::string>& folders, std::vector<std::string>& files)
{
    Platform::TSearchRec rec;
    // A folder that cannot be listed leaves both lists empty, and callers then treat it as holding
    // nothing.
    if (Platform::FindFirst(AddPathDelimiter(folder) + "*", faAnyFile, rec) != 0) {
        return;
    }
    do {
        ((rec.Attr & faDirectory) != 0 ? folders : files).push_back(rec.Name);
    } while (Platform::FindNext(rec) == 0);
    Platform::FindClose(rec);
}

bool DeleteDestFile(const std::string& path)
{
    // Attributes are reset to archive only, so a read-only, hidden or system flag cannot block the
    // delete.
    Platform::SetFileAttributes(path, faArchive);
    return Platform::DeleteFile(path) == 0;
}

bool AnyAttributeExcluded(const TExtensionList& filter)
{
    // True when any one of the four attribute settings excludes files.
    return filter.AttrArchive == AttrExcluded || filter.AttrReadOnly == AttrExcluded ||
           filter.AttrHidden == AttrExcluded || filter.AttrSystem == AttrExcluded;
}

} // namespace

// The names of a source folder's entries as they appear in the destination.
struct TDestClear::TSourceNames
{
    std::set<std::string> Files;   // real names and converted names
    std::set<std::string> Folders; // real names (and their remote form)
    TOriginNames Origins;          // the files, to tell the kept versions of one
};

TDestClear::TDestClear(const TBackupTask& task, TBackupLog& log, TBackupSupervision& supervision)
    : Task(task), Log(log), Supervision(supervision)
{}

IStatusView& TDestClear::StatusView() const
{
    // Without a status view of its own, the task shows status in the shared one.
    return Status ? *Status : TheStatusView();
}

std::string TDestClear::ConvertName(const std::string& name) const
{
    return ConvertFileName(name, FilenameCase, ReplaceChars);
}

TDestClear::TSourceNames TDestClear::ListSource(const std::string& folder, TExtFtp* ftp) const
{
    TSourceNames names;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    ListEntries(folder, folders, files);
    for (const std::string& name : files) {
        names.Origins.Add(name);
        names.Files.insert(name);
        names.Files.insert(ConvertName(name));
        if (ftp) {
            names.Files.insert(ftp->EncodeName(ConvertName(name)));
        }
    }
    for (const std::string& name : folders) {
        names.Folders.insert(name);
        if (ftp) {
            names.Folders.insert(ftp->EncodeName(name));
        }
    }
    return names;
}

std::string TDestClear::NameWithoutForm(const std::string& name, bool compressed) const
{
    const TRestoreName form = RestoreNameOf(name, compressed);
    // When the restored form counts as decrypted but the task does not encrypt, the name stands as
    // it is.
    return form.Decrypted && !Task.Encrypt ? name : form.Restored;
}

bool TDestClear::CandidateName(const TSourceNames& names, const std::string& destFile, const std::string& name,
                               bool remote, std::string& candidate) const
{
    // Example with compression: "a.txt.gz" gives the candidate "a.txt". If the source still holds
    // "a.txt", no header is read and "a.txt" stays the candidate.
    candidate = NameWithoutForm(name, Task.Compress);
    // While the source holds the name without ".gz", the file stays whoever's copy it is (that
    // file's, or a form that goes with it): only a copy whose file is gone has its header read.
    if (remote || candidate == name || !EndsWithLower(name, ".gz") || !SourceGone(names, candidate, true)) {
        return true;
    }
    TGzFileInfo info;
    const bool headerRead = GetGzFileInfo(destFile, info);
    if (!headerRead && info.OwnLayout) {
        // A false return makes the caller skip the file, so it is neither counted nor deleted.
        return false; // a compressed copy of ours cut short: whose it is cannot be told
    }
    // A ".gz" file that is not the backup's compressed copy of that name (another program's
    // gzip file, or no gzip at all) was copied as it is.
    if (!headerRead || !IsOwnCompressedCopy(info, candidate)) {
        candidate = name;
    }
    return true;
}

bool TDestClear::SelectionPasses(const std::string& candidate, TExtensionList& filter) const
{
    // Outside selection mode every name passes, and only the source's existence decides.
    if (Task.SyncMode != SyncSelections) {
        return true;
    }
    std::string type;
    if (!ExtensionSelected(candidate, filter, type)) {
        return false;
    }
    try {
        // The name filter is matched against the name without its extension. The extension was
        // already checked just above.
        return filter.NameFilter.Match(RemoveExtension(candidate));
    } catch (const std::exception&) {
        return false; // a filter that cannot decide deletes nothing
    }
}

bool TDestClear::SourceGone(const TSourceNames& names, const std::string& candidate, bool gzFile) const
{
    // A destination name matches either as it stands or after the task's case and character
    // conversion.
    if (names.Files.count(candidate) != 0 || names.Files.count(ConvertName(candidate)) != 0) {
        return false;
    }
    // A ".gz" source of a type that is never compressed was copied as it is.
    if (gzFile) {
        for (const std::string& type : Task.NoCompTypes) {
            // Example: the source "x.gz" with GZ never compressed was copied as "x.gz", which was
            // stripped to the candidate "x". So "x" plus ".gz" is looked up again.
            if (SameTextIgnoringCase(type, "GZ") && names.Files.count(ConvertName(candidate + ".gz")) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool TDestClear::KeptForASource(const TSourceNames& names, const std::string& name) const
{
    // Only the task's own suffix made its kept versions, whether it keeps versions now or
    // not: a file that merely looks like a kept version ("photo.2019.jpg") was the user's.
    return names.Origins.HasCopyOf(name) || names.Origins.HasKeptVersion(name, Task.BakSuffix);
}

void TDestClear::ShowSyncProgress(const TExtensionList& filter, int considered)
{
    // The check guards against dividing by zero. Example: SyncCount 200 and considered 50 give 25
    // percent.
    if (filter.SyncCount > 0) {
        Supervision.View().SetFileProgress(std::llround(100.0 / filter.SyncCount * considered));
    }
    ProcessMessages();
}

TDestClear::TSubfolderStep TDestClear::SubfolderStep(const TSourceNames& names, const std::string& sourceDir,
                                                     const std::string& name, const TExtensionList& filter) const
{
    if (Task.SyncMode == SyncSelections) {
        const std::string counterpart = AddPathDelimiter(AddPathDelimiter(sourceDir) + name);
        // In selection mode a subfolder listed in SubDirs, as a source path with a trailing
        // delimiter, is kept whole. Every other subfolder is descended, so no folder is deleted
        // whole in this mode.
        return filter.SubDirs.Contains(counterpart) ? TSubfolderStep::Keep : TSubfolderStep::Descend;
    }
    // In mirror mode a subfolder the source lacks is deleted whole, and the rest are descended.
    return names.Folders.count(name) != 0 ? TSubfolderStep::Descend : TSubfolderStep::Delete;
}

void TDestClear::LogFolderDeletion(const std::string& subfolder)
{
    if (Log.LogMode >= LogLong) {
        Log.WriteLog(LogFilePrefix + TrDefault("Delete directory: ") + subfolder);
    }
}

void TDestClear::ClearDestDir(const std::string& folder, const std::string& subfolder, int& counter)
{
    // Each recursion passes the same top folder and a longer subfolder, so the path is always
    // rebuilt from the top.
    const std::string path = JoinRelative(RemovePathDelimiter(folder), subfolder);
    if (!Platform::DirectoryExists(path)) {
        return;
    }
    StatusView().ShowStatus(path);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    ListEntries(path, folders, files);
    // Subfolders go first, so they are already gone when this folder's own removal is tried.
    for (const std::string& name : folders) {
        ClearDestDir(folder, JoinRelative(subfolder, name), counter);
        if (Cancelled()) {
            return;
        }
    }
    size_t deletedHere = 0;
    for (const std::string& name : files) {
        const std::string file = AddPathDelimiter(path) + name;
        ++counter;
        if (DeleteDestFile(file)) {
            ++deletedHere;
        } else {
            Log.WriteLog(LogErrorPrefix + FormatText(TrDefault("Could not delete file \"%s\"!"), file));
        }
        if (Cancelled()) {
            return;
        }
        ProcessMessages();
    }
    // If any file stayed, the folder cannot become empty. Links are kept and no removal is tried.
    if (deletedHere < files.size()) {
        return;
    }
    // Links and special files are never backed up, but they must not keep the folder.
    for (const std::string& name : Platform::ListUnsearchedEntries(path)) {
        Platform::RemoveUnsearchedEntry(AddPathDelimiter(path) + name);
    }
    // The locked folder is emptied but never removed itself.
    if (path == RemovePathDelimiter(LockedFolder)) {
        return;
    }
    // Attributes are cleared so a read-only folder can be removed.
    Platform::SetFileAttributes(path, 0);
    if (Platform::RemoveDir(path) != 0) {
        Log.WriteLog(LogErrorPrefix + FormatText(TrDefault("Could not delete directory \"%s\"!"), path));
    }
}

void TDestClear::CountDestFiles(const std::string& source, const std::string& dest, TExtensionList& filter,
                                const std::string& subfolder)
{
    const std::string destDir = JoinRelative(RemovePathDelimiter(dest), subfolder);
    std::vector<std::string> folders;
    std::vector<std::string> files;
    ListEntries(destDir, folders, files);
    for (const std::string& name : folders) {
        if (Cancelled()) {
            return;
        }
        const std::string sub = JoinRelative(subfolder, name);
        // The source counterpart gets a trailing delimiter because SubDirs holds its entries in
        // that form.
        const std::string counterpart = AddPathDelimiter(JoinRelative(RemovePathDelimiter(source), sub));
        if (Task.SyncMode == SyncSelections && filter.SubDirs.Contains(counterpart)) {
            continue;
        }
        CountDestFiles(source, dest, filter, sub);
    }
    for (const std::string& name : files) {
        // A count for the progress: the name tells enough, no header is read.
        if (SelectionPasses(NameWithoutForm(name, true), filter)) {
            ++filter.SyncCount;
        }
    }
    Supervision.View().ShowFile(
        ItemDirectory, ReplaceText(TrDefault("is being explored: %u files"), "%u", std::to_string(filter.SyncCount)),
        destDir);
    ProcessMessages();
}

void TDestClear::SyncDestDir(const std::string& source, const std::string& dest, const std::string& subfolder,
                             bool deleteAll, int& deleted, int& considered, TExtensionList& filter)
{
    const std::string destDir = JoinRelative(RemovePathDelimiter(dest), subfolder);
    const std::string sourceDir = JoinRelative(RemovePathDelimiter(source), subfolder);
    StatusView().ShowStatus(AddPathDelimiter(destDir));
    std::vector<std::string> folders;
    std::vector<std::string> files;
    ListEntries(destDir, folders, files);
    // The source is listed once per level. No FTP is involved, so no encoded names are added.
    const TSourceNames names = ListSource(sourceDir, nullptr);

    for (const std::string& name : folders) {
        if (Cancelled()) {
            return;
        }
        const std::string sub = JoinRelative(subfolder, name);
        const TSubfolderStep step = SubfolderStep(names, sourceDir, name, filter);
        if (step == TSubfolderStep::Descend) {
            SyncDestDir(source, dest, sub, deleteAll, deleted, considered, filter);
        } else if (step == TSubfolderStep::Delete) {
            LogFolderDeletion(sub);
            int removed = 0;
            ClearDestDir(dest, sub, removed);
            // A deleted subtree's files count as both deleted and considered, which keeps the
            // progress bar in step.
            deleted += removed;
            considered += removed;
        }
    }

    Supervision.View().SetHintText(ShortenPath(AddPathDelimiter(destDir), 50));
    size_t deletedHere = 0;
    for (const std::string& name : files) {
        if (Cancelled()) {
            return;
        }
        const std::string file = AddPathDelimiter(destDir) + name;
        // With deleteAll, every file is deleted without the name and selection checks.
        if (!deleteAll) {
            ShowSyncProgress(filter, considered);
            std::string candidate;
            if (!CandidateName(names, file, name, false, candidate) || !SelectionPasses(candidate, filter)) {
                continue;
            }
            ++considered;
            // A file stays while its source exists, or while it is a copy or kept version of a
            // source file.
            if (!SourceGone(names, candidate, EndsWithLower(name, ".gz")) || KeptForASource(names, name)) {
                continue;
            }
        }
        const std::string relative = JoinRelative(subfolder, name);
        if (DeleteDestFile(file)) {
            ++deletedHere;
            ++deleted;
            if (Log.LogMode >= LogLong) {
                Log.WriteLog(LogFilePrefix + TrDefault("Delete: ") + relative);
            }
        } else {
            Log.WriteLog(LogErrorPrefix + TrDefault("Error deleting: ") + relative);
        }
        ProcessMessages();
    }

    // The folder is removed only when every listed file went and the task removes empty folders.
    // Any subfolder left makes RemoveDir fail, and the old attributes are then restored.
    if (deletedHere == files.size() && Task.EmptyDirs) {
        const uint32_t attr = Platform::GetFileAttributes(destDir);
        Platform::SetFileAttributes(destDir, faDirectory);
        if (Platform::RemoveDir(destDir) != 0) {
            Platform::SetFileAttributes(destDir, attr);
        } else if (Log.LogMode == LogExtended) {
            Log.WriteLog(LogNotePrefix + TrDefault("Delete empty directory: ") + destDir);
        }
    }
}

// What stays the same through one FTP synchronisation, from its top folder down.
struct TDestClear::TFtpSync
{
    // Deleted, Considered and Filter refer to the caller's objects, and every level of the walk
    // adds to those same counters.
    TExtFtp& Ftp;
    const std::string& Source;
    bool DeleteAll;
    int& Deleted;
    int& Considered;
    TExtensionList& Filter;
};

void TDestClear::SyncFtpDir(TExtFtp& ftp, const std::string& source, const std::string& subfolder, bool deleteAll,
                            int& deleted, int& considered, TExtensionList& filter)
{
    TFtpSync sync{ftp, source, deleteAll, deleted, considered, filter};
    SyncFtpFolder(sync, subfolder);
}

void TDestClear::SyncFtpFolder(TFtpSync& sync, const std::string& subfolder)
{
    // The top folder is the server's working directory on entry, so it is neither entered nor
    // left.
    const bool top = subfolder.empty();
    const std::string name = ExtractFileName(subfolder);
    std::string remembered;
    // A subfolder that cannot be entered is skipped whole, and nothing in it is touched.
    if (!top && !EnterFtpFolder(sync.Ftp, name, remembered)) {
        return;
    }
    const std::string sourceDir = JoinRelative(RemovePathDelimiter(sync.Source), subfolder);
    const TSourceNames names = ListSource(sourceDir, &sync.Ftp);
    SyncFtpSubfolders(sync, subfolder, sourceDir, names);
    // Files are handled after subfolders, and allDeleted covers the files only. A subfolder that
    // remains still makes the removal in LeaveFtpFolder fail.
    const bool allDeleted = SyncFtpFiles(sync, subfolder, names);
    if (!top) {
        LeaveFtpFolder(sync.Ftp, name, remembered, allDeleted);
    }
}

bool TDestClear::EnterFtpFolder(TExtFtp& ftp, const std::string& name, std::string& remembered)
{
    // The current directory is read before the change, so LeaveFtpFolder can return to it by full
    // path.
    ftp.PrintWorkingDir(remembered);
    if (!ftp.ChangeDir(name)) {
        Log.WriteLog(LogErrorPrefix + TrDefault("Error changing directory on FTP server: ") +
                     IncludeTrailingSlash(remembered) + name);
        return false;
    }
    return true;
}

void TDestClear::SyncFtpSubfolders(TFtpSync& sync, const std::string& subfolder, const std::string& sourceDir,
                                   const TSourceNames& names)
{
    std::vector<TFtpListItem> dirs;
    sync.Ftp.FillDirList(dirs);
    for (const TFtpListItem& dir : dirs) {
        if (Cancelled()) {
            break;
        }
        const std::string sub = JoinRelative(subfolder, dir.Name);
        const TSubfolderStep step = SubfolderStep(names, sourceDir, dir.Name, sync.Filter);
        if (step == TSubfolderStep::Descend) {
            SyncFtpFolder(sync, sub);
        } else if (step == TSubfolderStep::Delete) {
            LogFolderDeletion(sub);
            int removed = 0;
            // DeleteTree reports through removed how many files it deleted, and those are added to
            // both counters.
            sync.Ftp.DeleteTree(dir.Name, removed);
            sync.Deleted += removed;
            sync.Considered += removed;
        }
    }
}

bool TDestClear::SyncFtpFiles(TFtpSync& sync, const std::string& subfolder, const TSourceNames& names)
{
    TExtFtp& ftp = sync.Ftp;
    std::string remoteDir;
    ftp.PrintWorkingDir(remoteDir);
    Supervision.View().SetHintText(ShortenPath(remoteDir, 50));
    ftp.FillFileList();
    // The loop runs over a copy of Listing taken before any file is deleted.
    const std::vector<TFtpListItem> files = ftp.Listing;
    size_t deletedHere = 0;
    for (const TFtpListItem& file : files) {
        if (Cancelled()) {
            break;
        }
        if (!sync.DeleteAll && !RemoteFileOrphaned(sync, names, file.Name)) {
            continue;
        }
        const std::string relative = JoinRelative(subfolder, file.Name);
        const bool ok = ftp.DeleteFile(file.Name);
        if (ok) {
            ++deletedHere;
            ++sync.Deleted;
        }
        if (Log.LogMode >= LogLong) {
            Log.WriteLog((ok ? LogFilePrefix : LogErrorPrefix) + TrDefault("Delete: ") + relative);
        }
    }
    // This is true only when every listed file was deleted, and also when the folder listed no
    // files at all.
    return deletedHere == files.size();
}

bool TDestClear::RemoteFileOrphaned(TFtpSync& sync, const TSourceNames& names, const std::string& name)
{
    ShowSyncProgress(sync.Filter, sync.Considered);
    std::string candidate;
    // The return value is not needed here. With remote set, no header is read, so a ".gz" name
    // stays stripped whenever the task compresses.
    CandidateName(names, {}, name, true, candidate);
    if (!SelectionPasses(candidate, sync.Filter)) {
        return false;
    }
    ++sync.Considered;
    // The source is gone, so its attributes read as all set: an excluded
    // attribute means the file was never the selection's.
    return SourceGone(names, candidate, EndsWithLower(name, ".gz")) && !KeptForASource(names, name) &&
           !AnyAttributeExcluded(sync.Filter);
}

void TDestClear::LeaveFtpFolder(TExtFtp& ftp, const std::string& name, const std::string& remembered, bool emptied)
{
    // An empty remembered path falls back to going one level up.
    const bool back = remembered.empty() ? ftp.ChangeDirUp() : ftp.ChangeDir(remembered);
    if (!back) {
        std::string current;
        ftp.PrintWorkingDir(current);
        // When the way back fails, the folder is not removed, and the error names the directory
        // the server is actually in.
        Log.WriteLog(LogErrorPrefix + TrDefault("Error changing directory on FTP server: ") + current);
        return;
    }
    // The folder is removed only when its files were all deleted. It is removed by name from its
    // parent, which is now the working directory.
    if (emptied && ftp.RemoveDir(name) && Log.LogMode == LogExtended) {
        Log.WriteLog(LogNotePrefix + TrDefault("Delete empty directory: ") + name);
    }
}
