/*
 * Judges each origin folder of a clean-up from the top of the backup down. Root rates the folder a
 * scan starts in, and Below derives each subfolder's level from its parent's, so a state other
 * than Present passes down unchanged. An existing folder is Present only when it holds entries and
 * is no empty fstab mount point. A missing one is Deleted only when its parent still holds
 * something else that was backed up, which HoldsOtherBackedUp checks through ListOrigin.
 */
#include "restore/CleanUpOrigins.h"

#include "foundation/PathUtils.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "restore/CleanUp.h"
#include "tasks/BackupNames.h"

#include <algorithm>

namespace {

// Only these two errors mean the folder is not there; any other failure means its content is
// unknown.
bool IsMissingError(int error)
{
    return error == Platform::ErrorFileNotFound || error == Platform::ErrorPathNotFound;
}

std::string JoinOrigin(const std::string& folder, const std::string& name)
{
    // Trimming before adding the delimiter gives one separator for both "C:\" and "C:\Data".
    return AddPathDelimiter(RemovePathDelimiter(folder)) + name;
}

bool IsDriveRoot(const std::string& folder)
{
    const std::string path = RemovePathDelimiter(folder);
    // Only a bare drive such as "C:" equals its own drive part, and an empty path never counts.
    return !path.empty() && Platform::ExtractFileDrive(path) == path;
}

TOriginLevel AwayAt(TOriginLevel level)
{
    level.State = TOriginState::Away;
    // Below copies the parent's level, so every folder beneath keeps this outermost AwayFolder.
    level.AwayFolder = level.Folder;
    return level;
}

// Whether the origin folder still holds something else the backup folder holds a copy of:
// then the one missing there was taken away by the user, not by a drive that went.
bool HoldsOtherBackedUp(const std::string& origin, const TBackupEntries& backup, const std::string& missing)
{
    TOriginNames files;
    TOriginNames folders;
    // A parent that cannot be listed counts as holding nothing else, so the missing folder is
    // judged away and its copies are kept.
    if (!ListOrigin(origin, files, folders)) {
        return false;
    }
    return std::any_of(backup.Files.begin(), backup.Files.end(),
                       [&](const std::string& name) { return files.HasOriginOf(name); }) ||
           std::any_of(backup.Folders.begin(), backup.Folders.end(),
                       [&](const std::string& name) { return name != missing && folders.CopiedAs(name); });
}

} // namespace

bool OriginThere(const std::string& origin)
{
    return Platform::DirectoryExists(origin) && FolderHoldsEntries(origin);
}

bool ListOrigin(const std::string& folder, TOriginNames& files, TOriginNames& folders)
{
    Platform::TSearchRec rec;
    const int result = Platform::FindFirst(AddPathDelimiter(folder) + "*", faAnyFile, rec);
    if (result != 0) {
        // A missing folder or an empty listing is known to hold nothing and returns true; other
        // errors return false.
        return IsMissingError(result) || result == Platform::ErrorNoMoreFiles;
    }
    do {
        ((rec.Attr & faDirectory) != 0 ? folders : files).Add(rec.Name);
    } while (Platform::FindNext(rec) == 0);
    Platform::FindClose(rec);
    return true;
}

TOriginLevel TOriginJudge::Root(const std::string& origin) const
{
    TOriginLevel level;
    level.Folder = origin;
    level.DriveRoot = IsDriveRoot(origin);
    return OriginThere(origin) && !UnmountedPoint(origin) ? level : AwayAt(level);
}

TOriginLevel TOriginJudge::Below(const TOriginLevel& parent, const std::string& name,
                                 const TBackupEntries& entries) const
{
    TOriginLevel level = parent;
    level.Folder = JoinOrigin(parent.Folder, name);
    level.DriveRoot = false;
    // Nothing is checked below a folder that is already away or deleted.
    if (parent.State != TOriginState::Present) {
        return level; // away or deleted with the folder above
    }
    if (Platform::DirectoryExists(level.Folder)) {
        return OriginThere(level.Folder) && !UnmountedPoint(level.Folder) ? level : AwayAt(level);
    }
    if (MountPlace(level.Folder) || Platform::DanglingLink(level.Folder) ||
        !HoldsOtherBackedUp(parent.Folder, entries, name)) {
        return AwayAt(level);
    }
    level.State = TOriginState::Deleted;
    return level;
}

bool TOriginJudge::UnmountedPoint(const std::string& folder) const
{
    const std::optional<std::string> host = Platform::WinToHost(folder);
    return host && places.IsUnmountedPoint(*host);
}

bool TOriginJudge::MountPlace(const std::string& folder) const
{
    const std::optional<std::string> host = Platform::WinToHost(folder);
    return host && places.IsMountPlace(*host);
}
