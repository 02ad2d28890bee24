#include "restore/Restore.h"

#include "engine/FileTimes.h"
#include "engine/GZipThread.h"
#include "engine/StatusCodes.h"
#include "engine/WorkPool.h"
#include "foundation/DriveUtils.h"
#include "foundation/FileStream.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageLoop.h"
#include "foundation/PathUtils.h"
#include "foundation/ShownPaths.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/DestFolder.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "restore/BackupLayout.h"
#include "restore/ConfirmFiles.h"
#include "restore/JobFile.h"
#include "restore/RestoreTask.h"
#include "tasks/BackupNames.h"
#include "tasks/BackupTemporary.h"
#include "tasks/BackupWorkRecord.h"
#include "tasks/IniValues.h"
#include "tasks/Placeholders.h"
#include "tasks/RunLock.h"
#include "tasks/TaskChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace {

constexpr uint32_t ColorRed = 0x0000FF;
constexpr uint32_t ColorBlue = 0xFF0000;
constexpr int64_t SecondsPerDay = 86400;

std::string WithCount(const std::string& format, int value)
{
    const size_t pos = format.find("%u");
    return pos == std::string::npos ? format : format.substr(0, pos) + std::to_string(value) + format.substr(pos + 2);
}

std::string CopiedText(int restored)
{
    return WithCount(TrDefault("%u files copied"), restored);
}

// A folder row of the list that starts a top folder ("..\" marks the folders below one).
bool IsTopFolderRow(const TTransferItem& item)
{
    return item.Text.rfind("..\\", 0) != 0;
}

// The folder (with its delimiter) that holds every file the top folder's rows restore, the
// top folder's own destination at least; empty when none is restored.
std::string FolderOfItsFiles(const TTransferList& list, std::size_t top)
{
    std::string common;
    for (std::size_t row = top + 1; row < list.size(); ++row) {
        const TFileTransferInfo& info = list[row].Info;
        if (info.IsFolder() && IsTopFolderRow(list[row])) {
            break;
        }
        if (info.IsFolder() || !info.Selected) {
            continue;
        }
        const std::string folder = ExtractFilePath(info.Destination);
        if (common.empty()) {
            common = folder;
        }
        while (folder.rfind(common, 0) != 0) {
            common = ExtractFilePath(RemovePathDelimiter(common));
        }
    }
    return common;
}

std::string DateText(TDateTime date)
{
    return FormatDateTime(date, "%x");
}

int64_t UnixOf(Platform::TFileTime time)
{
    return Platform::UnixSecondsFromFileTime(time);
}

} // namespace

bool RestoreNeeded(int overwrite, bool destExists, int64_t backupTime, int64_t destTime, int timespan, bool ignoreDst)
{
    if (overwrite == OverwriteAll || !destExists) {
        return true;
    }
    if (overwrite != OverwriteOlder) {
        return false;
    }
    const int64_t diff = backupTime - destTime;
    if (diff <= timespan) {
        return false;
    }
    return !(ignoreDst && std::llabs(diff - 3600) <= timespan);
}

int64_t AgeLimit(int ageMode, TDateTime date)
{
    if (ageMode == AgeAll) {
        return UnixOf(NowUtc()) + SecondsPerDay;
    }
    const TDateTime day = std::floor(date == 0 ? Date() : date);
    return LocalDateTimeToUnix(day);
}

std::string AgeText(int ageMode, TDateTime date)
{
    const TDateTime day = std::floor(date == 0 ? Date() : date);
    if (ageMode == AgeOlder) {
        return FormatText(TrDefault("older than %s"), DateText(day));
    }
    if (ageMode == AgeNewer) {
        return FormatText(TrDefault("all since %s"), DateText(day));
    }
    return TrDefault("all");
}

std::string OverwriteText(int overwrite)
{
    static const char* const texts[] = {TrNoopDefault("overwrite all files"), TrNoopDefault("overwrite older files"),
                                        TrNoopDefault("no overwrite of files")};
    return TrDefault(texts[overwrite >= 0 && overwrite <= 2 ? overwrite : 2]);
}

std::string RestoreFilterText(const TRestoreOptions& options)
{
    if (options.BackupCopies) {
        return "BC: *." + options.Suffix + "[.ext]";
    }
    const std::string prefix = options.Filter.IsRegEx ? "RE: " : "";
    switch (options.Filter.Mode) {
    case TTextFilter::ModeInclude:
        return prefix + FormatText(TrDefault("only %s"), options.Filter.GetMask());
    case TTextFilter::ModeExclude:
        return prefix + FormatText(TrDefault("except of %s"), options.Filter.GetMask());
    default:
        return TrDefault("all");
    }
}

TRestoreRun::TRestoreRun(TBackupLog& backupLog, IProgressView& progressView, IStatusView& statusView,
                         IRestorePrompts* restorePrompts)
    : log(backupLog), progress(progressView), status(statusView), prompts(restorePrompts), supervision(progressView)
{}

TRestoreRun::~TRestoreRun() = default;

namespace {

// A backup file found by the scan and its time in Unix seconds.
struct TFoundBackupFile
{
    TTransferItem Item;
    int64_t Time = 0;
};

// The files of one folder that the scan takes, in the order found. Copies of one file in
// several forms (plain, ".gz", ".enc", as KeepRestoredNamesApart settled them) restore to
// one name: the newest of them is taken.
class TFoundBackupFiles
{
public:
    void Add(TFoundBackupFile file)
    {
        const auto [at, added] = byDestination.try_emplace(file.Item.Info.Destination, files.size());
        if (added) {
            files.push_back(std::move(file));
        } else if (Newer(file, files[at->second])) {
            files[at->second] = std::move(file);
        }
    }
    std::vector<TFoundBackupFile>& Files() { return files; }

private:
    // Of one time, the form that needs no password is taken: it gives back the same.
    static bool Newer(const TFoundBackupFile& file, const TFoundBackupFile& than)
    {
        return file.Time > than.Time ||
               (file.Time == than.Time && than.Item.Info.Encrypted && !file.Item.Info.Encrypted);
    }

    std::vector<TFoundBackupFile> files;
    std::unordered_map<std::string, std::size_t> byDestination;
};

// The list's item of a backup file the scan takes, and its time.
TFoundBackupFile FoundFile(const TRestoreName& name, Platform::TFindData listing, const std::string& srcFolder,
                           const std::string& destFolder)
{
    const bool encrypted = name.Decrypted || (name.Unpacked && name.Header.Encrypted);
    const int64_t size = name.Unpacked ? name.Header.ISize : static_cast<int64_t>(listing.Size);
    TFoundBackupFile file{
        {name.Restored,
         TFileTransferInfo(TransferFile, true, encrypted, size, listing.Attr,
                           static_cast<int32_t>(FileTimeToDosTime(listing.LastWriteTime)),
                           AddPathDelimiter(destFolder) + name.Restored, AddPathDelimiter(srcFolder) + name.Name)},
        name.Unpacked ? name.Header.MTime : UnixOf(listing.LastWriteTime)};
    file.Item.Info.Unpack = name.Unpacked;
    file.Item.Info.NameTakenByAnother = name.NameTakenByAnother;
    file.Item.Info.Listing = std::move(listing);
    return file;
}

} // namespace

void TRestoreRun::Log(const std::string& line)
{
    log.WriteLog(line, LogMode > 0);
}

bool TRestoreRun::Cancelled() const
{
    return supervision.Cancelled();
}

void TRestoreRun::EndSession()
{
    ForgetPasswords();
}

bool TRestoreRun::ResolveVolume(std::string& source, bool quiet)
{
    if (source.empty() || source[0] != ':') {
        return true;
    }
    std::string rest = source;
    const std::string label = ReadNextQuotedItem(rest, '\\', ':');
    std::string root;
    // A quiet run never waits for a medium: it gives up at once.
    while (!FindVolumeDrive(label, root)) {
        if (quiet || MessageDialog({},
                                   FormatText(TrDefault("Volume \"%s\" not found!"), label) + "\r\n" +
                                       TrDefault("Please insert media!"),
                                   TMsgDlgType::Confirmation, MbOkCancel) != MrOk) {
            return false;
        }
    }
    source = AddPathDelimiter(root) + rest;
    return true;
}

bool TRestoreRun::Wanted(const std::string& destFile, int64_t time, int64_t limit) const
{
    // "Overwrite all" takes every file: the destination need not be looked at.
    if (Options.Overwrite != OverwriteAll) {
        const bool exists = Platform::FileExists(destFile);
        const int64_t destTime = exists ? UnixOf(GetFileWriteTime(destFile)) : 0;
        if (!RestoreNeeded(Options.Overwrite, exists, time, destTime, Options.Timespan, Options.IgnoreDst)) {
            return false;
        }
    }
    return Options.AgeMode == AgeNewer ? time >= limit : time < limit;
}

bool TRestoreRun::Taken(const std::string& restoredName)
{
    if (Options.BackupCopies) {
        return BearsKeptVersionSuffix(restoredName, Options.Suffix);
    }
    return Options.Filter.Match(restoredName);
}

void TRestoreRun::ScanRestoreDir(const std::string& source, const std::string& dest, int& counter, TTransferList& list,
                                 int64_t limit, const std::string& relative, const Platform::TFindData* listed)
{
    // A stop signal ends a quiet scan as well: nothing is restored after it.
    if (status.Cancelled() || Platform::StopRequested()) {
        return;
    }
    const std::string destFolder = relative.empty() ? RemovePathDelimiter(dest) : AddPathDelimiter(dest) + relative;
    const std::string srcFolder = relative.empty() ? RemovePathDelimiter(source) : AddPathDelimiter(source) + relative;
    if (relative.empty()) {
        runFiles = std::make_unique<TRunFiles>(srcFolder);
    }
    const std::size_t folderIndex = list.size();
    const std::string folderText =
        relative.empty() ? RemovePathDelimiter(srcFolder) : "..\\" + AddPathDelimiter(relative);
    Platform::TFindData folderData;
    bool folderFound = true;
    if (listed) {
        folderData = *listed;
    } else {
        folderFound = Platform::GetFindData(srcFolder, folderData);
    }
    list.push_back({folderText, TFileTransferInfo(TransferFolder, true, false, 0, folderData.Attr,
                                                  static_cast<int32_t>(FileTimeToDosTime(folderData.LastWriteTime)),
                                                  destFolder, srcFolder)});
    if (folderFound) {
        list.back().Info.Listing = folderData; // its times go on the restored folder at the end
    }
    std::vector<Platform::TFindData> subfolders;
    std::vector<TRestoreName> names;
    std::vector<Platform::TFindData> listings;
    Platform::TSearchRec rec;
    // The stored attributes are left to the worker, which reads them from the open file.
    if (Platform::FindFirst(AddPathDelimiter(srcFolder) + "*", faAnyFile | Platform::faWithoutStored, rec) == 0) {
        do {
            if ((rec.Attr & faDirectory) != 0) {
                subfolders.push_back(std::move(rec.FindData));
                continue;
            }
            if (runFiles->Holds(srcFolder, rec.Name)) {
                continue; // a backup's record or partial copy (running, or killed): no file of the backup
            }
            TRestoreName name = RestoreNameOf(rec.Name, Options.UnCompress);
            const std::string sourceFile = AddPathDelimiter(srcFolder) + rec.Name;
            const bool headerRead = name.Unpacked && GetGzFileInfo(sourceFile, name.Header);
            if (name.Unpacked && !headerRead && name.Header.OwnLayout) {
                // A copy of ours cut short is not restored: the run says so.
                scanErrors.push_back(LogErrorPrefix + StatusCodeText(ecGZipHeader | opGUnzip) + ": " + sourceFile);
                continue;
            }
            UnpackOnlyOwnCopy(name, headerRead);
            name.Listed = {rec.FindData.Size, UnixOf(rec.FindData.LastWriteTime)};
            names.push_back(std::move(name));
            listings.push_back(std::move(rec.FindData));
            ProcessMessagesWhenDue();
        } while (Platform::FindNext(rec) == 0);
        Platform::FindClose(rec);
    }
    // Which file gives back which name is settled for the folder as a whole.
    KeepRestoredNamesApart(names);
    TFoundBackupFiles found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (Taken(names[i].Restored)) {
            found.Add(FoundFile(names[i], std::move(listings[i]), srcFolder, destFolder));
        }
    }
    for (TFoundBackupFile& file : found.Files()) {
        if (Wanted(file.Item.Info.Destination, file.Time, limit)) {
            ++counter;
            list.push_back(std::move(file.Item));
        }
    }
    status.ShowProgress(TrDefault("Found: ") + WithCount(TrDefault("%u files"), counter));
    if (!relative.empty() && list.size() == folderIndex + 1) {
        list.pop_back();
    }
    std::sort(subfolders.begin(), subfolders.end(),
              [](const Platform::TFindData& a, const Platform::TFindData& b) { return a.Name < b.Name; });
    for (const Platform::TFindData& sub : subfolders) {
        ScanRestoreDir(source, dest, counter, list, limit,
                       relative.empty() ? sub.Name : AddPathDelimiter(relative) + sub.Name, &sub);
    }
}

bool TRestoreRun::EnsureFolder(const std::string& folder)
{
    if (Platform::DirectoryExists(folder)) {
        return true;
    }
    // Remember every level this run makes, so that only those are removed again.
    std::vector<std::string> missing;
    for (std::string f = RemovePathDelimiter(folder); !f.empty() && !Platform::DirectoryExists(f);) {
        missing.push_back(f);
        const std::string parent = ExtractParentDir(f);
        if (parent == f) {
            break;
        }
        f = parent;
    }
    if (Platform::ForceDirectories(folder) != 0) {
        return false;
    }
    createdFolders.insert(missing.begin(), missing.end());
    return true;
}

int TRestoreRun::AskForPassword(const TFileTransferInfo& info, bool retry, bool offerAsItIs)
{
    progress.ShowFile(ItemFile, {}, ShortenPath(info.Destination, 61));
    ProcessMessages();
    const char* format = retry ? TrNoopDefault("The specified password for file:\r\n%s\r\nis invalid! Please retry!")
                               : TrNoopDefault("Restoring file:\r\n%s\r\nrequires a password for decrypting!");
    std::string password = Password;
    const int answer =
        prompts->AskPassword(ProductText + " - " + TrDefault("Restore files from backup"),
                             FormatText(TrDefault(format), ShortenPath(info.Source, 50)), offerAsItIs, password);
    if (answer != MrOk) {
        return answer;
    }
    if (password.empty()) {
        return MrYes; // nothing to decrypt with: the file is left out
    }
    UsePassword(password);
    if (std::find(passwords.begin(), passwords.end(), password) == passwords.end()) {
        passwords.push_back(password);
    }
    return MrOk;
}

void TRestoreRun::UsePassword(const std::string& password)
{
    if (!encryption || Password != password) {
        Password = password;
        encryption = std::make_unique<TEncryption>(Password, BufferSize, 0);
    }
}

void TRestoreRun::ForgetPasswords()
{
    encryption.reset();
    Password.clear();
    passwords.clear();
}

bool TRestoreRun::UseKnownPasswordOf(const std::string& file)
{
    std::vector<std::string> known = passwords;
    if (!Password.empty()) {
        known.insert(known.begin(), Password);
    }
    if (known.empty()) {
        return false;
    }
    const std::unique_ptr<TFileStream> stream = TFileStream::OpenRead(file);
    if (!stream) {
        return false;
    }
    for (const std::string& password : known) {
        if (stream->Seek(0) && BearsVerifierOf(*stream, stream->Size(), password)) {
            UsePassword(password);
            return true;
        }
    }
    return false;
}

TRestoreRun::TPasswordChoice TRestoreRun::ChoosePassword(const TFileTransferInfo& info)
{
    // The user's own ".enc" files ("openssl enc" names them so) are no copies of ours: what
    // no password given decrypts comes back as it is.
    bool retry = !Password.empty() || !passwords.empty();
    for (;;) {
        if (UseKnownPasswordOf(info.Source)) {
            return TPasswordChoice::Decrypt;
        }
        if (quietRun || !prompts) {
            return TPasswordChoice::AsItIs;
        }
        switch (AskForPassword(info, retry, true)) {
        case MrOk:
            retry = true;
            break;
        case MrAsItIs:
            return TPasswordChoice::AsItIs;
        case MrCancel:
            return TPasswordChoice::Cancel;
        default:
            return TPasswordChoice::Skip;
        }
    }
}

std::unique_ptr<TCopyThread> TRestoreRun::MakeWorker(const TFileTransferInfo& info, const TPrepared& prepared)
{
    const std::string folder = ExtractFilePath(info.Destination);
    // The name checks take one of the temporaries' length; the worker makes the real one.
    const std::string tempName = MakeBackupTemporaryName(0);
    TEncryption* crypt = info.Encrypted ? encryption.get() : nullptr;
    std::unique_ptr<TCopyThread> worker;
    if (info.Unpack) {
        auto unzip = std::make_unique<TGUnZipThread>(info.Source, folder, crypt, BufferSize, TThreadPriority::tpNormal);
        unzip->OutputFileName = tempName;
        worker = std::move(unzip);
    } else {
        worker = std::make_unique<TDecryptThread>(info.Source, folder + tempName, crypt, BufferSize,
                                                  TThreadPriority::tpNormal);
    }
    worker->SourceListing = info.Listing;
    worker->SourceListingWithoutStored = true;
    worker->MakeDestination = [folder = prepared.Folder, name = prepared.TempName,
                               mark = RecordWorkIn(*prepared.Folder)] {
        return CreateBackupTemporary(*folder, *name, mark);
    };
    return worker;
}

TStatusCode TRestoreRun::WorkerOperation(const TFileTransferInfo& info) const
{
    if (info.Unpack) {
        return opGUnzip;
    }
    return info.Encrypted ? opDecrypt : opCopy;
}

Platform::TDestFolder* TRestoreRun::EnterDestFolder(const std::string& root, const std::string& folder, bool create,
                                                    std::string* linkPath, std::vector<std::string>* created)
{
    if (!destChain.Top() || destChainRoot != root) {
        destChainRoot = root;
        auto top = Platform::TDestFolder::Open(root);
        if (!top && create && EnsureFolder(root)) {
            top = Platform::TDestFolder::Open(root);
        }
        destChain.Reset(std::move(top));
        if (!destChain.Top()) {
            return nullptr;
        }
    }
    return destChain.Enter(folder, create, linkPath, created);
}

Platform::TDestFolder* TRestoreRun::DestFolderOf(const TFileTransferInfo& info)
{
    const std::string folder = RemovePathDelimiter(ExtractFilePath(info.Destination));
    if (openDestPath == folder) {
        return openDest.get(); // a failure too: it is said once
    }
    if (record && openDest) {
        record->Drop(openDest->Path()); // its files had their turn
    }
    openDestPath = folder;
    openDestFilled = false;
    if (!foldersAhead.empty() && foldersAhead.front().Path == folder) {
        openDest = std::move(foldersAhead.front().Folder);
        foldersAhead.pop_front();
        openDestMadeNow = true;
        openDestBehindLink = false;
        return openDest.get();
    }
    // Entered the long way: what was made ahead is not its own.
    DiscardAhead();
    std::string link;
    std::vector<std::string> created;
    openDest = EnterDestFolder(rootPath.empty() ? folder : rootPath, folder, true, &link, &created)
                   ? destChain.Current()
                   : nullptr;
    createdFolders.insert(created.begin(), created.end());
    // A folder made just now is empty: no link of the user's in it.
    openDestMadeNow = openDest && !created.empty() && created.back() == openDest->Path();
    openDestBehindLink = !openDest && Platform::LastError() == Platform::ErrorStoppedOnSymlink;
    if (openDestBehindLink) {
        LogLinkOnce(link);
    } else if (!openDest) {
        Log(LogErrorPrefix + FormatText(TrDefault("Could not create directory: \"%s\""), folder));
    }
    return openDest.get();
}

bool TRestoreRun::BehindLink(const TFileTransferInfo& info)
{
    const Platform::TDestFolder* folder = DestFolderOf(info);
    if (!folder) {
        return openDestBehindLink;
    }
    if (openDestMadeNow) {
        return false;
    }
    const std::string name = ExtractFileName(info.Destination);
    if (folder->Kind(name) != Platform::TEntryKind::Link) {
        return false;
    }
    LogLinkOnce(folder->PathOf(name));
    return true;
}

void TRestoreRun::LogLinkOnce(const std::string& path)
{
    if (loggedLinks.insert(path).second) {
        Log(LogErrorPrefix + TrDefault("Symbolic link left alone, nothing restored through it: ") + path);
    }
}

void TRestoreRun::BeginTopFolder(const std::string& root)
{
    // What a killed restore was writing when it died, known by its record: a file of the
    // temporaries' pattern that no record names (a user's own, or a backup's leftover
    // restored from a backup of a backup) is the user's, whatever its mark.
    record.reset();
    for (const std::string& path : TidyInterruptedRun(root)) {
        Log(LogNotePrefix + TrDefault("Removed what an interrupted run left: ") + path);
    }
    record = std::make_unique<TWorkRecord>(root);
}

std::string TRestoreRun::RecordWorkIn(const Platform::TDestFolder& folder)
{
    if (!record) {
        return {};
    }
    record->Note(folder.Path(), false);
    return record->TemporaryMark();
}

void TRestoreRun::PrepareFile(const TFileTransferInfo& info, std::shared_ptr<Platform::TDestFolder> dest,
                              TPrepared& prepared)
{
    if (!dest) {
        return;
    }
    prepared.Folder = std::move(dest);
    // An encrypted file's worker waits for its turn: a wrong password before it renews
    // the encryption object.
    if (!info.Encrypted) {
        prepared.Worker = MakeWorker(info, prepared);
    }
}

void TRestoreRun::PrepareAhead(const TTransferList& list, std::size_t index)
{
    // As many as the work pool has threads; the first that must wait for its turn (not
    // brief, or encrypted) ends the row.
    while (ahead.size() < aheadMost && (ahead.empty() || (ahead.back().Worker && ahead.back().Worker->IsStarted()))) {
        const std::size_t next = NextSelectedFile(list, ahead.empty() ? index : ahead.back().Index);
        if (next >= list.size()) {
            return;
        }
        const TFileTransferInfo& nextInfo = list[next].Info;
        if (nextInfo.Encrypted && Password.empty()) {
            return;
        }
        std::shared_ptr<Platform::TDestFolder> folder = FolderAhead(nextInfo);
        if (!folder) {
            return;
        }
        TPrepared& job = ahead.emplace_back();
        job.Index = next;
        PrepareFile(nextInfo, std::move(folder), job);
        if (job.Worker) {
            supervision.StartAhead(*job.Worker);
        }
    }
}

std::shared_ptr<Platform::TDestFolder> TRestoreRun::FolderAhead(const TFileTransferInfo& info)
{
    const std::string path = RemovePathDelimiter(ExtractFilePath(info.Destination));
    if (path == openDestPath) {
        return openDest;
    }
    if (!foldersAhead.empty() && foldersAhead.back().Path == path) {
        return foldersAhead.back().Folder;
    }
    if (rootPath.empty()) {
        return nullptr;
    }
    std::vector<std::string> created;
    Platform::TDestFolder* entered = EnterDestFolder(rootPath, path, true, nullptr, &created);
    createdFolders.insert(created.begin(), created.end());
    // A folder that was there, or could not be entered, is tidied or said in its turn.
    if (!entered || created.empty() || created.back() != entered->Path()) {
        return nullptr;
    }
    foldersAhead.push_back({path, destChain.Current(), std::move(created)});
    return foldersAhead.back().Folder;
}

void TRestoreRun::DiscardPrepared(TPrepared& prepared)
{
    // A worker started ahead may have made its temporary: it is stopped and waited for first.
    if (prepared.Worker) {
        prepared.Worker->CancelAndWait();
    }
    prepared.Worker.reset();
    if (!prepared.TempName->empty()) {
        prepared.Folder->DeleteFile(*prepared.TempName);
        prepared.TempName->clear();
    }
    prepared.Folder.reset();
}

void TRestoreRun::DiscardAhead()
{
    // The last made first: its temporaries go in the order they were made, backwards.
    while (!ahead.empty()) {
        DiscardPrepared(ahead.back());
        ahead.pop_back();
    }
    // Deepest first, as a parent can only go once its children have.
    while (!foldersAhead.empty()) {
        TMadeAhead& made = foldersAhead.back();
        if (record) {
            record->Drop(made.Folder->Path());
        }
        made.Folder.reset();
        for (auto level = made.Created.rbegin(); level != made.Created.rend(); ++level) {
            if (RemoveCreatedFolder(*level)) {
                createdFolders.erase(*level);
            }
        }
        foldersAhead.pop_back();
    }
}

std::size_t TRestoreRun::NextSelectedFile(const TTransferList& list, std::size_t index)
{
    for (std::size_t next = index + 1; next < list.size(); ++next) {
        const TFileTransferInfo& info = list[next].Info;
        if (info.IsFolder() && IsTopFolderRow(list[next])) {
            return list.size();
        }
        if (!info.IsFolder() && info.Selected) {
            return next;
        }
    }
    return list.size();
}

TStatusCode TRestoreRun::RestoreOneFile(const TTransferList& list, std::size_t index)
{
    // The worker writes a temporary file beside the target; only a complete one replaces
    // the user's file, so a cancel, an error or a wrong password never leaves a torso.
    const TFileTransferInfo& info = list[index].Info;
    TPrepared job;
    if (!ahead.empty() && ahead.front().Index == index) {
        job = std::move(ahead.front());
        ahead.pop_front();
    } else {
        DiscardAhead();
        PrepareFile(info, DestFolderOf(info) ? openDest : nullptr, job);
    }
    if (!job.Worker && job.Folder) {
        job.Worker = MakeWorker(info, job);
    }
    if (!job.Worker) {
        const std::string temp = AddPathDelimiter(ExtractFilePath(info.Destination)) + MakeBackupTemporaryName(0);
        return (Platform::PathTooLong(temp) ? ecPathTooLong : ecCreateFile) | WorkerOperation(info);
    }
    supervision.CurrentFileSize = info.Size;
    // The next files of its folder are made ready first, so that brief ones are copied
    // on the work pool while this one is.
    PrepareAhead(list, index);
    const TStatusCode code = supervision.WaitForCopy(std::move(job.Worker));
    const std::string& temp = *job.TempName;
    const std::string name = ExtractFileName(info.Destination);
    if (code == 0 && record) {
        record->GiveWay(*job.Folder, name); // the user's own ".tessaro-work" comes back too
    }
    if (code == 0 && job.Folder->ReplaceFile(temp, name) == 0) {
        return 0;
    }
    if (!temp.empty()) {
        job.Folder->DeleteFile(temp);
    }
    return code != 0 ? code : ecWriteFile | (info.Encrypted ? opDecrypt : opCopy);
}

TStatusCode TRestoreRun::RestoreShown(const TTransferList& list, std::size_t index)
{
    progress.ShowFile(ItemFile, {}, list[index].Info.Source);
    progress.SetAction(pkCopy);
    return RestoreOneFile(list, index);
}

TRestoreRun::TFileResult TRestoreRun::RestoreWithPassword(TTransferList& list, std::size_t index)
{
    const TFileTransferInfo& info = list[index].Info;
    bool retry = false;
    for (;;) {
        if (info.Encrypted && Password.empty()) {
            // A quiet run cannot ask: the file is not restored, and that is an error.
            if (quietRun || !prompts) {
                return {TFate::NoPasswordAsked};
            }
            const int answer = AskForPassword(info, retry, false);
            if (answer == MrCancel) {
                supervision.CancelRun();
            }
            if (answer != MrOk) {
                return {TFate::Skipped};
            }
        }
        if (info.Encrypted && !encryption) {
            encryption = std::make_unique<TEncryption>(Password, BufferSize, 0);
        }
        const TStatusCode code = RestoreShown(list, index);
        if (ErrorNumber(code) == errDecrypt && info.Encrypted && !quietRun && prompts) {
            Password.clear();
            encryption.reset();
            retry = true;
            continue;
        }
        return {code == 0 ? TFate::Restored : TFate::Failed, code};
    }
}

TRestoreRun::TFileResult TRestoreRun::RestoreEncryptedFile(TTransferList& list, std::size_t index)
{
    switch (ChoosePassword(list[index].Info)) {
    case TPasswordChoice::Decrypt:
        break;
    case TPasswordChoice::AsItIs:
        return RestoreAsItIs(list, index);
    case TPasswordChoice::Cancel:
        supervision.CancelRun();
        return {TFate::Skipped};
    case TPasswordChoice::Skip:
        return {TFate::Skipped};
    }
    // Its verifier matched: a code that fails now is damage, not a wrong password.
    const TStatusCode code = RestoreShown(list, index);
    return {code == 0 ? TFate::Restored : TFate::Failed, code};
}

TRestoreRun::TFileResult TRestoreRun::RestoreAsItIs(TTransferList& list, std::size_t index)
{
    TFileTransferInfo& info = list[index].Info;
    info.Encrypted = false;
    info.Destination = ExtractFilePath(info.Destination) + ExtractFileName(info.Source);
    if (BehindLink(info)) {
        return {TFate::Failed};
    }
    // Where the backup holds "x.enc.enc" too, "x.enc" is the name of the user's file that
    // gives back: what no password opens must not take its place.
    if (info.NameTakenByAnother && Platform::FileExists(info.Destination)) {
        return {TFate::HeldByAnother};
    }
    if (!Wanted(info.Destination, UnixOf(info.Listing ? info.Listing->LastWriteTime : 0), ageLimit)) {
        return {TFate::LeftOut};
    }
    const TStatusCode code = RestoreShown(list, index);
    return {code == 0 ? TFate::AsItIs : TFate::Failed, code};
}

void TRestoreRun::CountResult(const TFileTransferInfo& info, const TFileResult& result, TRestoreCounts& counts)
{
    switch (result.Fate) {
    case TFate::AsItIs:
        ++counts.Warnings;
        Log(LogErrorPrefix + TrDefault("Restored as it is, no password given decrypts it: ") + info.Destination);
        [[fallthrough]];
    case TFate::Restored:
        ++counts.Restored;
        NoteFilledFolder();
        if (LogMode >= LogLong) {
            log.WriteLog("    " + info.Destination);
        }
        progress.SetFileProgress(100);
        break;
    case TFate::HeldByAnother:
        ++counts.Warnings;
        Log(LogErrorPrefix + TrDefault("Not restored, no password given decrypts it and a file of its name stands: ") +
            info.Source);
        break;
    case TFate::LeftOut:
        break;
    case TFate::Skipped:
        ++counts.Skipped;
        break;
    case TFate::NoPasswordAsked:
        ++counts.Errors;
        Log(LogErrorPrefix + StatusCodeText(ecDecrypt | opDecrypt) + ": " + info.Destination);
        break;
    case TFate::Failed:
        if (result.Code == 0) {
            ++counts.Errors; // said where it happened
        } else if (ErrorNumber(result.Code) != errTerminated) {
            ++counts.Errors;
            Log(LogErrorPrefix + StatusCodeText(result.Code) + ": " + info.Destination);
        }
        break;
    }
}

void TRestoreRun::RestoreFileList(TTransferList& list, TRestoreCounts& counts)
{
    // Whatever was made ahead and not used goes with the loop.
    struct TDiscard
    {
        TRestoreRun& Run;
        ~TDiscard()
        {
            Run.DiscardAhead();
            Run.record.reset();
            Run.openDest = nullptr;
            Run.openDestPath.clear();
            Run.destChain.Clear();
            Run.destChainRoot.clear();
        }
    } discard{*this};
    roots.clear();
    folderRows.clear();
    filledFolders.clear();
    rootPath.clear();
    aheadMost = TWorkPool::ForCallingThread().Threads();
    const int count = static_cast<int>(list.size());
    const std::string restoredText = TrDefault("was restored"); // looked up once, not per file
    for (int i = 0; i < count; ++i) {
        const TTransferItem& item = list[static_cast<std::size_t>(i)];
        TFileTransferInfo& info = list[static_cast<std::size_t>(i)].Info;
        if (info.IsFolder()) {
            // A top row ("..\" marks the others) starts the folders entered from it; each
            // folder is made when its first file goes in.
            if (IsTopFolderRow(item)) {
                rootPath = info.Destination;
                roots.insert(rootPath);
                // The record lies where the files go, not in the top folder: restored to the
                // origin, that is the root of a drive.
                const std::string files = FolderOfItsFiles(list, static_cast<std::size_t>(i));
                BeginTopFolder(files.size() > AddPathDelimiter(rootPath).size() ? RemovePathDelimiter(files)
                                                                                : rootPath);
            }
            folderRows.push_back({rootPath, info.Destination, info.Listing});
            continue;
        }
        if (!info.Selected) {
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(i);
        const TFileResult result = BehindLink(info)                 ? TFileResult{TFate::Failed}
                                   : info.Encrypted && !info.Unpack ? RestoreEncryptedFile(list, index)
                                                                    : RestoreWithPassword(list, index);
        CountResult(info, result, counts);
        if (Cancelled()) {
            return;
        }
        progress.ShowFile(ItemFile, restoredText, info.Source);
        progress.SetFileProgress(0);
        progress.SetTotalProgress(std::lround(100.0 / count * i));
        ProcessMessagesWhenDue();
    }
    // The folders are entered anew from here on: nothing made ahead may stay behind.
    DiscardAhead();
    record.reset();
    openDest = nullptr;
    openDestPath.clear();
    RemoveCreatedEmptyFolders();
    StampFolderTimes();
}

void TRestoreRun::NoteFilledFolder()
{
    if (!openDestFilled) {
        openDestFilled = true;
        filledFolders.insert(openDestPath);
    }
}

bool TRestoreRun::HoldsRestoredFile(const std::string& folder) const
{
    if (filledFolders.count(folder) != 0) {
        return true;
    }
    // The names below the folder follow one another in the sorted set.
    const std::string below = AddPathDelimiter(folder);
    const auto next = filledFolders.lower_bound(below);
    return next != filledFolders.end() && next->rfind(below, 0) == 0;
}

void TRestoreRun::StampFolderTimes()
{
    for (const TFolderRow& row : folderRows) {
        if (!row.Listing) {
            continue;
        }
        if (Platform::TDestFolder* folder = EnterDestFolder(row.Root, row.Folder, false)) {
            folder->SetTimes(nullptr, &row.Listing->LastWriteTime);
        }
    }
}

void TRestoreRun::RemoveCreatedEmptyFolders()
{
    // Deepest first: a parent can only be empty once its children are gone.
    std::vector<std::string> folders(createdFolders.begin(), createdFolders.end());
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        if (Cancelled()) {
            return;
        }
        // A folder a file went into (or into a folder below it) is not empty.
        if (!HoldsRestoredFile(folder) && RemoveCreatedFolder(folder)) {
            createdFolders.erase(folder);
        }
    }
}

bool TRestoreRun::RemoveCreatedFolder(const std::string& folder)
{
    // Below a top folder it goes from its parent entered without links; the levels made
    // up to a top folder are on the way the user chose.
    for (const std::string& root : roots) {
        if (folder.rfind(AddPathDelimiter(root), 0) == 0) {
            Platform::TDestFolder* parent = EnterDestFolder(root, RemovePathDelimiter(ExtractFilePath(folder)), false);
            if (!parent || parent->RemoveDir(ExtractFileName(folder)) != 0) {
                return false;
            }
            destChain.CloseBelowTop(); // it may have held the folder just removed
            return true;
        }
    }
    return Platform::RemoveDir(folder) == 0;
}

void TRestoreRun::ProgressMessage(int message, int wParam)
{
    if (message == UM_PAUSE || message == UM_CANCEL) {
        supervision.ProgressMessage(message, wParam);
    }
}

int TRestoreRun::RunRestore(const std::string& sourceText, const std::string& dest, bool origin, bool interactive,
                            bool quiet, int closeDelay)
{
    quietRun = quiet;
    scanErrors.clear();
    supervision.ResetCancel();
    createdFolders.clear();
    loggedLinks.clear();
    std::string source = sourceText;
    // A folder that is not there would only show as an empty list.
    if (!ResolveVolume(source, quiet) || !Platform::DirectoryExists(source)) {
        const std::string text = FormatText(TrDefault("Could not find directory: \"%s\""), ShownFolderText(source));
        Log(LogErrorPrefix + text);
        if (!quiet) {
            ErrorDialog({}, text);
        }
        return RestoreFailed;
    }
    // The folder written in is the run's alone from the scan on: its files decide what is restored.
    const std::string originOfSource = origin ? OriginOfBackupFolder(source) : std::string();
    const std::string written = origin ? originOfSource : dest;
    std::string waitNote;
    std::unique_ptr<Platform::TFolderLock> lock;
    if (!written.empty()) {
        // A folder not made yet is made for the lock: another run may make and fill it meanwhile.
        std::string lockFailed;
        lock = LockRunFolder(
            std::make_unique<Platform::TFolderLock>(written, true), [this] { return Cancelled(); },
            [&] { waitNote = LogNotePrefix + WaitingForRunText(written); }, &lockFailed);
        if (!lock) {
            if (!lockFailed.empty()) {
                Log(LogErrorPrefix + lockFailed);
            }
            return RestoreFailed;
        }
    }
    const int64_t limit = AgeLimit(Options.AgeMode, Options.Date);
    ageLimit = limit;
    const std::string ageText = AgeText(Options.AgeMode, Options.Date);
    const int delay = quiet ? -closeDelay - (closeDelay == 0 ? 1 : 0) : interactive ? 0 : closeDelay;
    if (!quiet) {
        ShowStatusWindow(TrDefault("Restore files"), TrDefault("Scanning directories"), 5, true);
    }
    TTransferList list;
    int counter = 0;
    if (origin && !originOfSource.empty()) {
        ScanRestoreDir(source, originOfSource, counter, list, limit, {});
    } else if (origin) {
        for (const TDriveFolder& drive : DriveFoldersIn(source, false, [this] { return status.Cancelled(); })) {
            ScanRestoreDir(drive.Folder, drive.Origin, counter, list, limit, {});
        }
    } else {
        ScanRestoreDir(source, dest, counter, list, limit, {});
    }
    if (!quiet) {
        const bool scanCancelled = status.Cancelled();
        HideStatusWindow();
        if (scanCancelled) {
            return RestoreFailed;
        }
    }
    const std::string destText = origin ? TrDefault("to origin") : TrDefault("to: ") + ShortenPath(dest, 40);
    if (interactive) {
        TConfirmRequest request{TConfirmMode::Restore,
                                source,
                                counter,
                                FormatText(TrDefault("Mode: %s"), OverwriteText(Options.Overwrite)),
                                FormatText(TrDefault("Age: %s"), ageText),
                                FormatText(TrDefault("Filter: %s"), RestoreFilterText(Options)),
                                destText};
        if (!ConfirmFiles(request, list)) {
            return RestoreFailed;
        }
    }
    if (!origin && !EnsureFolder(dest)) {
        const std::string text = FormatText(TrDefault("Could not create directory: \"%s\""), dest);
        // Logged also where a box shows it: a batch run's error output names it.
        Log(LogErrorPrefix + text);
        if (!quiet) {
            ErrorDialog({}, text);
        }
        return RestoreFailed;
    }
    if (LogMode > 0) {
        log.WriteLogHeader(TrDefault(" - Restoring"));
        std::string start = LogStatusPrefix + TrDefault("Start") + ": " + DateTimeToStr(Now());
        if (TaskLoaded && !TaskFileName.empty()) {
            start += " - " + TrDefault("Restore task: ") + ExtractFileName(TaskFileName);
        }
        log.WriteLog(start);
        log.WriteLog("  " + TrDefault("from: ") + source);
        log.WriteLog(origin ? "  " + TrDefault("to origin") + ":" : "  " + TrDefault("to: ") + dest);
    }
    if (!waitNote.empty()) {
        Log(waitNote);
    }
    for (const std::string& line : scanErrors) {
        Log(line);
    }
    progress.Start(this, ProductText + " - " + TrDefault("Restoring"), origin ? TrDefault("to origin") : dest, delay);
    TRestoreCounts counts;
    counts.Errors = static_cast<int>(scanErrors.size());
    RestoreFileList(list, counts);
    const std::string copied = CopiedText(counts.Restored);
    std::string statusText;
    int outcome = RestoreOk;
    if (counts.Errors > 0) {
        statusText = WithCount(TrDefault("%u error(s) on restore"), counts.Errors);
        progress.Finish(FinishWarnings, TrDefault("Restore completed"), statusText + " - " + copied, ColorRed, delay);
        outcome = RestoreFailed;
    } else if (Cancelled()) {
        statusText = TrDefault("Cancelled by user");
        progress.Finish(FinishCancelled, TrDefault("Restore completed"), statusText, ColorRed, -1);
        outcome = RestoreFailed;
    } else if (counts.Warnings > 0) {
        statusText = WithCount(TrDefault("%u warning(s) on restore"), counts.Warnings);
        progress.Finish(FinishWarnings, TrDefault("Restore completed"), statusText + " - " + copied, ColorRed, delay);
        outcome = counts.Skipped > 0 ? RestoreFailed : RestoreWarnings;
    } else {
        statusText = TrDefault("OK");
        progress.Finish(FinishOk, TrDefault("Restore completed"), copied, ColorBlue, delay);
        outcome = counts.Skipped > 0 ? RestoreFailed : RestoreOk;
    }
    const bool ok = outcome == RestoreOk;
    log.WriteEndLine(LogStatusPrefix + TrDefault("End") + ": " + DateTimeToStr(Now()), ok, LogMode > 0);
    log.WriteEndLine("  Status: " + statusText + " (" + copied + ")", ok, LogMode > 0);
    Log("");
    return outcome;
}

int TRestoreRun::AutoRestore(const std::string& taskList, int logMode, bool quiet, int closeDelay)
{
    LogMode = logMode;
    ForgetPasswords();
    int worst = RestoreOk;
    std::string rest = taskList;
    while (!rest.empty()) {
        const std::string item = TrimText(ReadNextItem(rest, ','));
        if (item.empty()) {
            continue;
        }
        // After a stop signal the batch ends with the run it cancelled.
        if (Platform::StopRequested()) {
            worst = RestoreFailed;
            break;
        }
        const std::string file = ExpandFileNameDefaults(ExpandPlaceholders(true, item), TaskDir, "rsj");
        // A task that cannot be read has not run: the batch must not end as if it had.
        const char* refused = !Platform::FileExists(file) ? TrNoopDefault("Restore task file not found: %s")
                              : !LoadTask(file)           ? TrNoopDefault("Not a restore task file: %s")
                                                          : nullptr;
        if (refused) {
            ReportRefusedJob(log, LogMode, TrDefault(" - Restoring"), FormatText(TrDefault(refused), file));
            worst = RestoreFailed;
            continue;
        }
        if (Options.FtpBackup) {
            continue;
        }
        if (!FullFolderText(Options.SourceDir) || Options.DestDir.empty() ||
            (!Options.Origin && !FullFolderText(Options.DestDir))) {
            ReportRefusedJob(log, LogMode, TrDefault(" - Restoring"),
                             UnvalidJobText(TrDefault("Restore task: "), file));
            worst = RestoreFailed;
            continue;
        }
        worst =
            std::max(worst, RunRestore(Options.SourceDir, Options.DestDir, Options.Origin, false, quiet, closeDelay));
    }
    EndSession();
    RestoreOwnSettings();
    return worst;
}

void TRestoreRun::RememberOwnSettings()
{
    own.Remember(Options, TaskLoaded);
}

void TRestoreRun::RestoreOwnSettings()
{
    own.PutBack(Options);
    TaskLoaded = false;
}

bool TRestoreRun::LoadTask(const std::string& file)
{
    RememberOwnSettings();
    if (!LoadRestoreTask(file, Options, Ftp)) {
        return false;
    }
    TaskFileName = file;
    TaskLoaded = true;
    return true;
}

int TRestoreRun::SaveTask(const std::string& file)
{
    const int error = SaveRestoreTask(file, Options, Ftp, ProductText, FileVersion);
    if (error == 0) {
        TaskFileName = file;
    }
    return error;
}

void TRestoreRun::LoadFromIni(const std::string& settingsFile, const std::string& fallbackFile)
{
    if (SettingsFile.empty() && (!settingsFile.empty() || !fallbackFile.empty())) {
        SettingsFile = settingsFile.empty() ? fallbackFile : settingsFile;
        if (const std::string source = JobSettingsSource(settingsFile, fallbackFile); !source.empty()) {
            const TIniFile ini(source);
            ReadRestoreSettings(ini, Options);
            ReadRestoreHistories(ini, SourceHistory, DestHistory);
        }
    }
    Options.SourceDir = SourceHistory.empty() ? Options.SourceDir : SourceHistory.front();
    Options.DestDir = DestHistory.empty() ? Options.DestDir : DestHistory.front();
    Options.Origin = false;
    own.Forget();
    TaskLoaded = false;
}

void TRestoreRun::WriteToIni()
{
    if (SettingsFile.empty()) {
        return;
    }
    // What a loaded task set is not the user's own choice.
    RestoreOwnSettings();
    TIniFile ini(SettingsFile);
    WriteRestoreSettings(ini, Options);
    WriteRestoreHistories(ini, SourceHistory, DestHistory);
    ini.UpdateFile();
}
