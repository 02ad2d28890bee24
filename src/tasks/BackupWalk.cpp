/*
 * Backs up one source folder tree into a local folder, one zip archive per folder, one zip archive
 * for the whole run, or an FTP server, and lists for a preview what a filter would select.
 * BackupDir tidies what an interrupted run left, makes the run's work record and recurses: each
 * folder is named, opened on the source side through its parent's handle, entered or made on the
 * destination, listed, and then its subfolders, its files and its own attributes are handled, in
 * that order. Each file becomes a TFileJob that BackupFile sends to AddToZip, UploadFile or
 * CopyLocalFile; a local copy is written under a temporary name and CommitCopy moves it to its
 * final name. Counters, Record, Ahead, WhileCopying and CurrentZip hold the state of the walk in
 * progress, and TFolder::DestChanges tells a copy decision when it has gone stale.
 */
#include "tasks/BackupWalk.h"

#include "engine/Encryption.h"
#include "engine/WinCopyThread.h"
#include "engine/WorkPool.h"
#include "engine/ZipWrite.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageLoop.h"
#include "foundation/NumberText.h"
#include "foundation/PathUtils.h"
#include "foundation/ShellFileOps.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/DestFolder.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tasks/BackupNames.h"
#include "tasks/BackupTemporary.h"
#include "tasks/BackupWalkParts.h"
#include "tasks/BackupWorkRecord.h"
#include "tasks/IniValues.h"
#include "tasks/TaskChecks.h"

#include <atomic>
#include <cmath>

using namespace WalkParts;

namespace {

// The local time is only needed by the date tests and the FTP decision: it costs a
// time-zone conversion per file.
TFileInfo FileInfoOf(const TSearchRec& rec, bool withTime)
{
    // Only with withTime is the entry run through SearchRecToFileInfo; otherwise just name,
    // attributes and size are copied and Time keeps its default, so a caller that tests dates must
    // pass true.
    if (withTime) {
        return SearchRecToFileInfo(rec);
    }
    TFileInfo info;
    info.Name = rec.Name;
    info.Attr = rec.Attr;
    info.Size = rec.Size;
    return info;
}

} // namespace

namespace {

// A folder whose path is too long is listed too: each of its files is counted and named.
std::uint32_t SourceMask(bool withStored)
{
    // Without withStored the listing is asked to leave out the stored attributes, which
    // NeedsStoredAttributes finds are not needed for the filter in use.
    return faAnyFile | Platform::faBeyondPathLimit | (withStored ? 0 : Platform::faWithoutStored);
}

// The destination listing needs no stored attributes, and its entries are looked up by name
// afterwards, so they may come in any order.
constexpr std::uint32_t DestMask = faAnyFile | Platform::faWithoutStored | Platform::faAnyOrder;

// The entries of a search begun with found (FindFirst's result), folders and files apart.
void TakeListing(int found, TSearchRec& rec, std::vector<TSearchRec>& folders, std::vector<TSearchRec>& files,
                 std::vector<std::string>* links)
{
    // found is FindFirst's result and 0 is success; on a failed search both lists stay as they
    // were, but the skipped links are still taken and the search is still closed.
    if (found == 0) {
        // Room for all at once: a growing list of a large folder would be held twice.
        files.reserve(Platform::EntriesLeft(rec) + 1);
        do {
            // The copy kept in the list drops its State, so only rec carries the running search,
            // which FindClose ends below.
            TSearchRec entry = rec;
            entry.State.reset();
            ((entry.Attr & faDirectory) != 0 ? folders : files).push_back(std::move(entry));
        } while (Platform::FindNext(rec) == 0);
    }
    // Links the search stepped over are reported here even when it found nothing else.
    if (links) {
        *links = Platform::SkippedLinks(rec);
    }
    // Reached on every path, including a failed FindFirst.
    Platform::FindClose(rec);
}

// Folders only make their names occupied, since a file copy can never take such a name; files are
// kept with their last write time for the copy decisions. A set stop flag ends the loop between
// entries and leaves the listing partial.
void TakeDestListing(int found, TSearchRec& rec, TDestListing& listing, const std::atomic<bool>* stop)
{
    if (found == 0) {
        listing.Files.reserve(Platform::EntriesLeft(rec) + 1);
        do {
            if ((rec.Attr & faDirectory) != 0) {
                listing.Occupied.insert(rec.Name);
            } else {
                // Whatever its name: a run's temporaries and record are not listed before
                // the run makes them, and those of a run that died were tidied before.
                listing.Files.emplace(std::move(rec.Name), rec.FindData.LastWriteTime);
            }
        } while ((!stop || !stop->load(std::memory_order_relaxed)) && Platform::FindNext(rec) == 0);
    }
    // A skipped link occupies its name just as a folder does: CanTakeName refuses to write over
    // it.
    for (std::string& link : Platform::SkippedLinks(rec)) {
        listing.Occupied.insert(std::move(link));
    }
    Platform::FindClose(rec);
}

} // namespace

// The source listing by full path, used where no handle of the folder is open.
void ListFolder(const std::string& folder, std::vector<TSearchRec>& folders, std::vector<TSearchRec>& files,
                std::vector<std::string>* links, bool withStored)
{
    TSearchRec rec;
    TakeListing(Platform::FindFirst(folder + "*", SourceMask(withStored), rec), rec, folders, files, links);
}

// The same listing taken through an opened folder, so the folder that was checked is the one that
// gets listed.
void WalkParts::ListFolder(const Platform::TDestFolder& folder, std::vector<TSearchRec>& folders,
                           std::vector<TSearchRec>& files, std::vector<std::string>* links, bool withStored)
{
    TSearchRec rec;
    TakeListing(folder.FindFirst(SourceMask(withStored), rec), rec, folders, files, links);
}

// A destination listing by path; stop, when given, lets another thread end it early.
void WalkParts::ListDestination(const std::string& destDir, TDestListing& listing, const std::atomic<bool>* stop)
{
    TSearchRec rec;
    TakeDestListing(Platform::FindFirst(AddPathDelimiter(destDir) + "*", DestMask, rec), rec, listing, stop);
}

// A destination listing through the opened folder, always read to its end.
void WalkParts::ListDestination(const Platform::TDestFolder& dest, TDestListing& listing)
{
    TSearchRec rec;
    TakeDestListing(dest.FindFirst(DestMask, rec), rec, listing, nullptr);
}

// Now and MoveToTrash are members that can be replaced; by default they use the system clock and
// ShellDeleteFiles.
TBackupWalk::TBackupWalk(const TBackupTask& task, TBackupLog& log, TBackupSupervision& supervision)
    : Now([] { return ::Now(); }),
      MoveToTrash([](const std::string& path) { return ShellDeleteFiles(path, true, TrDefault("Delete file")); }),
      Task(task), Log(log), Supervision(supervision), ScannedText(TrDefault("is scanned:")),
      CopiedCountText(TrDefault("%u files copied"))
{
    // Lets the supervision reach the zip worker that is busy closing or verifying an archive,
    // which is the one spell when CurrentZip is set outside AddToZip.
    Supervision.OtherWorker = [this]() -> TCopyThread* { return CurrentZip ? CurrentZip->RunningWorker : nullptr; };
}

TBackupWalk::~TBackupWalk()
{
    // The jobs prepared ahead are released while every member they may use still exists.
    Ahead.clear();
    // The hook captures this, so it is cleared to keep the supervision from calling into a walk
    // that is gone.
    Supervision.OtherWorker = nullptr;
}

bool TBackupWalk::CreateDestDir(const std::string& path)
{
    // A failure of ForceDirectories counts only if the folder is still missing afterwards: a
    // folder that was already there is success.
    if (Platform::ForceDirectories(path) != 0 && !Platform::DirectoryExists(path)) {
        Log.WriteLog(LogErrorPrefix + TrDefault("Could not create directory:") + "\r\n" + path + "!");
        return false;
    }
    // Success is logged only in extended mode.
    if (Log.LogMode == LogExtended) {
        Log.WriteLog(LogNotePrefix + TrDefault("Create directory: ") + path);
    }
    return true;
}

void TBackupWalk::BackupDir(TWalkContext& ctx, const std::string& relFolder, const TFileTimes& times, uint32_t attr)
{
    // Counters is valid only for the length of this call; LogLinkLeftAlone counts nothing while it
    // is null.
    Counters = &ctx.Counters;
    if (!Ftp) {
        // DestRoot is the folder that gets tidied and recorded when it is given; otherwise the
        // destination base itself is used.
        const std::string root = ctx.DestRoot.empty() ? ctx.DestBase : ctx.DestRoot;
        TidyAfterInterruptedRun(root, ctx.Counters);
        // Into one archive the walk writes nothing of its own: the run records the archive's.
        Record = Mode() == DestZipFile ? nullptr : std::make_unique<TWorkRecord>(root);
    }
    // The top level has no parent, which is how NameFolder marks it and how EnsureDestFolder stops
    // climbing.
    BackupDir(ctx, nullptr, relFolder, times, attr);
    // The record ends with the walk of this root, so the next call of BackupDir starts a fresh
    // one.
    Record.reset();
    Counters = nullptr;
}

void TBackupWalk::TidyAfterInterruptedRun(const std::string& root, TWalkCounters& counters)
{
    // Each root is tidied once per walk object; taking off the trailing delimiter makes "D:\B\"
    // and "D:\B" the same key, so a second job on the same destination does not tidy again.
    if (root.empty() || !TidiedRoots.insert(RemovePathDelimiter(root)).second) {
        return;
    }
    std::vector<std::string> refused;
    // TidyInterruptedRun returns the paths it removed and puts into refused the records it would
    // not act on.
    for (const std::string& path : TidyInterruptedRun(root, &refused)) {
        Log.WriteLog(LogNotePrefix + TrDefault("Removed what an interrupted run left: ") + path);
    }
    // Others may write in a destination: what they wrote there is not acted on, and told.
    for (const std::string& record : refused) {
        ++counters.Warnings;
        Log.WriteLog(LogErrorPrefix + TrDefault("The work record names folders outside the backup, left alone: ") +
                     record);
    }
}

std::string TBackupWalk::TemporaryMark() const
{
    // Without a record the mark is empty, and CreateBackupTemporary then picks a random one of its
    // own.
    return Record ? Record->TemporaryMark() : std::string();
}

void TBackupWalk::NoteWorkIn(TFolder& folder, bool made)
{
    // A note that a folder was only used is written once; a later note that the run made it
    // upgrades it; after that the folder is never noted again.
    if (!Record || folder.RecordedMade || (folder.Recorded && !made)) {
        return;
    }
    // Below a folder named as made by this run, all is this run's: the next run tidies the
    // whole of it. A first backup so writes its record about once, not once a folder.
    for (const TFolder* above = folder.Parent; above; above = above->Parent) {
        if (above->RecordedMade) {
            return;
        }
    }
    // Noted before anything is written in the folder, so a run killed in the middle leaves a
    // record that names where its temporaries lie.
    Record->Note(folder.DestDir, made);
    folder.Recorded = true;
    folder.RecordedMade = made;
}

void TBackupWalk::DropFromRecord(TFolder& folder)
{
    // Called when the folder is done, cancelled or not; the flags are cleared even without a
    // record, so the next note starts over.
    if (Record && folder.Recorded) {
        Record->Drop(folder.DestDir);
    }
    folder.Recorded = false;
    folder.RecordedMade = false;
}

void TBackupWalk::NameFolder(TWalkContext& ctx, TFolder* parent, const std::string& relFolder, TFolder& folder)
{
    // Fills in everything the rest of the walk uses to find the folder: SourceDir ends in a
    // delimiter, while DestDir does not.
    folder.Parent = parent;
    folder.Rel = relFolder;
    // Top is true only for the empty relative folder, the root of the walk.
    folder.Top = relFolder.empty();
    folder.SourceDir = AddPathDelimiter(JoinRelative(ctx.SourceBase, relFolder));
    folder.DestDir = JoinRelative(RemovePathDelimiter(ctx.DestBase), relFolder);
    // Listings of this folder leave out the stored attributes whenever the filter and the task
    // need none of them.
    folder.ListedWithoutStored = !NeedsStoredAttributes(ctx.Filter);
}

bool TBackupWalk::LeftOut(TWalkContext& ctx, const TFolder& folder)
{
    // SubDirs holds the folders left out of the backup, tested with the full source path including
    // its delimiter.
    return !ctx.Filter.SubDirs.Empty() && ctx.Filter.SubDirs.Contains(folder.SourceDir);
}

void TBackupWalk::BackupDir(TWalkContext& ctx, TFolder* parent, const std::string& relFolder, const TFileTimes& times,
                            uint32_t attr, std::unique_ptr<TSubfolderAhead> listedAhead,
                            std::unique_ptr<TStartedFolder> started)
{
    // A folder started ahead already has its listing and perhaps its destination: it goes straight
    // on from there.
    if (started) {
        started->TurnCame = true;
        BackupStartedDir(ctx, *started, times, attr);
        return;
    }
    TFolder folder;
    NameFolder(ctx, parent, relFolder, folder);
    if (LeftOut(ctx, folder)) {
        return;
    }
    // The source is opened before anything on the destination side, so a source folder swapped for
    // a link ends here before any destination folder is made for it. A top folder is entered
    // through the destination base, and a lower one through its parent.
    if (Cancelled() || !OpenSourceFolder(folder) || !(folder.Top ? OpenTopFolder(ctx, folder) : EnterFolder(folder))) {
        return;
    }
    std::vector<TSearchRec> folders;
    std::vector<TSearchRec> files;
    std::vector<std::string> links;
    // A folder of many files is listed twice, the source here and the destination for the
    // copy decisions: the pool lists the destination meanwhile (used where no subfolder
    // comes first). Only a large folder: handing a small one over costs more than it saves.
    if (ListsDestination(folder)) {
        // The destination listing is taken from the subfolder listed ahead when there is one;
        // otherwise a fresh listing ahead starts when the folder's entries reach ListAheadBytes,
        // and none starts below that.
        folder.ListingAhead = listedAhead ? std::move(listedAhead->Dest)
                              : folder.Dest->EntryBytes() >= ListAheadBytes
                                  ? std::make_unique<TListingAhead>(folder.DestDir)
                                  : nullptr;
    }
    // The source entries come from the listing made ahead when there is one; otherwise the folder
    // is listed now.
    if (listedAhead) {
        listedAhead->TakeSource(folders, files, links);
        listedAhead.reset();
    } else {
        ListSourceFolder(folder, folders, files, links);
    }
    if (!folders.empty()) {
        // The walk below may make folders here before the copy decisions: they list anew.
        folder.ListingAhead.reset();
    }
    BackupListedDir(ctx, folder, folders, files, links, times, attr);
}

// TurnCame was set by the caller before this runs. A non-empty Made means the folder was already
// entered ahead, so the list is only cleared; otherwise the folder is entered now.
void TBackupWalk::BackupStartedDir(TWalkContext& ctx, TStartedFolder& started, const TFileTimes& times, uint32_t attr)
{
    TFolder& folder = started.Folder;
    if (Cancelled()) {
        return;
    }
    if (!started.Made.empty()) {
        started.Made.clear();
    } else if (!EnterFolder(folder)) {
        return;
    }
    BackupListedDir(ctx, folder, started.Folders, started.Files, started.Links, times, attr);
}

void TBackupWalk::BackupListedDir(TWalkContext& ctx, TFolder& folder, std::vector<TSearchRec>& folders,
                                  const std::vector<TSearchRec>& files, const std::vector<std::string>& links,
                                  const TFileTimes& times, uint32_t attr)
{
    // Links found in the source are only logged, never followed.
    for (const std::string& link : links) {
        LogLinkSkipped(JoinRelative(folder.Rel, link));
    }
    // Subfolders are walked before this folder's files.
    BackupSubfolders(ctx, folder, folders);
    if (!Cancelled()) {
        if (Ftp && Mode() != DestZipFile && !folder.RemoteFailed) {
            // The server's list of this folder's files is fetched right before they are compared,
            // after the subfolders have been walked.
            Ftp->FillFileList();
        }
        // In per-folder zip mode the files are handled only once the archive is open; a folder
        // that failed on the server still goes through BackupFiles, so each of its selected files
        // is counted as failed and named.
        if (Mode() != DestZipPerDirectory || folder.RemoteFailed || OpenFolderArchive(folder)) {
            BackupFiles(ctx, folder, files);
            CloseFolderArchive(folder);
        }
        if (!Cancelled()) {
            // Attributes and times are set only when the run goes on.
            LeaveFolder(folder, times, attr);
        }
    }
    // The remote folder is left even after a cancel: the run climbs back from the base.
    if (folder.RemoteEntered) {
        Ftp->LeaveFolder(folder.RemoteRemembered);
    }
    // The folder leaves the record on every path, including a cancel.
    DropFromRecord(folder);
}

void TBackupWalk::ListSourceFolder(const TFolder& folder, std::vector<TSearchRec>& folders,
                                   std::vector<TSearchRec>& files, std::vector<std::string>& links)
{
    // Through the folder it entered where it has one: the same folder, not looked up again.
    if (folder.Source) {
        WalkParts::ListFolder(*folder.Source, folders, files, &links, !folder.ListedWithoutStored);
    } else {
        ::ListFolder(folder.SourceDir, folders, files, &links, !folder.ListedWithoutStored);
    }
}

// The destination is listed ahead only for a local destination folder that already existed; a
// folder made in this run is known to be empty.
bool TBackupWalk::ListsDestination(const TFolder& folder) const
{
    return folder.Dest && !folder.CreatedHere && !ZipMode() && !Ftp;
}

bool TBackupWalk::EnterFolder(TFolder& folder)
{
    // The order of the tests matters: FTP with a zip archive per folder enters a remote folder,
    // one archive for the whole run only adds a directory entry to it, and any other FTP mode
    // needs nothing here.
    if (Ftp && Mode() != DestZipFile) {
        return EnterRemoteFolder(folder);
    }
    if (Mode() == DestZipFile) {
        try {
            // ZipWriter may be null, and then the folder is passed without an entry.
            if (ZipWriter) {
                ZipWriter->AddDirectory(RemovePathDelimiter(folder.SourceDir));
            }
        } catch (const EZipError&) {
            Log.WriteLog(LogErrorPrefix + TrDefault("Error writing to Zip file"));
            return false;
        }
        return true;
    }
    if (Ftp) {
        return true;
    }
    const std::string name = ExtractFileName(folder.Rel);
    const Platform::TDestFolder* parent = folder.Parent ? folder.Parent->Dest.get() : nullptr;
    // Without a parent handle (its creation failed or was deferred) the folder counts as missing,
    // so EnsureDestFolder can make the whole chain later on.
    const Platform::TEntryKind kind = parent ? parent->Kind(name) : Platform::TEntryKind::Missing;
    // A link or a special entry under the folder's name is never entered or replaced, and nothing
    // of this source folder is walked.
    if (kind == Platform::TEntryKind::Link || kind == Platform::TEntryKind::Other) {
        LogLinkLeftAlone(folder.DestDir);
        return false;
    }
    folder.DestMissing = kind == Platform::TEntryKind::Missing;
    if (!folder.DestMissing) {
        // Entered without being created; if that fails, CreateFailed stops any later attempt to
        // make it.
        folder.Dest = parent->Enter(name, false);
        if (!folder.Dest) {
            LogCouldNotCreate(folder.DestDir);
            folder.CreateFailed = true;
        }
    } else if (!Task.EmptyDirs) {
        EnsureDestFolder(folder);
    }
    // Walked on even without its destination: every selected file below is counted and named.
    return true;
}

bool TBackupWalk::EnterRemoteFolder(TFolder& folder)
{
    // Below a folder that failed on the server nothing more is asked of the server: every file
    // there fails by name.
    folder.RemoteFailed = folder.Parent && folder.Parent->RemoteFailed;
    if (folder.RemoteFailed) {
        return true;
    }
    if (!Ftp->EnsureConnected()) {
        Supervision.CancelRun(); // the server is gone, as for a file
        return false;
    }
    // A folder that cannot be entered is still walked (true), so that its files are counted as
    // failed.
    folder.RemoteEntered = Ftp->EnterFolder(ExtractFileName(folder.Rel), folder.RemoteRemembered);
    folder.RemoteFailed = !folder.RemoteEntered;
    return true;
}

bool TBackupWalk::OpenSourceFolder(TFolder& folder)
{
    // A parent without a handle is one past the path limit; its children go on without handles
    // too, and their files are only named.
    if (folder.Parent && !folder.Parent->Source) {
        return true; // below a folder past the path limit: its files are only named
    }
    // A folder the listing found may have been swapped for a link since: nothing from where
    // it points goes into the backup.
    folder.Source = folder.Parent ? folder.Parent->Source->Enter(ExtractFileName(folder.Rel), false)
                                  : Platform::TDestFolder::Open(folder.SourceDir);
    if (folder.Source) {
        return true;
    }
    const int error = Platform::LastError();
    if (error == Platform::ErrorStoppedOnSymlink) {
        LogLinkSkipped(folder.Rel);
    }
    // A folder past the path limit is walked all the same, to name each file in it.
    return error == Platform::ErrorFilenameExcedRange;
}

void TBackupWalk::LogLinkSkipped(const std::string& relative)
{
    // A skipped link is logged from LogLong up.
    if (Log.LogMode >= LogLong) {
        Log.WriteLog(LogFilePrefix + TrDefault("Link skipped: ") + relative);
    }
}

bool TBackupWalk::SwappedForNoFile(const TFolder& folder, const TFileJob& job)
{
    // Without a handle there is nothing to look at again, so a failure there always stands as a
    // failure.
    if (!folder.Source) {
        return false;
    }
    // Checked after a copy failed: when the source name now holds a link or a special entry,
    // HandleResult drops the file quietly instead of counting an error.
    switch (folder.Source->Kind(job.Listing->Name)) {
    case Platform::TEntryKind::Link:
        LogLinkSkipped(job.RelPath);
        return true;
    case Platform::TEntryKind::Other:
        return true;
    default:
        return false;
    }
}

bool TBackupWalk::OpenTopFolder(TWalkContext& ctx, TFolder& folder)
{
    // For FTP and for one archive of the whole run, no local destination folder is opened.
    if (Ftp || Mode() == DestZipFile) {
        return true;
    }
    std::string link;
    // The base is entered down from the root through handles, and made when it is missing.
    folder.Dest = EnterDestBase(ctx.DestRoot, ctx.DestBase, true, link);
    if (!folder.Dest) {
        if (Platform::LastError() == Platform::ErrorStoppedOnSymlink) {
            // LogLinkLeftAlone counts this error itself whenever Counters is set.
            LogLinkLeftAlone(link);
        } else {
            ++ctx.Counters.Errors; // nothing of the source folder is backed up
            Log.WriteLog(LogErrorPrefix + TrDefault("Could not create directory:") + "\r\n" +
                         RemovePathDelimiter(ctx.DestBase) + "!");
        }
        return false;
    }
    return true;
}

bool TBackupWalk::EnsureDestFolder(TFolder& folder)
{
    if (folder.Dest) {
        return true;
    }
    // Climbs to the nearest ancestor that has a handle and makes each missing folder on the way
    // down. CreateFailed makes a failure stick, so the siblings below a folder that could not be
    // made do not try again; a top folder without a handle fails, since it has no parent.
    if (folder.CreateFailed || !folder.Parent || !EnsureDestFolder(*folder.Parent)) {
        folder.CreateFailed = true;
        return false;
    }
    std::string link;
    // Recorded as made before it exists, so a run killed between the two steps still leaves it
    // named.
    NoteWorkIn(folder, true);
    folder.Dest = folder.Parent->Dest->Enter(ExtractFileName(folder.Rel), true, &link);
    if (!folder.Dest) {
        if (Platform::LastError() == Platform::ErrorStoppedOnSymlink) {
            LogLinkLeftAlone(link);
        } else {
            LogCouldNotCreate(folder.DestDir);
        }
        folder.CreateFailed = true;
        return false;
    }
    NoteDestFolderMade(folder);
    if (Log.LogMode == LogExtended) {
        Log.WriteLog(LogNotePrefix + TrDefault("Create directory: ") + folder.DestDir);
    }
    return true;
}

void TBackupWalk::NoteDestFolderMade(TFolder& folder)
{
    // Raising DestChanges makes every copy decision taken before this stale: CopyLocalFile decides
    // again when DecidedAt differs.
    folder.DestMissing = false;
    folder.CreatedHere = true;
    // Made empty just now: its listing is known without reading it.
    folder.DestListed = true;
    ++folder.DestChanges;
}

void TBackupWalk::ForgetDestFolder(TFolder& folder)
{
    // Everything known about the destination folder is dropped, and CreateFailed too, so it can be
    // made again on a new medium.
    folder.Dest.reset();
    ++folder.DestChanges;
    folder.ListingAhead.reset();
    folder.DestListed = false;
    folder.DestFiles.clear();
    folder.DestOccupied.clear();
    folder.CreatedHere = false;
    folder.CreateFailed = false;
}

bool TBackupWalk::ReopenDestFolders(TWalkContext& ctx, TFolder& folder)
{
    // Works from the top down: each parent is reopened first, then this folder is entered, or made
    // when missing. Only the folders on this chain are reopened.
    ForgetDestFolder(folder);
    if (folder.Top) {
        return OpenTopFolder(ctx, folder);
    }
    return folder.Parent && ReopenDestFolders(ctx, *folder.Parent) && EnsureDestFolder(folder);
}

void TBackupWalk::LogCouldNotCreate(const std::string& path)
{
    // Below a folder whose path is too long every file is named with that reason instead.
    if (Platform::LastError() != Platform::ErrorFilenameExcedRange) {
        Log.WriteLog(LogErrorPrefix + TrDefault("Could not create directory:") + "\r\n" + path + "!");
    }
}

void TBackupWalk::LogLinkLeftAlone(const std::string& path, bool count)
{
    // The counter is left alone when count is false, as CanTakeName does: its caller fails the
    // file and HandleResult counts the error then.
    if (count && Counters) {
        ++Counters->Errors;
    }
    Log.WriteLog(LogErrorPrefix + TrDefault("Symbolic link in the backup, left alone: ") + path);
}

bool TBackupWalk::OpenFolderArchive(TFolder& folder)
{
    // A local archive needs its destination folder; for FTP the archive is built locally first.
    if (!Ftp && !EnsureDestFolder(folder)) {
        return false;
    }
    // MakeZipName, when set, is used in place of the task's archive name.
    folder.ZipName = MakeZipName ? MakeZipName() : Task.ZipName;
    if (Ftp) {
        // For FTP the archive is written to TsTemp.zip in a private temporary folder and uploaded
        // when it is closed.
        folder.ZipTempFolder = Platform::CreatePrivateTempFolder("tessaro-zip");
        if (folder.ZipTempFolder.empty()) {
            Log.WriteLog(LogErrorPrefix + TrDefault("Error writing to Zip file"));
            return false;
        }
        folder.ZipPath = folder.ZipTempFolder + "TsTemp.zip";
    } else {
        folder.ZipPath = AddPathDelimiter(folder.DestDir) + folder.ZipName;
        // The folder is noted before the temporary is created, so the mark in the record finds
        // this temporary after a crash.
        NoteWorkIn(folder, false);
    }
    try {
        if (Ftp) {
            folder.Zip =
                std::make_unique<TZipWrite>(folder.ZipPath, folder.SourceDir, ZipPassword, ZipAesMode, BufferSize);
        } else {
            // Written under a temporary name: the previous archive stays until this one is done.
            folder.Zip =
                std::make_unique<TZipWrite>(CreateBackupTemporary(*folder.Dest, folder.ZipTempName, TemporaryMark()),
                                            folder.ZipPath, folder.SourceDir, ZipPassword, ZipAesMode, BufferSize);
        }
    } catch (const EZipError& e) {
        Log.WriteLog(LogErrorPrefix + StatusCodeText(e.Code) + ": " + folder.ZipPath);
        // Removes whatever the failed constructor left behind, the temporary or the staging
        // folder.
        AbandonFolderArchive(folder);
        return false;
    }
    folder.Zip->Priority = Priority;
    // The writer and its verification both report through the supervision's copy progress.
    folder.Zip->SetOnProgress(Supervision.CopyProgressEvent());
    folder.Zip->OnVerifyProgress = Supervision.CopyProgressEvent();
    if (Log.LogMode >= LogLong) {
        Log.WriteLog(LogNotePrefix + TrDefault("Write to Zip file") + AddPathDelimiter(folder.Rel) + folder.ZipName);
    }
    return true;
}

void TBackupWalk::AbandonFolderArchive(TFolder& folder)
{
    // CurrentZip must never point at a writer that is gone.
    if (CurrentZip == folder.Zip.get()) {
        CurrentZip = nullptr;
    }
    folder.Zip.reset();
    // A temporary still named here is a partial or unplaced local archive; once PutInPlace has
    // moved it, ZipTempName is empty and the placed archive stays. For FTP the local staging file
    // is removed, since it has been uploaded or has failed.
    if (!folder.ZipTempName.empty() && folder.Dest) {
        folder.Dest->DeleteFile(folder.ZipTempName);
        folder.ZipTempName.clear();
    } else if (Ftp && !folder.ZipPath.empty()) {
        Platform::DeleteFile(folder.ZipPath);
    }
    // The staging folder made for FTP is removed after its file.
    if (!folder.ZipTempFolder.empty()) {
        Platform::RemoveDir(RemovePathDelimiter(folder.ZipTempFolder));
        folder.ZipTempFolder.clear();
    }
    folder.ZipPath.clear();
}

void TBackupWalk::CloseFolderArchive(TFolder& folder)
{
    if (!folder.Zip) {
        return;
    }
    // A folder whose files went into no entry gets no archive at all: the unfinished file is only
    // removed.
    if (folder.ZipEntries == 0) {
        AbandonFolderArchive(folder);
        return;
    }
    const std::string shownName = AddPathDelimiter(folder.Rel) + folder.ZipName;
    bool done = false;
    try {
        // CurrentZip is set while closing and verifying, so the supervision can reach that worker
        // through OtherWorker.
        CurrentZip = folder.Zip.get();
        folder.Zip->Close();
        if (!Ftp && Task.Verify) {
            Supervision.View().SetAction(pkVerify);
            folder.Zip->Verify();
            Log.WriteLog(LogNotePrefix + ReplaceText(TrDefault("Zip file: \"%s\" verified"), "%s", shownName));
        }
        done = true;
    } catch (const EZipError& e) {
        Log.WriteLog(LogErrorPrefix + StatusCodeText(e.Code));
    }
    CurrentZip = nullptr;
    folder.Zip.reset();
    if (!Ftp) {
        // Only a finished archive of a run that went on takes the archive's name.
        if (done && !Cancelled() && PutInPlace(*folder.Dest, folder.ZipTempName, folder.ZipName, folder.ZipPath)) {
            folder.ZipTempName.clear();
        }
        // After a successful placement this removes nothing in the folder; after any failure it
        // deletes the temporary and the previous archive stays.
        AbandonFolderArchive(folder);
        return;
    }
    if (Ftp) {
        Supervision.View().ShowFile(ItemTempZip, "", folder.ZipName);
        // The size is shown as the size of the current file while the upload runs.
        Supervision.CurrentFileSize = static_cast<int64_t>(FileSize64(folder.ZipPath));
        const TStatusCode status = Ftp->UploadArchive(folder.ZipPath, folder.ZipName);
        if (status != 0) {
            Log.WriteLog(LogErrorPrefix + StatusCodeText(status) + ": " + TrDefault("Error writing to FTP server: ") +
                         folder.ZipName);
        }
        AbandonFolderArchive(folder); // only the temporary file goes
    }
}

void TBackupWalk::LeaveFolder(TFolder& folder, const TFileTimes& times, uint32_t attr)
{
    // The top folder, FTP destinations and a single archive have no destination folder to finish.
    if (folder.Top || Ftp || Mode() == DestZipFile) {
        return;
    }
    // A folder never made (EmptyDirs) is left as it is.
    const Platform::TDestFolder* parent = folder.Parent ? folder.Parent->Dest.get() : nullptr;
    const std::string name = ExtractFileName(folder.Rel);
    // Without the folder or its parent there is nothing to set or remove.
    if (!folder.Dest || !parent) {
    } else if (Task.EmptyDirs && !folder.Filled && parent->RemoveDir(name) == 0) {
        if (Log.LogMode == LogExtended) {
            Log.WriteLog(LogNotePrefix + TrDefault("Delete empty directory: ") + folder.Rel);
        }
        folder.Dest.reset();
    } else if (TFindData dest; parent->GetFindData(name, dest) && (dest.Attr & faDirectory) != 0) {
        // A re-run finds most folders as the last run left them: write only what differs.
        constexpr uint32_t kept = faReadOnly | faHidden | faSysFile | faArchive;
        // Only read-only, hidden, system and archive are compared, so other bits of the
        // destination alone never cause a write.
        if ((dest.Attr & kept) != (attr & kept)) {
            folder.Dest->SetAttributes(attr);
        }
        // Only the last write time is set; times.Valid is false when the source gave none.
        if (times.Valid && dest.LastWriteTime != times.LastWriteTime) {
            folder.Dest->SetTimes(nullptr, &times.LastWriteTime);
        }
    }
    // A folder that stays marks its parent as filled, so that the parent is not removed as empty.
    if (folder.Dest && folder.Parent) {
        folder.Parent->Filled = true;
    }
    // With DeleteFile the source folder goes after its files have been moved to the trash.
    if (Task.DeleteFile) {
        Platform::RemoveDir(RemovePathDelimiter(folder.SourceDir));
    }
}

void TBackupWalk::ShowScanned(const TFolder& folder)
{
    Supervision.View().ShowFile(ItemDirectory, ScannedText, folder.SourceDir);
}

void TBackupWalk::TakeFile(TWalkContext& ctx, TFolder& folder, const TSearchRec& rec, TFileJob& job)
{
    // The local time is worked out only when the date filter or the FTP decision uses it.
    const bool needsTime = Ftp != nullptr || ctx.Filter.DateFilter.TimeMode != TimeModeAny;
    job.Info = FileInfoOf(rec, needsTime);
    job.SourcePath = folder.SourceDir + rec.Name;
    job.DestName = ConvertFileName(rec.Name, FilenameCase, ReplaceChars);
    job.RelPath = JoinRelative(folder.Rel, rec.Name);
    job.SourceWrite = rec.FindData.LastWriteTime;
    // Listing points into the caller's entry list, which must outlive the job.
    job.Listing = &rec.FindData;
    // FileSelected may also set FilterError, which BackupFiles logs as an error whether or not the
    // file is selected.
    job.Selected = ExtensionSelected(rec.Name, ctx.Filter, job.Type) &&
                   FileSelected(job.Info, ctx.Filter, Task.UseArch, RunDate, &job.FilterError);
}

bool TBackupWalk::BackupFiles(TWalkContext& ctx, TFolder& folder, const std::vector<TSearchRec>& files)
{
    ShowScanned(folder);
    folder.SourceFiles = &files;
    // Once set, CopiesAhead stays on for the folder; a folder of AheadFolderFiles files or more
    // turns it on.
    folder.CopiesAhead = folder.CopiesAhead || files.size() >= AheadFolderFiles;
    const bool converting = ConvertsNames();
    // Whatever was taken ahead and not used goes with the loop.
    struct TDiscard
    {
        TBackupWalk& Walk;
        TFolder& Folder;
        ~TDiscard()
        {
            Walk.DiscardAhead(Folder);
            Walk.WhileCopying = nullptr;
        }
    } discard{*this, folder};
    // The index up to which files have been handed to the archive for compression ahead.
    std::size_t offeredToZip = 0;
    if (!ZipMode() && !Ftp) {
        // Jobs prepared while this folder was started ahead are taken over before any new ones are
        // prepared.
        if (folder.Started) {
            Ahead = std::move(folder.Started->Jobs);
        }
        PrepareAhead(ctx, folder, files, 0, Ahead, true);
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        const TSearchRec& rec = files[index];
        if (Cancelled()) {
            return false;
        }
        Supervision.WaitWhilePaused();
        Supervision.View().SetFileProgress(0);
        TFileJob job;
        // A prepared job is used only when it belongs to this very entry; otherwise everything
        // ahead is discarded, and the file is taken now.
        if (!Ahead.empty() && Ahead.front().Rec == &rec) {
            job = std::move(Ahead.front().Job);
            Ahead.pop_front();
        } else {
            DiscardAhead(folder);
            TakeFile(ctx, folder, rec, job);
        }
        // While this file is copied, the next ones are taken as far as nothing of them
        // shows, and brief ones copied side by side on the work pool.
        WhileCopying = [this, &ctx, &folder, &files, index] { PrepareAhead(ctx, folder, files, index + 1, Ahead); };
        if (!job.FilterError.empty()) {
            ++ctx.Counters.Errors;
            Log.WriteLog(LogErrorPrefix + job.FilterError + ": " + job.RelPath);
        }
        if (!job.Selected) {
            continue;
        }
        ProcessMessagesWhenDue();
        // Bytes are counted before the copy; HandleResult takes them back for a source swapped for
        // a link.
        ctx.Counters.Bytes += static_cast<int64_t>(job.Info.Size);
        Supervision.CurrentFileSize = static_cast<int64_t>(job.Info.Size);
        // DestNames keeps the converted names already handed out in this folder. For example, if
        // two source names convert to one, the second file is counted as processed and as an
        // error, and is logged.
        if (converting && !ZipMode() && !folder.DestNames.insert(job.DestName).second) {
            // Two names of this folder convert to one: the first one keeps it.
            DiscardPrepared(folder, job);
            ++ctx.Counters.Processed;
            ++ctx.Counters.Errors;
            Log.WriteLog(LogErrorPrefix + TrDefault("Destination name already used by another file") + ": " +
                         job.RelPath);
            continue;
        }
        if (ZipMode()) {
            // Never goes back: after offering up to 5 with the current index 2, offering goes on
            // from 5.
            offeredToZip = std::max(offeredToZip, index);
            OfferToZip(ctx, folder, files, offeredToZip);
        }
        bool repeat = false;
        // A file is tried again only after a new medium was inserted: HandleResult returns true
        // for nothing else.
        do {
            const TStatusCode result = BackupFile(folder, job);
            DiscardPrepared(folder, job);
            if (folder.LoopEnded) {
                return false;
            }
            repeat = HandleResult(ctx, folder, job, result);
            // Example: 50 files processed of 200 expected shows 25 percent.
            if (ctx.ExpectedTotal > 0) {
                Supervision.View().SetTotalProgress(
                    std::llround(100.0 / ctx.ExpectedTotal * static_cast<double>(ctx.Counters.Processed)));
            }
        } while (repeat && !Cancelled());
    }
    return true;
}

TStatusCode TBackupWalk::BackupFile(TFolder& folder, TFileJob& job)
{
    // Under a folder that failed on the server every file fails at once with the operation it
    // would have used.
    if (folder.RemoteFailed) {
        return ecFtpWrite | JobOperation(job);
    }
    if (ZipMode()) {
        return AddToZip(folder, job);
    }
    if (Ftp) {
        ChooseForm(folder, job, false);
        return UploadFile(folder, job);
    }
    return CopyLocalFile(folder, job);
}

TZipWrite* TBackupWalk::ZipOf(TFolder& folder) const
{
    return Mode() == DestZipFile ? ZipWriter : folder.Zip.get();
}

void TBackupWalk::OfferToZip(TWalkContext& ctx, TFolder& folder, const std::vector<TSearchRec>& files,
                             std::size_t& offered)
{
    // Hands the next selected files to the archive for compression ahead while it has room;
    // unselected files are passed over but still move offered on.
    TZipWrite* zip = ZipOf(folder);
    for (; zip && offered < files.size() && zip->AheadHasRoom(); ++offered) {
        TFileJob job;
        TakeFile(ctx, folder, files[offered], job);
        if (job.Selected) {
            zip->CompressAhead(job.SourcePath, files[offered].FindData);
        }
    }
}

TStatusCode TBackupWalk::AddToZip(TFolder& folder, TFileJob& job)
{
    // CurrentZip is set only for the add, so the supervision can reach the worker meanwhile.
    CurrentZip = ZipOf(folder);
    if (!CurrentZip) {
        return ecWriteFile | opZip;
    }
    Supervision.View().ShowFile(ItemFile, "", job.SourcePath);
    TStatusCode result = WalkCopied;
    try {
        // A nonzero status from AddFile replaces WalkCopied, and the entry is counted all the
        // same.
        if (const TStatusCode changed = CurrentZip->AddFile(job.SourcePath); changed != 0) {
            result = changed;
        }
        ++folder.ZipEntries;
    } catch (const EZipError& e) {
        // A full disk becomes WalkVolumeFull, which HandleResult turns into the end of the zip
        // run.
        result = ErrorNumber(e.Code) == errLowDiskSpace ? WalkVolumeFull : e.Code;
    }
    CurrentZip = nullptr;
    return result;
}

TStatusCode TBackupWalk::UploadFile(TFolder& folder, TFileJob& job)
{
    job.RemoteName = job.DestName + job.DestSuffix;
    TFtpFileJob ftpJob;
    ftpJob.SourcePath = job.SourcePath;
    ftpJob.RemoteName = job.RemoteName;
    ftpJob.Compress = job.Compress;
    ftpJob.Size = job.Info.Size;
    ftpJob.SourceTime = job.Info.Time;
    ftpJob.SourceWrite = job.SourceWrite;
    // A lost connection cancels the whole run.
    if (!Ftp->EnsureConnected()) {
        Supervision.CancelRun();
        return ecFtpConnect;
    }
    // NeedsUpdate compares the source with the copy on the server; a file that is up to date shows
    // only its folder as scanned.
    if (!Ftp->NeedsUpdate(ftpJob)) {
        Supervision.View().ShowFile(ItemDirectory, ScannedText, ExtractFilePath(job.SourcePath));
        return WalkUpToDate;
    }
    Supervision.View().ShowFile(ItemFile, "", job.SourcePath);
    const TStatusCode status = Ftp->Upload(ftpJob);
    // Once a copy stands, the copies of this file in other forms (ChooseForm) are removed.
    if (CopyStands(status)) {
        RemoveOtherForms(folder, job);
    }
    return status == 0 ? WalkCopied : status;
}

void TBackupWalk::DecideCopy(TFolder& folder, TFileJob& job)
{
    ChooseForm(folder, job, Task.ShellCopy);
    // FinalName is the name in the folder, and Dest is the full path used for messages and the
    // worker.
    job.FinalName = job.DestName + job.DestSuffix;
    job.Dest = AddPathDelimiter(folder.DestDir) + job.DestName + job.DestSuffix;
    job.DestWrite = 0;
    // The run's own record is no copy of the user's file of its name ("In one directory").
    job.DestExists = FindDestFile(folder, job.FinalName, job.DestWrite) &&
                     !(Record && folder.Dest && Record->IsNamedBy(*folder.Dest, job.FinalName));
    // The displaced and in-doubt state from an earlier decision is cleared before FindDisplaced
    // may set it again.
    job.DisplacedOwner.clear();
    job.DisplacedForm.clear();
    job.DestInDoubt = false;
    if (job.DestExists && !Ftp) {
        FindDisplaced(folder, job);
    }
    // Another file's copy under the name is no copy of this file.
    job.DestExists = job.DestExists && job.DisplacedOwner.empty();
    // A copy in doubt is always copied; otherwise CopyRule compares the write times of source and
    // copy.
    job.NeedsCopy = job.DestInDoubt || NeedsCopy(CopyRule(), job.DestExists, job.SourceWrite, job.DestWrite);
    job.Decided = true;
    // The snapshot of DestChanges that CopyLocalFile checks before trusting this decision.
    job.DecidedAt = folder.DestChanges;
}

std::unique_ptr<TCopyThread> TBackupWalk::MakeWorker(TFolder& folder, TFileJob& job, bool ahead)
{
    // The run's encryption object serves one file at a time, in its turn. A brief file made
    // ahead may run beside others: it encrypts with an object of its own, and without one
    // it is made in its turn.
    std::shared_ptr<TEncryption> lent;
    if (job.Encrypted && ahead) {
        lent = IsBriefJob(job) ? Encryption->Lend() : nullptr;
        if (!lent) {
            return nullptr;
        }
    }
    // The lent object goes with the worker (OwnEncryption); a file copied in its turn uses the
    // run's shared object.
    TEncryption* encryption = lent ? lent.get() : (job.Encrypted ? Encryption : nullptr);
    auto worker = std::make_unique<TWinCopyThread>(job.SourcePath, job.Dest, encryption, job.Compress, Task.Verify,
                                                   BufferSize, Priority);
    if (lent) {
        worker->OwnEncryption(std::move(lent));
    }
    // The worker opens the source by name inside the folder handle, and compares it with the
    // listing entry to notice a change.
    worker->SourceFolder = folder.Source;
    worker->SourceName = job.Listing->Name;
    worker->SourceListing = *job.Listing;
    worker->WriteTimeWhenChanged = OutdatedCopyTime(CopyRule(), job.SourceWrite);
    worker->SourceListingWithoutStored = folder.ListedWithoutStored;
    // A temporary created ahead is handed to the worker, which writes into it.
    worker->PreparedDestination = std::move(job.Temp);
    return worker;
}

TStatusCode TBackupWalk::CopyLocalFile(TFolder& folder, TFileJob& job)
{
    // A decision taken before the destination changed (a made folder, a kept version, a new
    // medium) is thrown away and taken again.
    if (!job.Decided || job.DecidedAt != folder.DestChanges) {
        DiscardPrepared(folder, job);
        DecideCopy(folder, job);
    }
    if (!job.NeedsCopy) {
        ShowScanned(folder);
        return WalkUpToDate;
    }
    Supervision.View().ShowFile(ItemFile, "", job.SourcePath);
    if (Platform::PathTooLong(job.SourcePath) || Platform::PathTooLong(job.Dest)) {
        // Checked before any folder is made, since the folder itself may be too long to make.
        return ecPathTooLong | JobOperation(job); // its folder may be too long to be made
    }
    const TStatusCode failed = ecCreateFile | JobOperation(job);
    if (!EnsureDestFolder(folder)) {
        return failed;
    }
    // The name is looked at again right before the copy takes it (PutInPlace); here only
    // when the listing does not tell.
    if (MayBeTaken(folder, job.FinalName) && !CanTakeName(*folder.Dest, job.FinalName, job.Dest)) {
        job.Logged = true;
        return failed;
    }
    // The copy is made under a temporary name and takes the final one only when it is
    // complete: until then the previous version stays where it is.
    NoteWorkIn(folder, false);
    // A prepared job may already hold its temporary or a worker that has started; only neither
    // gets a new temporary.
    if (!job.Temp && !job.Worker) {
        job.Temp = CreateBackupTemporary(*folder.Dest, job.TempName, TemporaryMark());
        if (!job.Temp) {
            return failed;
        }
    }
    std::unique_ptr<TCopyThread> worker = job.Worker ? std::move(job.Worker) : MakeWorker(folder, job);
    // The temporary's name leaves the job here; where the worker took over the naming (Naming),
    // its name is used instead.
    std::string tempName = std::exchange(job.TempName, std::string());
    // While it waits, WhileCopying prepares the next files, and RunOneAhead copies brief ones side
    // by side.
    TStatusCode status = Supervision.WaitForCopy(std::move(worker), WhileCopying, [this] { return RunOneAhead(); });
    if (job.Naming) {
        tempName = std::exchange(job.Naming->Temp, std::string());
    }
    // A source written during the copy is copied once more, and the second result stands.
    if (ErrorNumber(status) == errChangedWhileCopied) {
        status = CopyAgain(folder, job, tempName);
    }
    // A copy that matches no state of its file never displaces one that does: where the file
    // has a copy, it goes, and that copy and its kept versions stay as they are.
    job.TornCopyDropped =
        ErrorNumber(status) == errChangedWhileCopied && (job.DestExists || !OtherForms(folder, job).empty());
    if (job.TornCopyDropped) {
        folder.Dest->DeleteFile(tempName);
        job.Naming.reset();
        job.WriteStatus = status;
        return status;
    }
    // The path without the form's suffix, from which VersionNames derives the names of kept
    // versions.
    const std::string plain = AddPathDelimiter(folder.DestDir) + job.DestName;
    if (!CopyStands(status) || !CommitCopy(folder, job, tempName, job.DestExists, job.DestWrite, plain)) {
        if (!tempName.empty()) {
            folder.Dest->DeleteFile(tempName);
        }
        // When the copy stood but could not take its name, the file fails as a create error; the
        // temporary is gone either way.
        status = CopyStands(status) ? failed : status;
    }
    job.Naming.reset(); // its turn came: what the worker named is the walk's now
    if (CopyStands(status)) {
        folder.Filled = true;
        RemoveOtherForms(folder, job);
    }
    if (status == 0) {
        return WalkCopied;
    }
    job.WriteStatus = status;
    // Low disk space becomes WalkVolumeFull, which asks for a new medium or ends the run.
    return ErrorNumber(status) == errLowDiskSpace ? WalkVolumeFull : status;
}

TStatusCode TBackupWalk::CopyAgain(TFolder& folder, TFileJob& job, std::string& tempName)
{
    // What was read of a source written meanwhile may match no state of it: it is read once
    // more, and what the second copy gives stands (named when it changed again).
    if (!job.Naming || !job.Naming->Taken) {
        folder.Dest->DeleteFile(tempName);
    }
    job.Naming.reset(); // a copy that took the final name is replaced by the next one
    tempName.clear();
    job.Temp = CreateBackupTemporary(*folder.Dest, tempName, TemporaryMark());
    if (!job.Temp) {
        return ecCreateFile | JobOperation(job);
    }
    // A fresh worker reads the source again; a change during this second read is returned as it
    // is.
    return Supervision.WaitForCopy(MakeWorker(folder, job), WhileCopying, [this] { return RunOneAhead(); });
}

TStatusCode TBackupWalk::JobOperation(const TFileJob& job) const
{
    // Encryption is named before compression when both apply.
    if (job.Encrypted) {
        return opEncrypt;
    }
    return job.Compress ? opGZip : opCopy;
}

bool TBackupWalk::CanTakeName(const Platform::TDestFolder& dest, const std::string& name, const std::string& path)
{
    // Only a missing name or a plain file can be taken. A link is logged but not counted here; a
    // folder or a special entry is logged as a create error.
    switch (dest.Kind(name)) {
    case Platform::TEntryKind::Missing:
    case Platform::TEntryKind::File:
        return true;
    case Platform::TEntryKind::Link:
        LogLinkLeftAlone(path, false);
        return false;
    case Platform::TEntryKind::Folder:
    case Platform::TEntryKind::Other:
        break;
    }
    Log.WriteLog(LogErrorPrefix + StatusCodeText(ecCreateFile) + ": " + path);
    return false;
}

bool TBackupWalk::PutInPlace(const Platform::TDestFolder& dest, const std::string& tempName, const std::string& name,
                             const std::string& path, bool likelyFree)
{
    // Where nothing stands under the name, one step that never replaces takes it;
    // whatever stands there is looked at first.
    if (likelyFree) {
        const int taken = dest.RenameFile(tempName, name);
        if (taken == 0) {
            return true;
        }
        if (taken != Platform::ErrorAlreadyExists) {
            Log.WriteLog(LogErrorPrefix + StatusCodeText(ecCreateFile) + ": " + path);
            return false;
        }
    }
    if (!CanTakeName(dest, name, path)) {
        return false;
    }
    if (dest.ReplaceFile(tempName, name) != 0) {
        Log.WriteLog(LogErrorPrefix + StatusCodeText(ecCreateFile) + ": " + path);
        return false;
    }
    return true;
}

bool TBackupWalk::CommitCopy(TFolder& folder, TFileJob& job, const std::string& tempName, bool destExists,
                             TFileTime destWrite, const std::string& plain)
{
    // The worker has already put the copy under its final name.
    if (job.Naming && job.Naming->Taken) {
        return true;
    }
    // Another file's copy under this name is moved out of the way first.
    if (!job.DisplacedOwner.empty()) {
        MoveDisplaced(folder, job);
    }
    std::string kept;
    // The copy is made all the same: the user's file wins over the previous version.
    job.VersionNameHolder.clear();
    // Previous versions are kept only with BakFiles, without NoBaks, and when a copy of this file
    // exists.
    const std::vector<std::string> names = Task.BakFiles && !Task.NoBaks && destExists
                                               ? VersionNames(folder, destWrite, plain, &job.VersionNameHolder)
                                               : std::vector<std::string>();
    if (!names.empty()) {
        // The current copy is renamed to a version name; the rename changes the folder, hence
        // DestChanges. Failing that, the file is not replaced.
        kept = KeepPreviousVersion(*folder.Dest, job.FinalName, job.DestSuffix, names, folder.DestRenamed);
        ++folder.DestChanges;
        if (kept.empty()) {
            Log.WriteLog(LogErrorPrefix + TrDefault("The previous version could not be kept: ") + job.Dest);
            job.Logged = true;
            return false;
        }
    }
    if (Record) {
        // The run's own record moves off the name before the copy takes it.
        Record->GiveWay(*folder.Dest, job.FinalName);
    }
    if (!PutInPlace(*folder.Dest, tempName, job.FinalName, job.Dest, !destExists)) {
        if (!kept.empty()) {
            // The kept version goes back under its name, so the folder looks as it did before.
            folder.Dest->RenameFile(kept, job.FinalName);
        }
        job.Logged = true;
        return false;
    }
    return true;
}

bool TBackupWalk::FindDestFile(TFolder& folder, const std::string& name, TFileTime& write)
{
    if (folder.DestMissing || !folder.Dest) {
        return false;
    }
    // The listing is not trusted after a media change (DestListingValid false) or for a name
    // renamed in this run; such names are looked up one by one, and a folder of that name is no
    // copy.
    if (!folder.DestListingValid || folder.DestRenamed.contains(name)) {
        TFindData data;
        if (!folder.Dest->GetFindData(name, data) || (data.Attr & faDirectory) != 0) {
            return false;
        }
        write = data.LastWriteTime;
        return true;
    }
    if (!folder.DestListed) {
        // One listing costs less than a lookup by full path per file.
        if (folder.ListingAhead) {
            // The listing started ahead in BackupDir is collected here, waiting for it to finish
            // if it has to.
            TDestListing listing = folder.ListingAhead->Take();
            folder.ListingAhead.reset();
            folder.DestFiles = std::move(listing.Files);
            folder.DestOccupied.merge(listing.Occupied);
        } else {
            ListDestFiles(folder);
        }
        folder.DestListed = true;
        LastListedFiles = folder.DestFiles.size();
        // A destination that holds anything makes the folder filled, so LeaveFolder never removes
        // it as empty.
        folder.Filled = folder.Filled || !folder.DestFiles.empty() || !folder.DestOccupied.empty();
    }
    const auto found = folder.DestFiles.find(name);
    if (found == folder.DestFiles.end()) {
        return false;
    }
    write = found->second;
    return true;
}

void TBackupWalk::ListDestFiles(TFolder& folder)
{
    TDestListing listing;
    if (folder.Dest) {
        ListDestination(*folder.Dest, listing);
    } else {
        ListDestination(folder.DestDir, listing);
    }
    folder.DestFiles = std::move(listing.Files);
    folder.DestOccupied.merge(listing.Occupied);
}

// True when the name may hold something a copy must not replace: always for an occupied name. For
// example, a listed, still valid folder, where the name was not renamed, answers false, and
// CanTakeName is skipped. A folder made here answers false for every name it does not list as
// occupied.
bool TBackupWalk::MayBeTaken(const TFolder& folder, const std::string& name) const
{
    if (folder.DestOccupied.contains(name)) {
        return true;
    }
    const bool known = folder.DestListed && folder.DestListingValid && !folder.DestRenamed.contains(name);
    return !folder.CreatedHere && !known;
}

bool TBackupWalk::NeedsStoredAttributes(const TExtensionList& filter) const
{
    // The stored record holds the system, archive and a stored hidden bit.
    return Task.UseArch || Task.ArchBit || filter.AttrArchive != AttrIgnore || filter.AttrHidden != AttrIgnore ||
           filter.AttrSystem != AttrIgnore;
}

// Returns true only when the same file is to be tried again on a new medium. Results above
// WalkVolumeFull are treated as failures.
bool TBackupWalk::HandleResult(TWalkContext& ctx, TFolder& folder, TFileJob& job, TStatusCode result)
{
    if (result == WalkVolumeFull) {
        // A full disk ends a zip run: a per-folder archive is discarded, while one archive of the
        // whole run is marked as failed.
        if (ZipMode()) {
            ErrorDialog("", TrDefault("The destination volume is full!") + "\r\n" +
                                TrDefault("Backup to Zip is terminated!"));
            if (Mode() == DestZipPerDirectory) {
                AbandonFolderArchive(folder);
            } else {
                ZipFailed = true;
            }
            Supervision.CancelRun();
            return false;
        }
        // The incomplete copy has gone with its temporary name; the previous version stays.
        // What was copied ahead went to the full medium as well: it goes before the medium does.
        DiscardAhead(folder);
        DiscardStartedFolders();
        if (!AskForMedia) {
            NoteVolumeFull(ctx, folder, job);
            Supervision.CancelRun();
            return false;
        }
        if (!AskForNewMedia(ctx, folder, job)) {
            Supervision.CancelRun();
            return false;
        }
        return true;
    }
    if (result > WalkVolumeFull && SwappedForNoFile(folder, job)) {
        // Skipped as the listing would have skipped it, had it been there then.
        ctx.Counters.Bytes -= static_cast<int64_t>(job.Info.Size);
        return false;
    }
    // A file that was not selected is not counted as processed.
    if (result != WalkNotSelected) {
        ++ctx.Counters.Processed;
    }
    if (result == WalkCopied) {
        NoteCopied(ctx, job);
    } else if (result > WalkVolumeFull) {
        NoteFailed(ctx, job, result);
    }
    return false;
}

void TBackupWalk::NoteVolumeFull(TWalkContext& ctx, const TFolder& folder, const TFileJob& job)
{
    ++ctx.Counters.Processed;
    ++ctx.Counters.Errors;
    // The free space shown is read from the destination as it is now.
    uint64_t free = 0;
    uint64_t total = 0;
    uint64_t totalFree = 0;
    Platform::GetDiskFreeSpace(folder.DestDir, free, total, totalFree);
    VolumeFullText = StatusCodeText(job.WriteStatus) + " (" + TrDefault("free space: ") +
                     SizeToText(static_cast<int64_t>(free)) + ")";
    Log.WriteLog(LogErrorPrefix + VolumeFullText + ": " + job.RelPath);
}

bool TBackupWalk::AskForNewMedia(TWalkContext& ctx, TFolder& folder, const TFileJob& job)
{
    const std::string question = TrDefault("The destination volume is full!") + "\r\n" +
                                 TrDefault("Insert new media and continue backup?") + "(" + job.RelPath + ")";
    // Asks until a new medium is ready or the user cancels; each try records afresh and reopens
    // the folder chain.
    for (;;) {
        if (MessageDialog("", question, TMsgDlgType::Confirmation, MbOkCancel) != MrOk) {
            return false;
        }
        // The new medium's folders, entered afresh from the destination, each named in a
        // record of the new medium's own: those on the way here and those started ahead
        // (stopped, to be worked in their turn) as they are worked in.
        if (Record) {
            // The new record uses the same root; each folder of the chain and each one started
            // ahead is noted in it again as it is worked.
            Record = std::make_unique<TWorkRecord>(Record->RootPath());
        }
        for (TFolder* level = &folder; level; level = level->Parent) {
            level->Recorded = level->RecordedMade = false;
        }
        for (TStartedFolder* started : StartedFolders) {
            started->Folder.Recorded = started->Folder.RecordedMade = false;
        }
        if (ReopenDestFolders(ctx, folder)) {
            break;
        }
    }
    // The listing held is of the old medium: from now on names in this folder are looked up one by
    // one.
    folder.DestListingValid = false;
    ++folder.DestChanges;
    Log.WriteLog(LogFilePrefix + TrDefault("Media change at: ") + job.RelPath);
    return true;
}

void TBackupWalk::NoteCopied(TWalkContext& ctx, TFileJob& job)
{
    ++ctx.Counters.Copied;
    Supervision.View().SetStatusText(ReplaceText(CopiedCountText, "%u", std::to_string(ctx.Counters.Copied)));
    std::string note;
    // With ArchBit the source's archive bit is cleared after a successful copy, noted as "(A)".
    if (Task.ArchBit && Platform::SetFileAttributes(job.SourcePath, job.Info.Attr & ~faArchive) == 0) {
        note = " (A)";
    }
    if (Mode() <= DestZipOldSingle && Task.Verify) {
        note += TrDefault(" - Destination verfified");
    }
    // With DeleteFile the source goes to the trash once its copy stands.
    if (Task.DeleteFile && MoveToTrash && MoveToTrash(job.SourcePath)) {
        note += TrDefault(" - Source deleted");
    }
    // In per-folder zip mode the files are logged one by one only in modes above LogLong.
    if (Log.LogMode >= LogLong && !(Mode() == DestZipPerDirectory && Log.LogMode == LogLong)) {
        Log.WriteLog(LogFilePrefix + TrDefault("Copy: ") + job.RelPath + note);
    }
    // The copy was made, but a previous version's name was held by another file: it counts as a
    // warning.
    if (!job.VersionNameHolder.empty()) {
        ++ctx.Counters.Warnings;
        Log.WriteLog(LogErrorPrefix + VersionNameHeldText(job.VersionNameHolder) + job.RelPath);
    }
    Supervision.View().SetFileProgress(100);
}

void TBackupWalk::NoteFailed(TWalkContext& ctx, TFileJob& job, TStatusCode result)
{
    // Errors and warnings are told apart by the severity bits of the status.
    const bool error = (Severity(result) & scError) != 0;
    if (error) {
        ++ctx.Counters.Errors;
    } else if ((Severity(result) & scWarning) != 0) {
        ++ctx.Counters.Warnings;
    }
    // A terminated upload deletes its incomplete remote file.
    if (ErrorNumber(result) == errTerminated) {
        if (Ftp && !ZipMode()) {
            Ftp->DeleteRemoteFile(job.RemoteName);
        }
    } else if (ZipMode() && ErrorNumber(result) == errLowDiskSpace) {
        Supervision.CancelRun();
    }
    // A copy that may match no state of its source is named at every log mode.
    const bool named = error || ErrorNumber(result) == errChangedWhileCopied;
    // Nothing is written when the failure was already logged where it happened.
    if (!job.Logged) {
        const std::string dropped = job.TornCopyDropped ? TrDefault(", not backed up this time") : std::string();
        Log.WriteLog(LogErrorPrefix + StatusCodeText(result) + dropped + ": " + job.RelPath,
                     named || Log.LogMode >= LogLong);
    }
}

std::unique_ptr<Platform::TDestFolder> EnterDestBase(const std::string& root, const std::string& base, bool create,
                                                     std::string& linkPath)
{
    // base must lie inside root: for example root "D:\Backups" and base "D:\Backups\Job\Daily\"
    // give below "Job\Daily", which is entered from the root through its handle, so a link on the
    // way stops it. A base outside the root fails with ErrorInvalidName, and an empty root makes
    // the base its own root.
    const std::string to = RemovePathDelimiter(base);
    const std::string from = root.empty() ? to : RemovePathDelimiter(root);
    std::string below;
    if (!SameTextIgnoringCase(from, to)) {
        if (!PathInside(to, from)) {
            Platform::SetLastError(Platform::ErrorInvalidName);
            return nullptr;
        }
        below = to.substr(AddPathDelimiter(from).size());
    }
    auto folder = Platform::TDestFolder::Open(from);
    // When it cannot be opened, the root is made (with create) and opened once more.
    if (!folder && create && Platform::ForceDirectories(from) == 0) {
        folder = Platform::TDestFolder::Open(from); // the destination as chosen (a clearing may have removed it)
    }
    if (folder && !below.empty()) {
        folder = folder->Enter(below, create, &linkPath);
    }
    return folder;
}

void PreviewDir(const std::string& sourceBase, const std::string& relFolder, TExtensionList& filter,
                std::vector<TPreviewLine>& list, int64_t& bytes, int& count, bool inverted, bool useArch,
                TDateTime runDate)
{
    // Shows a left-out folder as one "#" line only in inverted mode, since all its files would
    // then count as selected.
    const std::string folder = AddPathDelimiter(JoinRelative(sourceBase, relFolder));
    const bool excluded = !filter.SubDirs.Empty() && filter.SubDirs.Contains(folder);
    if (excluded) {
        if (inverted) {
            list.push_back({"#..\\" + relFolder + TrDefault(" (all files)"), 0});
        }
        return;
    }
    std::vector<TSearchRec> folders;
    std::vector<TSearchRec> files;
    ListFolder(folder, folders, files);
    // The folder line is kept by index, since the push_back calls below may move the list; its
    // file count is filled in after the loop.
    const std::size_t folderLine = list.size();
    list.push_back({"*..\\" + relFolder, 0});
    int taken = 0;
    for (const TSearchRec& rec : files) {
        const TFileInfo info = SearchRecToFileInfo(rec);
        std::string type;
        bool selected = ExtensionSelected(rec.Name, filter, type) && FileSelected(info, filter, useArch, runDate);
        // Inverted mode lists the files the filter leaves out.
        if (inverted) {
            selected = !selected;
        }
        if (selected) {
            list.push_back(
                {" " + rec.Name + "|" + DateTimeText(info.Time) + "|" + SizeToText(static_cast<int64_t>(info.Size)),
                 0});
            ++count;
            ++taken;
            bytes += static_cast<int64_t>(info.Size);
        }
        ProcessMessagesWhenDue();
    }
    list[folderLine].Files = taken;
    // Subfolders are previewed after the files of this folder, each under its own folder line.
    for (const TSearchRec& sub : folders) {
        PreviewDir(sourceBase, JoinRelative(relFolder, sub.Name), filter, list, bytes, count, inverted, useArch,
                   runDate);
    }
}
