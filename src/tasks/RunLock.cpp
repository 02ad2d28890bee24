/*
 * Takes the lock of a run's folder by polling, and builds the FTP folder locks and the texts shown
 * about them. LockRunFolder calls TryLock until it holds the lock. It stops at once on a lasting
 * failure or when cancelled() says so, and between tries it turns the message loop and sleeps the
 * retry interval. FtpFolderLock chooses the key a remote folder is locked under, and
 * LockFailureText turns a failure kind into the reason that follows a common prefix.
 */
#include "tasks/RunLock.h"

#include "engine/ExtFtp.h"
#include "foundation/MessageLoop.h"
#include "foundation/SysErrors.h"
#include "foundation/Translate.h"
#include "platform/LocalIpc.h"
#include "tasks/IniValues.h"

#include <chrono>
#include <thread>

namespace {

// Short enough that Pause and Cancel answer at once, long enough to cost nothing.
constexpr auto RetryInterval = std::chrono::milliseconds(50);

// What stands where the lock folder belongs, with %s for it.
const char* WhatStandsThere(Platform::TLockFailure failure)
{
    // The default answers every kind not named here; LockFailureText sends only kinds other than
    // None, NoHome and System.
    switch (failure) {
    case Platform::TLockFailure::Link:
        return TrNoopDefault("%s is a symbolic link");
    case Platform::TLockFailure::NotAFolder:
        return TrNoopDefault("%s is not a folder");
    case Platform::TLockFailure::OtherOwner:
        return TrNoopDefault("%s belongs to another user");
    default:
        return TrNoopDefault("%s can be written by other users");
    }
}

} // namespace

std::unique_ptr<Platform::TFolderLock> LockRunFolder(std::unique_ptr<Platform::TFolderLock> lock,
                                                     const std::function<bool()>& cancelled,
                                                     const std::function<void()>& waiting, std::string* failed)
{
    // Makes waiting fire on the first busy try only, however long the loop then runs.
    bool told = false;
    while (!lock->TryLock()) {
        // A refused TryLock with no failure means another run holds the lock, so the loop waits;
        // any other failure will not clear by waiting, so the run gives up.
        if (lock->Failure() != Platform::TLockFailure::None) {
            if (failed) {
                *failed = LockFailureText(*lock);
            }
            return nullptr;
        }
        if (!told) {
            told = true;
            waiting();
        }
        if (cancelled()) {
            return nullptr;
        }
        // Messages are handled before the sleep, so the windows answer and a Cancel can be seen by
        // the next cancelled() call.
        ProcessMessages();
        std::this_thread::sleep_for(RetryInterval);
    }
    return lock;
}

std::unique_ptr<Platform::TFolderLock> FtpFolderLock(const std::string& host, int port, const std::string& folder)
{
    return std::make_unique<Platform::TFolderLock>(host, port, folder, Platform::UserLockDir());
}

std::unique_ptr<Platform::TFolderLock> FtpFolderLock(TExtFtp& ftp, const std::string& folder)
{
    // The server's own folder identity wins over every address or path.
    if (std::string unique; ftp.CurrentFolderUnique(unique)) {
        return std::make_unique<Platform::TFolderLock>(Platform::FtpUniqueFolderKey(unique), Platform::UserLockDir());
    }
    std::string address;
    uint16_t port = 0;
    std::string absolute;
    // Needs no proxy, a known control peer, and a PWD answer that is an absolute path starting
    // with "/".
    if (ftp.Proxy.Type == TFtpProxyType::None && ftp.ControlPeer(address, port) && ftp.PrintWorkingDir(absolute) &&
        absolute.starts_with('/')) {
        // An IPv6 address in brackets: its colons are not the port's.
        return FtpFolderLock(address.find(':') == std::string::npos ? address : "[" + address + "]", port, absolute);
    }
    // Falls back to the host, port and folder exactly as the task gives them.
    return FtpFolderLock(ftp.Host, ftp.Port, folder);
}

std::string WaitingForRunText(const std::string& folder)
{
    return FormatText(TrDefault("Waiting for another run on %s"), folder);
}

std::string LockFailureText(const Platform::TFolderLock& lock)
{
    const std::string& folder = lock.LockDir();
    std::string why;
    switch (lock.Failure()) {
    case Platform::TLockFailure::None:
        break;
    case Platform::TLockFailure::NoHome:
        why = TrDefault("there is no home folder to keep the lock in");
        break;
    case Platform::TLockFailure::System:
        why = folder + ": " + SysErrorMessage(lock.FailureError());
        break;
    default:
        why = FormatText(TrDefault(WhatStandsThere(lock.Failure())), folder);
        break;
    }
    // The prefix is always there; for None the reason is empty.
    return TrDefault("The run cannot be locked: ") + why;
}
