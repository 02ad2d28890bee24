#pragma once

// The origin folders of a clean-up that synchronises with the origin: how the folder a
// folder of the backup came from stands, judged from the top of the backup down.
//
// - Present: there, readable and holding entries; its files are compared.
// - Away: a drive or share that is not there (unplugged, not mounted), and everything
//   below it; nothing of it is compared. That is an origin folder that is empty or
//   unreadable (the mount folder an unplugged stick leaves), a mount point of the fstab on
//   which nothing is mounted now (whatever was written into it meanwhile), and a missing
//   folder that is a place where drives are mounted, a link that leads nowhere, or whose
//   folder above holds nothing else that was backed up (a source missing as a whole).
// - Deleted: a missing folder whose folder above is present and holds other entries that
//   were backed up: the user deleted (or renamed) it, at any depth, whatever the folders
//   above it hold. Its files, and those below it, are all missing.
//
//   OriginThere, ListOrigin, TOriginLevel, TBackupEntries, TOriginJudge

#include "platform/MountInfo.h"

#include <string>
#include <vector>

class TOriginNames;

// An origin folder that can be read and holds at least one entry: an unmounted stick or
// share often leaves its empty mount folder behind.
bool OriginThere(const std::string& origin);

// The names of an origin folder's files and folders (the same object may take both); false
// when what it holds cannot be told (a missing folder holds nothing).
bool ListOrigin(const std::string& folder, TOriginNames& files, TOriginNames& folders);

enum class TOriginState
{
    Present,
    Deleted,
    Away
};

struct TOriginLevel
{
    std::string Folder; // the origin folder, Windows text
    TOriginState State = TOriginState::Present;
    std::string AwayFolder; // Away: the outermost folder on the way that is away, which names it
    // The root of a drive: the backup holds the task's sources of that drive side by side in
    // its drive folder, so its folders are no branches of one source.
    bool DriveRoot = false;
};

// The names a folder of the backup holds: its files (copies and kept versions) and folders.
struct TBackupEntries
{
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
};

class TOriginJudge
{
public:
    // The origin folder a scan starts in.
    TOriginLevel Root(const std::string& origin) const;
    // The origin folder of the subfolder name of a backup folder that holds entries and came
    // from parent.
    TOriginLevel Below(const TOriginLevel& parent, const std::string& name, const TBackupEntries& entries) const;

private:
    bool UnmountedPoint(const std::string& folder) const;
    bool MountPlace(const std::string& folder) const;

    Platform::TMountPlaces places;
};
