/*
 * Checks the clean-up of backups. The pure rule helpers, for file types, age limits and texts, are
 * called with fixed values. Full runs build real backups with `TBackupRunFixture`: source files
 * get back-dated times on drive S:, and a backup run copies them to E:\B in the drive-separated
 * layout. A clean-up then runs with the settings under test, and the test checks what is left and
 * what the log says. `TPerson` answers the confirmation list wherever a run shows it.
 * `CleanUpFtpTest` repeats the runs against a real FTP server, including the server-folder lock
 * and password prompting.
 */
#include "restore/CleanUp.h"

#include "BackupRunFixture.h"
#include "EnvGuard.h"
#include "engine/ExtFtp.h"
#include "foundation/MessageLoop.h"
#include "foundation/StatusView.h"
#include "peers/FtpPeer.h"
#include "platform/Drives.h"
#include "platform/Trash.h"
#include "restore/ConfirmFiles.h"
#include "tasks/BackupRun.h"
#include "tasks/BackupTemporary.h"
#include "tasks/BackupWorkRecord.h"
#include "tasks/RunLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

TEST(CleanUpRules, TypeOfABackupFile)
{
    // The second argument makes compressed backups count by their inner type: with it ".gz" is
    // dropped. ".enc" is dropped either way and in any case. Types come back upper-case, and a
    // name without an extension gives "".
    EXPECT_EQ(CleanUpFileType("a.doc.gz", true), "DOC");
    EXPECT_EQ(CleanUpFileType("a.doc.gz", false), "GZ");
    EXPECT_EQ(CleanUpFileType("b.xls.enc", false), "XLS");
    EXPECT_EQ(CleanUpFileType("b.xls.ENC", true), "XLS");
    EXPECT_EQ(CleanUpFileType("noext", true), "");
    EXPECT_EQ(CleanUpFileType("x.tar.GZ", true), "TAR");
}

TEST(CleanUpRules, AgeLimits)
{
    // A fixed "now" of 2026-12-09 15:30 makes every limit below exact.
    const TDateTime now = EncodeDateTime(2026, 12, 9, 15, 30, 0);
    const int64_t nowUnix = LocalDateTimeToUnix(now);
    // "All" takes files of today, and even files an hour in the future.
    const TCleanUpAge all = CleanUpAgeLimit(CleanUpAgeAll, 0, now);
    EXPECT_TRUE(AgeTaken(all, nowUnix)) << "files of today go with \"all\"";
    EXPECT_TRUE(AgeTaken(all, nowUnix + 3600));
    const TCleanUpAge weeks = CleanUpAgeLimit(CleanUpAgeFourWeeks, 0, now);
    // Four weeks, 28 days, before 2026-12-09 is 2026-11-11. The limit falls at the start of that
    // day, not at 15:30. Only files strictly older than the limit are taken.
    EXPECT_EQ(weeks.Limit, LocalDateTimeToUnix(EncodeDate(2026, 11, 11)));
    EXPECT_TRUE(AgeTaken(weeks, weeks.Limit - 1));
    EXPECT_FALSE(AgeTaken(weeks, weeks.Limit));
    // Times before 1970 are huge when compared unsigned: never "older".
    EXPECT_FALSE(AgeTaken(weeks, -10));
    // "Since" takes newer files (`Older` is false). Its limit is the start of the given day with
    // 13:00 dropped, and a file exactly at the limit is taken.
    const TCleanUpAge since = CleanUpAgeLimit(CleanUpAgeSince, EncodeDateTime(2026, 12, 1, 13, 0, 0), now);
    EXPECT_FALSE(since.Older);
    EXPECT_EQ(since.Limit, LocalDateTimeToUnix(EncodeDate(2026, 12, 1)));
    EXPECT_TRUE(AgeTaken(since, since.Limit));
    EXPECT_EQ(since.Text, "all since 2026-12-01");
    EXPECT_EQ(CleanUpAgeLimit(CleanUpAgeOlderThan, EncodeDate(2025, 1, 2), now).Text, "older than 2025-01-02");
    EXPECT_EQ(CleanUpAgeLimit(CleanUpAgeYear, 0, now).Text, "older than 1 year");
}

TEST(CleanUpRules, Texts)
{
    // Type rule 0 means all types, 1 means only the listed types, and 2 means all except them. The
    // filter modes map the same way, and a regular expression adds "(RE)".
    EXPECT_EQ(CleanUpTypesText(0, "DOC"), "all");
    EXPECT_EQ(CleanUpTypesText(1, "DOC,XLS"), "of types \"DOC,XLS\"");
    EXPECT_EQ(CleanUpTypesText(2, "DOC"), "except of types \"DOC\"");
    EXPECT_EQ(CleanUpFilterText(false, 0, "*x*"), "all");
    EXPECT_EQ(CleanUpFilterText(false, 1, "*x*"), "only *x*");
    EXPECT_EQ(CleanUpFilterText(true, 2, "^a"), "except of ^a (RE)");
    TFtpParams ftp;
    ftp.Host = "h";
    ftp.Port = 2100;
    ftp.SubDir = "b/c";
    EXPECT_EQ(CleanUpFtpText(ftp), "ftp://h:2100/b/c");
}

// The confirmation list as a person answers it: it sees what the run proposes (the files
// selected when the list opens) and may select every file listed.
class TPerson : public IConfirmFiles
{
public:
    // Records the warning and counts the listed files, leaving folders out. It notes which files
    // were already selected when the list opened, then selects the rest if `SelectsAll` is set.
    // The returned `Answer` confirms the list or cancels it.
    bool Execute(const TConfirmRequest& request, TTransferList& list) override
    {
        Warnings.push_back(request.Warning);
        Proposed.clear();
        Listed = 0;
        for (TTransferItem& item : list) {
            if (!item.Info.IsFolder()) {
                ++Listed;
                if (item.Info.Selected) {
                    Proposed.insert(item.Info.Source);
                }
                // Applied only after `Proposed` was filled, so `Proposed` shows the run's own
                // choice, never the person's.
                item.Info.Selected = item.Info.Selected || SelectsAll;
            }
        }
        return Answer;
    }
    bool SelectsAll = false;
    bool Answer = true;
    // Cleared on each call, while `Warnings` keeps growing across calls.
    std::set<std::string> Proposed; // Windows text
    size_t Listed = 0;
    std::vector<std::string> Warnings;
};

// Drive S: holds the sources, E: the backups, L: the log. The backups are made by a real
// backup run in the drive-separated layout, so they sit in E:\B\LwS\...
class CleanUpTest : public TBackupRunFixture
{
protected:
    // The trash is pointed into the temp folder, so recycling never reaches the user's trash.
    // Commands around the run are stubbed to succeed. The long log mode writes one "Delete:" line
    // per file, which the tests search for.
    void SetUp() override
    {
        TBackupRunFixture::SetUp();
        fs::create_directories(temp.Host("trash"));
        env.Set("XDG_DATA_HOME", temp.Host("trash"));
        task.DestMode = DestDrivesSeparated;
        run.ExecuteCommand = [](const std::string&, int32_t, int) { return TCommandOutcome::Done; };
        cleanUp.LogMode = LogLong;
    }
    // A source file, daysOld days old.
    void Write(const std::string& relative, int daysOld = 0, const std::string& contents = "data")
    {
        TBackupRunFixture::Write(relative, contents);
        // Back-dated by 24 hours for each day of `daysOld`.
        fs::last_write_time(temp.Host("s/" + relative),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * daysOld));
    }
    void Backup(const std::vector<std::string>& sources = {"S:\\data"})
    {
        // The task's sources are replaced on each call, with the given text as both the source
        // folder and its expanded form.
        task.Sources.clear();
        for (const std::string& source : sources) {
            TExtensionList entry;
            entry.SourceDir = entry.ExpandedDir = source;
            task.Sources.push_back(entry);
        }
        log.OpenLog(settings.Protocol, false, false);
        ASSERT_TRUE(run.RunBackup(0, task.FileName, EndNotVisible)) << LogText();
        log.CloseLog();
    }
    TCleanUpOutcome Clean(const std::string& folder, int ageMode, int typeRule = 0, const std::string& types = "",
                          bool recycle = false)
    {
        log.OpenLog(settings.Protocol, false, false);
        // The compressed flag is read from the settings on each call, so changing
        // `cleanUp.Settings.Compressed` affects the next `Clean`.
        const TCleanUpOutcome outcome =
            cleanUp.RunCleanUp(folder, types, 0, true, false, recycle, cleanUp.Settings.Compressed, typeRule, ageMode);
        log.CloseLog();
        return outcome;
    }
    // Paths are relative to the backup folder B and its drive folder for S:, named LwS.
    bool InBackup(const std::string& relative) const { return fs::exists(temp.Host("e/B/LwS/" + relative)); }
    // A run with the confirmation list, answered by the person.
    TCleanUpOutcome CleanAsked(const std::string& folder, TPerson& person)
    {
        // The person is registered only for this run. Later `Clean` calls therefore run without
        // the list.
        RegisterConfirmFiles(&person);
        log.OpenLog(settings.Protocol, false, false);
        const TCleanUpOutcome outcome = cleanUp.RunCleanUp(folder, "", 0, true, true, false, true, 0, CleanUpAgeAll);
        log.CloseLog();
        RegisterConfirmFiles(nullptr);
        return outcome;
    }
    // The backup files (Windows text) that a run without the list deletes.
    std::set<std::string> DeletedUnasked(const std::string& folder)
    {
        const std::set<std::string> before = BackupFiles();
        Clean(folder, CleanUpAgeAll);
        const std::set<std::string> after = BackupFiles();
        std::set<std::string> gone;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(gone, gone.end()));
        return gone;
    }
    std::set<std::string> BackupFiles() const
    {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(temp.Host("e/B"))) {
            if (entry.is_regular_file()) {
                // For example, temp e/B/LwS/data/x.txt becomes E:\B\LwS\data\x.txt.
                std::string win = "E:\\" + fs::relative(entry.path(), temp.Host("e")).string();
                std::replace(win.begin(), win.end(), '/', '\\');
                files.insert(win);
            }
        }
        return files;
    }

    TEnvGuard env;
    NullStatusView status;
    // Members are built in declaration order, so `status` must stay above `cleanUp`, which takes
    // it.
    TCleanUp cleanUp{log, view, status};
};

TEST_F(CleanUpTest, ByAgeTypeAndName)
{
    Write("data/old.doc", 40);
    Write("data/new.doc", 1);
    Write("data/old.xls", 40);
    Write("data/sub/report.doc", 40);
    Write("data/sub/other.doc", 40);
    Write("data/sub/report.txt", 40);
    Backup();
    ASSERT_TRUE(InBackup("data/old.doc"));

    // Name filter first: *report* matches report.doc (tested as "report"); *.doc matches nothing.
    cleanUp.Settings.FilterMode = 1;
    // Mode 1 keeps only matching names, and "*.doc" matches none, so nothing goes.
    cleanUp.Settings.Filter = "*.doc";
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Ok);
    EXPECT_EQ(cleanUp.Deleted, 0u);
    cleanUp.Settings.Filter = "*report*";
    // The filter, an age of four weeks and "only DOC" together leave report.doc as the single file
    // taken.
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeFourWeeks, CleanUpTypesOnly, "doc"), TCleanUpOutcome::Ok);
    EXPECT_EQ(cleanUp.Deleted, 1u);
    EXPECT_FALSE(InBackup("data/sub/report.doc"));
    EXPECT_TRUE(InBackup("data/sub/report.txt"));
    EXPECT_TRUE(InBackup("data/sub/other.doc"));

    // Age and "all except of" types, no filter.
    cleanUp.Settings.FilterMode = 0;
    // This takes old.doc, sub/other.doc and sub/report.txt, three in all. new.doc is one day old,
    // and old.xls is excepted by its type.
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeFourWeeks, CleanUpTypesExcept, "XLS"), TCleanUpOutcome::Ok);
    EXPECT_FALSE(InBackup("data/old.doc"));
    EXPECT_TRUE(InBackup("data/new.doc"));
    EXPECT_TRUE(InBackup("data/old.xls"));
    EXPECT_FALSE(InBackup("data/sub/other.doc"));
    EXPECT_FALSE(InBackup("data/sub/report.txt"));
    // The subfolder lost its last file and went with it.
    EXPECT_FALSE(InBackup("data/sub"));
    const std::string text = LogText();
    EXPECT_NE(text.find("  Directory " + temp.Host("e/B") + "/"), std::string::npos) << text;
    EXPECT_NE(text.find("  Selection: older than 4 weeks except of types \"XLS\""), std::string::npos) << text;
    EXPECT_NE(text.find("      Delete: LwS/data/sub/other.doc"), std::string::npos) << text;
    EXPECT_NE(text.find("  Status: OK (3 files deleted)"), std::string::npos) << text;

    // Deleting everything removes the backup folder itself.
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Ok);
    EXPECT_FALSE(fs::exists(temp.Host("e/B")));
}

// What a backup that died left (a temporary, and its record of where it worked) is no file
// of the backup: a clean-up neither deletes nor counts it, and the next backup still tidies
// it after the source folder was renamed.
TEST_F(CleanUpTest, LeavesWhatAKilledBackupLeftToTheNextBackup)
{
    Write("data/old.doc", 40);
    Backup();
    std::string temporary;
    const std::string record = "e/B/" + std::string(WorkRecordName);
    {
        // The record notes work in the data folder, and the temporary's name is built from the
        // record's mark. The copy is taken while the record is open. It is put back after the
        // scope ends, so the record stays as a killed run would leave it.
        TWorkRecord working("E:\\B");
        working.Note("E:\\B\\LwS\\data", false);
        temporary = "e/B/LwS/data/.tessaro-" + working.TemporaryMark() + "00000005.part";
        temp.WriteHostFile(temporary, "half");
        fs::copy_file(temp.Host(record), temp.Host("killed")); // as a kill would leave it
    }
    fs::rename(temp.Host("killed"), temp.Host(record));

    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Ok);
    // Only old.doc is counted. The temporary and the record stay, and neither appears in the log.
    EXPECT_EQ(cleanUp.Deleted, 1u);
    EXPECT_FALSE(InBackup("data/old.doc"));
    EXPECT_TRUE(fs::exists(temp.Host(temporary)));
    EXPECT_TRUE(fs::exists(temp.Host(record)));
    EXPECT_EQ(LogText().find(".tessaro-"), std::string::npos) << LogText();

    // The next backup, from a renamed source folder, still removes both leftovers.
    fs::rename(temp.Host("s/data"), temp.Host("s/renamed"));
    Backup({"S:\\renamed"});
    EXPECT_FALSE(fs::exists(temp.Host(temporary)));
    EXPECT_FALSE(fs::exists(temp.Host(record)));
}

TEST_F(CleanUpTest, EmptyFoldersThatLostNothingStay)
{
    // Folder a loses its only file to the one-week limit and is removed. "empty" was empty before
    // the run, so it stays.
    Write("data/a/old.txt", 40);
    Write("data/keep/new.txt", 0);
    Backup();
    fs::create_directories(temp.Host("e/B/LwS/data/empty"));
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeWeek), TCleanUpOutcome::Ok);
    EXPECT_FALSE(InBackup("data/a"));
    EXPECT_TRUE(InBackup("data/empty"));
    EXPECT_TRUE(InBackup("data/keep/new.txt"));
}

TEST_F(CleanUpTest, CompressedBackupsCountByTheirInnerType)
{
    // With the flag off, a.doc.gz counts as GZ and stays. With it on it counts as DOC and goes,
    // while b.txt.gz counts as TXT and stays.
    task.Compress = true;
    Write("data/a.doc", 40, std::string(4000, 'x'));
    Write("data/b.txt", 40, std::string(4000, 'y'));
    Backup();
    ASSERT_TRUE(InBackup("data/a.doc.gz"));
    cleanUp.Settings.Compressed = false;
    Clean("E:\\B", CleanUpAgeAll, CleanUpTypesOnly, "DOC");
    EXPECT_TRUE(InBackup("data/a.doc.gz"));
    cleanUp.Settings.Compressed = true;
    Clean("E:\\B", CleanUpAgeAll, CleanUpTypesOnly, "DOC");
    EXPECT_FALSE(InBackup("data/a.doc.gz"));
    EXPECT_TRUE(InBackup("data/b.txt.gz"));
}

// The whole drive is backed up, including a source folder named "Lwq". The sources are unchanged,
// so every starting point deletes nothing.
TEST_F(CleanUpTest, MissingOriginWithTheOriginPresentDeletesNothing)
{
    task.Compress = true;
    Write("data/x.txt", 0, std::string(4000, 'x'));
    Write("top.txt");
    Write("data/Lwq/f.txt");
    Backup({"S:\\"});
    ASSERT_TRUE(InBackup("data/x.txt.gz"));
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    // Per drive from the backup folder, and from inside the drive folder, where "Lwq" is an
    // ordinary folder of the source.
    for (const char* folder : {"E:\\B", "E:\\B\\LwS", "E:\\B\\LwS\\data"}) {
        // Starting from the backup folder, from the drive folder and from a folder inside it.
        EXPECT_EQ(Clean(folder, CleanUpAgeAll), TCleanUpOutcome::Ok) << folder;
        EXPECT_EQ(cleanUp.Deleted, 0u) << folder << LogText();
    }
    EXPECT_TRUE(InBackup("top.txt"));
    EXPECT_TRUE(InBackup("data/Lwq/f.txt"));
}

TEST_F(CleanUpTest, MissingOriginWithTheOriginAbsentDeletesNothingAndSaysSo)
{
    Write("data/x.txt");
    Backup();
    // With drive S: gone, both starting points fail and the file stays. The log names the missing
    // drive.
    SetDrives("", false); // the source disk is unplugged
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_EQ(Clean("E:\\B\\LwS\\data", CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_TRUE(InBackup("data/x.txt"));
    EXPECT_NE(LogText().find("    *** Could not find directory: \"S:\\\""), std::string::npos) << LogText();

    // The same for a chosen folder that is not there.
    cleanUp.Settings.Sync = CleanUpSyncFolder;
    // A missing chosen folder fails the same way, and the log shows its host path.
    cleanUp.Settings.SyncDir = "E:\\nowhere";
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_TRUE(InBackup("data/x.txt"));
    EXPECT_NE(LogText().find("Could not find directory: \"" + temp.Host("e/nowhere") + "\""), std::string::npos);
}

TEST_F(CleanUpTest, MissingOriginPartlyGoneDeletesExactlyTheOrphans)
{
    task.Compress = true;
    Write("data/keep.txt", 0, std::string(3000, 'k'));
    Write("data/gone.txt", 0, std::string(3000, 'g'));
    Write("data/sub/gone2.txt");
    Write("data/sub/keep2.txt");
    Write("data/old/a.txt");
    Write("data/sub/keep3.txt");
    Write("data/keep4.txt");
    Backup();
    fs::remove(temp.Host("s/data/gone.txt"));
    fs::remove(temp.Host("s/data/sub/gone2.txt"));
    fs::remove_all(temp.Host("s/data/old"));
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    // gone.txt, sub/gone2.txt and old/a.txt are missing, three in all. A compressed copy is
    // matched to its source name without the ".gz".
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Ok);
    EXPECT_EQ(cleanUp.Deleted, 3u) << LogText();
    EXPECT_TRUE(InBackup("data/keep.txt.gz"));
    EXPECT_TRUE(InBackup("data/sub/keep2.txt"));
    EXPECT_FALSE(InBackup("data/gone.txt.gz"));
    EXPECT_FALSE(InBackup("data/sub/gone2.txt"));
    EXPECT_NE(LogText().find("synchronized to origin"), std::string::npos);
    // A folder the user deleted from a folder that is there: its copies are orphans too.
    EXPECT_FALSE(InBackup("data/old"));
    EXPECT_EQ(LogText().find("Could not find directory"), std::string::npos) << LogText();

    // Against a chosen folder: the backup's drive folder compared with a copy of the source.
    fs::create_directories(temp.Host("e/mirror/data/sub"));
    for (const char* file : {"data/keep.txt", "data/keep4.txt", "data/sub/keep3.txt"}) {
        temp.WriteHostFile(std::string("e/mirror/") + file, "k");
    }
    cleanUp.Settings.Sync = CleanUpSyncFolder;
    cleanUp.Settings.SyncDir = "E:\\mirror";
    // Starting from the drive folder, the mirror holds keep, keep4 and sub/keep3, so sub/keep2 is
    // now an orphan and goes.
    EXPECT_EQ(Clean("E:\\B\\LwS", CleanUpAgeAll), TCleanUpOutcome::Ok);
    EXPECT_TRUE(InBackup("data/keep.txt.gz"));
    EXPECT_FALSE(InBackup("data/sub/keep2.txt"));
}

TEST_F(CleanUpTest, MostFilesMissingInTheOriginAreDeletedOnlyWhenConfirmed)
{
    for (int i = 0; i < 12; ++i) {
        Write("docs/d" + std::to_string(i) + ".txt");
    }
    for (int i = 0; i < 10; ++i) {
        Write("notes/n" + std::to_string(i) + ".txt");
    }
    Backup({"S:\\docs", "S:\\notes"});
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    // An empty folder where the source was (a share or stick not mounted) is no origin.
    fs::remove_all(temp.Host("s/docs"));
    fs::create_directories(temp.Host("s/docs"));
    // The emptied folder counts as missing, and the run fails.
    EXPECT_EQ(Clean("E:\\B\\LwS\\docs", CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_NE(LogText().find("    *** Could not find directory: \"" + temp.Host("s/docs") + "\""), std::string::npos)
        << LogText();
    // Too many only when more than half and at least 10 are missing.
    EXPECT_FALSE(MostlyMissing(1, 1));
    EXPECT_FALSE(MostlyMissing(9, 10));
    EXPECT_TRUE(MostlyMissing(10, 19));
    EXPECT_FALSE(MostlyMissing(10, 20));

    // Of 22 files 11 are missing, but 10 of them in one source folder of 12.
    Write("docs/d0.txt");
    Write("docs/d1.txt");
    fs::remove(temp.Host("s/notes/n0.txt"));
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Warnings);
    EXPECT_EQ(cleanUp.Deleted, 1u);
    EXPECT_TRUE(InBackup("docs/d5.txt"));
    EXPECT_FALSE(InBackup("notes/n0.txt"));
    EXPECT_NE(LogText().find("    *** Nothing deleted: 10 of 12 files compared are missing in the origin (more than "
                             "half): " +
                             temp.Host("s/docs") + "\n"),
              std::string::npos)
        << LogText();

    // The list warns first, lists them unselected, and a person may confirm them.
    TPerson person;
    // The asked run warns once and lists the 10 files unselected, so nothing is proposed.
    // Selecting them all deletes 10, while d1 stays because its source exists.
    person.SelectsAll = true;
    EXPECT_EQ(CleanAsked("E:\\B", person), TCleanUpOutcome::Ok);
    ASSERT_EQ(person.Warnings.size(), 1u);
    EXPECT_EQ(person.Warnings[0], "Warning: 10 of 12 files compared are missing in the origin (more than half)!\r\n"
                                  "Their files are not selected: select them to delete them anyway.");
    EXPECT_EQ(person.Listed, 10u);
    EXPECT_TRUE(person.Proposed.empty());
    EXPECT_EQ(cleanUp.Deleted, 10u);
    EXPECT_TRUE(InBackup("docs/d1.txt"));
}

TEST_F(CleanUpTest, AnOriginFolderThatIsAwayIsLeftOut)
{
    // Drive T: is mapped to a temp folder, so card is backed up from a second drive.
    SetDrives(";T=" + temp.Host("t"));
    for (const char* file : {"docs/a.txt", "docs/b.txt", "docs/c.txt", "docs/d.txt", "stick/e.txt", "stick/f.txt"}) {
        Write(file);
    }
    fs::create_directories(temp.Host("t/card"));
    temp.WriteHostFile("t/card/g.txt", "g");
    Backup({"S:\\docs", "S:\\stick", "T:\\card"});
    fs::remove(temp.Host("s/docs/d.txt"));
    // The stick is unplugged; its empty mount folder stays.
    fs::remove_all(temp.Host("s/stick"));
    fs::create_directories(temp.Host("s/stick"));
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    // d.txt is deleted. The emptied stick folder is skipped with a warning, and its copies stay.
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Warnings);
    EXPECT_EQ(cleanUp.Deleted, 1u) << LogText();
    EXPECT_FALSE(InBackup("docs/d.txt"));
    EXPECT_TRUE(InBackup("stick/e.txt") && InBackup("stick/f.txt"));
    EXPECT_NE(LogText().find("    *** Could not find directory: \"" + temp.Host("s/stick") + "\""), std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("  Status: 1 directories skipped (1 files deleted)"), std::string::npos) << LogText();
    EXPECT_EQ(RunOutcomeOf(TCleanUpOutcome::Warnings), TRunOutcome::Warnings);

    // A drive that is away is left out as well, and the others are still cleaned.
    SetDrives("");
    fs::remove(temp.Host("s/docs/c.txt"));
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Warnings);
    EXPECT_EQ(cleanUp.Deleted, 1u) << LogText();
    EXPECT_FALSE(InBackup("docs/c.txt"));
    EXPECT_TRUE(fs::exists(temp.Host("e/B/LwT/card/g.txt")));
    EXPECT_NE(LogText().find("    *** Could not find directory: \"T:\\\""), std::string::npos) << LogText();
}

// A stick mounted below a source folder and unplugged, its empty mount folder left: its
// copies are left out wherever the folder sits, and the list proposes exactly what a run
// without it deletes.
TEST_F(CleanUpTest, AFolderWhoseOriginIsAwayIsLeftOutWhereverItSits)
{
    for (int i = 0; i < 6; ++i) {
        Write("docs/d" + std::to_string(i) + ".txt");
        Write("docs/stick/photos/p" + std::to_string(i) + ".jpg");
    }
    Write("docs/stick/card.txt");
    Backup({"S:\\docs"});
    fs::rename(temp.Host("s/docs/stick"), temp.Host("unplugged"));
    fs::create_directories(temp.Host("s/docs/stick"));
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    // Each round removes d0, cancels the asked run, then compares with an unasked run. d0 is then
    // restored and backed up again, so the next starting folder begins from the same state.
    for (const char* folder : {"E:\\B", "E:\\B\\LwS\\docs"}) {
        SCOPED_TRACE(folder);
        fs::remove(temp.Host("s/docs/d0.txt"));
        TPerson person;
        person.Answer = false;
        EXPECT_EQ(CleanAsked(folder, person), TCleanUpOutcome::Cancelled);
        EXPECT_EQ(person.Proposed, std::set<std::string>{"E:\\B\\LwS\\docs\\d0.txt"});
        EXPECT_EQ(person.Listed, 8u);
        // The warning names the stick folder in Windows spelling, while the log shows its host
        // path.
        EXPECT_NE(person.Warnings.back().find("Could not find directory: \"S:\\docs\\stick\"\r\n"), std::string::npos)
            << person.Warnings.back();
        EXPECT_EQ(DeletedUnasked(folder), person.Proposed);
        EXPECT_EQ(cleanUp.Deleted, 1u);
        EXPECT_NE(LogText().find("    *** Could not find directory: \"" + temp.Host("s/docs/stick") + "\"\n"),
                  std::string::npos)
            << LogText();
        EXPECT_NE(LogText().find("  Status: 1 directories skipped (1 files deleted)"), std::string::npos) << LogText();
        Write("docs/d0.txt");
        Backup({"S:\\docs"});
    }
    EXPECT_TRUE(InBackup("docs/stick/card.txt") && InBackup("docs/stick/photos/p5.jpg"));
    EXPECT_EQ(RunOutcomeOf(TCleanUpOutcome::Warnings), TRunOutcome::Warnings);

    // Plugged in again with a photo deleted: only that one goes.
    fs::remove_all(temp.Host("s/docs/stick"));
    fs::rename(temp.Host("unplugged"), temp.Host("s/docs/stick"));
    fs::remove(temp.Host("s/docs/stick/photos/p3.jpg"));
    EXPECT_EQ(DeletedUnasked("E:\\B"), std::set<std::string>{"E:\\B\\LwS\\docs\\stick\\photos\\p3.jpg"});
}

// The source holds only folders, one of them deleted; a stick of the fstab, not mounted,
// holds a file written while it was away. The list proposes the deleted folder's copies and
// none of the stick's, and a run without the list deletes exactly those.
TEST_F(CleanUpTest, TheListProposesTheDeletedFolderAndNothingOfAStickAway)
{
    // Four folders of six files each, with the six copies of "old" expected to go.
    std::set<std::string> deleted;
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        for (const char* file : {"docs/work/w", "docs/private/p", "docs/old/o", "docs/stick/s"}) {
            Write(file + n + ".txt");
        }
        deleted.insert("E:\\B\\LwS\\docs\\old\\o" + n + ".txt");
    }
    Backup({"S:\\docs"});
    fs::remove_all(temp.Host("s/docs/old"));
    fs::remove_all(temp.Host("s/docs/stick"));
    Write("docs/stick/stray.txt");
    // The fstab names the stick folder as a mount point, spelled with a double slash.
    // `TESSARO_FSTAB` points the run to this file.
    temp.WriteHostFile("fstab", "LABEL=STICK " + temp.Host("s/docs//stick") + " vfat noauto 0 0\n");
    env.Set("TESSARO_FSTAB", temp.Host("fstab"));
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    TPerson person;
    person.Answer = false;
    EXPECT_EQ(CleanAsked("E:\\B", person), TCleanUpOutcome::Cancelled);
    // Only old's copies are proposed, even though the stick folder now holds a file.
    EXPECT_EQ(person.Proposed, deleted);
    EXPECT_EQ(person.Listed, 12u);
    ASSERT_EQ(person.Warnings.size(), 1u);
    EXPECT_NE(person.Warnings[0].find("Could not find directory: \"S:\\docs\\stick\"\r\n"), std::string::npos)
        << person.Warnings[0];
    EXPECT_EQ(DeletedUnasked("E:\\B"), deleted);
    EXPECT_TRUE(InBackup("docs/stick/s5.txt"));
}

TEST_F(CleanUpTest, KeptVersionsGoOnlyWithTheirFile)
{
    task.Compress = true;
    task.BakFiles = true;
    // Each backup keeps earlier versions with the suffix "bak-#3". Three runs, three, two and one
    // days back, leave a current file, bak-1 and bak-2.
    task.BakSuffix = "bak-#3";
    for (int daysOld = 3; daysOld >= 1; --daysOld) {
        Write("data/anna.txt", daysOld);
        Write("data/report.txt", daysOld, std::string(4000, 'r'));
        Write("data/gone.txt", daysOld);
        Backup();
    }
    ASSERT_TRUE(InBackup("data/anna.bak-2.txt") && InBackup("data/report.bak-2.txt.gz")) << LogText();
    fs::remove(temp.Host("s/data/gone.txt"));
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeAll), TCleanUpOutcome::Ok);
    // gone.txt and its two kept versions go, three in all. The versions of files still in the
    // source stay, although they have no source file of their own.
    EXPECT_EQ(cleanUp.Deleted, 3u) << LogText();
    EXPECT_TRUE(InBackup("data/anna.bak-1.txt") && InBackup("data/anna.bak-2.txt"));
    EXPECT_TRUE(InBackup("data/report.bak-1.txt.gz") && InBackup("data/report.bak-2.txt.gz"));
    EXPECT_FALSE(InBackup("data/gone.txt") || InBackup("data/gone.bak-1.txt") || InBackup("data/gone.bak-2.txt"));
}

TEST_F(CleanUpTest, LinksInTheBackupAreNamedOnceAndLeftAlone)
{
    Write("data/old.txt", 40);
    Backup();
    fs::create_directories(temp.Host("outside"));
    temp.WriteHostFile("outside/old.txt", "not the backup's");
    // The outside file is as old as the backup's own file, so the links alone decide whether it is
    // reached.
    fs::last_write_time(temp.Host("outside/old.txt"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 40));
    fs::create_directory_symlink(temp.Host("outside"), temp.Host("e/B/LwS/data/linked"));
    fs::create_symlink(temp.Host("outside/old.txt"), temp.Host("e/B/LwS/data/file-link.txt"));
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeWeek), TCleanUpOutcome::Ok);
    // Only the backup's own old.txt goes. Both links stay, and the file they point at is
    // unchanged.
    EXPECT_EQ(cleanUp.Deleted, 1u);
    EXPECT_TRUE(fs::is_symlink(temp.Host("e/B/LwS/data/linked")));
    EXPECT_TRUE(fs::is_symlink(temp.Host("e/B/LwS/data/file-link.txt")));
    EXPECT_EQ(temp.ReadHostFile("outside/old.txt"), "not the backup's");
    const std::string text = LogText();
    for (const char* link : {"linked", "file-link.txt"}) {
        const std::string line = "Symbolic link in the backup, left alone: " + temp.Host("e/B/LwS/data/") + link + "\n";
        const size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << text;
        // A second search starting after the first hit finds nothing, so each link is logged
        // exactly once.
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    }
}

TEST_F(CleanUpTest, DeletedFilesGoToTheTrash)
{
    Write("data/old.txt", 40, "old contents");
    Backup();
    // The last argument sends the file to the trash under `XDG_DATA_HOME` set up in `SetUp`.
    EXPECT_EQ(Clean("E:\\B", CleanUpAgeWeek, 0, "", true), TCleanUpOutcome::Ok);
    EXPECT_FALSE(InBackup("data/old.txt"));
    EXPECT_EQ(temp.ReadHostFile("trash/Trash/files/old.txt"), "old contents");
    const std::string info = temp.ReadHostFile("trash/Trash/info/old.txt.trashinfo");
    const std::string pathLine = "Path=" + Platform::TrashInfoPathText(temp.Host("e/B/LwS/data/old.txt")) + "\n";
    EXPECT_EQ(info.rfind("[Trash Info]\n" + pathLine + "DeletionDate=", 0), 0u) << info;
}

TEST_F(CleanUpTest, RootFoldersModeListsOneLevel)
{
    Write("data/a.txt");
    Backup();
    fs::create_directories(temp.Host("e/old1/inner"));
    fs::create_directories(temp.Host("e/old2"));
    fs::create_directories(temp.Host("e/new"));
    temp.WriteHostFile("e/old1/inner/f.txt", "x");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 60);
    // Set after the folders were filled, so nothing written later gives them a newer time.
    fs::last_write_time(temp.Host("e/old1"), old);
    fs::last_write_time(temp.Host("e/old2"), old);
    cleanUp.Settings.FilesMode = false;
    cleanUp.Settings.Sync = CleanUpSyncOrigin; // left set, but not used for root folders
    EXPECT_EQ(Clean("E:\\", CleanUpAgeFourWeeks), TCleanUpOutcome::Ok);
    EXPECT_EQ(cleanUp.Deleted, 2u) << LogText();
    EXPECT_FALSE(fs::exists(temp.Host("e/old1")));
    EXPECT_FALSE(fs::exists(temp.Host("e/old2")));
    EXPECT_TRUE(fs::exists(temp.Host("e/new")));
    EXPECT_TRUE(InBackup("data/a.txt"));
    EXPECT_NE(LogText().find("  Status: OK (2 directories deleted)"), std::string::npos);
}

TEST_F(CleanUpTest, MissingFolderOrVolume)
{
    EXPECT_EQ(Clean("E:\\absent", CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_EQ(Clean(":NOSUCHLABEL:\\B", CleanUpAgeAll), TCleanUpOutcome::Failed);
    // Both the missing folder and the unknown volume label fail quietly, with no dialog shown.
    EXPECT_EQ(dialogs.ShownCount(), 0u) << "quiet runs show nothing";
    EXPECT_NE(LogText().find("    *** Could not find directory: \"" + temp.Host("e/absent") + "\""), std::string::npos);
    EXPECT_NE(LogText().find("Could not find directory: \":NOSUCHLABEL:\\B\""), std::string::npos);
}

// The same clean-up on the real FTP server, after a backup run uploaded there.
class CleanUpFtpTest : public CleanUpTest
{
protected:
    // The backup uploads to the server in passive mode, and the clean-up gets the same server
    // settings.
    void SetUp() override
    {
        CleanUpTest::SetUp();
        ASSERT_TRUE(peer.Start());
        task.FtpBackup = true;
        task.Ftp.Passive = true;
        peer.FillLogin(task.Ftp);
        cleanUp.Settings.FtpBackup = true;
        cleanUp.Settings.Ftp = task.Ftp;
    }
    TCleanUpOutcome CleanFtp(int ageMode, int typeRule = 0, const std::string& types = "")
    {
        log.OpenLog(settings.Protocol, false, false);
        TCleanUpOutcome outcome = TCleanUpOutcome::Failed;
        // Connects in quiet mode. A failed connection leaves the outcome Failed.
        if (cleanUp.ConnectFtp(true)) {
            outcome = cleanUp.RunFtpCleanUp(types, ageMode, 0, true, false, true, typeRule);
        }
        log.CloseLog();
        return outcome;
    }
    bool OnServer(const std::string& relative) const { return fs::exists(peer.Root() / relative); }

    TFtpPeer peer;
};

TEST_F(CleanUpFtpTest, ByAgeTypeAndName)
{
    Write("data/old.doc", 40);
    Write("data/new.doc", 1);
    Write("data/sub/old.xls", 40);
    Write("data/sub/report.doc", 40);
    Backup();
    ASSERT_TRUE(OnServer("LwS/data/old.doc")) << LogText();
    // Mode 2 excludes names with "report". Together with four weeks and only DOC, this leaves
    // old.doc as the single file taken.
    cleanUp.Settings.FilterMode = 2;
    cleanUp.Settings.Filter = "report";
    EXPECT_EQ(CleanFtp(CleanUpAgeFourWeeks, CleanUpTypesOnly, "DOC"), TCleanUpOutcome::Ok) << LogText();
    EXPECT_EQ(cleanUp.Deleted, 1u);
    EXPECT_FALSE(OnServer("LwS/data/old.doc"));
    EXPECT_TRUE(OnServer("LwS/data/new.doc"));
    EXPECT_TRUE(OnServer("LwS/data/sub/old.xls"));
    EXPECT_TRUE(OnServer("LwS/data/sub/report.doc"));
    EXPECT_NE(LogText().find("      Delete: LwS/data/old.doc"), std::string::npos) << LogText();

    cleanUp.Settings.FilterMode = 0;
    // With no filter and any type, the week limit takes the remaining 40-day files, while new.doc
    // is one day old.
    EXPECT_EQ(CleanFtp(CleanUpAgeWeek), TCleanUpOutcome::Ok);
    EXPECT_FALSE(OnServer("LwS/data/sub/old.xls"));
    EXPECT_FALSE(OnServer("LwS/data/sub/report.doc"));
    EXPECT_TRUE(OnServer("LwS/data/new.doc"));
}

TEST_F(CleanUpFtpTest, RootFoldersAndAChosenFolder)
{
    Write("data/a.txt");
    Write("data/b.txt");
    Backup();
    // Against a chosen folder that holds only a.txt.
    fs::create_directories(temp.Host("e/mirror/data"));
    temp.WriteHostFile("e/mirror/data/a.txt", "a");
    cleanUp.Settings.Sync = CleanUpSyncFolder;
    cleanUp.Settings.SyncDir = "E:\\mirror";
    // The server's LwS folder is compared with the mirror, which lacks b.txt.
    cleanUp.Settings.Ftp.SubDir = "LwS";
    EXPECT_EQ(CleanFtp(CleanUpAgeAll), TCleanUpOutcome::Ok) << LogText();
    EXPECT_TRUE(OnServer("LwS/data/a.txt"));
    EXPECT_FALSE(OnServer("LwS/data/b.txt"));

    // Synchronising with the origin is refused on FTP.
    cleanUp.Settings.Sync = CleanUpSyncOrigin;
    EXPECT_EQ(CleanFtp(CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_TRUE(OnServer("LwS/data/a.txt"));

    cleanUp.Settings.Sync = CleanUpSyncOff;
    // Root-folder mode on the server root with all ages removes the whole LwS folder.
    cleanUp.Settings.FilesMode = false;
    cleanUp.Settings.Ftp.SubDir = "";
    EXPECT_EQ(CleanFtp(CleanUpAgeAll), TCleanUpOutcome::Ok);
    EXPECT_FALSE(OnServer("LwS"));
}

// How often this process has the file open.
int OpenCount(const std::string& file)
{
    // Counts the entries in /proc/self/fd whose link target is the file. An entry that cannot be
    // read does not count.
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        count += fs::read_symlink(entry.path(), error) == file ? 1 : 0;
    }
    return count;
}

// A backup to the server folder holds it: the clean-up waits and deletes only afterwards.
TEST_F(CleanUpFtpTest, WaitsWhileAnotherRunHoldsTheServerFolder)
{
    Write("data/old.doc", 40);
    Backup();
    // As a backup takes it: named as the server sees the folder.
    TExtFtp ftp;
    peer.FillLogin(ftp);
    ASSERT_TRUE(ftp.Connect() && ftp.ChangeToDir(task.Ftp.SubDir));
    auto held = FtpFolderLock(ftp, task.Ftp.SubDir);
    ASSERT_TRUE(held->TryLock());
    const std::string lockFile = held->LockedPath();
    // Runs while the clean-up processes messages. Once the lock file is open a second time, the
    // clean-up is waiting on it: the file must still be on the server, and the lock is then
    // released.
    const TProcessMessagesHook previous = SetProcessMessagesHook([&] {
        if (held && OpenCount(lockFile) > 1) { // the clean-up waits for it
            EXPECT_TRUE(OnServer("LwS/data/old.doc"));
            held.reset();
        }
    });
    EXPECT_EQ(CleanFtp(CleanUpAgeFourWeeks), TCleanUpOutcome::Ok);
    SetProcessMessagesHook(previous);
    // A null `held` shows the hook fired, so the clean-up did wait.
    EXPECT_EQ(held, nullptr);
    EXPECT_FALSE(OnServer("LwS/data/old.doc"));
    EXPECT_NE(LogText().find("    => Waiting for another run on ftp://"), std::string::npos) << LogText();
}

// Where the lock cannot be made (a link planted in its place), the clean-up deletes nothing.
TEST_F(CleanUpFtpTest, NeverDeletesUnlocked)
{
    Write("data/old.doc", 40);
    Backup();
    env.Set("HOME", temp.Host("home"));
    fs::create_directories(temp.Host("home/.local/state"));
    fs::create_directories(temp.Host("elsewhere"));
    // The lock folder under HOME is a link to another folder, and the run refuses to lock through
    // it.
    fs::create_directory_symlink(temp.Host("elsewhere"), temp.Host("home/.local/state/tessaro"));
    EXPECT_EQ(CleanFtp(CleanUpAgeAll), TCleanUpOutcome::Failed);
    EXPECT_TRUE(OnServer("LwS/data/old.doc"));
    EXPECT_NE(LogText().find("    *** The run cannot be locked: " + temp.Host("home/.local/state/tessaro") +
                             " is a symbolic link\n"),
              std::string::npos)
        << LogText();
}

TEST_F(CleanUpFtpTest, QuietRunsNeverAskForAPassword)
{
    cleanUp.Settings.Ftp.Password.clear();
    int asked = 0;
    cleanUp.AskPassword = [&](const std::string&, const std::string&, std::string&) {
        ++asked;
        return false;
    };
    // A quiet connect without a password never asks. A non-quiet one asks once, and the answer
    // false leaves it unconnected.
    EXPECT_FALSE(cleanUp.ConnectFtp(true));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(cleanUp.ConnectFtp(false));
    EXPECT_EQ(asked, 1);
    // A remote folder that is not there is not created by looking at it.
    cleanUp.Settings.Ftp.Password = TFtpPeer::Password;
    cleanUp.Settings.Ftp.SubDir = "missing/deeper";
    EXPECT_FALSE(cleanUp.ConnectFtp(true));
    EXPECT_FALSE(OnServer("missing"));
}

} // namespace
