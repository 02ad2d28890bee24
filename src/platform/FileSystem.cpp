/*
 * Carries out existence tests, folder creation and removal, deletes, renames, copies and attribute
 * and time changes on Windows path text, most calls mapping it first through ToHost and returning
 * early when that fails. Windows attributes the mode bits cannot hold (hidden, system, archive,
 * and a folder's read-only bit) live in a user extended attribute as a text record stamped with
 * the file's write time and size. Readers combine that record with what statx and the name say,
 * and take a changed stamp as a write that sets the archive bit. Failures go through Fail or
 * FailErrno, which set LastError and return the Windows code.
 */
#include "platform/FileSystem.h"

#include "platform/Drives.h"
#include "platform/FileSystemParts.h"
#include "platform/HostInfo.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// Paths, attributes and times, folders and names by path. Searches are in
// FileSystemSearch.cpp, open files in FileSystemFile.cpp, TDestFolder in DestFolder.cpp.

namespace Platform {

namespace {

// A user-namespace extended attribute, so writing it on a regular file needs write permission (see
// WriteStoredForced).
constexpr const char* DosAttribXattr = "user.tessaro.dosattrib";
// FileTimeFromUnix adds this and UnixSecondsFromFileTime subtracts it.
constexpr std::int64_t SecondsFrom1601To1970 = 11644473600LL;
// Only these four bits go into the record; ApplyAttributes also drops read-only for files, whose
// read-only state lives in the mode bits.
constexpr std::uint32_t StoredAttributes = faReadOnly | faHidden | faSysFile | faArchive;

} // namespace

// Sets LastError and hands the code back, so callers can write return Fail(...).
int Fail(int code)
{
    SetLastError(code);
    return code;
}

// Translates the current errno, passing the host path along; call it right after the failing call,
// before anything can change errno.
int FailErrno(const std::string& host)
{
    return Fail(ErrorFromErrno(errno, host));
}

// Maps without the length check, for callers that must reach paths Windows would refuse; text that
// cannot be mapped fails as ErrorPathNotFound.
bool WinToHostBeyondLimit(const std::string& winPath, std::string& host)
{
    auto mapped = WinToHost(winPath);
    if (!mapped) {
        Fail(ErrorPathNotFound);
        return false;
    }
    host = std::move(*mapped);
    return true;
}

// Empty text gives ErrorPathNotFound and text over the Windows limit ErrorFilenameExcedRange, both
// before any mapping.
bool ToHost(const std::string& winPath, std::string& host)
{
    if (winPath.empty()) {
        Fail(ErrorPathNotFound);
        return false;
    }
    if (PathTooLong(winPath)) {
        Fail(ErrorFilenameExcedRange);
        return false;
    }
    return WinToHostBeyondLimit(winPath, host);
}

// Text after the last slash, or all of it when there is none: "/a/b" gives "b", "/a/" gives an
// empty name.
std::string HostBaseName(const std::string& host)
{
    const auto slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// "a" gives ".", "/a" gives "/", "/a/b" gives "/a".
std::string HostParent(const std::string& host)
{
    const auto slash = host.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : host.substr(0, slash);
}

// Asks for the birth time too, but the kernel may leave STATX_BTIME out of stx_mask, which
// MakeFindData checks; without follow a link describes itself.
bool StatHostAt(int dirFd, const char* name, bool follow, struct statx& sx)
{
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    return statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
}

bool StatHost(const std::string& host, bool follow, struct statx& sx)
{
    return StatHostAt(AT_FDCWD, host.c_str(), follow, sx);
}

bool IsDir(const struct statx& sx)
{
    return S_ISDIR(sx.stx_mode);
}

bool IsRegular(const struct statx& sx)
{
    return S_ISREG(sx.stx_mode);
}

namespace {

// Follows links, so the existence tests see what a link points to; a failed mapping sets
// LastError, a failed statx only errno.
bool StatPath(const std::string& path, struct statx& sx)
{
    std::string host;
    return ToHost(path, host) && StatHost(host, true, sx);
}

TFileTime FromStatx(const struct statx_timestamp& ts)
{
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

// Stored attribute record: "attr;mtime-seconds.nanoseconds;size" of the moment it was written.
struct TStoredAttr
{
    // Windows attribute bits, written and parsed as hex.
    std::uint32_t Attr = 0;
    // Write time and size at the moment the record was written; a later mismatch means the content
    // changed since.
    std::int64_t MtimeSec = 0;
    std::int64_t MtimeNsec = 0;
    std::uint64_t Size = 0;
};

// Unsupported is a file system without user extended attributes; Missing covers both an absent and
// an unparsable record.
enum class TStoreState
{
    Present,
    Missing,
    Unsupported
};

// Parses "attr;sec.nsec;size" (hex attr); a record read on every file of every walk.
bool ParseStored(std::string_view text, TStoredAttr& stored)
{
    // Each field must parse and be followed by its delimiter; nothing is checked after the size.
    // Example: "1f;100.5;42" gives Attr 0x1f, MtimeSec 100, MtimeNsec 5, Size 42.
    const char* pos = text.data();
    const char* const end = text.data() + text.size();
    const auto field = [&](auto& value, int base, char delimiter) {
        const auto [next, error] = std::from_chars(pos, end, value, base);
        if (error != std::errc() || (delimiter != 0 && (next == end || *next != delimiter))) {
            return false;
        }
        pos = delimiter != 0 ? next + 1 : next;
        return true;
    };
    // Parsed into a local copy, so a failing record leaves stored untouched.
    TStoredAttr read;
    if (!field(read.Attr, 16, ';') || !field(read.MtimeSec, 10, '.') || !field(read.MtimeNsec, 10, ';') ||
        !field(read.Size, 10, 0)) {
        return false;
    }
    stored = read;
    return true;
}

// getxattrat (Linux 6.13) reads relative to an open folder, sparing the walk of the
// whole path for every file a search lists; older kernels take the path.
constexpr long GetXattrAtCall = 464;
// Set once the kernel answers ENOSYS; from then on every read goes by path, across all threads.
std::atomic<bool> xattrAtMissing{false};

// The argument block the call reads: buffer address, buffer size and flags.
struct TXattrArgs
{
    std::uint64_t Value;
    std::uint32_t Size;
    std::uint32_t Flags;
};

ssize_t GetStoredXattr(int dirFd, const char* name, const std::string& host, char* buffer, std::size_t size)
{
    // EPERM falls back to the path as well, but only ENOSYS turns the at-form off for good; any
    // other result, success or error, is returned as is.
    if (dirFd != AT_FDCWD && name && !xattrAtMissing) {
        TXattrArgs args{reinterpret_cast<std::uintptr_t>(buffer), static_cast<std::uint32_t>(size), 0};
        const long len = syscall(GetXattrAtCall, dirFd, name, 0, DosAttribXattr, &args, sizeof args);
        if (len >= 0 || (errno != ENOSYS && errno != EPERM)) {
            return len;
        }
        if (errno == ENOSYS) {
            xattrAtMissing = true;
        }
    }
    // getxattr follows links on the path.
    return getxattr(host.c_str(), DosAttribXattr, buffer, size);
}

// What a read of the stored record (len as getxattr returned it) found.
TStoreState StoredFromRead(ssize_t len, const char* buffer, TStoredAttr& stored)
{
    // An absent attribute and any other read error both count as Missing; only ENOTSUP or
    // EOPNOTSUPP marks the file system as Unsupported.
    if (len < 0) {
        return (errno == ENOTSUP || errno == EOPNOTSUPP) ? TStoreState::Unsupported : TStoreState::Missing;
    }
    return ParseStored(std::string_view(buffer, static_cast<std::size_t>(len)), stored) ? TStoreState::Present
                                                                                        : TStoreState::Missing;
}

TStoreState ReadStored(const std::string& host, TStoredAttr& stored, int dirFd = AT_FDCWD, const char* atName = nullptr)
{
    char buffer[128] = {};
    // A record that does not fit fails the read with ERANGE and counts as Missing.
    return StoredFromRead(GetStoredXattr(dirFd, atName, host, buffer, sizeof buffer - 1), buffer, stored);
}

bool SameContentStamp(const TStoredAttr& stored, const struct statx& sx)
{
    // Compares at full nanosecond precision against statx; MergeStored instead compares at the 100
    // ns a listing keeps.
    return stored.MtimeSec == sx.stx_mtime.tv_sec && stored.MtimeNsec == sx.stx_mtime.tv_nsec &&
           stored.Size == sx.stx_size;
}

int ChangeMode(const THostFile& file, mode_t mode)
{
    // The open descriptor when there is one, else the path, which chmod follows through links.
    return file.Fd >= 0 ? fchmod(file.Fd, mode) : chmod(file.Host.c_str(), mode);
}

int WriteStored(const THostFile& file, std::uint32_t attr, const struct statx& sx)
{
    // "attr;seconds.nanoseconds;size", written for every copied file: to_chars, not printf.
    char buffer[128];
    // to_chars returns end when a number does not fit, so the separator written after it lands on
    // the kept-back byte, never past the buffer.
    char* const end = buffer + sizeof buffer - 1; // room for a separator after each number
    // Example: attr 0x21, write time 100 s 5 ns and size 42 give "21;100.5;42", which ParseStored
    // reads back field for field.
    char* at = std::to_chars(buffer, end, attr, 16).ptr;
    *at = ';';
    at = std::to_chars(at + 1, end, static_cast<long long>(sx.stx_mtime.tv_sec)).ptr;
    *at = '.';
    at = std::to_chars(at + 1, end, static_cast<long long>(sx.stx_mtime.tv_nsec)).ptr;
    *at = ';';
    at = std::to_chars(at + 1, end, static_cast<unsigned long long>(sx.stx_size)).ptr;
    // No terminating NUL is stored: the length alone bounds the value.
    const auto size = static_cast<std::size_t>(at - buffer);
    const int result = file.Fd >= 0 ? fsetxattr(file.Fd, DosAttribXattr, buffer, size, 0)
                                    : setxattr(file.Host.c_str(), DosAttribXattr, buffer, size, 0);
    // An errno, not a Windows code, so callers can test for EACCES or ENOTSUP.
    return result == 0 ? 0 : errno;
}

// Writing a user xattr needs write permission; a read-only file is opened up for the moment.
int WriteStoredForced(const THostFile& file, std::uint32_t attr, const struct statx& sx)
{
    int err = WriteStored(file, attr, sx);
    // Only a regular file without the owner write bit is opened up; the mode is put back whatever
    // the second write gives, and nothing is retried when opening up fails.
    if ((err == EACCES || err == EPERM) && IsRegular(sx) && !(sx.stx_mode & S_IWUSR)) {
        const mode_t mode = sx.stx_mode & 07777;
        if (ChangeMode(file, mode | S_IWUSR) == 0) {
            err = WriteStored(file, attr, sx);
            ChangeMode(file, mode);
        }
    }
    // A file system without extended attributes counts as success: the record is simply not kept.
    return (err == ENOTSUP || err == EOPNOTSUPP) ? 0 : err;
}

} // namespace

int ApplyAttributes(const THostFile& file, std::uint32_t attr, const struct statx& sx)
{
    const bool dir = IsDir(sx);
    // For a file the mask drops read-only from the record; for a folder all four stored bits stay.
    const std::uint32_t stored = attr & StoredAttributes & (dir ? StoredAttributes : ~faReadOnly);
    if (!dir) {
        const mode_t mode = sx.stx_mode & 07777;
        // Setting read-only clears every write bit; clearing it adds only the owner's.
        const mode_t wanted = (attr & faReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
        if (wanted != mode && !(attr & faReadOnly) && ChangeMode(file, wanted) != 0) {
            return FailErrno(file.Host);
        }
        if (const int err = WriteStoredForced(file, stored, sx); err != 0) {
            errno = err;
            return FailErrno(file.Host);
        }
        if (wanted != mode && (attr & faReadOnly) && ChangeMode(file, wanted) != 0) {
            return FailErrno(file.Host);
        }
        return 0;
    }
    if (const int err = WriteStoredForced(file, stored, sx); err != 0) {
        errno = err;
        return FailErrno(file.Host);
    }
    return 0;
}

namespace {

// What the mode and the name say: folder, read-only, hidden by a leading dot.
std::uint32_t PlainAttributes(const std::string& name, bool dir, bool writable)
{
    std::uint32_t attr = dir ? faDirectory : 0;
    if (!dir && !writable) {
        attr |= faReadOnly;
    }
    if (name.size() > 1 && name[0] == '.' && name != "..") {
        attr |= faHidden;
    }
    return attr;
}

// Adds what the stored record holds to the plain attributes; sameStamp tells whether the
// file is as it was when the record was written.
std::uint32_t WithStored(std::uint32_t attr, TStoreState state, const TStoredAttr& stored, bool sameStamp)
{
    // Without a record a file gets archive and a folder does not; a record of 0 on a file whose
    // stamp changed yields faArchive.
    const bool dir = (attr & faDirectory) != 0;
    if (state != TStoreState::Present) {
        return dir ? attr : attr | faArchive;
    }
    // ORed in, so a dot name stays hidden even when the record lacks faHidden.
    attr |= stored.Attr & (faHidden | faSysFile | (dir ? faReadOnly : 0));
    // Windows sets the archive bit on every write; a changed stamp means a write.
    if ((stored.Attr & faArchive) || (!dir && !sameStamp)) {
        attr |= faArchive;
    }
    return attr;
}

// Completes a listing entry found without its stored record.
void MergeStored(TStoreState state, const TStoredAttr& stored, TFindData& data)
{
    // The listing kept the write time to 100 ns: the stamp is compared to that.
    const bool sameStamp = state == TStoreState::Present && stored.Size == data.Size &&
                           FileTimeFromUnix(stored.MtimeSec, stored.MtimeNsec) == data.LastWriteTime;
    const bool dir = (data.Attr & faDirectory) != 0;
    // The bits are first trimmed to those the plain attributes give (folder, hidden by name, a
    // file's read-only), so an archive bit the search set without the record does not stick.
    data.Attr = WithStored(data.Attr & (faDirectory | faHidden | (dir ? 0 : faReadOnly)), state, stored, sameStamp);
}

std::uint32_t AttributesOf(const std::string& host, const std::string& name, const struct statx& sx, int dirFd,
                           const char* atName, bool withStored = true)
{
    // Read-only comes only from the owner write bit, whatever group and others may do.
    const std::uint32_t attr = PlainAttributes(name, IsDir(sx), (sx.stx_mode & S_IWUSR) != 0);
    // Skips the extended attribute read entirely and, as with a missing record, marks every file
    // archived.
    if (!withStored) {
        return IsDir(sx) ? attr : attr | faArchive;
    }
    TStoredAttr stored;
    const TStoreState state = ReadStored(host, stored, dirFd, atName);
    return WithStored(attr, state, stored, state == TStoreState::Present && SameContentStamp(stored, sx));
}

} // namespace

TFindData MakeFindData(const std::string& host, const std::string& winName, const struct statx& sx, int dirFd,
                       const char* atName, bool withStored)
{
    TFindData data;
    data.Name = winName;
    // Attributes go by the host base name for the dot test, while Name takes the Windows form the
    // caller gives.
    data.Attr = AttributesOf(host, HostBaseName(host), sx, dirFd, atName, withStored);
    data.Size = IsDir(sx) ? 0 : sx.stx_size;
    data.LastWriteTime = FromStatx(sx.stx_mtime);
    data.LastAccessTime = FromStatx(sx.stx_atime);
    // Without a birth time the creation time is the earlier of change and write time, so it never
    // comes after the write time.
    if (sx.stx_mask & STATX_BTIME) {
        data.CreationTime = FromStatx(sx.stx_btime);
    } else {
        data.CreationTime = std::min(FromStatx(sx.stx_ctime), data.LastWriteTime);
    }
    return data;
}

namespace {

// Follows a link to a file; refuses links to folders, dangling links and special files.
bool StatEntryAt(int dirFd, const char* name, struct statx& sx)
{
    // A link is looked at twice, itself and then its target; a target that is a folder, a special
    // file or missing makes the entry count as absent.
    if (!StatHostAt(dirFd, name, false, sx)) {
        return false;
    }
    if (S_ISLNK(sx.stx_mode)) {
        return StatHostAt(dirFd, name, true, sx) && IsRegular(sx);
    }
    return IsRegular(sx) || IsDir(sx);
}

bool StatEntry(const std::string& host, struct statx& sx)
{
    return StatEntryAt(AT_FDCWD, host.c_str(), sx);
}

// 0, or the error for a name that is missing or no regular file or folder.
int StatEntryOrFail(const std::string& host, struct statx& sx)
{
    // An entry that exists but is refused (a dangling link, a link to a folder, a FIFO) gives
    // ErrorFileNotFound; errno decides only when the entry itself cannot be seen.
    if (StatEntry(host, sx)) {
        return 0;
    }
    struct statx raw = {};
    if (StatHost(host, false, raw)) {
        return Fail(ErrorFileNotFound);
    }
    return FailErrno(host);
}

} // namespace

TFileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds)
{
    // Times before 1601 become 0. Example: 0 s and 250 ns give 11644473600 × 10^7 + 2; what lies
    // below 100 ns is dropped.
    if (seconds < -SecondsFrom1601To1970) {
        return 0;
    }
    return static_cast<TFileTime>(seconds + SecondsFrom1601To1970) * 10000000ULL +
           static_cast<TFileTime>(nanoseconds / 100);
}

std::int64_t UnixSecondsFromFileTime(TFileTime time)
{
    // Whole seconds only; ToTimespec takes the part below a second from the remainder.
    return static_cast<std::int64_t>(time / 10000000ULL) - SecondsFrom1601To1970;
}
// ---- existence, folders, names ------------------------------------------------------

bool GetFindData(const std::string& path, TFindData& data)
{
    std::string host;
    if (!ToHost(path, host)) {
        return false;
    }
    struct statx sx = {};
    // A link to a regular file reports its target's size and times under the link's name.
    if (StatEntryOrFail(host, sx) != 0) {
        return false;
    }
    data = MakeFindData(host, HostNameToWin(HostBaseName(host)), sx);
    return true;
}

void AddStoredAttributes(const std::string& path, TFindData& data)
{
    std::string host;
    // A path that cannot be mapped leaves data as the search gave it.
    if (!ToHost(path, host)) {
        return;
    }
    TStoredAttr stored;
    MergeStored(ReadStored(host, stored), stored, data);
}

void TFile::AddStoredAttributes(TFindData& data) const
{
    char buffer[128] = {};
    TStoredAttr stored;
    // Reads the record through the open descriptor, so it belongs to the file that was actually
    // opened.
    const TStoreState state = StoredFromRead(fgetxattr(fd, DosAttribXattr, buffer, sizeof buffer - 1), buffer, stored);
    MergeStored(state, stored, data);
}

bool FileExists(const std::string& path)
{
    struct statx sx = {};
    // Links are followed: a link to a file counts as a file here, a link to a folder as a folder
    // in DirectoryExists.
    return StatPath(path, sx) && IsRegular(sx);
}

bool DirectoryExists(const std::string& path)
{
    struct statx sx = {};
    return StatPath(path, sx) && IsDir(sx);
}

bool AnyExists(const std::string& path)
{
    struct statx sx = {};
    // Special files and dangling links count as absent.
    return StatPath(path, sx) && (IsDir(sx) || IsRegular(sx));
}

bool DanglingLink(const std::string& path)
{
    std::string host;
    struct statx sx = {};
    // True only when the link itself can be seen and following it fails, whatever the reason.
    return ToHost(path, host) && StatHost(host, false, sx) && S_ISLNK(sx.stx_mode) && !StatHost(host, true, sx);
}

int CreateDir(const std::string& path)
{
    return OnHost(path, [&](const std::string& host) {
        // The mode is narrowed by the umask; an existing name fails through errno.
        if (mkdir(host.c_str(), 0777) != 0) {
            return FailErrno(host);
        }
        return 0;
    });
}

int ForceDirectories(const std::string& path)
{
    // Splits the path into growing prefixes, finds from the end the longest one that exists, then
    // makes the rest in order. Example: "/a/b/c" with only "/a" present makes "/a/b", then
    // "/a/b/c".
    return OnHost(path, [&](std::string host) {
        // The path's prefixes, one per component.
        std::string full = host[0] == '/' ? "" : ".";
        std::vector<std::size_t> ends;
        std::size_t pos = 0;
        while (pos <= host.size()) {
            const auto slash = host.find('/', pos);
            const std::size_t end = slash == std::string::npos ? host.size() : slash;
            if (end > pos) {
                full += "/";
                full.append(host, pos, end - pos);
                ends.push_back(full.size());
            }
            pos = end + 1;
        }
        // Most folders are there or lack only their last parts: look from the end.
        std::size_t missing = ends.size();
        for (; missing > 0; --missing) {
            struct stat st = {};
            // stat follows links, so a link to a folder counts as present; anything else in the
            // way fails with ErrorAlreadyExists.
            if (stat(full.substr(0, ends[missing - 1]).c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) {
                    return Fail(ErrorAlreadyExists);
                }
                break;
            }
        }
        for (; missing < ends.size(); ++missing) {
            const std::string built = full.substr(0, ends[missing]);
            // EEXIST is tolerated, so a folder made meanwhile by another caller does not fail the
            // call.
            if (mkdir(built.c_str(), 0777) != 0 && errno != EEXIST) {
                return FailErrno(built);
            }
        }
        return 0;
    });
}

int RemoveDir(const std::string& path)
{
    return OnHost(path, [&](const std::string& host) {
        if (rmdir(host.c_str()) != 0) {
            // A file named as a folder gives ErrorDirectory; other failures, such as a folder that
            // is not empty, come from errno.
            return errno == ENOTDIR ? Fail(ErrorDirectory) : FailErrno(host);
        }
        return 0;
    });
}

int DeleteFile(const std::string& path)
{
    return OnHost(path, [&](const std::string& host) {
        struct statx sx = {};
        // Looks at the entry without following links, so a link is removed itself; folders and
        // read-only regular files are refused with ErrorAccessDenied.
        if (!StatHost(host, false, sx)) {
            return FailErrno(host);
        }
        if (IsDir(sx) || (IsRegular(sx) && !(sx.stx_mode & S_IWUSR))) {
            return Fail(ErrorAccessDenied);
        }
        if (unlink(host.c_str()) != 0) {
            return FailErrno(host);
        }
        return 0;
    });
}

int RenameFile(const std::string& oldPath, const std::string& newPath)
{
    std::string from, to;
    if (!ToHost(oldPath, from) || !ToHost(newPath, to)) {
        return LastError();
    }
    struct statx sx = {};
    // The source is checked first, so a missing one reports its own error rather than the
    // target's.
    if (!StatHost(from, false, sx)) {
        return FailErrno(from);
    }
    int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // Where RENAME_NOREPLACE is not available (EINVAL, ENOSYS), an existence check followed by a
    // plain rename takes its place.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        struct statx target = {};
        if (StatHost(to, false, target)) {
            return Fail(ErrorAlreadyExists);
        }
        result = rename(from.c_str(), to.c_str());
    }
    if (result == 0) {
        return 0;
    }
    // A regular file moved across volumes is copied, refusing an existing target, and its source
    // then unlinked; a folder across volumes fails with the rename's errno.
    if (errno == EXDEV && IsRegular(sx)) {
        // Files move between volumes by copy and delete, folders do not.
        if (const int copied = CopyFileRaw(oldPath, newPath, true); copied != 0) {
            return copied;
        }
        if (unlink(from.c_str()) != 0) {
            return FailErrno(from);
        }
        return 0;
    }
    return FailErrno(to);
}

int ReplaceFile(const std::string& source, const std::string& target)
{
    std::string from, to;
    if (!ToHost(source, from) || !ToHost(target, to)) {
        return LastError();
    }
    // A plain rename, which replaces the target in one step; unlike RenameFile it has no
    // cross-volume copy.
    if (rename(from.c_str(), to.c_str()) != 0) {
        return FailErrno(to);
    }
    return 0;
}

int CopyFileRaw(const std::string& source, const std::string& target, bool failIfExists)
{
    // The source's find data supplies the write time and attributes set on the copy after it is
    // closed: times first, since SetFileTimes refuses a read-only file.
    TFindData info;
    if (!GetFindData(source, info)) {
        return LastError();
    }
    if (failIfExists && AnyExists(target)) {
        return Fail(ErrorFileExists);
    }
    auto in = OpenRead(source);
    if (!in) {
        return LastError();
    }
    auto out = OpenWrite(target);
    if (!out) {
        return LastError();
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::int64_t got = in->Read(buffer.data(), buffer.size());
        if (got < 0) {
            return LastError();
        }
        if (got == 0) {
            break;
        }
        if (out->Write(buffer.data(), static_cast<std::size_t>(got)) < 0) {
            return LastError();
        }
    }
    if (const int closed = out->Close(); closed != 0) {
        return closed;
    }
    if (const int timed = SetFileTimes(target, nullptr, nullptr, &info.LastWriteTime); timed != 0) {
        return timed;
    }
    return SetFileAttributes(target, info.Attr);
}

// ---- attributes and times ------------------------------------------------------

std::uint32_t GetFileAttributes(const std::string& path)
{
    TFindData data;
    // Same rules as GetFindData: a link to a folder or a special file gives InvalidFileAttributes.
    return GetFindData(path, data) ? data.Attr : InvalidFileAttributes;
}

int SetFileAttributes(const std::string& path, std::uint32_t attr)
{
    return OnHost(path, [&](const std::string& host) {
        struct statx sx = {};
        // Stats through a link to a file but applies by path, so the mode and record reach the
        // link's target.
        if (StatEntryOrFail(host, sx) != 0) {
            return LastError();
        }
        return ApplyAttributes(THostFile{host}, attr, sx);
    });
}

timespec ToTimespec(const TFileTime* time)
{
    timespec ts{};
    // A null time becomes UTIME_OMIT, leaving that time as it is.
    if (!time) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    // Example: file time 15 gives −11644473600 s and 1500 ns.
    ts.tv_sec = UnixSecondsFromFileTime(*time);
    ts.tv_nsec = static_cast<long>((*time % 10000000ULL) * 100);
    return ts;
}

int SetFileTimes(const std::string& path, const TFileTime* creation, const TFileTime* lastAccess,
                 const TFileTime* lastWrite)
{
    (void)creation; // a birth time cannot be set on Linux; Windows callers expect success
    std::string host;
    if (!ToHost(path, host)) {
        return LastError();
    }
    struct statx before = {};
    if (StatEntryOrFail(host, before) != 0) {
        return LastError();
    }
    // Checked before utimensat, so a read-only file is left untouched.
    if (IsRegular(before) && !(before.stx_mode & S_IWUSR)) {
        return Fail(ErrorAccessDenied); // a read-only file cannot be opened for writing
    }
    const timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    // utimensat follows links here, as the statx above did.
    if (utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) {
        return FailErrno(host);
    }
    // Setting a time is no write: a cleared archive bit stays cleared.
    TStoredAttr stored;
    // A current record with archive clear is rewritten with the new stamp; otherwise the moved
    // write time would be read as a write and set the archive bit.
    if (ReadStored(host, stored) == TStoreState::Present && !(stored.Attr & faArchive) &&
        SameContentStamp(stored, before)) {
        struct statx after = {};
        if (StatHost(host, true, after)) {
            // A failure here is ignored: the times are already set.
            WriteStoredForced(THostFile{host}, stored.Attr, after);
        }
    }
    return 0;
}

// ---- paths ---------------------------------------------------------------------------

bool PathTooLong(const std::string& path)
{
    // A UTF-16 text is never longer in units than its UTF-8 form in bytes: most paths are
    // short enough without counting.
    return path.size() > MaxPathLength && Utf16Length(path) > MaxPathLength;
}

std::string GetCurrentDir()
{
    char buffer[4096];
    // A working folder longer than the buffer, or one without a Windows form, gives empty text.
    if (!getcwd(buffer, sizeof buffer)) {
        return {};
    }
    return HostToWin(buffer).value_or(std::string());
}

std::string ExpandFileName(const std::string& path)
{
    if (path.empty()) {
        return GetCurrentDir();
    }
    std::string text = path;
    std::replace(text.begin(), text.end(), '/', '\\');
    // text is not empty here; a leading backslash counts as absolute even without a drive.
    // Example: "x\y" with current folder "C:\w" becomes "C:\w\x\y".
    if (ExtractFileDrive(text).empty() && text[0] != '\\') {
        std::string base = GetCurrentDir();
        if (!base.empty() && base.back() != '\\') {
            base += '\\';
        }
        text = base + text;
    }
    // Mapped to the host and back, and text that cannot be mapped comes back as built; a trailing
    // backslash the caller gave is kept.
    const auto host = WinToHost(text);
    if (!host) {
        return text;
    }
    std::string win = HostToWin(*host).value_or(text);
    if ((text.back() == '\\') && win.back() != '\\') {
        win += '\\';
    }
    return win;
}

std::string CreatePrivateTempFolder(const std::string& prefix)
{
    std::string pattern = HostTempDir() + "/" + prefix + "-XXXXXX";
    // mkdtemp fills in the six X characters and makes the folder with mode 0700.
    if (!mkdtemp(pattern.data())) {
        FailErrno(pattern);
        return {};
    }
    const auto win = HostToWin(pattern);
    if (!win) {
        // A folder that has no Windows name is removed again before failing.
        rmdir(pattern.c_str());
        Fail(ErrorPathNotFound);
        return {};
    }
    return *win + "\\";
}

} // namespace Platform
