/*
 * Tests the mapping between Windows-style paths and host paths, the drive table that an
 * environment variable can set, and the reading of the mount table, fstab and volume labels.
 * TDrivesEnv swaps the drive table for one test, reloading it when created and when destroyed.
 * Tests that rely on C: being the host root must therefore run without one. The mount tests point
 * environment variables at text in temporary files, so they never depend on the real system
 * tables.
 */
#include "platform/Drives.h"
#include "platform/FileAttr.h"
#include "platform/FileSystem.h"
#include "platform/MountInfo.h"

#include "EnvGuard.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Platform;

namespace {

// Sets TESSARO_DRIVES for one test and restores the default table afterwards.
class TDrivesEnv
{
public:
    // Setting the variable has no effect until the reload, which reads the table again.
    explicit TDrivesEnv(const std::string& value)
    {
        setenv("TESSARO_DRIVES", value.c_str(), 1);
        ReloadDriveTable();
    }
    ~TDrivesEnv()
    {
        // Unsetting the variable and reloading brings back the default table for later tests, in
        // which C: is the host root.
        unsetenv("TESSARO_DRIVES");
        ReloadDriveTable();
    }
};

} // namespace

// With the default table, the drive letter's case is ignored, trailing separators are dropped,
// forward slashes are accepted and "." and ".." are resolved. A rooted path with no letter lands
// on C:'s root.
TEST(Drives, WindowsTextMapsToHostPathsAndBack)
{
    struct
    {
        const char* win;
        const char* host;
    } cases[] = {
        {"C:\\", "/"},
        {"C:\\home\\anna\\Documents", "/home/anna/Documents"},
        {"c:\\home\\anna\\", "/home/anna"},
        {"C:/home/anna/x.txt", "/home/anna/x.txt"},
        {"C:\\a\\.\\b\\..\\c", "/a/c"},
        {"\\etc\\hosts", "/etc/hosts"},
        {"C:\\Grüße\\Ärger.txt", "/Grüße/Ärger.txt"},
        {"C:\\x\\a\xEF\x80\xBA"
         "b",
         "/x/a:b"},
        {"C:\\x\\back\xEF\x81\x9Cslash\xEF\x80\xAA", "/x/back\\slash*"},
    };
    for (const auto& c : cases) {
        // value_or("?") makes a failed mapping show up as "?" in the failure message.
        EXPECT_EQ(WinToHost(c.win).value_or("?"), c.host) << c.win;
    }
    // Relative paths stay relative; only the separators change.
    EXPECT_EQ(WinToHost("rel\\dir").value_or("?"), "rel/dir");
}

TEST(Drives, DotDotNeverClimbsAboveTheDrive)
{
    // E: maps to a folder that need not exist; mapping the text needs no real folder.
    TDrivesEnv env("E=/tmp/t/e");
    // ".." stops at the drive's root. For example, E:\..\..\x gives /tmp/t/e/x, not /tmp/x. A
    // relative path that resolves to nothing becomes ".".
    const std::pair<const char*, const char*> cases[] = {
        {"E:\\..\\..\\x", "/tmp/t/e/x"},
        {"E:\\a\\b\\..\\..\\..", "/tmp/t/e"},
        {"E:\\a\\..\\b\\.\\c", "/tmp/t/e/b/c"},
        {"C:\\..\\x\\..\\y", "/y"},
        {"a\\..\\..\\b", "b"},
        {"a\\..", "."},
    };
    for (const auto& [win, host] : cases) {
        EXPECT_EQ(WinToHost(win).value_or("?"), host) << win;
    }
    // An unmapped letter and an unknown share both give no value.
    EXPECT_FALSE(WinToHost("Q:\\nothing").has_value());
    EXPECT_FALSE(WinToHost("\\\\nosuchserver\\share\\x").has_value());
}

TEST(Drives, LinuxNamesWithForbiddenCharactersSurviveTheRoundTrip)
{
    const std::string names[] = {"a:b",     "c\\d",  "star*",        "q?",       "quote\"",
                                 "<angle>", "pipe|", "Ünïcødé 日本", "plain.txt"};
    for (const std::string& name : names) {
        const std::string host = "/data/" + name;
        const auto win = HostToWin(host);
        ASSERT_TRUE(win.has_value()) << name;
        // The search starts at position 2 to skip the drive letter's colon; after that, no
        // character Windows forbids may remain.
        EXPECT_EQ(win->find_first_of(":*?\"<>|", 2), std::string::npos) << *win;
        EXPECT_EQ(WinToHost(*win).value_or("?"), host) << name;
    }
    // The forbidden character travels as an escaped sequence and comes back on the way home. A
    // similar sequence that the carrying did not produce passes through unchanged.
    EXPECT_EQ(HostNameToWin("a:b"), "a\xEF\x80\xBA"
                                    "b");
    EXPECT_EQ(WinNameToHost("a\xEF\x80\xBA"
                            "b\xEF\xBC\x81"),
              "a:b\xEF\xBC\x81")
        << "only carried characters go back";
    EXPECT_EQ(WinNameToHost("plain \xEF\xBC\x81.txt"), "plain \xEF\xBC\x81.txt");
    EXPECT_EQ(HostToWin("/").value_or("?"), "C:\\");
    // Doubled slashes, "/./" and a trailing slash are normalised away.
    EXPECT_EQ(HostToWin("//usr/./lib/").value_or("?"), "C:\\usr\\lib");
    // A relative host path has no Windows form.
    EXPECT_FALSE(HostToWin("relative").has_value());
}

TEST(Drives, ExtractFileDriveGivesLetterOrShare)
{
    // Gives the letter with its colon, or \\server\share; a rooted or relative path gives an empty
    // string.
    EXPECT_EQ(ExtractFileDrive("C:\\dir\\f.txt"), "C:");
    EXPECT_EQ(ExtractFileDrive("d:"), "d:");
    EXPECT_EQ(ExtractFileDrive("\\\\server\\share\\dir\\f"), "\\\\server\\share");
    EXPECT_EQ(ExtractFileDrive("\\\\server\\share"), "\\\\server\\share");
    EXPECT_EQ(ExtractFileDrive("\\dir\\f"), "");
    EXPECT_EQ(ExtractFileDrive("dir\\f"), "");
}

TEST(Drives, FullPathsNameOnePlaceWhateverTheWorkingFolder)
{
    // Full means a letter with a root, a server with a share name, or a rooted path. "C:" and
    // "C:dir" still depend on the drive's working folder, and "\\nas" lacks a share name.
    for (const char* full : {"C:\\", "e:\\Backup", "\\\\nas\\data", "\\\\nas\\data\\dir", "\\home\\ann", "/home/ann"}) {
        EXPECT_TRUE(IsFullWinPath(full)) << full;
    }
    for (const char* relative :
         {"", "Meeting notes", "dir\\sub", "C:", "C:dir", "\\\\nas", "\\\\nas\\", "\\\\\\data"}) {
        EXPECT_FALSE(IsFullWinPath(relative)) << relative;
    }
}

TEST(Drives, EnvironmentEntriesAddDrivesWithTypeAndLabel)
{
    TTempFolder tmp;
    std::filesystem::create_directories(tmp.Host("e/sub"));
    std::filesystem::create_directories(tmp.Host("nas/docs"));
    std::filesystem::create_directories(tmp.Host("c"));
    // Entries are separated by ";". Each is a letter, a letter with a colon or a share, then "="
    // and a host folder, optionally followed by ",type,label". F's folder is never created.
    TDrivesEnv env("C=" + tmp.Host("c") + ";e:=" + tmp.Host("e") + ",removable,BACKUP;\\\\nas\\data=" +
                   tmp.Host("nas") + ",remote;F=" + tmp.Host("f") + ",cdrom,DISC 1");

    EXPECT_EQ(WinToHost("E:\\sub\\x").value_or("?"), tmp.Host("e/sub/x"));
    // Share names match regardless of case, and either slash works as a separator.
    EXPECT_EQ(WinToHost("\\\\NAS\\Data\\docs").value_or("?"), tmp.Host("nas/docs"));
    EXPECT_EQ(WinToHost("//nas/Data\\docs").value_or("?"), tmp.Host("nas/docs"));
    // A rooted path without a letter goes into C:'s mapped folder.
    EXPECT_EQ(WinToHost("/sub/x").value_or("?"), tmp.Host("c/sub/x"));
    EXPECT_EQ(WinToHost("C:\\").value_or("?"), tmp.Host("c"));
    EXPECT_EQ(HostToWin(tmp.Host("e/sub")).value_or("?"), "E:\\sub");
    EXPECT_EQ(HostToWin(tmp.Host("nas/docs")).value_or("?"), "\\\\nas\\data\\docs");
    // The share root itself keeps a trailing backslash, unlike E:\sub.
    EXPECT_EQ(HostToWin(tmp.Host("nas")).value_or("?"), "\\\\nas\\data\\");
    EXPECT_FALSE(HostToWin("/usr").has_value()); // C: no longer holds the host root

    EXPECT_EQ(GetDriveType("E:\\sub"), DriveRemovable);
    // The label comes from the drive the path starts with, even for folders that do not exist.
    EXPECT_EQ(GetVolumeLabel("E:\\sub\\missing\\deeper"), "BACKUP");
    EXPECT_EQ(FindVolumeDrive("E:\\sub"), "E:\\");
    EXPECT_EQ(GetDriveType("\\\\nas\\data\\docs"), DriveRemote);
    EXPECT_EQ(GetDriveType("F:\\"), DriveCdrom);
    EXPECT_EQ(GetVolumeLabel("F:\\"), "DISC 1");
    // A letter that is not in the table reports DriveNoRootDir.
    EXPECT_EQ(GetDriveType("G:\\"), DriveNoRootDir);

    const auto drives = LogicalDrives();
    // Only lettered drives are listed, in order; the share is not among them.
    EXPECT_EQ(drives, (std::vector<std::string>{"C:\\", "E:\\", "F:\\"}));
}

TEST(Drives, DefaultDriveAnswersForTheMountHoldingThePath)
{
    const int type = GetDriveType("C:\\");
    // The default C: takes the type of whatever the host's root mount is, so any of these four is
    // accepted.
    EXPECT_TRUE(type == DriveFixed || type == DriveRamdisk || type == DriveRemovable || type == DriveRemote) << type;
    std::uint64_t avail = 0, total = 0, free = 0;
    // A folder that does not exist still gets figures from the mount that would hold it.
    ASSERT_TRUE(GetDiskFreeSpace("C:\\tmp\\no\\such\\folder", avail, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, free);
    EXPECT_LE(free, total);
    EXPECT_FALSE(GetDiskFreeSpace("Q:\\", avail, total, free));
}

TEST(MountInfo, SharesAndTypesComeFromMountinfoLines)
{
    // The text is in /proc mountinfo format: after " - " come the file system type and the source,
    // and "\040" stands for a space.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:45 / /mnt/nas\\040share rw,relatime shared:30 - cifs //fileserver/Backup rw,vers=3.0\n"
        "41 22 0:46 / /mnt/s3 rw - smb3 //srv2/data/sub rw\n"
        "42 22 0:47 / /tmp rw - tmpfs tmpfs rw\n"
        "43 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
        "44 22 0:48 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n";
    const auto mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[1].MountPoint, "/mnt/nas share");
    // A cifs source //server/share becomes \\server\share, smb3 keeps deeper folders, and a local
    // device gives no share.
    EXPECT_EQ(ShareOfMount(mounts[1]), "\\\\fileserver\\Backup");
    EXPECT_EQ(ShareOfMount(mounts[2]), "\\\\srv2\\data\\sub");
    EXPECT_EQ(ShareOfMount(mounts[0]), "");
    EXPECT_EQ(MountDriveType(mounts[1]), DriveRemote);
    EXPECT_EQ(MountDriveType(mounts[3]), DriveRamdisk);
    EXPECT_EQ(MountDriveType(mounts[4]), DriveCdrom);
    // Gvfs fuse mounts count as remote.
    EXPECT_EQ(MountDriveType(mounts[5]), DriveRemote);
    EXPECT_EQ(MountHolding(mounts, "/tmp/x")->MountPoint, "/tmp");
    // Only whole path components match: "/tmpx" is not under "/tmp", so the root mount holds it.
    EXPECT_EQ(MountHolding(mounts, "/tmpx")->MountPoint, "/");
    EXPECT_EQ(MountHolding(mounts, "/mnt/nas share/a")->FsType, "cifs");
}

TEST(MountInfo, GvfsShareFoldersNameServerAndShare)
{
    const std::string root = GvfsRoots().front();
    // The %20 in the share name is decoded, and HostDir ends at the share's own folder.
    const auto share = GvfsShareOfPath(root + "/smb-share:domain=WG,server=nas,share=my%20data,user=anna/dir/f");
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->Share, "\\\\nas\\my data");
    EXPECT_EQ(share->HostDir, root + "/smb-share:domain=WG,server=nas,share=my%20data,user=anna");
    // Only smb-share folders name a share; sftp ones do not.
    EXPECT_FALSE(GvfsShareOfPath(root + "/sftp:host=x/dir").has_value());
    const auto win = HostToWin(root + "/smb-share:server=nas,share=data/docs/a.txt");
    EXPECT_EQ(win.value_or("?"), "\\\\nas\\data\\docs\\a.txt");
}

TEST(MountInfo, VolumeLabelsComeFromByLabelLinksOrTheMediaFolder)
{
    struct stat device = {};
    std::string node;
    // Needs a real block device node for the link to point at; otherwise the test is skipped.
    for (const char* candidate : {"/dev/loop0", "/dev/vda", "/dev/sda", "/dev/nvme0n1"}) {
        if (stat(candidate, &device) == 0 && S_ISBLK(device.st_mode)) {
            node = candidate;
            break;
        }
    }
    if (node.empty()) {
        GTEST_SKIP() << "no block device to point at";
    }
    TTempFolder byLabel;
    // The link name's \x20 escape reads back as a space.
    std::filesystem::create_symlink(node, byLabel.Host("MY\\x20STICK"));
    // The label is found by matching the device numbers of the link's target with the mount's
    // numbers.
    TMount mount{major(device.st_rdev), minor(device.st_rdev), "/mnt/x", "vfat", node};
    EXPECT_EQ(MountVolumeLabel(mount, byLabel.Host()), "MY STICK");

    // Numbers that no link matches fall back to the mount point's last component directly under
    // /media/<user>; any deeper mount point gives no label.
    TMount desktop{major(device.st_rdev) + 1000, 0, "/media/anna/BACKUP 2", "vfat", "/dev/sdz1"};
    EXPECT_EQ(MountVolumeLabel(desktop, byLabel.Host()), "BACKUP 2");
    desktop.MountPoint = "/media/anna/BACKUP/deeper";
    EXPECT_EQ(MountVolumeLabel(desktop, byLabel.Host()), "");
}

// However the fstab and the mount table write a folder ("//", "/./", "..", a link above
// it, "\040"), it is the folder it names; it is away while nothing is mounted on it.
TEST(MountInfo, MountPointsAreTheFoldersTheyName)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder.Host("real/my disk"));
    std::filesystem::create_directory_symlink(folder.Host("real"), folder.Host("link"));
    const std::string real = std::filesystem::canonical(folder.Host("real")).string();
    // The fstab spells the same folder through a symlink, with "\040", a doubled slash and a
    // trailing slash. The swap entry has no folder.
    folder.WriteHostFile("fstab", "UUID=1 " + folder.Host("link/my\\040disk//stick/") + " vfat noauto 0 0\n" +
                                      "UUID=2 " + folder.Host("real/./mounted") + " ext4 defaults 0 2\n" +
                                      "/swapfile none swap sw 0 0\n");
    folder.WriteHostFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n30 22 8:2 / " + real +
                                          "/mounted rw - ext4 /dev/sda2 rw\n");
    TEnvGuard env;
    // The fstab and mountinfo are read from the temporary files, and the mount-root patterns are
    // left at their default.
    env.Set("TESSARO_FSTAB", folder.Host("fstab"))
        .Set("TESSARO_MOUNTINFO", folder.Host("mountinfo"))
        .Unset("TESSARO_MOUNT_ROOTS");
    // Links, "." and ".." are resolved even through folders that do not exist, such as "stick" and
    // "gone".
    EXPECT_EQ(CanonicalFolder(folder.Host("link//my disk/./gone/../stick/")), real + "/my disk/stick");
    const TMountPlaces places;
    for (const char* spelling :
         {"real/my disk/stick", "link/my disk/stick", "real//my disk/./stick/", "real/my disk/../my disk/stick"}) {
        // Every spelling names the fstab place, and it is unmounted because mountinfo does not
        // list it.
        EXPECT_TRUE(places.IsMountPlace(folder.Host(spelling))) << spelling;
        EXPECT_TRUE(places.IsUnmountedPoint(folder.Host(spelling))) << spelling;
    }
    EXPECT_TRUE(places.IsMountPlace(folder.Host("link/mounted")));
    // The folder that mountinfo lists counts as mounted.
    EXPECT_FALSE(places.IsUnmountedPoint(folder.Host("link/mounted")));
    // Neither the parent of a mount place nor a folder inside it counts.
    EXPECT_FALSE(places.IsMountPlace(folder.Host("real/my disk")));
    EXPECT_FALSE(places.IsUnmountedPoint(folder.Host("real/my disk/stick/photos")));
}

TEST(MountInfo, MountPlacesComeFromTheFstabAndTheDesktopsMountFolders)
{
    // Comments, including indented ones, and blank lines are skipped. Tabs separate fields, "\040"
    // becomes a space and a trailing slash is dropped.
    EXPECT_EQ(FstabMountPoints("# a comment\n\nUUID=1 / ext4 defaults 0 1\n/dev/sdb1\t/srv/my\\040disk/ vfat\n"
                               "  # UUID=2 /not ext4\n"),
              (std::vector<std::string>{"/", "/srv/my disk"}));
    TTempFolder folder;
    folder.WriteHostFile("fstab", "LABEL=BACKUP /srv/backup ext4 noauto 0 0\n");
    TEnvGuard env;
    env.Set("TESSARO_FSTAB", folder.Host("fstab")).Unset("TESSARO_MOUNT_ROOTS");
    // Read anew each time: the places follow the environment.
    const auto IsMountPlace = [](const std::string& hostFolder) { return TMountPlaces().IsMountPlace(hostFolder); };
    // Read anew each time, with the trailing slash ignored.
    EXPECT_TRUE(IsMountPlace("/srv/backup/"));
    // By default, a direct child of /media/<user>, /run/media/<user> or /mnt is a mount place;
    // deeper folders are not.
    EXPECT_TRUE(IsMountPlace("/media/anna/STICK"));
    EXPECT_TRUE(IsMountPlace("/run/media/anna/STICK"));
    EXPECT_TRUE(IsMountPlace("/mnt/nas"));
    EXPECT_FALSE(IsMountPlace("/srv/backup/old"));
    EXPECT_FALSE(IsMountPlace("/media/anna/STICK/photos"));
    EXPECT_FALSE(IsMountPlace("/home/anna/docs"));
    // Setting the patterns replaces the default folders, so /media no longer counts.
    env.Set("TESSARO_MOUNT_ROOTS", "/home/*/drives");
    EXPECT_TRUE(IsMountPlace("/home/anna/drives/STICK"));
    EXPECT_FALSE(IsMountPlace("/media/anna/STICK"));
}
