// Where two names meet: a user's files named like the copies, forms and kept versions of
// other files, through the program's own batch runs ("-force", "-clean", "-restore").

#include "PeerTools.h"
#include "ProgramRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Drive S: holds the source folder S:\data; the task keeps drives apart, so its backup is
// dest/LwS/data.
class BackupNamesRun : public Program
{
protected:
    void SetUp() override
    {
        Program::SetUp();
        fs::create_directories(folder.Host("s/data"));
        drives = "TESSARO_DRIVES='S=" + folder.Host("s") + "'";
    }
    // The example task (compressing) from S:\data, drives kept apart.
    void WriteTask(const std::function<void(TBackupTask&)>& adjust = {})
    {
        WriteExampleTask(folder, false, "", "", [&](TBackupTask& task) {
            task.DestMode = DestDrivesSeparated;
            task.Sources.front().SourceDir = task.Sources.front().ExpandedDir = "S:\\data";
            if (adjust) {
                adjust(task);
            }
        });
    }
    // A source file, last written at the Unix time.
    void Source(const std::string& name, const std::string& contents, int64_t unixTime)
    {
        folder.WriteHostFile("s/data/" + name, contents);
        fs::last_write_time(folder.Host("s/data/" + name), fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                                                               std::chrono::seconds(unixTime))));
    }
    int Run(const std::string& args)
    {
        fs::remove(folder.Host("config/Tessaro/tessaro.log"));
        return RunProgram(folder, args, output, drives);
    }
    int Backup() { return Run("-force -quiet -log:2 '" + folder.Host("task.buj") + "'"); }
    // A restore of the whole backup of S:\data into the folder "restored".
    int Restore()
    {
        fs::remove_all(folder.Host("restored"));
        WriteRestoreTask(folder, "back.rsj", "dest/LwS/data", "restored");
        return Run("-restore -quiet -log:18 '" + folder.Host("back.rsj") + "'");
    }
    // A clean-up of the whole backup, synchronised with the origin.
    int CleanUp()
    {
        folder.WriteHostFile("sync.cuj", "[Cleanup]\nDirectory=" + folder.Win("dest") + "\nMode=0\nSync=1\n");
        return Run("-clean -quiet -log:34 '" + folder.Host("sync.cuj") + "'");
    }
    std::string Log() const { return folder.ReadHostFile("config/Tessaro/tessaro.log"); }
    // A file last written at the Unix time holding the program's own compressed copy of a
    // file of that name: what a user keeps who took a copy out of a backup, alike to the
    // backup's compressed copies in every header byte. Made by a backup of its own.
    void LookAlikeSource(const std::string& name, const std::string& storedName, const std::string& contents,
                         int64_t unixTime)
    {
        fs::remove_all(folder.Host("source-maker"));
        fs::remove_all(folder.Host("dest-maker"));
        fs::create_directories(folder.Host("source-maker"));
        fs::create_directories(folder.Host("dest-maker"));
        folder.WriteHostFile("source-maker/" + storedName, contents);
        WriteExampleTask(folder, false, "-maker");
        ASSERT_EQ(Run("-force -quiet '" + folder.Host("task-maker.buj") + "'"), 0) << output;
        const std::string made = folder.Host("dest-maker/" + storedName + ".gz");
        ASSERT_EQ(RunQuiet("gzip -t " + Quote(made)), 0);
        Source(name, folder.ReadHostFile("dest-maker/" + storedName + ".gz"), unixTime);
    }
    bool Backed(const std::string& name) const { return fs::exists(folder.Host("dest/LwS/data/" + name)); }
    // The files of the backup of S:\data, below the subfolder.
    size_t BackedCount(const std::string& subfolder = "") const
    {
        size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Host("dest/LwS/data/" + subfolder))) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }

    std::string drives;
    std::string output;
};

// The task keeps three versions with its own suffix, as the editor offers it, while the
// program's suffix of kept versions stays "bak": the clean-up keeps every kept version of a
// file that is there, and deletes them with the file.
TEST_F(BackupNamesRun, KeptVersionsOfATasksOwnSuffixStayWithTheirFile)
{
    WriteTask([](TBackupTask& task) {
        task.BakFiles = true;
        task.BakSuffix = "bak-#3";
    });
    const std::string names[] = {"anna.txt", "big.txt", "notes", "c.doc", "gone.txt"};
    for (int i = 10; i < 25; ++i) {
        Source("unchanged" + std::to_string(i) + ".txt", "u", 1700000000);
    }
    for (int round = 0; round < 4; ++round) {
        for (const std::string& name : names) {
            Source(name, std::string(name == "big.txt" ? 4000 : 10, static_cast<char>('a' + round)),
                   1700000000 + round * 100);
        }
        ASSERT_EQ(Backup(), 0) << output << Log();
    }
    ASSERT_TRUE(Backed("anna.bak-3.txt") && Backed("big.bak-1.txt.gz") && Backed("notes.bak-2")) << Log();
    ASSERT_EQ(BackedCount(), 35u);

    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(BackedCount(), 35u) << Log();
    EXPECT_NE(Log().find("  Status: OK (0 files deleted)"), std::string::npos) << Log();

    fs::remove(folder.Host("s/data/gone.txt"));
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(BackedCount(), 31u) << Log();
    EXPECT_FALSE(Backed("gone.txt") || Backed("gone.bak-1.txt") || Backed("gone.bak-3.txt"));
    EXPECT_NE(Log().find("  Status: OK (4 files deleted)"), std::string::npos) << Log();
}

// With the program's settings converting names, "Report00.TXT" is backed up as
// "report00.txt" and "a:b.txt" as "a-b.txt": the clean-up finds their files of origin
// through the same conversions.
TEST_F(BackupNamesRun, ConvertedNamesFindTheirFilesOfOrigin)
{
    folder.WriteHostFile("config/Tessaro/tessaro.ini", "[Config]\nFilenameCase=1\nReplaceChars=1\n");
    WriteTask();
    for (int i = 10; i < 35; ++i) {
        Source("other" + std::to_string(i) + ".txt", "o", 1700000000);
        if (i < 25) {
            Source("Report" + std::to_string(i) + ".TXT", "r", 1700000000);
        }
    }
    Source("a:b.txt", "colon", 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_TRUE(Backed("report10.txt") && Backed("a-b.txt")) << Log();

    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (0 files deleted)"), std::string::npos) << Log();
    EXPECT_EQ(BackedCount(), 41u);

    fs::remove(folder.Host("s/data/Report12.TXT"));
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_NE(Log().find("      Delete: LwS/data/report12.txt\n"), std::string::npos) << Log();
    EXPECT_EQ(BackedCount(), 40u);
}

// The source folder holds the mount folder of a stick, its photos backed up; the stick is
// unplugged and its empty folder left. The clean-up leaves its copies alone and warns.
TEST_F(BackupNamesRun, AnUnpluggedDriveBelowASourceFolderIsAway)
{
    WriteTask();
    fs::create_directories(folder.Host("s/data/stick/2026"));
    for (int i = 10; i < 70; ++i) {
        Source("doc" + std::to_string(i) + ".txt", "d", 1700000000);
        if (i < 30) {
            Source("stick/2026/photo" + std::to_string(i) + ".jpg", "p", 1700000000);
        }
    }
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_EQ(BackedCount("stick"), 20u);
    fs::rename(folder.Host("s/data/stick"), folder.Host("unplugged"));
    fs::create_directories(folder.Host("s/data/stick"));

    EXPECT_EQ(CleanUp(), 1) << output << Log();
    EXPECT_EQ(BackedCount("stick"), 20u) << Log();
    EXPECT_NE(Log().find("    *** Could not find directory: \"" + folder.Host("s/data/stick") + "\"\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("  Status: 1 directories skipped (0 files deleted)"), std::string::npos) << Log();
}

// The user deletes a subfolder with files, one holding only a deeper folder with files, and a
// file: the synchronised clean-up deletes their copies, and the run is OK.
TEST_F(BackupNamesRun, TheCopiesOfWhatTheUserDeletedGo)
{
    WriteTask();
    fs::create_directories(folder.Host("s/data/old"));
    fs::create_directories(folder.Host("s/data/older/2019"));
    for (int i = 10; i < 50; ++i) {
        Source("doc" + std::to_string(i) + ".txt", "d", 1700000000);
        if (i < 20) {
            Source("old/old" + std::to_string(i) + ".txt", "o", 1700000000);
        }
        if (i < 15) {
            Source("older/2019/older" + std::to_string(i) + ".txt", "o", 1700000000);
        }
    }
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_EQ(BackedCount(), 55u);
    fs::remove_all(folder.Host("s/data/old"));
    fs::remove_all(folder.Host("s/data/older"));
    fs::remove(folder.Host("s/data/doc10.txt"));

    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(BackedCount(), 39u) << Log();
    EXPECT_FALSE(Backed("old") || Backed("older") || Backed("doc10.txt")) << Log();
    EXPECT_NE(Log().find("      Delete: LwS/data/old/old12.txt\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("  Status: OK (16 files deleted)"), std::string::npos) << Log();
}

// Folders where drives are mounted, missing as a whole while their drives are away: one the
// fstab names, one in a folder where the desktop mounts drives. Their copies stay.
TEST_F(BackupNamesRun, AMissingMountFolderIsAway)
{
    WriteTask();
    fs::create_directories(folder.Host("s/data/disk/music"));
    fs::create_directories(folder.Host("s/data/media/anna/STICK"));
    fs::create_directories(folder.Host("s/data/media/anna/OTHER"));
    for (int i = 10; i < 40; ++i) {
        Source("doc" + std::to_string(i) + ".txt", "d", 1700000000);
    }
    for (int i = 10; i < 15; ++i) {
        Source("disk/music/song" + std::to_string(i) + ".ogg", "m", 1700000000);
        Source("media/anna/STICK/photo" + std::to_string(i) + ".jpg", "p", 1700000000);
    }
    Source("media/anna/OTHER/keep.txt", "k", 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();
    folder.WriteHostFile("fstab", "# <file system> <mount point> <type>\nUUID=1234 " + folder.Host("s/data/disk") +
                                      "/ ext4 defaults 0 2\n");
    drives +=
        " TESSARO_FSTAB='" + folder.Host("fstab") + "' TESSARO_MOUNT_ROOTS='" + folder.Host("s/data/media") + "/*'";
    fs::remove_all(folder.Host("s/data/disk"));
    fs::remove_all(folder.Host("s/data/media/anna/STICK"));

    EXPECT_EQ(CleanUp(), 1) << output << Log();
    EXPECT_EQ(BackedCount("disk"), 5u) << Log();
    EXPECT_EQ(BackedCount("media"), 6u) << Log();
    EXPECT_NE(Log().find("    *** Could not find directory: \"" + folder.Host("s/data/disk") + "\"\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("    *** Could not find directory: \"" + folder.Host("s/data/media/anna/STICK") + "\"\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("  Status: 2 directories skipped (0 files deleted)"), std::string::npos) << Log();
}

// Synchronised clean-ups of sources that hold only folders, of sticks and of links, as a
// cron job runs them ("-clean", every age, deleted for good).
class CleanUpRun : public BackupNamesRun
{
protected:
    // Files "<stem>10.txt" ... in a folder of drive S:.
    void Files(const std::string& folderName, const std::string& stem, int count)
    {
        fs::create_directories(folder.Host("s/" + folderName));
        for (int i = 10; i < 10 + count; ++i) {
            folder.WriteHostFile("s/" + folderName + "/" + stem + std::to_string(i) + ".txt", stem);
        }
    }
    void AddSource(const std::string& source)
    {
        WriteTask([&](TBackupTask& task) {
            TExtensionList second = task.Sources.front();
            second.SourceDir = second.ExpandedDir = source;
            task.Sources.push_back(second);
        });
    }
    // The copies below a folder of the backup of drive S:.
    long Copies(const std::string& relative) const
    {
        if (!fs::exists(folder.Host("dest/LwS/" + relative))) {
            return 0;
        }
        const fs::recursive_directory_iterator all(folder.Host("dest/LwS/" + relative));
        return std::count_if(begin(all), end(all), [](const fs::directory_entry& e) { return e.is_regular_file(); });
    }
    // The run left out the folder (below the test folder) as away.
    bool SaysAway(const std::string& relative) const
    {
        return Log().find("    *** Could not find directory: \"" + folder.Host(relative) + "\"\n") != std::string::npos;
    }
    bool Ended(const std::string& status) const
    {
        return Log().find("  Status: " + status + "\n") != std::string::npos;
    }
};

// The source holds only folders, as ~/Documents does: a folder the user deletes or renames
// goes with its copies at any depth, also one whose only folder holds the files. Whether too
// much is missing is counted over the whole source.
TEST_F(CleanUpRun, AFolderDeletedWhereTheFoldersAboveHoldOnlyFoldersGoes)
{
    WriteTask();
    Files("data/work/2025", "a", 10);
    Files("data/work/2026", "b", 10);
    Files("data/private", "p", 20);
    Files("data/old/2019", "o", 10);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_EQ(Copies("data"), 50);

    fs::remove_all(folder.Host("s/data/old"));
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(Copies("data"), 40) << Log();
    EXPECT_FALSE(Backed("old"));
    EXPECT_TRUE(Ended("OK (10 files deleted)")) << Log();

    fs::rename(folder.Host("s/data/work/2026"), folder.Host("s/data/work/2026 (old)"));
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(Copies("data/work"), 10) << Log();
    EXPECT_TRUE(Ended("OK (10 files deleted)")) << Log();

    fs::remove_all(folder.Host("s/data/private"));
    EXPECT_EQ(CleanUp(), 2) << output << Log();
    EXPECT_EQ(Copies("data"), 30) << Log();
    EXPECT_NE(Log().find("    *** Nothing deleted: 20 of 30 files compared are missing in the origin (more than "
                         "half): " +
                         folder.Host("s/data") + "\n"),
              std::string::npos)
        << Log();
}

// A task's second source holds only folders; the user deletes one of them.
TEST_F(CleanUpRun, AFolderDeletedFromASecondSourceOfOnlyFoldersGoes)
{
    AddSource("S:\\projects");
    Files("data", "d", 30);
    Files("projects/alpha", "a", 12);
    Files("projects/beta", "b", 12);
    Files("projects/gamma", "g", 6);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_EQ(Copies("projects"), 30);

    fs::remove_all(folder.Host("s/projects/gamma"));
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(Copies("projects"), 24) << Log();
    EXPECT_EQ(Copies("data"), 30) << Log();
    EXPECT_TRUE(Ended("OK (6 files deleted)")) << Log();
}

// What looks like a drive that is away keeps its copies: an emptied folder, and the source
// missing as a whole while the folder above it holds nothing else that was backed up.
TEST_F(CleanUpRun, AnEmptiedFolderAndASourceMissingAsAWholeStay)
{
    WriteTask();
    Files("data/work", "w", 20);
    Files("data/private", "p", 20);
    Files("data/old", "o", 10);
    folder.WriteHostFile("s/other.txt", "not backed up");
    ASSERT_EQ(Backup(), 0) << output << Log();

    for (const fs::directory_entry& file : fs::directory_iterator(folder.Host("s/data/old"))) {
        fs::remove(file.path());
    }
    EXPECT_EQ(CleanUp(), 1) << output << Log();
    EXPECT_EQ(Copies("data"), 50) << Log();
    EXPECT_TRUE(SaysAway("s/data/old")) << Log();
    EXPECT_TRUE(Ended("1 directories skipped (0 files deleted)")) << Log();

    fs::rename(folder.Host("s/data"), folder.Host("s/renamed"));
    EXPECT_EQ(CleanUp(), 2) << output << Log();
    EXPECT_EQ(Copies("data"), 50) << Log();
    EXPECT_TRUE(SaysAway("s/data")) << Log();
}

// A stick mounted in a source folder and named in the fstab, however the fstab writes its
// folder: unplugged, its copies stay, whether its folder went or stayed with a file written
// into it meanwhile. Mounted, what the user deleted from it goes.
TEST_F(CleanUpRun, AStickOfTheFstabIsAwayWhileNothingIsMountedOnItsFolder)
{
    WriteTask();
    Files("data/my docs", "d", 40);
    Files("data/my docs/stick", "s", 20);
    ASSERT_EQ(Backup(), 0) << output << Log();
    fs::create_directory_symlink(folder.Host("s"), folder.Host("alias"));
    const std::string stick = folder.Host("s/data/my docs/stick");
    const std::string plain = drives + " TESSARO_FSTAB='" + folder.Host("fstab") + "'";
    drives = plain;
    for (const std::string point : {"s/data/my\\040docs//stick", "s/data/my\\040docs/./stick",
                                    "alias/data/my\\040docs/stick/", "s/data/my\\040docs/stick"}) {
        SCOPED_TRACE(point);
        folder.WriteHostFile("fstab", "UUID=1234 " + folder.Host(point) + " vfat noauto,user 0 0\n");
        fs::rename(stick, folder.Host("unplugged"));
        EXPECT_EQ(CleanUp(), 1) << output << Log();
        EXPECT_EQ(Copies("data/my docs/stick"), 20) << Log();
        EXPECT_TRUE(SaysAway("s/data/my docs/stick")) << Log();
        fs::rename(folder.Host("unplugged"), stick);
    }

    fs::rename(stick, folder.Host("unplugged"));
    fs::create_directory(stick);
    folder.WriteHostFile("s/data/my docs/stick/stray.txt", "written while the stick was away");
    EXPECT_EQ(CleanUp(), 1) << output << Log();
    EXPECT_EQ(Copies("data/my docs/stick"), 20) << Log();
    EXPECT_TRUE(SaysAway("s/data/my docs/stick")) << Log();

    fs::remove_all(stick);
    fs::rename(folder.Host("unplugged"), stick);
    fs::remove(stick + "/s12.txt");
    std::ifstream table("/proc/self/mountinfo");
    std::string mounted((std::istreambuf_iterator<char>(table)), {});
    std::string point = fs::canonical(stick).string();
    point.replace(point.find(' '), 1, "\\040");
    folder.WriteHostFile("mountinfo", mounted + "999 1 0:99 / " + point + " rw - vfat /dev/sdz1 rw\n");
    drives = plain + " TESSARO_MOUNTINFO='" + folder.Host("mountinfo") + "'";
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_EQ(Copies("data/my docs/stick"), 19) << Log();
    EXPECT_TRUE(Ended("OK (1 files deleted)")) << Log();
}

// A source reached through a link to where a stick is mounted: unplugged, the link leads
// nowhere, and the copies stay.
TEST_F(CleanUpRun, ASourceBehindALinkThatLeadsNowhereIsAway)
{
    AddSource("S:\\data\\stick");
    Files("data", "d", 40);
    fs::create_directories(folder.Host("media"));
    Files("../media/STICK", "s", 20);
    fs::create_directory_symlink(folder.Host("media/STICK"), folder.Host("s/data/stick"));
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_EQ(Copies("data/stick"), 20);

    fs::rename(folder.Host("media/STICK"), folder.Host("unplugged"));
    EXPECT_EQ(CleanUp(), 1) << output << Log();
    EXPECT_EQ(Copies("data/stick"), 20) << Log();
    EXPECT_TRUE(SaysAway("s/data/stick")) << Log();
}

// A backup that synchronises its destination keeps a file for a kept version only when the
// task's own suffix can have made it: the user's "photo.2019.jpg", "README.md" and
// "notes.old.txt" go once deleted, the versions the task kept stay with their files, also
// after it stopped keeping versions.
TEST_F(BackupNamesRun, TheBackupsSynchronisationKeepsOnlyItsOwnKeptVersions)
{
    const auto task = [](bool keep) {
        return [keep](TBackupTask& t) {
            t.DestMode = DestCloneOfSource;
            t.SyncMode = SyncAllFiles;
            t.Compress = false;
            t.BakFiles = keep;
            t.BakSuffix = "bak-#3";
        };
    };
    WriteTask(task(true));
    const std::string userFiles[] = {"photo.2019.jpg", "README.md", "notes.old.txt", "photo.bak.jpg"};
    for (const char* name : {"photo.jpg", "README", "notes.txt"}) {
        Source(name, "version 1", 1700000000);
    }
    for (const std::string& name : userFiles) {
        Source(name, "the user's", 1700000000);
    }
    ASSERT_EQ(Backup(), 0) << output << Log();
    Source("photo.jpg", "version 2", 1700000100);
    Source("README", "version 2", 1700000100);
    ASSERT_EQ(Backup(), 0) << output << Log();
    const std::string dest = "dest/data/";
    ASSERT_TRUE(fs::exists(folder.Host(dest + "photo.bak-1.jpg")) && fs::exists(folder.Host(dest + "README.bak-1")));

    WriteTask(task(false));
    for (const std::string& name : userFiles) {
        fs::remove(folder.Host("s/data/" + name));
    }
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Backup(), 0) << output << Log();
        for (const std::string& name : userFiles) {
            EXPECT_FALSE(fs::exists(folder.Host(dest + name))) << name << Log();
        }
        EXPECT_EQ(folder.ReadHostFile(dest + "photo.bak-1.jpg"), "version 1");
        EXPECT_EQ(folder.ReadHostFile(dest + "README.bak-1"), "version 1");
        EXPECT_EQ(folder.ReadHostFile(dest + "notes.txt"), "version 1");
    }
}

// The user's gzip file of "notes.txt", copied as it is by a compressing task that
// synchronises, goes when the user deletes it: its header is gzip's, not the backup's, so it
// stands for no other file than itself.
TEST_F(BackupNamesRun, TheSynchronisationReadsOnlyTheBackupsOwnHeaders)
{
    if (!RequirePeer("gzip")) {
        return;
    }
    WriteTask([](TBackupTask& task) { task.SyncMode = SyncAllFiles; });
    Source("notes.txt", std::string(4000, 'n'), 1700000000);
    ASSERT_EQ(RunQuiet("cd " + Quote(folder.Host("s/data")) + " && gzip -c notes.txt > old.gz"), 0);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_TRUE(Backed("notes.txt.gz") && Backed("old.gz")) << Log();
    fs::remove(folder.Host("s/data/old.gz"));
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_FALSE(Backed("old.gz")) << Log();
    EXPECT_TRUE(Backed("notes.txt.gz")) << Log();
}

// The user's files named ".gz" that are no gzip at all (a text, an empty file) were copied as
// they are: the synchronisation deletes their copies once the user deleted them, as it does
// any file's, while a compressed copy cut short (the backup's own header) stays unjudged.
TEST_F(BackupNamesRun, TheSynchronisationTakesAFileNamedGzThatIsNoGzipForItself)
{
    WriteTask([](TBackupTask& task) { task.SyncMode = SyncAllFiles; });
    Source("notes.gz", "plain text, named as the user likes", 1700000000);
    Source("empty.gz", "", 1700000000);
    Source("kept.txt", std::string(4000, 'k'), 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_TRUE(Backed("notes.gz") && Backed("empty.gz") && Backed("kept.txt.gz")) << Log();
    // A compressed copy of a file gone from the source, cut short after its header's fixed part.
    const std::string torn = folder.ReadHostFile("dest/LwS/data/kept.txt.gz").substr(0, 12);
    folder.WriteHostFile("dest/LwS/data/gone.txt.gz", torn);

    fs::remove(folder.Host("s/data/notes.gz"));
    fs::remove(folder.Host("s/data/empty.gz"));
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_FALSE(Backed("notes.gz")) << Log();
    EXPECT_FALSE(Backed("empty.gz")) << Log();
    EXPECT_TRUE(Backed("kept.txt.gz")) << Log();
    EXPECT_TRUE(Backed("gone.txt.gz")) << Log();
}

// The source holds "a.txt" and the user's own "a.txt.gz", too small to be compressed: the
// two copies never share a name, and the restore gives each file back, byte for byte.
TEST_F(BackupNamesRun, AFileAndItsNamesakeGzipFileKeepTheirOwnCopies)
{
    if (!RequirePeer("gzip")) {
        return;
    }
    WriteTask();
    const std::string text = std::string(2048, 't') + "end";
    Source("a.txt", text, 1700000000);
    folder.WriteHostFile("s/data/archive.txt", "the user's own archive");
    ASSERT_EQ(RunQuiet("gzip -n " + Quote(folder.Host("s/data/archive.txt"))), 0);
    fs::rename(folder.Host("s/data/archive.txt.gz"), folder.Host("s/data/a.txt.gz"));
    const std::string archive = folder.ReadHostFile("s/data/a.txt.gz");
    ASSERT_LT(archive.size(), 512u);

    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (2 of 2 files copied)"), std::string::npos) << Log();
    EXPECT_EQ(RunQuiet("gzip -t " + Quote(folder.Host("dest/LwS/data/a.txt.gz"))), 0);
    EXPECT_EQ(RunQuiet("gzip -dc " + Quote(folder.Host("dest/LwS/data/a.txt.gz.gz")) + " | cmp -s - " +
                       Quote(folder.Host("s/data/a.txt.gz"))),
              0);
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), text);
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.gz"), archive);

    // Nothing is copied again while nothing changed; each file is when it changes.
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (0 of 2 files copied)"), std::string::npos) << Log();
    Source("a.txt", text + " changed", 1700000100);
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_NE(Log().find("      Copy: a.txt\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("  Status: OK (1 of 2 files copied)"), std::string::npos) << Log();
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), text + " changed");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.gz"), archive);
}

// A folder whose copies are started while the one before is still copied holds "x.txt" beside
// the user's "x.txt.gz": their names are decided from the files of the folder started ahead.
TEST_F(BackupNamesRun, ANamesakeInAFolderStartedAheadKeepsItsOwnCopy)
{
    WriteTask();
    fs::create_directories(folder.Host("s/data/a"));
    fs::create_directories(folder.Host("s/data/b"));
    Source("a/x.txt", "one", 1700000000);
    Source("b/x.txt", std::string(2048, 't'), 1700000000);
    Source("b/x.txt.gz", "not a gzip file", 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (3 of 3 files copied)"), std::string::npos) << Log();
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/b/x.txt"), std::string(2048, 't'));
    EXPECT_EQ(folder.ReadHostFile("restored/b/x.txt.gz"), "not a gzip file");
}

// An uncompressed backup holds "a.txt" beside the user's newer "a.txt.gz" (the gzip tool's,
// of an older a.txt) and "b.txt" beside the user's "b.txt.enc": the restore gives back each
// file under its own name with its own bytes, and asks for no password.
TEST_F(BackupNamesRun, TheRestoreGivesEachFileItsOwnCopy)
{
    if (!RequirePeer("gzip")) {
        return;
    }
    WriteTask([](TBackupTask& task) { task.Compress = false; });
    fs::create_directories(folder.Host("older"));
    folder.WriteHostFile("older/a.txt", "an older a.txt");
    ASSERT_EQ(RunQuiet("gzip " + Quote(folder.Host("older/a.txt"))), 0);
    fs::rename(folder.Host("older/a.txt.gz"), folder.Host("s/data/a.txt.gz"));
    const std::string archive = folder.ReadHostFile("s/data/a.txt.gz");
    Source("a.txt", "a.txt as it is now", 1700000000);
    Source("b.txt", "b.txt as it is now", 1700000000);
    Source("b.txt.enc", std::string(64, '\x5a'), 1700000900);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_TRUE(Backed("a.txt.gz") && Backed("b.txt.enc"));

    EXPECT_EQ(Restore(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (4 files copied)"), std::string::npos) << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), "a.txt as it is now");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.gz"), archive);
    EXPECT_EQ(folder.ReadHostFile("restored/b.txt"), "b.txt as it is now");
    EXPECT_EQ(folder.ReadHostFile("restored/b.txt.enc"), std::string(64, '\x5a'));
}

// What "openssl enc" makes of the user's files ("secrets.enc", "photos.tar.gz.enc") is backed
// up as it is: no password of the restore decrypts it, so it comes back as it is, under its
// own name, with a warning that names it; to the origin it follows the overwrite choice.
TEST_F(BackupNamesRun, TheUsersOwnEncFilesComeBackAsTheyAre)
{
    if (!RequirePeer("openssl") || !RequirePeer("tar")) {
        return;
    }
    WriteTask([](TBackupTask& task) { task.Compress = false; });
    const std::string data = Quote(folder.Host("s/data"));
    const std::string enc = " | openssl enc -aes-256-cbc -pbkdf2 -pass pass:the-users-own -out ";
    folder.WriteHostFile("secrets.txt", "the user's secrets\n");
    ASSERT_EQ(RunQuiet("openssl enc -aes-256-cbc -pbkdf2 -pass pass:the-users-own -in " +
                       Quote(folder.Host("secrets.txt")) + " -out " + data + "/secrets.enc"),
              0);
    fs::create_directories(folder.Host("photos"));
    folder.WriteHostFile("photos/p1.jpg", std::string(3000, 'p'));
    ASSERT_EQ(RunQuiet("tar -czf - -C " + Quote(folder.Host("")) + " photos" + enc + data + "/photos.tar.gz.enc"), 0);
    Source("notes.txt", "plain notes", 1700000000);
    const std::string userFiles[] = {"secrets.enc", "photos.tar.gz.enc"};
    std::map<std::string, std::string> bytes;
    for (const std::string& name : userFiles) {
        bytes[name] = folder.ReadHostFile("s/data/" + name);
    }
    ASSERT_EQ(Backup(), 0) << output << Log();

    EXPECT_EQ(Restore(), 1) << output << Log();
    for (const std::string& name : userFiles) {
        EXPECT_EQ(folder.ReadHostFile("restored/" + name), bytes[name]) << name;
        const std::string warning =
            "    *** Restored as it is, no password given decrypts it: " + folder.Host("restored/" + name) + "\n";
        EXPECT_NE(Log().find(warning), std::string::npos) << Log();
        EXPECT_NE(output.find(warning), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists(folder.Host("restored/secrets")) || fs::exists(folder.Host("restored/photos.tar.gz")));
    EXPECT_EQ(folder.ReadHostFile("restored/notes.txt"), "plain notes");
    EXPECT_NE(Log().find("  Status: 2 warning(s) on restore (3 files copied)"), std::string::npos) << Log();
    EXPECT_EQ(RunQuiet("openssl enc -d -aes-256-cbc -pbkdf2 -pass pass:the-users-own -in " +
                       Quote(folder.Host("restored/secrets.enc")) + " | cmp -s - " + Quote(folder.Host("secrets.txt"))),
              0);

    // To the origin, without overwriting: what is there stays, what went comes back.
    TRestoreOptions options;
    options.SourceDir = folder.Win("dest/LwS/data");
    options.DestDir = folder.Win("restored");
    options.Origin = true;
    ASSERT_EQ(SaveRestoreTask(folder.Win("origin.rsj"), options, TFtpParams{}, "Tessaro", "0.1.0"), 0);
    const std::string toOrigin = "-restore -quiet -log:18 '" + folder.Host("origin.rsj") + "'";
    EXPECT_EQ(Run(toOrigin), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (0 files copied)"), std::string::npos) << Log();
    fs::remove(folder.Host("s/data/secrets.enc"));
    EXPECT_EQ(Run(toOrigin), 1) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("s/data/secrets.enc"), bytes["secrets.enc"]);
    EXPECT_FALSE(fs::exists(folder.Host("s/data/secrets")));
    EXPECT_NE(Log().find("  Status: 1 warning(s) on restore (1 files copied)"), std::string::npos) << Log();
}

// "a.txt" beside the user's own "a.txt.enc", encryption switched between runs: what stands
// under "a.txt.enc" (a.txt's encrypted copy or the user's plain one) is told by what it is,
// so each file keeps its own bytes in the backup and comes back with them.
TEST_F(BackupNamesRun, AFileAndItsNamesakeEncFileKeepTheirOwnBytesAcrossEncryptSwitches)
{
    if (!RequirePeer("python3")) {
        return;
    }
    const auto encrypting = [this](bool on, bool kept = false) {
        WriteTask([on, kept](TBackupTask& task) {
            task.Compress = false;
            task.Encrypt = task.FixPassword = on;
            task.Password = "s3cret";
            task.BakFiles = kept;
        });
    };
    const auto decrypted = [this](const std::string& name) {
        const std::string out = folder.Host("decrypted");
        fs::remove(out);
        return RunQuiet("python3 '" + std::string(TESSARO_SOURCE_DIR) +
                        "/tests/engine/encstream.py' decrypt 1 s3cret " + Quote(folder.Host("dest/LwS/data/" + name)) +
                        " " + Quote(out)) == 0
                   ? folder.ReadHostFile("decrypted")
                   : std::string("(no stream of the password)");
    };
    const std::string user = std::string(40, '\x5a') + " the user's own";
    Source("a.txt", "a.txt as it is", 1700000500);
    Source("a.txt.enc", user, 1700000000);

    // On, then off: the user's plain copy takes its name, a.txt's encrypted copy goes.
    encrypting(true);
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_EQ(decrypted("a.txt.enc.enc"), user);
    encrypting(false);
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (2 of 2 files copied)"), std::string::npos) << Log();
    EXPECT_EQ(folder.ReadHostFile("dest/LwS/data/a.txt.enc"), user);
    EXPECT_FALSE(Backed("a.txt.enc.enc"));
    EXPECT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), "a.txt as it is");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.enc"), user);

    // Off, then on: a.txt gets its encrypted copy, and each later version of it, also while
    // it is older than the user's file.
    Source("a.txt.enc", user, 1700000700);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "versions kept" : "no versions");
        fs::remove_all(folder.Host("dest"));
        Source("a.txt", "a.txt as it is", 1700000500);
        encrypting(false, kept);
        ASSERT_EQ(Backup(), 0) << output << Log();
        encrypting(true, kept);
        ASSERT_EQ(Backup(), 0) << output << Log();
        EXPECT_NE(Log().find("  Status: OK (2 of 2 files copied)"), std::string::npos) << Log();
        EXPECT_EQ(decrypted("a.txt.enc"), "a.txt as it is");
        EXPECT_EQ(decrypted("a.txt.enc.enc"), user);
        EXPECT_FALSE(Backed("a.txt"));
        Source("a.txt", "a.txt changed", 1700000600);
        ASSERT_EQ(Backup(), 0) << output << Log();
        EXPECT_NE(Log().find("  Status: OK (1 of 2 files copied)"), std::string::npos) << Log();
        EXPECT_EQ(decrypted("a.txt.enc"), "a.txt changed");
        ASSERT_EQ(Backup(), 0) << output << Log();
        EXPECT_NE(Log().find("  Status: OK (0 of 2 files copied)"), std::string::npos) << Log();
    }
    // The user's plain copy went to its own file's versions, a.txt's to a.txt's.
    EXPECT_EQ(folder.ReadHostFile("dest/LwS/data/a.txt.bak.enc"), user);
    EXPECT_EQ(decrypted("a.bak.txt.enc"), "a.txt as it is");

    // Both changed after the encrypting run and the task keeps no password: what stands under
    // "a.txt.enc" may be either file's older copy, so the user's file is copied all the same.
    fs::remove_all(folder.Host("dest"));
    encrypting(true);
    ASSERT_EQ(Backup(), 0) << output << Log();
    Source("a.txt", "a.txt once more", 1700000800);
    Source("a.txt.enc", user + " changed", 1700000550); // older than a.txt's encrypted copy
    WriteTask([](TBackupTask& task) { task.Compress = false; });
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("dest/LwS/data/a.txt.enc"), user + " changed");
    EXPECT_EQ(folder.ReadHostFile("dest/LwS/data/a.txt"), "a.txt once more");
}

// A plain backup holds "a.txt" and the user's own "a.txt.gz", a copy the program once made of
// a.txt: a backup never leaves both forms of one file, so the restore is in doubt and gives
// back both as they are.
TEST_F(BackupNamesRun, APlainFileAndItsLookAlikeGzipFileBothComeBack)
{
    if (!RequirePeer("gzip")) {
        return;
    }
    WriteTask([](TBackupTask& task) { task.Compress = false; });
    Source("a.txt", "a.txt as it is now", 1700000000);
    ASSERT_NO_FATAL_FAILURE(LookAlikeSource("a.txt.gz", "a.txt", std::string(3000, 'o'), 1700000500));
    const std::string archive = folder.ReadHostFile("s/data/a.txt.gz");
    ASSERT_EQ(Backup(), 0) << output << Log();

    EXPECT_EQ(Restore(), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (2 files copied)"), std::string::npos) << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), "a.txt as it is now");
    EXPECT_TRUE(folder.ReadHostFile("restored/a.txt.gz") == archive);
}

// "a.txt" beside such a look-alike "a.txt.gz" of the user's; compression off, then on, then
// a.txt changes (dated before the user's file): the plain copy of the user's file under
// "a.txt.gz" is never taken for a.txt's compressed copy, so every run backs up a.txt's bytes.
// Where the user's file changed since that copy, only the header is left to tell: it must
// store "a.txt" exactly, and "A.TXT" does not.
TEST_F(BackupNamesRun, ALookAlikeGzipFileNeverStandsInForItsNamesakesCopy)
{
    if (!RequirePeer("gzip")) {
        return;
    }
    for (const std::string stored : {"a.txt", "A.TXT"}) {
        SCOPED_TRACE(stored);
        fs::remove_all(folder.Host("dest"));
        const auto lines = [](const std::string& line) {
            std::string text;
            for (int i = 0; i < 300; ++i) {
                text += line + std::to_string(i) + "\n";
            }
            return text;
        };
        Source("a.txt", lines("a.txt, first "), 1700000000);
        ASSERT_NO_FATAL_FAILURE(LookAlikeSource("a.txt.gz", stored, lines("the user's "), 1700000500));
        WriteTask([](TBackupTask& task) { task.Compress = false; });
        ASSERT_EQ(Backup(), 0) << output << Log();
        if (stored != "a.txt") {
            ASSERT_NO_FATAL_FAILURE(LookAlikeSource("a.txt.gz", stored, lines("the user's later "), 1700000600));
        }
        const std::string archive = folder.ReadHostFile("s/data/a.txt.gz");
        WriteTask();
        ASSERT_EQ(Backup(), 0) << output << Log();
        Source("a.txt", lines("a.txt, second "), 1700000200);
        ASSERT_EQ(Backup(), 0) << output << Log();

        EXPECT_EQ(Restore(), 0) << output << Log();
        EXPECT_TRUE(folder.ReadHostFile("restored/a.txt") == lines("a.txt, second ")) << Log();
        EXPECT_TRUE(folder.ReadHostFile("restored/a.txt.gz") == archive) << Log();
    }
}

// A user's file named as the temporaries of restores and zip runs once were (".tessaro-"
// + "00000000" + 8 hex digits + ".part") where a restore to the origin or a zip run writes:
// no record of theirs names it, so it stays. What a killed zip run left, its record names.
TEST_F(BackupNamesRun, AUsersFileNamedAsARunsTemporaryStaysWhereRunsWrite)
{
    const std::string usersOwn = ".tessaro-00000000deadbeef.part";
    WriteTask([](TBackupTask& task) { task.Compress = false; });
    Source("a.txt", "a", 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();
    Source(usersOwn, "the user's, not in the backup", 1700000000);
    WriteRestoreTask(folder, "origin.rsj", "dest/LwS/data", "restored", true);
    EXPECT_EQ(Run("-restore -quiet -log:18 '" + folder.Host("origin.rsj") + "'"), 0) << output << Log();
    EXPECT_NE(Log().find("  Status: OK (1 files copied)"), std::string::npos) << Log();
    EXPECT_EQ(folder.ReadHostFile("s/data/" + usersOwn), "the user's, not in the backup");

    fs::remove_all(folder.Host("dest"));
    fs::create_directories(folder.Host("dest"));
    WriteTask([](TBackupTask& task) {
        task.DestMode = DestZipFile;
        task.ZipName = "Set";
    });
    folder.WriteHostFile("dest/" + usersOwn, "the user's beside the archive");
    const std::string killed = ".tessaro-89abcdef01234567.part";
    folder.WriteHostFile("dest/" + killed, "a killed zip run's archive");
    folder.WriteHostFile("dest/.tessaro-work", "Tessaro work record 1\nT 89abcdef\nW \n");
    EXPECT_EQ(Backup(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("dest/" + usersOwn), "the user's beside the archive");
    EXPECT_FALSE(fs::exists(folder.Host("dest/" + killed)));
    EXPECT_FALSE(fs::exists(folder.Host("dest/.tessaro-work")));
    EXPECT_EQ(CountOf(Log(), "    => Removed what an interrupted run left: "), 1u) << Log();
    if (RequirePeer("unzip")) {
        EXPECT_EQ(RunQuiet("unzip -tq " + Quote(folder.Host("dest/Set.zip"))), 0);
    }
}

// The user's own gzip files (tar's, "gzip -c", "gzip -k" beside the file it packed) come back
// from a restore that unpacks as they are, whether the backup compressed or not; the copies
// the backup compressed, and their kept versions, come back unpacked.
TEST_F(BackupNamesRun, OnlyTheBackupsOwnCompressedCopiesAreUnpacked)
{
    if (!RequirePeer("gzip") || !RequirePeer("tar")) {
        return;
    }
    fs::create_directories(folder.Host("s/data/photos"));
    folder.WriteHostFile("s/data/photos/p1.jpg", std::string(3000, 'p'));
    const std::string data = Quote(folder.Host("s/data"));
    ASSERT_EQ(RunQuiet("cd " + data + " && tar -czf photos.tar.gz photos && rm -r photos"), 0);
    folder.WriteHostFile("notes.txt", std::string(4000, 'n'));
    ASSERT_EQ(RunQuiet("gzip -c " + Quote(folder.Host("notes.txt")) + " > " + data + "/notes.txt.gz"), 0);
    Source("log.txt", std::string(5000, 'l'), 1700000000);
    ASSERT_EQ(RunQuiet("gzip -k " + Quote(folder.Host("s/data/log.txt"))), 0);
    folder.WriteHostFile("small.txt", "small");
    ASSERT_EQ(RunQuiet("gzip " + Quote(folder.Host("small.txt")) + " && mv " + Quote(folder.Host("small.txt.gz")) +
                       " " + data),
              0);
    const std::string userFiles[] = {"photos.tar.gz", "notes.txt.gz", "log.txt.gz", "small.txt.gz"};
    std::map<std::string, std::string> bytes;
    for (const std::string& name : userFiles) {
        bytes[name] = folder.ReadHostFile("s/data/" + name);
    }
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        fs::remove_all(folder.Host("dest"));
        WriteTask([compress](TBackupTask& task) {
            task.Compress = compress;
            task.BakFiles = true;
        });
        ASSERT_EQ(Backup(), 0) << output << Log();
        Source("log.txt", std::string(5000, 'L'), 1700000100); // a kept version of log.txt
        ASSERT_EQ(Backup(), 0) << output << Log();
        ASSERT_EQ(Backed("log.bak.txt.gz"), compress) << Log();

        EXPECT_EQ(Restore(), 0) << output << Log();
        for (const std::string& name : userFiles) {
            EXPECT_EQ(folder.ReadHostFile("restored/" + name), bytes[name]) << name;
        }
        EXPECT_FALSE(fs::exists(folder.Host("restored/photos.tar")) || fs::exists(folder.Host("restored/notes.txt")) ||
                     fs::exists(folder.Host("restored/small.txt")));
        EXPECT_EQ(folder.ReadHostFile("restored/log.txt"), std::string(5000, 'L'));
        EXPECT_EQ(folder.ReadHostFile("restored/log.bak.txt"), std::string(5000, 'l'));
        Source("log.txt", std::string(5000, 'l'), 1700000000);
    }
}

// The task keeps three versions with "bak-#3" while the source holds the user's own
// "report.bak-1.txt" to "report.bak-3.txt": rotating never takes their names; the report is
// copied, its previous version not kept, and the run warns, on its error output too, naming
// the user's file that holds the name and how to free it.
TEST_F(BackupNamesRun, KeptVersionsNeverTakeTheNameOfAUsersFile)
{
    WriteTask([](TBackupTask& task) {
        task.BakFiles = true;
        task.BakSuffix = "bak-#3";
    });
    for (int k = 1; k <= 3; ++k) {
        Source("report.bak-" + std::to_string(k) + ".txt", "the user's own " + std::to_string(k), 1700000000);
    }
    Source("report.txt", "version 0", 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();
    for (int round = 1; round <= 3; ++round) {
        Source("report.txt", "version " + std::to_string(round), 1700000000 + round * 100);
        EXPECT_EQ(Backup(), 1) << output << Log();
        EXPECT_NE(Log().find("      Copy: report.txt\n"), std::string::npos) << Log();
        const std::string warning = "    *** Previous version not kept, the source's own file report.bak-1.txt has "
                                    "its name (choose another suffix for kept versions in the task's options): "
                                    "report.txt\n";
        EXPECT_NE(Log().find(warning), std::string::npos) << Log();
        EXPECT_NE(output.find(warning), std::string::npos) << output;
        EXPECT_NE(Log().find("  Status: 1 Warnings on backup! (1 of 4 files copied)"), std::string::npos) << Log();
    }
    EXPECT_EQ(BackedCount(), 4u);
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/report.txt"), "version 3");
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(folder.ReadHostFile("restored/report.bak-" + std::to_string(k) + ".txt"),
                  "the user's own " + std::to_string(k));
    }
}

// The copy in the form of earlier options (compressed, now plain) goes to a kept version;
// where the user's files hold every name it could take, it stays, and the run warns.
TEST_F(BackupNamesRun, AnEarlierFormThatCannotBeKeptIsAWarning)
{
    const auto versions = [](bool compress) {
        return [compress](TBackupTask& task) {
            task.Compress = compress;
            task.BakFiles = true;
            task.BakSuffix = "bak-#3";
        };
    };
    WriteTask(versions(true));
    for (int k = 1; k <= 3; ++k) {
        Source("report.bak-" + std::to_string(k) + ".txt.gz", "the user's own " + std::to_string(k), 1700000000);
    }
    Source("report.txt", std::string(8192, '0'), 1700000000); // large enough to be compressed
    ASSERT_EQ(Backup(), 0) << output << Log();
    ASSERT_TRUE(Backed("report.txt.gz"));
    WriteTask(versions(false));
    Source("report.txt", std::string(8192, '1'), 1700000100);
    EXPECT_EQ(Backup(), 1) << output << Log();
    EXPECT_NE(Log().find("    *** Previous version not kept, the source's own file report.bak-1.txt.gz has its name "
                         "(choose another suffix for kept versions in the task's options): "),
              std::string::npos)
        << Log();
    EXPECT_TRUE(Backed("report.txt"));
}

// "a.txt" beside the user's text file "a.txt.gz", compression on, off with kept versions,
// on again: the two share a name from run to run, and each copy and kept version stays with
// the file whose bytes it holds, as the restore and a clean-up without "a.txt" show.
TEST_F(BackupNamesRun, KeptVersionsStayWithTheirFileWhenTheFormChanges)
{
    const auto runWith = [this](bool compress, char round) {
        WriteTask([compress](TBackupTask& task) {
            task.Compress = compress;
            task.BakFiles = true;
        });
        Source("a.txt", std::string(4096, round), 1700000000 + round * 100);
        Source("a.txt.gz", std::string("the user's notes ") + round, 1700000000 + round * 100);
        return Backup();
    };
    ASSERT_EQ(runWith(true, '1'), 0) << output << Log();
    ASSERT_EQ(runWith(false, '2'), 0) << output << Log();
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), std::string(4096, '2'));
    EXPECT_EQ(folder.ReadHostFile("restored/a.bak.txt"), std::string(4096, '1'));
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.gz"), "the user's notes 2");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.bak.gz"), "the user's notes 1");

    ASSERT_EQ(runWith(true, '3'), 0) << output << Log();
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), std::string(4096, '3'));
    EXPECT_EQ(folder.ReadHostFile("restored/a.bak.txt"), std::string(4096, '2'));
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.gz"), "the user's notes 3");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.bak.gz"), "the user's notes 2");

    // Without "a.txt" in the origin its versions go; the user's file keeps its own.
    fs::remove(folder.Host("s/data/a.txt"));
    EXPECT_EQ(CleanUp(), 0) << output << Log();
    EXPECT_FALSE(Backed("a.bak.txt") || Backed("a.bak.txt.gz")) << Log();
    EXPECT_TRUE(Backed("a.txt.gz.gz") && Backed("a.txt.bak.gz")) << Log();
}

// As above, with "a.txt" too small to be compressed: only the user's "a.txt.gz" changes its
// form, and its plain copy of the run before is its own earlier version, not a.txt's.
TEST_F(BackupNamesRun, KeptVersionsStayWithTheirFileWhenOnlyOneChangesForm)
{
    for (const char round : {'1', '2', '3'}) {
        WriteTask([round](TBackupTask& task) {
            task.Compress = round != '2';
            task.BakFiles = true;
        });
        Source("a.txt", std::string("small ") + round, 1700000000 + round * 100);
        Source("a.txt.gz", std::string("the user's notes ") + round, 1700000000 + round * 100);
        ASSERT_EQ(Backup(), 0) << output << Log();
    }
    EXPECT_FALSE(Backed("a.bak.txt.gz")) << Log();
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt"), "small 3");
    EXPECT_EQ(folder.ReadHostFile("restored/a.bak.txt"), "small 2");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.gz"), "the user's notes 3");
    EXPECT_EQ(folder.ReadHostFile("restored/a.txt.bak.gz"), "the user's notes 2");
}

// As above, but the user's "a.bak.txt" holds the name a.txt's compressed copy would be kept
// under: the user's "a.txt.gz" takes its name all the same, and the run warns.
TEST_F(BackupNamesRun, AnEarlierFormWithoutARoomIsAWarning)
{
    for (const bool compress : {true, false}) {
        WriteTask([compress](TBackupTask& task) {
            task.Compress = compress;
            task.BakFiles = true;
        });
        Source("a.txt", std::string(4096, compress ? '1' : '2'), compress ? 1700000000 : 1700000100);
        Source("a.txt.gz", compress ? "notes 1" : "notes 2", compress ? 1700000000 : 1700000100);
        Source("a.bak.txt", "the user's", 1700000000);
        EXPECT_EQ(Backup(), compress ? 0 : 1) << output << Log();
    }
    EXPECT_NE(Log().find("    *** Earlier form of another file not kept, a copy takes its name: " +
                         folder.Host("dest/LwS/data/a.txt.gz") + "\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(folder.ReadHostFile("dest/LwS/data/a.txt.gz"), "notes 2");
    EXPECT_EQ(folder.ReadHostFile("dest/LwS/data/a.bak.txt"), "the user's");
}

// Compression switched on and off from run to run: the versions of one file rotate through
// one series of names, whatever form each has, and a restore gives each back.
TEST_F(BackupNamesRun, KeptVersionsRotateAcrossTheirForms)
{
    for (int round = 0; round < 5; ++round) {
        WriteTask([round](TBackupTask& task) {
            task.Compress = round % 2 == 1;
            task.BakFiles = true;
            task.BakSuffix = "bak-#3";
        });
        Source("report.txt", std::string(8192, static_cast<char>('0' + round)), 1700000000 + round * 100);
        ASSERT_EQ(Backup(), 0) << output << Log();
    }
    EXPECT_EQ(BackedCount(), 4u) << Log();
    EXPECT_TRUE(Backed("report.txt") && Backed("report.bak-1.txt.gz") && Backed("report.bak-2.txt") &&
                Backed("report.bak-3.txt.gz"))
        << Log();
    ASSERT_EQ(Restore(), 0) << output << Log();
    EXPECT_EQ(folder.ReadHostFile("restored/report.txt"), std::string(8192, '4'));
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(folder.ReadHostFile("restored/report.bak-" + std::to_string(k) + ".txt"),
                  std::string(8192, static_cast<char>('4' - k)));
    }
}

// Run 2 copies a file while a writer keeps rewriting it; run 3, at rest, keeps a version:
// the copy that changed while it was made never displaces the good one, nor becomes the
// kept version.
TEST_F(BackupNamesRun, ACopyThatChangedWhileMadeNeverBecomesTheHistory)
{
    WriteTask([](TBackupTask& task) {
        task.Compress = false;
        task.BakFiles = true;
    });
    const std::string good(32 << 20, 'a');
    Source("data.bin", good, 1700000000);
    ASSERT_EQ(Backup(), 0) << output << Log();

    Source("data.bin", std::string(32 << 20, 'b'), 1700000100);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = open(folder.Host("s/data/data.bin").c_str(), O_WRONLY);
        while (!stop) {
            EXPECT_EQ(pwrite(fd, "b", 1, 0), 1);
        }
        close(fd);
    });
    const int status = Backup();
    stop = true;
    writer.join();
    EXPECT_EQ(status, 1) << output << Log();
    EXPECT_NE(Log().find("    *** Warning: changed while copied (Copy), not backed up this time: data.bin\n"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(folder.ReadHostFile("dest/LwS/data/data.bin") == good);
    EXPECT_FALSE(Backed("data.bak.bin"));

    Source("data.bin", std::string(32 << 20, 'c'), 1700000200);
    ASSERT_EQ(Backup(), 0) << output << Log();
    EXPECT_TRUE(folder.ReadHostFile("dest/LwS/data/data.bak.bin") == good);
    EXPECT_TRUE(folder.ReadHostFile("dest/LwS/data/data.bin") == std::string(32 << 20, 'c'));
}

} // namespace
