#pragma once

// A folder in which no entry can be made or removed while the object lives, for whoever runs
// the tests: without write permission, and for root (whom permissions do not stop) with the
// immutable flag. The files in it stay writable. Holds() tells whether it worked here.

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

class TReadOnlyFolder
{
public:
    explicit TReadOnlyFolder(std::string folder) : path(std::move(folder))
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
        if (geteuid() == 0) {
            SetImmutable(true);
        }
        const std::string probe = path + "/.probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        holds = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~TReadOnlyFolder()
    {
        if (geteuid() == 0) {
            SetImmutable(false);
        }
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    bool Holds() const { return holds; }

private:
    void SetImmutable(bool on) const
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    std::string path;
    bool holds = false;
};
