/*
 * Reads the mount table of this process and the fstab, and answers questions about host paths:
 * which mount holds a path, what drive type and volume label a mount has, which SMB share a cifs
 * mount or a gvfs folder stands for, and whether a folder is where drives get mounted.
 * ParseMountInfo turns mountinfo lines into TMount records, which MountHolding, MountDriveType,
 * MountVolumeLabel and ShareOfMount then consult; GvfsShareOfPath works from the path alone.
 * TMountPlaces reads the mount table, the fstab and the desktop's mount roots once, in its
 * constructor, and brings each folder to one written form so that its queries compare plain
 * strings. TESSARO_MOUNTINFO, TESSARO_FSTAB and TESSARO_MOUNT_ROOTS replace the system's files and
 * folders.
 */
#include "platform/MountInfo.h"

#include "platform/FileAttr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Platform {

namespace {

// Replaces escapes of the form <lead><digits> (digits in the given base) by their byte.
std::string Unescape(const std::string& text, const std::string& lead, std::size_t digits, int base)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length check keeps substr in range, so a lead near the end, such as a trailing
        // backslash, is copied as written. Example: "a\040b" with lead "\", 3 digits and base 8:
        // at i=1 the code "040" is all octal, so it becomes byte 32 (a blank).
        if (text.compare(i, lead.size(), lead) == 0 && i + lead.size() + digits <= text.size()) {
            const std::string code = text.substr(i + lead.size(), digits);
            const char* allowed = base == 8 ? "01234567" : "0123456789abcdefABCDEF";
            // Only a full run of valid digits is decoded; "\09x" has a non-octal digit and stays
            // as written.
            if (code.find_first_not_of(allowed) == std::string::npos) {
                out += static_cast<char>(std::strtol(code.c_str(), nullptr, base));
                // One less than the escape's length, because the loop's ++i adds the last step; in
                // the "a\040b" example i goes from 1 to 4, then 5 lands on 'b'.
                i += lead.size() + digits - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// mountinfo writes blanks, tabs and backslashes as \ooo.
std::string UnescapeOctal(const std::string& text)
{
    return Unescape(text, "\\", 3, 8);
}

// /dev/disk/by-label writes unsafe characters as \xHH.
std::string UnescapeHex(const std::string& text)
{
    return Unescape(text, "\\x", 2, 16);
}

// gvfs folder names write characters as %HH.
std::string UnescapePercent(const std::string& text)
{
    return Unescape(text, "%", 2, 16);
}

bool IsPathPrefix(const std::string& prefix, const std::string& path)
{
    // The root is a prefix of every absolute path. The general rule below would want path[1] to be
    // '/' and would reject "/home" for the prefix "/".
    if (prefix == "/") {
        return !path.empty() && path[0] == '/';
    }
    // The prefix must end on a name boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/b", but not
    // "/mnt/ab".
    return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

std::string ReadSmallFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string. The callers read that as "nothing
    // there": no removable flag, no mounts, no fstab points.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string EnvironmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // An unset variable and an empty one both take the fallback.
    return value && *value ? value : fallback;
}

bool IsOneOf(const std::string& value, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (value == name) {
            return true;
        }
    }
    return false;
}

bool BlockDeviceIsRemovable(unsigned major, unsigned minor)
{
    // The sysfs entry for major:minor is a link. realpath resolves it, so the climb below walks
    // the real device folders.
    const std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char* real = realpath(dev.c_str(), nullptr);
    if (!real) {
        return false;
    }
    std::string path = real;
    std::free(real);
    // A partition's own folder has no "removable" file; its disk is the parent folder.
    for (int level = 0; level < 2 && path.size() > 1; ++level) {
        const std::string flag = ReadSmallFile(path + "/removable");
        if (!flag.empty()) {
            // The file holds "0" or "1" followed by a newline; only the first character is looked
            // at.
            return flag[0] == '1';
        }
        path = path.substr(0, path.rfind('/'));
    }
    return false;
}

// Desktop automounters name the mount point after the label: /media/anna/STICK.
std::string LabelFromMediaFolder(const TMount& mount)
{
    // Example: "/media/user/STICK" leaves "user/STICK", which has one slash, so the label is
    // "STICK". "/media/STICK" (no slash) and deeper paths give no label.
    for (const char* base : {"/media/", "/run/media/"}) {
        const std::string prefix = base;
        if (mount.MountPoint.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string rest = mount.MountPoint.substr(prefix.size());
        const auto slash = rest.find('/');
        if (slash != std::string::npos && rest.find('/', slash + 1) == std::string::npos) {
            return rest.substr(slash + 1);
        }
    }
    return {};
}

} // namespace

std::vector<TMount> ParseMountInfo(const std::string& text)
{
    std::vector<TMount> mounts;
    std::istringstream lines(text);
    std::string line;
    // Each line holds, in order: the mount id, the parent id, major:minor, the root, the mount
    // point, the options, then optional fields ended by "-", then the file system type and the
    // source.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, point, options, field;
        // Lines with fewer than six fields are skipped.
        if (!(fields >> id >> parent >> devno >> root >> point >> options)) {
            continue;
        }
        // Skips the optional fields. When a line has no "-", this reads to the end of the line,
        // the read below fails, and the line is dropped.
        while (fields >> field && field != "-") {
        }
        TMount mount;
        if (!(fields >> mount.FsType >> mount.Source)) {
            continue;
        }
        // A device number without a colon drops the line.
        const auto colon = devno.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // strtoul stops at the colon, so only the major number is read here. The minor number is
        // parsed from the text after the colon.
        mount.Major = static_cast<unsigned>(std::strtoul(devno.c_str(), nullptr, 10));
        mount.Minor = static_cast<unsigned>(std::strtoul(devno.c_str() + colon + 1, nullptr, 10));
        mount.MountPoint = UnescapeOctal(point);
        mount.Source = UnescapeOctal(mount.Source);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<TMount> ReadMounts()
{
    // With TESSARO_MOUNTINFO unset or empty, the process's own mount table is read.
    return ParseMountInfo(ReadSmallFile(EnvironmentOr("TESSARO_MOUNTINFO", "/proc/self/mountinfo")));
}

std::optional<TMount> MountHolding(const std::vector<TMount>& mounts, const std::string& hostPath)
{
    std::optional<TMount> best;
    for (const TMount& mount : mounts) {
        // Later lines mount over earlier ones at the same point, so ">=" keeps the visible one.
        if (IsPathPrefix(mount.MountPoint, hostPath) && (!best || mount.MountPoint.size() >= best->MountPoint.size())) {
            best = mount;
        }
    }
    return best;
}

int MountDriveType(const TMount& mount)
{
    const std::string& fs = mount.FsType;
    // Network and remote FUSE file systems are checked first, so they are reported as remote
    // before the block-device test is tried.
    if (IsOneOf(fs, {"cifs", "smb3", "smbfs", "nfs", "nfs4", "ceph", "afs", "ncpfs", "davfs", "fuse.sshfs",
                     "fuse.gvfsd-fuse", "9p", "glusterfs", "fuse.rclone"})) {
        return DriveRemote;
    }
    if (IsOneOf(fs, {"tmpfs", "ramfs"})) {
        return DriveRamdisk;
    }
    if (IsOneOf(fs, {"iso9660", "udf"})) {
        return DriveCdrom;
    }
    // Major 0 marks a mount without a real block device, such as tmpfs or FUSE. Such a mount has
    // no sysfs entry to ask, so it counts as fixed.
    if (mount.Major != 0 && BlockDeviceIsRemovable(mount.Major, mount.Minor)) {
        return DriveRemovable;
    }
    return DriveFixed;
}

std::string MountVolumeLabel(const TMount& mount, const std::string& byLabelDir)
{
    // Without a block device there is no by-label entry to match. The function also returns before
    // the media-folder fallback, so such mounts never get a label.
    if (mount.Major == 0) {
        return {};
    }
    // The by-label entries are links. stat follows each one to its block device, and that device's
    // st_rdev is compared with the mount's number.
    const dev_t wanted = makedev(mount.Major, mount.Minor);
    if (DIR* dir = opendir(byLabelDir.c_str())) {
        std::string label;
        while (dirent* entry = readdir(dir)) {
            struct stat st = {};
            const std::string path = byLabelDir + "/" + entry->d_name;
            // Names starting with '.' are skipped, which covers "." and "..".
            if (entry->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
                st.st_rdev == wanted) {
                label = UnescapeHex(entry->d_name);
                break;
            }
        }
        closedir(dir);
        if (!label.empty()) {
            return label;
        }
    }
    // Reached when the by-label folder is missing or no entry matches the device.
    return LabelFromMediaFolder(mount);
}

std::string ShareOfMount(const TMount& mount)
{
    if (!IsOneOf(mount.FsType, {"cifs", "smb3", "smbfs"})) {
        return {};
    }
    const std::string& src = mount.Source;
    // "//a/b" is the shortest source that has both a server and a share: 5 characters.
    if (src.size() < 5 || src.compare(0, 2, "//") != 0) {
        return {};
    }
    const auto slash = src.find('/', 2);
    // There must be at least one character after the slash that ends the server name.
    if (slash == std::string::npos || slash + 1 >= src.size()) {
        return {};
    }
    // Example: "//srv/data/sub/" becomes "\\srv\data/sub/". Its slashes are then turned into
    // backslashes, giving "\\srv\data\sub\", and the trailing backslash is trimmed to give
    // "\\srv\data\sub".
    std::string share = "\\\\" + src.substr(2, slash - 2) + "\\" + src.substr(slash + 1);
    for (char& c : share) {
        if (c == '/') {
            c = '\\';
        }
    }
    // The size check keeps the leading "\\" from being trimmed.
    while (share.size() > 2 && share.back() == '\\') {
        share.pop_back();
    }
    return share;
}

std::vector<std::string> GvfsRoots()
{
    std::vector<std::string> roots;
    // The runtime folder comes first when it is set. The per-uid folder is added after it unless
    // it is the same path, so the result holds one or two roots.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        roots.push_back(std::string(runtime) + "/gvfs");
    }
    const std::string byUid = "/run/user/" + std::to_string(getuid()) + "/gvfs";
    if (roots.empty() || roots[0] != byUid) {
        roots.push_back(byUid);
    }
    return roots;
}

std::optional<TGvfsShare> GvfsShareOfPath(const std::string& hostPath)
{
    for (const std::string& root : GvfsRoots()) {
        // The path must lie strictly inside the root, with at least one character after the
        // separator.
        if (!IsPathPrefix(root, hostPath) || hostPath.size() <= root.size() + 1) {
            continue;
        }
        const std::size_t start = root.size() + 1;
        const std::size_t end = hostPath.find('/', start);
        // Only the first name below the root is taken: the gvfs mount folder itself.
        const std::string folder = hostPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "smb-share:" is 10 characters long; the key list follows it.
        if (folder.compare(0, 10, "smb-share:") != 0) {
            continue;
        }
        std::string server, share;
        std::istringstream keys(folder.substr(10));
        std::string pair;
        // The keys are comma-separated key=value pairs, and unknown keys are ignored. Example:
        // "smb-share:server=srv,share=data" gives "\\srv\data", with HostDir set to the root plus
        // "/smb-share:server=srv,share=data". Values are percent-decoded.
        while (std::getline(keys, pair, ',')) {
            const auto eq = pair.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            const std::string key = pair.substr(0, eq);
            if (key == "server") {
                server = UnescapePercent(pair.substr(eq + 1));
            } else if (key == "share") {
                share = UnescapePercent(pair.substr(eq + 1));
            }
        }
        // A folder without both a server and a share is passed over, and the next root is tried.
        if (!server.empty() && !share.empty()) {
            std::string unc = "\\\\";
            unc.append(server).append("\\").append(share);
            return TGvfsShare{std::move(unc), std::string(root).append("/").append(folder)};
        }
    }
    return std::nullopt;
}

std::vector<std::string> FstabMountPoints(const std::string& text)
{
    std::vector<std::string> points;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point;
        // A successful read leaves device non-empty, so device[0] is valid. Lines whose first
        // field starts with '#' are comments. Blank lines fail the read.
        if (fields >> device >> point && device[0] != '#') {
            std::string decoded = UnescapeOctal(point);
            // Trailing slashes are trimmed so that "/mnt/a/" compares equal to "/mnt/a", but "/"
            // itself is kept.
            while (decoded.size() > 1 && decoded.back() == '/') {
                decoded.pop_back();
            }
            points.push_back(std::move(decoded));
        }
    }
    return points;
}

namespace {

// The names of a path, without the empty ones of "//" and the "." of "/./".
std::vector<std::string> PathNames(const std::string& path)
{
    std::vector<std::string> names;
    std::istringstream parts(path);
    std::string name;
    // Example: "/mnt//./a/" gives {"mnt", "a"}. ".." is kept here; ChildFolder folds it later.
    while (std::getline(parts, name, '/')) {
        if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::string ParentFolder(const std::string& folder)
{
    const std::size_t cut = folder.rfind('/');
    // "/mnt" and "/" both give "/", because a cut at position 0 or no slash at all means the root.
    return cut == std::string::npos || cut == 0 ? "/" : folder.substr(0, cut);
}

std::string ChildFolder(const std::string& folder, const std::string& name)
{
    // ".." climbs one folder, and climbing from "/" stays at "/".
    if (name == "..") {
        return ParentFolder(folder);
    }
    // This avoids "//name" when the folder is the root.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string RealFolder(const std::string& path)
{
    // realpath resolves every link and fails when any part of the path is missing; this returns an
    // empty string then.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
        return {};
    }
    std::string result = real;
    std::free(real);
    return result;
}

// The folders above the last name resolved as far as they exist, the rest as written.
std::string CanonicalParent(const std::vector<std::string>& names)
{
    std::string written;
    for (const std::string& name : names) {
        written += "/" + name;
    }
    // The quick way: when the whole parent exists, realpath resolves it in one call.
    if (std::string real = RealFolder(written.empty() ? "/" : written); !real.empty()) {
        return real;
    }
    // Otherwise the path is built one name at a time. Each prefix is resolved until realpath first
    // fails; after that the remaining names are joined as written, with ".." folded by
    // ChildFolder.
    std::string folder = "/";
    bool resolving = true;
    for (const std::string& name : names) {
        folder = ChildFolder(folder, name);
        if (resolving) {
            std::string real = RealFolder(folder);
            resolving = !real.empty();
            if (resolving) {
                folder = std::move(real);
            }
        }
    }
    return folder;
}

// "/mnt//a/" as "/mnt/a", without looking at the file system.
std::string WrittenFolder(const std::string& path)
{
    // No file system call is made here: only "//" and "/./" are folded, and ".." climbs in the
    // text.
    std::string folder = "/";
    for (const std::string& name : PathNames(path)) {
        folder = ChildFolder(folder, name);
    }
    return folder;
}

bool Holds(const std::vector<std::string>& folders, const std::string& folder)
{
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

} // namespace

std::string CanonicalFolder(const std::string& hostPath)
{
    // An empty path, or one made only of separators, names the root.
    std::vector<std::string> names = PathNames(hostPath);
    if (names.empty()) {
        return "/";
    }
    // The last name is kept out of resolving, so the mount point itself is never stat'ed.
    // ChildFolder still folds a final "..".
    const std::string last = names.back();
    names.pop_back();
    return ChildFolder(CanonicalParent(names), last);
}

TMountPlaces::TMountPlaces()
{
    // The kernel writes mount points as the folders they are.
    std::vector<std::string> mounted;
    // The mount table is listed in written form, without realpath, so no mounted drive is touched
    // while this is built.
    for (const TMount& mount : ReadMounts()) {
        mounted.push_back(WrittenFolder(mount.MountPoint));
    }
    // Fstab points go through CanonicalFolder, so a point reached through a link compares equal to
    // the kernel's form.
    for (const std::string& point : FstabMountPoints(ReadSmallFile(EnvironmentOr("TESSARO_FSTAB", "/etc/fstab")))) {
        if (point.empty() || point[0] != '/') {
            continue; // "swap", "none"
        }
        std::string folder = CanonicalFolder(point);
        // A point of the fstab that is missing from the mount table counts as unmounted from now
        // on; the state is read only once, here.
        if (!Holds(mounted, folder)) {
            unmountedPoints.push_back(folder);
        }
        fstabPoints.push_back(std::move(folder));
    }
    // Each piece between colons is an fnmatch pattern, and empty pieces are dropped.
    std::istringstream roots(EnvironmentOr("TESSARO_MOUNT_ROOTS", "/media/*:/run/media/*:/mnt"));
    std::string root;
    while (std::getline(roots, root, ':')) {
        if (!root.empty()) {
            mountRoots.push_back(root);
        }
    }
}

bool TMountPlaces::IsMountPlace(const std::string& hostFolder) const
{
    // The folder is compared in the same canonical form in which fstabPoints was stored.
    const std::string folder = CanonicalFolder(hostFolder);
    if (Holds(fstabPoints, folder)) {
        return true;
    }
    // The desktop's folders as written and as the folders they are.
    for (const std::string& parent : {ParentFolder(folder), ParentFolder(WrittenFolder(hostFolder))}) {
        for (const std::string& root : mountRoots) {
            if (fnmatch(root.c_str(), parent.c_str(), FNM_PATHNAME) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool TMountPlaces::IsUnmountedPoint(const std::string& hostFolder) const
{
    // When no fstab point is unmounted, the answer is false without calling realpath.
    return !unmountedPoints.empty() && Holds(unmountedPoints, CanonicalFolder(hostFolder));
}

} // namespace Platform
