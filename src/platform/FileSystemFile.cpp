// Open files (TFile) and opening, reading and writing files by path.

#include "platform/Drives.h"
#include "platform/FileSystemParts.h"
#include "platform/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace Platform {

// Takes a non-blocking flock on the open file: shared for a reader, exclusive for a writer, and
// none at all for TShare::ReadWrite. Only a lock held elsewhere (EWOULDBLOCK) becomes
// ErrorSharingViolation. Any other flock error returns 0, so a file system without locks still
// opens. The lock belongs to the open file description, so it lasts until the last descriptor of
// that description is closed.
int LockFor(int fd, TShare share, bool writing)
{
    if (share == TShare::ReadWrite) {
        return 0;
    }
    const int op = (writing ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (flock(fd, op) != 0) {
        return errno == EWOULDBLOCK ? ErrorSharingViolation : 0;
    }
    return 0;
}

namespace {

// The ways OpenHost opens a file; each public Open function near the end of the file passes one of
// them.
enum class TOpenMode
{
    Read,
    WriteTruncate,
    ReadWrite,
    Append,
    CreateNew
};

} // namespace

// Opens atName relative to dirFd when atName is given, else host. O_NONBLOCK keeps the open from
// waiting on a FIFO or device; once fstat shows a regular file, the flag is cleared so reads block
// as usual. With followLink false, a final symlink fails with ELOOP and is reported as
// ErrorStoppedOnSymlink.
std::unique_ptr<TFile> OpenHostForReading(std::string host, TShare share, int dirFd, const char* atName,
                                          bool followLink)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    const int fd = openat(dirFd, atName ? atName : host.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP && !followLink) {
            Fail(ErrorStoppedOnSymlink);
        } else {
            FailErrno(host);
        }
        return nullptr;
    }
    // Made before the checks, so every early return below closes fd through the TFile destructor.
    auto file = std::make_unique<TFile>(fd, std::move(host));
    struct stat opened = {};
    // Directories, FIFOs and devices all end here as ErrorAccessDenied, as does a failing fstat or
    // fcntl.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Fail(ErrorAccessDenied);
        return nullptr;
    }
    file->SetOpenedSize(opened.st_size);
    // Keeps size, write time and change time so that ChangedSinceOpened can compare against them
    // later.
    file->NoteOpened(opened);
    if (const int locked = LockFor(fd, share, false); locked != 0) {
        Fail(locked);
        return nullptr;
    }
    return file;
}

namespace {

// A file that is not there yet is simply created, in one call. False when something is
// there already; else true with the file, or nullptr and the error.
bool CreateMissingFile(const std::string& host, TShare share, std::unique_ptr<TFile>& file)
{
    const int fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        FailErrno(host);
        return true;
    }
    file = std::make_unique<TFile>(fd, host);
    if (const int locked = LockFor(fd, share, true); locked != 0) {
        Fail(locked);
        file.reset();
    }
    return true;
}

// Read without create goes straight to OpenHostForReading. Write-truncate or create-new with
// create first tries an exclusive create; only when something already stands at the path does it
// go on to the stat checks and a plain open.
std::unique_ptr<TFile> OpenHost(const std::string& winPath, TOpenMode mode, bool create, TShare share)
{
    std::string host;
    if (!ToHost(winPath, host)) {
        return nullptr;
    }
    if (mode == TOpenMode::Read && !create) {
        return OpenHostForReading(std::move(host), share);
    }
    // CreateMissingFile returns false only on EEXIST, and then created stays empty. True ends the
    // call, with created holding the file or nullptr after a failure.
    if (std::unique_ptr<TFile> created; (mode == TOpenMode::WriteTruncate || mode == TOpenMode::CreateNew) && create &&
                                        CreateMissingFile(host, share, created)) {
        return created;
    }
    struct statx sx = {};
    const bool exists = StatHost(host, true, sx);
    if (exists && IsDir(sx)) {
        Fail(ErrorAccessDenied);
        return nullptr;
    }
    // When the first StatHost found nothing, a second look with false is made, and CreateNew
    // refuses if that one finds an entry.
    if (mode == TOpenMode::CreateNew && (exists || StatHost(host, false, sx))) {
        Fail(ErrorFileExists);
        return nullptr;
    }
    const bool writing = mode != TOpenMode::Read;
    // Windows refuses to open a read-only file for writing, whoever asks.
    if (writing && exists && !(sx.stx_mode & S_IWUSR)) {
        Fail(ErrorAccessDenied);
        return nullptr;
    }
    // Examples: OpenAppend gives O_RDWR|O_CREAT|O_APPEND, and OpenReadWrite without create gives
    // only O_RDWR. CreateNew gives O_RDWR|O_CREAT|O_EXCL, so a file made between the stat and this
    // open still fails with EEXIST.
    int flags = O_CLOEXEC | (writing ? O_RDWR : O_RDONLY);
    if (create) {
        flags |= O_CREAT;
    }
    if (mode == TOpenMode::CreateNew) {
        flags |= O_EXCL;
    }
    if (mode == TOpenMode::Append) {
        flags |= O_APPEND;
    }
    const int fd = open(host.c_str(), flags, 0666);
    if (fd < 0) {
        FailErrno(host);
        return nullptr;
    }
    auto file = std::make_unique<TFile>(fd, host);
    // Every mode except Read takes the exclusive lock, so a writer is refused while any other run
    // holds the file locked.
    if (const int locked = LockFor(fd, share, writing); locked != 0) {
        Fail(locked);
        return nullptr;
    }
    // Truncating an empty file would make ext4 flush all data written later when the
    // file closes, which halves the speed of every copy into a new file.
    struct stat opened = {};
    // Truncates only when fstat fails or the size is above zero. An existing 0-byte file is left
    // alone; a 10-byte one is cut to 0.
    if (mode == TOpenMode::WriteTruncate && (fstat(fd, &opened) != 0 || opened.st_size > 0) && ftruncate(fd, 0) != 0) {
        FailErrno(host);
        return nullptr;
    }
    return file;
}

// Builds "<parent>/.<name>.<pid>-<counter>-<ticks>.tmp". The pid separates processes, the atomic
// counter separates calls within one process, and only the low 24 bits of steady-clock ticks are
// kept. For "/d/a.txt" with pid 42 and counter 0 the name begins "/d/.a.txt.42-0-". Staying in the
// same folder keeps a later rename on one file system.
std::string TempNameBeside(const std::string& host)
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d-%u-%llx.tmp", static_cast<int>(getpid()), counter++,
                  static_cast<unsigned long long>(ticks) & 0xFFFFFF);
    return HostParent(host) + "/." + HostBaseName(host) + suffix;
}

// Writes all bytes at offset, or at the file's position when offset is -1: 0 or errno.
int WriteAllFd(int fd, const char* data, std::size_t size, off_t offset = -1)
{
    // Repeats partial writes until everything is written. A write that returns 0 while bytes
    // remain counts as ENOSPC, so the loop cannot spin. Only pwrite mode advances offset: writing
    // 10 bytes at 100, a first pwrite of 4 leaves 6 bytes to write at 104. An offset of -1 stays
    // -1.
    while (size > 0) {
        const ssize_t done = offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, offset);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            return ENOSPC;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
        offset = offset < 0 ? offset : offset + done;
    }
    return 0;
}

// count, or -1 with the last error set for the file at path.
std::int64_t WrittenOrFailed(int err, std::size_t count, const std::string& path)
{
    if (err != 0) {
        // The write's own error is put back into errno before FailErrno, so the error reported is
        // that of the write.
        errno = err;
        FailErrno(path);
        return -1;
    }
    return static_cast<std::int64_t>(count);
}

} // namespace

TFile::TFile(int fileDescriptor, std::string hostPath) : fd(fileDescriptor), path(std::move(hostPath))
{}

TFile::~TFile()
{
    // Close leaves fd at -1, so the descriptor is never closed twice.
    if (fd >= 0) {
        ::close(fd);
    }
}

// Retries on EINTR. 0 means end of file, and any other error gives -1 with the error set for path.
std::int64_t TFile::Read(void* buffer, std::size_t count)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            FailErrno(path);
            return -1;
        }
    }
}

std::string TFile::ReadUpTo(std::size_t most)
{
    std::string text;
    char buffer[4096];
    // Reads in chunks of at most 4096 bytes and never past most. It stops at most, at end of file
    // or on an error (-1), returning what it has: for most = 5000 it reads 4096, then 904.
    for (std::int64_t n; text.size() < most && (n = Read(buffer, std::min(sizeof buffer, most - text.size()))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::int64_t TFile::Write(const void* buffer, std::size_t count)
{
    return WrittenOrFailed(WriteAllFd(fd, static_cast<const char*>(buffer), count), count, path);
}

std::int64_t TFile::WriteAt(const void* buffer, std::size_t count, std::int64_t offset)
{
    return WrittenOrFailed(WriteAllFd(fd, static_cast<const char*>(buffer), count, static_cast<off_t>(offset)), count,
                           path);
}

std::int64_t TFile::CopyTo(TFile& out, std::size_t count)
{
    for (;;) {
        // Null offsets make the kernel use and advance the current positions of both files. It may
        // copy fewer than count bytes and returns 0 at end of input.
        const ssize_t done = ::copy_file_range(fd, nullptr, out.fd, nullptr, count, 0);
        if (done >= 0) {
            return done;
        }
        if (errno == EINTR) {
            continue;
        }
        // Cases where the kernel cannot copy between these two files (another file system, no
        // support) are set apart from I/O errors as ErrorInvalidFunction.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            Fail(ErrorInvalidFunction);
        } else {
            FailErrno(out.path);
        }
        return -1;
    }
}

std::int64_t TFile::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::Begin ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(fd, offset, whence);
    if (pos < 0) {
        // With a valid whence, as here, EINVAL comes from a resulting position below zero.
        Fail(errno == EINVAL ? ErrorNegativeSeek : ErrorFromErrno(errno, path));
        return -1;
    }
    return pos;
}

std::int64_t TFile::Size()
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        FailErrno(path);
        return -1;
    }
    return st.st_size;
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time)
{
    // Example: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

void TFile::NoteOpened(const struct stat& opened)
{
    openedNoted = true;
    openedSize = opened.st_size;
    openedWrite = Nanoseconds(opened.st_mtim);
    openedChange = Nanoseconds(opened.st_ctim);
}

// Same device and inode as entry means this open file is that entry. A failing fstat gives false.
bool TFile::IsEntry(const struct stat& entry) const
{
    struct stat own = {};
    return fstat(fd, &own) == 0 && own.st_dev == entry.st_dev && own.st_ino == entry.st_ino;
}

// Without NoteOpened there is nothing to compare, so the answer is false. A failing fstat counts
// as changed, and so does any difference in size or in write or change time, to the nanosecond.
bool TFile::ChangedSinceOpened() const
{
    if (!openedNoted) {
        return false;
    }
    struct stat now = {};
    if (::fstat(fd, &now) != 0) {
        return true;
    }
    return now.st_size != openedSize || Nanoseconds(now.st_mtim) != openedWrite ||
           Nanoseconds(now.st_ctim) != openedChange;
}

int TFile::SetSize(std::int64_t size)
{
    if (::ftruncate(fd, size) != 0) {
        return FailErrno(path);
    }
    return 0;
}

int TFile::Flush()
{
    // EINVAL means the descriptor cannot be synced, and it is taken as success.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return FailErrno(path);
    }
    return 0;
}

int TFile::StatLinked(struct statx& sx)
{
    // An empty path with AT_EMPTY_PATH stats the descriptor itself, so a rename of the path does
    // not matter.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0) {
        return FailErrno(path);
    }
    // Deleted while open: as missing as for the calls by path.
    return sx.stx_nlink == 0 ? Fail(ErrorFileNotFound) : 0;
}

int TFile::SetTimes(const TFileTime* lastAccess, const TFileTime* lastWrite)
{
    struct statx sx = {};
    if (const int err = StatLinked(sx); err != 0) {
        return err;
    }
    // A read-only regular file refuses new times, as OpenHost refuses to write one.
    if (IsRegular(sx) && !(sx.stx_mode & S_IWUSR)) {
        return Fail(ErrorAccessDenied);
    }
    const timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    return ::futimens(fd, times) == 0 ? 0 : FailErrno(path);
}

int TFile::SetAttributes(std::uint32_t attr)
{
    struct statx sx = {};
    if (const int err = StatLinked(sx); err != 0) {
        return err;
    }
    return ApplyAttributes(THostFile{path, fd}, attr, sx);
}

int TFile::SetTimesAndAttributes(const TFileTime* lastAccess, const TFileTime* lastWrite, std::uint32_t attr,
                                 bool& timesFailed)
{
    // Set first so that every return before futimens succeeds reports the times as not set.
    timesFailed = true;
    struct statx sx = {};
    if (const int err = StatLinked(sx); err != 0) {
        return err;
    }
    if (IsRegular(sx) && !(sx.stx_mode & S_IWUSR)) {
        return Fail(ErrorAccessDenied);
    }
    // The stored stamp must hold the write time the file has after this. A file system
    // that kept digits below the microsecond keeps the 100 ns steps given exactly; on
    // any other the time set is looked at again.
    const bool keepsGivenTime = sx.stx_mtime.tv_nsec % 1000 != 0;
    const timespec times[2] = {ToTimespec(lastAccess), ToTimespec(lastWrite)};
    if (::futimens(fd, times) != 0) {
        return FailErrno(path);
    }
    timesFailed = false;
    // Example: tv_nsec 123456700 leaves 700 after % 1000, so the given times are copied into sx.
    // 123456000 leaves 0, so the file is stat'ed again to read the time the file system actually
    // kept. Without lastWrite nothing changed the write time, and sx stays as it was.
    if (lastWrite && keepsGivenTime) {
        sx.stx_mtime.tv_sec = times[1].tv_sec;
        sx.stx_mtime.tv_nsec = static_cast<std::uint32_t>(times[1].tv_nsec);
    } else if (const int err = lastWrite ? StatLinked(sx) : 0; err != 0) {
        return err;
    }
    return ApplyAttributes(THostFile{path, fd}, attr, sx);
}

std::unique_ptr<TFile> TFile::Duplicate() const
{
    // The new descriptor shares the offset and the flock lock of this open file.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        FailErrno(path);
        return nullptr;
    }
    return std::make_unique<TFile>(copy, path);
}

int TFile::LockWhenFree(int timeoutMs, const std::function<void()>& onIdle)
{
    // flock has no time limit: a helper waits on a second descriptor of this open file (the
    // lock belongs to the open file, so this one holds it too). When the wait is given up,
    // the helper lets the lock go as it closes that descriptor, the last one left by then.
    struct TWait
    {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Ended = false;
        bool Locked = false;
    };
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return ErrorFromErrno(errno);
    }
    // Shared with the detached thread, so TWait outlives this call when the wait is given up
    // first.
    const auto wait = std::make_shared<TWait>();
    std::thread([wait, copy] {
        int locked = 0;
        do {
            locked = ::flock(copy, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        ::close(copy);
        const std::lock_guard lock(wait->Mutex);
        wait->Ended = true;
        wait->Locked = locked == 0;
        wait->Done.notify_all();
    }).detach();
    // The loop ends when the helper is done, a stop is requested or the deadline passes. It wakes
    // at least every 100 ms to call onIdle with the mutex released, so the helper can report
    // meanwhile. With timeoutMs 0 the loop is skipped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(wait->Mutex);
    while (!wait->Ended && !StopRequested() && std::chrono::steady_clock::now() < deadline) {
        wait->Done.wait_for(lock, std::chrono::milliseconds(100));
        if (onIdle && !wait->Ended) {
            lock.unlock();
            onIdle();
            lock.lock();
        }
    }
    // Only a lock the helper actually got gives 0; a timeout or stop gives ErrorSharingViolation.
    return wait->Locked ? 0 : ErrorSharingViolation;
}

int TFile::Close()
{
    if (fd < 0) {
        return 0;
    }
    const int result = ::close(fd);
    // Reset before the result is checked, so neither a second Close nor the destructor closes the
    // number again. EINTR from close counts as success.
    fd = -1;
    if (result != 0 && errno != EINTR) {
        return FailErrno(path);
    }
    return 0;
}

std::unique_ptr<TFile> OpenRead(const std::string& path, TShare share)
{
    return OpenHost(path, TOpenMode::Read, false, share);
}

// Like OpenRead but refuses a final symlink, and it skips OpenHost's mode checks.
std::unique_ptr<TFile> OpenFoundFile(const std::string& path, TShare share)
{
    std::string host;
    if (!ToHost(path, host)) {
        return nullptr;
    }
    return OpenHostForReading(std::move(host), share, AT_FDCWD, nullptr, false);
}

std::unique_ptr<TFile> OpenWrite(const std::string& path, TShare share)
{
    // Creates a missing file or truncates an existing one, and takes the exclusive lock.
    return OpenHost(path, TOpenMode::WriteTruncate, true, share);
}

std::unique_ptr<TFile> OpenReadWrite(const std::string& path, bool create, TShare share)
{
    return OpenHost(path, TOpenMode::ReadWrite, create, share);
}

std::unique_ptr<TFile> OpenAppend(const std::string& path, TShare share)
{
    // Creates a missing file. O_APPEND makes every write go to the end.
    return OpenHost(path, TOpenMode::Append, true, share);
}

std::unique_ptr<TFile> CreateNewFile(const std::string& path, TShare share)
{
    return OpenHost(path, TOpenMode::CreateNew, true, share);
}

// Reads in 64 KiB chunks until Read returns 0. On failure it returns LastError(), and contents
// keeps what was read so far.
int ReadWholeFile(const std::string& path, std::string& contents)
{
    contents.clear();
    auto file = OpenRead(path);
    if (!file) {
        return LastError();
    }
    char buffer[65536];
    for (;;) {
        const std::int64_t got = file->Read(buffer, sizeof buffer);
        if (got < 0) {
            return LastError();
        }
        if (got == 0) {
            return 0;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
}

// Writes a temporary file beside the target, syncs it and renames it over the target, so the path
// shows either the old or the whole new contents. A directory or a read-only target gives
// ErrorAccessDenied. Any failure removes the temporary file and is reported against host.
int WriteFileAtomic(const std::string& path, const std::string& contents)
{
    return OnHost(path, [&](std::string host) {
        struct statx sx = {};
        if (StatHost(host, false, sx) && S_ISLNK(sx.stx_mode)) {
            // A link is resolved so the file it points to is replaced and the link stays. If
            // realpath fails, host is kept and the rename replaces the link itself.
            if (char* real = realpath(host.c_str(), nullptr)) {
                host = real;
                std::free(real);
            }
        }
        const bool exists = StatHost(host, true, sx);
        if (exists && (IsDir(sx) || !(sx.stx_mode & S_IWUSR))) {
            return Fail(ErrorAccessDenied);
        }
        const std::string temp = TempNameBeside(host);
        // For an existing target the file starts at 0600 and gets the target's permission bits
        // before the rename. A new file uses 0666 less the umask.
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0) {
            return FailErrno(temp);
        }
        int err = WriteAllFd(fd, contents.data(), contents.size());
        if (err == 0 && exists && fchmod(fd, sx.stx_mode & 07777) != 0) {
            err = errno;
        }
        if (err == 0 && fsync(fd) != 0) {
            err = errno;
        }
        // Close's error counts only when the earlier steps succeeded, so the first error is the
        // one reported.
        if (close(fd) != 0 && err == 0) {
            err = errno;
        }
        if (err == 0 && rename(temp.c_str(), host.c_str()) != 0) {
            err = errno;
        }
        if (err != 0) {
            unlink(temp.c_str());
            errno = err;
            return FailErrno(host);
        }
        return 0;
    });
}

} // namespace Platform
