#pragma once

// Mounts of this process (/proc/self/mountinfo) and what Windows would call their drive type.
//   ParseMountInfo, ReadMounts, MountHolding, MountDriveType, MountVolumeLabel,
//   ShareOfMount, GvfsShareOfPath, FstabMountPoints, CanonicalFolder, TMountPlaces

#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct TMount
{
    unsigned Major = 0;
    unsigned Minor = 0;
    std::string MountPoint;
    std::string FsType;
    std::string Source;
};

std::vector<TMount> ParseMountInfo(const std::string& text);
// The mount table now. TESSARO_MOUNTINFO (a file of mountinfo lines) stands in for it.
std::vector<TMount> ReadMounts();

// The mount whose mount point is the longest prefix of an absolute host path.
std::optional<TMount> MountHolding(const std::vector<TMount>& mounts, const std::string& hostPath);

int MountDriveType(const TMount& mount);
// From /dev/disk/by-label, else from a desktop mount point /media/<user>/<label>.
std::string MountVolumeLabel(const TMount& mount, const std::string& byLabelDir = "/dev/disk/by-label");

// "\\server\share" of a cifs/smb3 mount of //server/share; empty for other mounts.
std::string ShareOfMount(const TMount& mount);

// For a host path inside a gvfs smb-share folder: the share as "\\server\share" and
// the host folder of the share.
struct TGvfsShare
{
    std::string Share;
    std::string HostDir;
};
std::optional<TGvfsShare> GvfsShareOfPath(const std::string& hostPath);

// The gvfs folders that may hold smb-share mounts of this user.
std::vector<std::string> GvfsRoots();

// The mount points an fstab text names (its second fields, "\040" and the like decoded).
std::vector<std::string> FstabMountPoints(const std::string& text);

// The folder a host path names, as the mount table writes it: "//" and "/./" folded, ".."
// and the links of the folders above it resolved. The last name is kept as it is, so that
// nothing on a mounted drive (or a share that does not answer) is asked for.
std::string CanonicalFolder(const std::string& hostPath);

// Where drives are mounted, read once: the mount points /etc/fstab names, the folders
// where the desktop mounts drives (/media/<user>, /run/media/<user>, /mnt) and what is
// mounted now. Folders are compared as the folders they name (CanonicalFolder), however
// they are written. TESSARO_FSTAB (a file) and TESSARO_MOUNT_ROOTS (folders separated by
// ":", "*" for any one name) stand in for the fstab and the desktop's folders.
class TMountPlaces
{
public:
    TMountPlaces();
    // Where a drive is mounted when it is plugged in: a mount point of the fstab, or a
    // folder right inside one of the desktop's. Such a folder is removed while its drive
    // is away.
    bool IsMountPlace(const std::string& hostFolder) const;
    // A mount point of the fstab on which nothing is mounted now: what it holds is not
    // the drive's, whatever was written there while the drive was away.
    bool IsUnmountedPoint(const std::string& hostFolder) const;

private:
    std::vector<std::string> fstabPoints;
    std::vector<std::string> unmountedPoints;
    std::vector<std::string> mountRoots;
};

} // namespace Platform
