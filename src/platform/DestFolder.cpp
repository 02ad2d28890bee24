/*
 * Keeps a destination folder open as a descriptor and carries out file operations relative to it
 * with the *at calls. Names therefore resolve inside that folder, whatever happens to its path.
 * The Windows path text is kept for joined names and length checks, and the host path is used in
 * error reports. Open gives the first object. Enter descends one part at a time without following
 * links, and each object it returns owns its own descriptor, which the destructor closes. Failures
 * are reported through Fail and FailErrno, with a null, false or nonzero result.
 */
#include "platform/DestFolder.h"

#include "platform/Drives.h"
#include "platform/FileSystemParts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

std::string JoinWin(const std::string& folder, const std::string& name)
{
    // Avoids a doubled separator after a drive root such as "C:\".
    return !folder.empty() && folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::string JoinHost(const std::string& folder, const std::string& name)
{
    // Avoids "//name" under the host root.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The parts of "a\b\c"; false for an empty part, "." or "..", and for a part that the
// host would read as a path ("/" in it): each part is one entry of the folder above it.
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts)
{
    std::size_t pos = 0;
    while (pos < relative.size()) {
        const auto delim = relative.find('\\', pos);
        // "a\b\c" gives a, b, c. A trailing backslash adds no part, while a leading or doubled one
        // makes an empty part and fails. Empty text gives no parts and succeeds.
        const std::size_t end = delim == std::string::npos ? relative.size() : delim;
        std::string part = relative.substr(pos, end - pos);
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
            return false;
        }
        parts.push_back(std::move(part));
        pos = end + 1;
    }
    return true;
}

TEntryKind KindAt(int dirFd, const char* name)
{
    struct stat st = {};
    // AT_SYMLINK_NOFOLLOW reports a link as a link instead of as its target.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return TEntryKind::Missing;
    }
    if (S_ISREG(st.st_mode)) {
        return TEntryKind::File;
    }
    if (S_ISDIR(st.st_mode)) {
        return TEntryKind::Folder;
    }
    return S_ISLNK(st.st_mode) ? TEntryKind::Link : TEntryKind::Other;
}

} // namespace

TDestFolder::TDestFolder(int fd, std::string winPath, std::string hostPath)
    : Fd(fd), WinPath(std::move(winPath)), HostPath(std::move(hostPath))
{}

TDestFolder::~TDestFolder()
{
    ::close(Fd);
}

std::unique_ptr<TDestFolder> TDestFolder::Open(const std::string& path)
{
    std::string host;
    if (!ToHost(path, host)) {
        return nullptr;
    }
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno == ENOTDIR ? ErrorDirectory : errno == ENOENT ? ErrorPathNotFound : ErrorFromErrno(errno, host));
        return nullptr;
    }
    std::string win = path;
    // Trailing backslashes are dropped except for the one of a drive root: "D:\Backup\" becomes
    // "D:\Backup", and "D:\" stays.
    while (win.size() > 3 && win.back() == '\\') {
        win.pop_back();
    }
    return std::unique_ptr<TDestFolder>(new TDestFolder(fd, std::move(win), std::move(host)));
}

std::unique_ptr<TDestFolder> TDestFolder::Enter(const std::string& relative, bool create, std::string* linkPath,
                                                std::vector<std::string>* created) const
{
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts)) {
        Fail(ErrorInvalidName);
        return nullptr;
    }
    if (parts.empty()) {
        // No parts: the result is this same folder under a duplicated descriptor, so both objects
        // can be closed independently.
        const int again = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
        if (again < 0) {
            FailErrno(HostPath);
            return nullptr;
        }
        return std::unique_ptr<TDestFolder>(new TDestFolder(again, WinPath, HostPath));
    }
    // fd: the level entered last (none yet); at: where the next part is looked up.
    int fd = -1;
    int at = Fd;
    std::string win = WinPath;
    std::string host = HostPath;
    // Closes only the level opened during this walk, never this object's Fd, and keeps the given
    // errno for the Fail call that follows.
    const auto fail = [&fd](int err) {
        if (fd >= 0) {
            ::close(fd);
        }
        errno = err;
    };
    for (const std::string& part : parts) {
        const std::string hostName = WinNameToHost(part);
        win = JoinWin(win, part);
        host = JoinHost(host, hostName);
        if (PathTooLong(win)) {
            // errno 0 here, since no host call failed; the error is the path length.
            fail(0);
            Fail(ErrorFilenameExcedRange);
            return nullptr;
        }
        // A part that already exists (EEXIST) is accepted. The openat below then checks that it is
        // a folder.
        if (create && mkdirat(at, hostName.c_str(), 0777) == 0) {
            if (created) {
                // Only folders made by this call are reported, in order from outer to inner.
                created->push_back(win);
            }
        } else if (create && errno != EEXIST) {
            fail(errno);
            FailErrno(host);
            return nullptr;
        }
        // O_NOFOLLOW makes a link among the parts fail to open, so the walk cannot leave the
        // folder through it.
        const int next = openat(at, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int err = errno;
            // The entry's kind is looked up before `fail` runs, and chooses the error that is
            // reported.
            const TEntryKind kind = KindAt(at, hostName.c_str());
            fail(err);
            if (kind == TEntryKind::Link) {
                if (linkPath) {
                    *linkPath = win;
                }
                Fail(ErrorStoppedOnSymlink);
            } else if (kind == TEntryKind::Missing) {
                Fail(ErrorPathNotFound);
            } else if (kind != TEntryKind::Folder) {
                Fail(ErrorDirectory);
            } else {
                FailErrno(host);
            }
            return nullptr;
        }
        // The previous level is closed once the next one is open, so at most two descriptors from
        // the walk are open at a time.
        if (fd >= 0) {
            ::close(fd);
        }
        fd = next;
        at = next;
    }
    return std::unique_ptr<TDestFolder>(new TDestFolder(fd, std::move(win), std::move(host)));
}

std::string TDestFolder::PathOf(const std::string& name) const
{
    return JoinWin(WinPath, name);
}

TEntryKind TDestFolder::Kind(const std::string& name) const
{
    return KindAt(Fd, WinNameToHost(name).c_str());
}

bool TDestFolder::Names(const std::string& name, const TFile& file) const
{
    struct stat st = {};
    return fstatat(Fd, WinNameToHost(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && file.IsEntry(st);
}

int TDestFolder::FindFirst(std::uint32_t attr, TSearchRec& rec) const
{
    rec = TSearchRec{};
    if ((attr & faBeyondPathLimit) == 0 && PathTooLong(JoinWin(WinPath, "*"))) {
        return Fail(ErrorFilenameExcedRange);
    }
    // A descriptor of its own: the search closes it, the folder stays open.
    const int fd = openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return Fail(ErrorFromErrno(error, HostPath));
    }
    SearchOpenFolder(dir, HostPath, "*", attr, rec);
    return FirstMatching(rec, {});
}

bool TDestFolder::GetFindData(const std::string& name, TFindData& data) const
{
    const std::string hostName = WinNameToHost(name);
    struct statx sx = {};
    if (!StatHostAt(Fd, hostName.c_str(), false, sx)) {
        FailErrno(JoinHost(HostPath, hostName));
        return false;
    }
    if (!IsRegular(sx) && !IsDir(sx)) {
        Fail(S_ISLNK(sx.stx_mode) ? ErrorStoppedOnSymlink : ErrorFileNotFound);
        return false;
    }
    data = MakeFindData(JoinHost(HostPath, hostName), name, sx, Fd, hostName.c_str());
    return true;
}

std::unique_ptr<TFile> TDestFolder::OpenRead(const std::string& name, TShare share) const
{
    const std::string hostName = WinNameToHost(name);
    return OpenHostForReading(JoinHost(HostPath, hostName), share, Fd, hostName.c_str(), false);
}

std::unique_ptr<TFile> TDestFolder::CreateNewFile(const std::string& name, TShare share) const
{
    const std::string hostName = WinNameToHost(name);
    const std::string host = JoinHost(HostPath, hostName);
    // O_EXCL reports an existing name as ErrorFileExists, and O_NOFOLLOW refuses a link in its
    // place.
    const int fd = openat(Fd, hostName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail(errno == EEXIST ? ErrorFileExists : ErrorFromErrno(errno, host));
        return nullptr;
    }
    auto file = std::make_unique<TFile>(fd, host);
    if (const int locked = LockFor(fd, share, true); locked != 0) {
        Fail(locked);
        return nullptr;
    }
    return file;
}

int TDestFolder::ReplaceFile(const std::string& from, const std::string& to) const
{
    const std::string hostTo = WinNameToHost(to);
    // renameat replaces an existing target.
    if (renameat(Fd, WinNameToHost(from).c_str(), Fd, hostTo.c_str()) != 0) {
        return FailErrno(JoinHost(HostPath, hostTo));
    }
    return 0;
}

int TDestFolder::RenameFile(const std::string& from, const std::string& to) const
{
    const std::string hostFrom = WinNameToHost(from);
    const std::string hostTo = WinNameToHost(to);
    int result = renameat2(Fd, hostFrom.c_str(), Fd, hostTo.c_str(), RENAME_NOREPLACE);
    // When the kernel or file system does not support RENAME_NOREPLACE, the target is checked
    // first and a plain rename is done.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        if (KindAt(Fd, hostTo.c_str()) != TEntryKind::Missing) {
            return Fail(ErrorAlreadyExists);
        }
        result = renameat(Fd, hostFrom.c_str(), Fd, hostTo.c_str());
    }
    if (result != 0) {
        return errno == EEXIST ? Fail(ErrorAlreadyExists) : FailErrno(JoinHost(HostPath, hostFrom));
    }
    return 0;
}

int TDestFolder::DeleteFile(const std::string& name) const
{
    const std::string hostName = WinNameToHost(name);
    const TEntryKind kind = KindAt(Fd, hostName.c_str());
    // Folders are refused with ErrorAccessDenied. RemoveDir handles them.
    if (kind == TEntryKind::Folder) {
        return Fail(ErrorAccessDenied);
    }
    // Without AT_REMOVEDIR a link is removed itself, not its target.
    if (unlinkat(Fd, hostName.c_str(), 0) != 0) {
        return FailErrno(JoinHost(HostPath, hostName));
    }
    return 0;
}

int TDestFolder::RemoveDir(const std::string& name) const
{
    const std::string hostName = WinNameToHost(name);
    if (unlinkat(Fd, hostName.c_str(), AT_REMOVEDIR) != 0) {
        return errno == ENOTDIR ? Fail(ErrorDirectory) : FailErrno(JoinHost(HostPath, hostName));
    }
    return 0;
}

int TDestFolder::SetAttributes(std::uint32_t attr) const
{
    struct statx sx = {};
    // AT_EMPTY_PATH with "" stats the open folder itself.
    if (statx(Fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0) {
        return FailErrno(HostPath);
    }
    return ApplyAttributes(THostFile{HostPath, Fd}, attr, sx);
}

std::uint64_t TDestFolder::EntryBytes() const
{
    struct stat st = {};
    // The folder's own st_size; 0 when fstat fails or the size is not positive.
    return fstat(Fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

int TDestFolder::SetTimes(const TFileTime* lastAccess, const TFileTime* lastWrite) const
{
    const timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    // The times are set on the open folder itself, not on an entry in it.
    return futimens(Fd, times) == 0 ? 0 : FailErrno(HostPath);
}

} // namespace Platform
