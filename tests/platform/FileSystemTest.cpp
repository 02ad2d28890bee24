/*
 * Checks the Platform layer that gives Windows-style paths, error codes, attributes, times and
 * directory search on top of a POSIX host file system. Each test builds its fixture through host
 * paths (std::filesystem, mkfifo, chmod, setxattr) inside a TTempFolder, then queries it through
 * Windows-form paths and compares results and LastError codes. The Search, Names and WriteText
 * helpers turn FindFirst/FindNext/FindClose and OpenWrite into lists and status strings that
 * EXPECT can compare and print. Later tests cover open folders (TDestFolder) and folder chains,
 * which must stop at symbolic links instead of following them.
 */
#include "platform/FileSystem.h"
#include "platform/DestFolder.h"
#include "platform/Drives.h"
#include "platform/FolderChain.h"
#include "platform/Utf8.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Runs one search to its end and returns each entry's name and attribute bits in the order
// FindNext yields them. The loop stops at the first nonzero result, so a FindFirst failure gives
// an empty list, and FindClose runs on that path as well.
std::vector<std::pair<std::string, std::uint32_t>> Search(const std::string& pattern, std::uint32_t mask)
{
    std::vector<std::pair<std::string, std::uint32_t>> found;
    TSearchRec rec;
    for (int r = FindFirst(pattern, mask, rec); r == 0; r = FindNext(rec)) {
        found.emplace_back(rec.Name, rec.Attr);
    }
    FindClose(rec);
    return found;
}

// Keeps only the names, in the same order, so a test can compare against a plain list of strings.
std::vector<std::string> Names(const std::vector<std::pair<std::string, std::uint32_t>>& found)
{
    std::vector<std::string> names;
    for (const auto& entry : found) {
        names.push_back(entry.first);
    }
    return names;
}

// Returns "ok", "open failed" with the LastError code, or "write failed", so a failing EXPECT
// prints the cause. Close is reached only after Write reports the full length, and the result is
// "ok" only if Close also returns 0.
std::string WriteText(const std::string& win, const std::string& text)
{
    auto file = OpenWrite(win);
    if (!file) {
        return "open failed " + std::to_string(LastError());
    }
    return file->Write(text.data(), text.size()) == static_cast<std::int64_t>(text.size()) && file->Close() == 0
               ? "ok"
               : "write failed";
}

} // namespace

// The fixture mixes regular files, a dotfile, a host name containing a colon, a folder, three
// kinds of symbolic link and a FIFO. Only the regular files and the folder may come back.
TEST(FileSystem, SearchReportsOnlyFilesAndFoldersInNameOrder)
{
    TTempFolder tmp;
    tmp.WriteHostFile("b.TXT", "12345");
    tmp.WriteHostFile("a.txt", "");
    tmp.WriteHostFile(".hidden", "");
    tmp.WriteHostFile("colon:name", "");
    std::filesystem::create_directory(tmp.Host("Dir"));
    std::filesystem::create_symlink(tmp.Host("a.txt"), tmp.Host("link-to-file"));
    std::filesystem::create_symlink(tmp.Host("Dir"), tmp.Host("link-to-dir"));
    std::filesystem::create_symlink(tmp.Host("gone"), tmp.Host("dangling"));
    ASSERT_EQ(mkfifo(tmp.Host("fifo").c_str(), 0600), 0);

    // The order ignores case, so "Dir" sorts after the colon name rather than first, as a byte
    // order would put it. The host colon is reported as the escaped bytes shown, not as ':'.
    EXPECT_EQ(Names(Search(tmp.Win("*"), faAnyFile)), (std::vector<std::string>{".hidden", "a.txt", "b.TXT",
                                                                                "colon\xEF\x80\xBA"
                                                                                "name",
                                                                                "Dir"}));
    // Without the folder and hidden bits in the mask those entries stay out.
    EXPECT_EQ(Names(Search(tmp.Win("*.*"), 0)), (std::vector<std::string>{"a.txt", "b.TXT",
                                                                          "colon\xEF\x80\xBA"
                                                                          "name"}));
    // Links are passed over, whatever they point to, and named for the caller's log.
    {
        TSearchRec rec;
        // The folder holds 9 host entries: 5 reported, 3 links and the FIFO. After FindFirst
        // returns the first one, 8 are still to be looked at, so EntriesLeft also counts kinds
        // that will be passed over.
        ASSERT_EQ(FindFirst(tmp.Win("*"), faAnyFile, rec), 0);
        // At most what is left of the names read: the links and the FIFO among them.
        EXPECT_EQ(EntriesLeft(rec), 8u);
        // Only draining the search examines every link, so SkippedLinks is read afterwards, and it
        // lists them in name order.
        while (FindNext(rec) == 0) {
        }
        EXPECT_EQ(EntriesLeft(rec), 0u);
        EXPECT_EQ(SkippedLinks(rec), (std::vector<std::string>{"dangling", "link-to-dir", "link-to-file"}));
        FindClose(rec);
    }
    // New files read with faArchive, so that mask matches both, and "*.txt" matches "b.TXT"
    // regardless of case.
    EXPECT_EQ(Names(Search(tmp.Win("*.txt"), faArchive)), (std::vector<std::string>{"a.txt", "b.TXT"}));
    // '?' stands for exactly one character, here 'a' and 'b'.
    EXPECT_EQ(Names(Search(tmp.Win("?.txt"), 0)), (std::vector<std::string>{"a.txt", "b.TXT"}));
    EXPECT_EQ(Names(Search(tmp.Win("DIR"), faDirectory)), std::vector<std::string>{}); // names keep their case

    const auto dirs = Search(tmp.Win("Dir"), faDirectory);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].second & faDirectory, faDirectory);

    TSearchRec rec;
    // A pattern without wildcards finds the single file. Its size 5 comes from "12345", both times
    // are filled in, and the next FindNext reports ErrorNoMoreFiles.
    ASSERT_EQ(FindFirst(tmp.Win("b.TXT"), 0, rec), 0);
    EXPECT_EQ(rec.Size, 5u);
    EXPECT_NE(rec.FindData.LastWriteTime, 0u);
    EXPECT_NE(rec.FindData.CreationTime, 0u);
    EXPECT_EQ(FindNext(rec), ErrorNoMoreFiles);
    FindClose(rec);

    // No match in an existing folder gives ErrorFileNotFound, while a pattern inside a missing
    // folder gives ErrorPathNotFound.
    EXPECT_EQ(FindFirst(tmp.Win("*.none"), faAnyFile, rec), ErrorFileNotFound);
    EXPECT_EQ(FindFirst(tmp.Win("missing\\*"), faAnyFile, rec), ErrorPathNotFound);
}

// A folder of many entries is looked at a block ahead on several threads: the search
// still yields every file and folder once, in name order, with its own size, passes over
// links and special files and leaves out what went away after the names were read.
TEST(FileSystem, SearchOfALargeFolderKeepsOrderSizesAndSkips)
{
    TTempFolder tmp;
    // File fi holds i % 97 bytes, so each name carries its expected size. For example, f100 must
    // report 100 % 97 = 3.
    constexpr int files = 9000; // more than one block looked at ahead
    for (int i = 0; i < files; ++i) {
        tmp.WriteHostFile("f" + std::to_string(i), std::string(static_cast<std::size_t>(i % 97), 'x'));
    }
    std::filesystem::create_directory(tmp.Host("sub"));
    std::filesystem::create_symlink(tmp.Host("f1"), tmp.Host("link"));
    ASSERT_EQ(mkfifo(tmp.Host("fifo").c_str(), 0600), 0);

    TSearchRec rec;
    ASSERT_EQ(FindFirst(tmp.Win("*"), faAnyFile, rec), 0);
    // f999 is removed after FindFirst has read the names. The search must then leave it out
    // instead of reporting it with stale data.
    std::filesystem::remove(tmp.Host("f999")); // sorts into the second block
    std::vector<std::string> names;
    bool sizesRight = true;
    do {
        names.push_back(rec.Name);
        // "sub" has no number, so only files are measured.
        if (rec.Name != "sub") {
            sizesRight = sizesRight && rec.Size == static_cast<std::uint64_t>(std::stoi(rec.Name.substr(1)) % 97);
        }
    } while (FindNext(rec) == 0);
    EXPECT_EQ(SkippedLinks(rec), std::vector<std::string>{"link"});
    FindClose(rec);

    EXPECT_TRUE(sizesRight);
    // 9000 = 8999 remaining files plus "sub". The link and the FIFO are not counted.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(files)); // one file gone, the folder in
    // Sorting is checked with CompareTextUtf8, the comparison the search order is meant to follow,
    // not std::string's byte order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const std::string& a, const std::string& b) { return CompareTextUtf8(a, b) < 0; }));
    EXPECT_EQ(std::count(names.begin(), names.end(), "f999"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "sub"), 1);
}

TEST(FileSystem, MasksFollowWindowsRules)
{
    struct
    {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"Report.DOC", "*.doc", true}, {"report", "*.*", true},  {"report", "report.*", true},
        {"a.b.c", "*.c", true},        {"abc", "a?c", true},     {"ac", "a?c", false},
        {"Ärger.txt", "ä*", true},     {"x.txt", "*.tx", false}, {"name.gz", "*.gz*", true},
    };
    // Matching ignores case, including "Ä" against "ä". "*.*" and "report.*" match a name without
    // a dot, and "*.c" matches the last extension of "a.b.c". '?' needs exactly one character.
    // "*.tx" must cover all of "txt", while a trailing '*' may match nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
    }
}

TEST(FileSystem, FailuresGiveWindowsErrorCodes)
{
    TTempFolder tmp;
    // "f" and the non-empty folder "full" provide the conflicts the calls below run into.
    tmp.WriteHostFile("f", "x");
    std::filesystem::create_directory(tmp.Host("full"));
    tmp.WriteHostFile("full/x", "");

    EXPECT_EQ(OpenRead(tmp.Win("missing")), nullptr);
    EXPECT_EQ(LastError(), ErrorFileNotFound);
    EXPECT_EQ(OpenRead(tmp.Win("no\\such\\file")), nullptr);
    EXPECT_EQ(LastError(), ErrorPathNotFound);
    // Opening a folder as a file gives access denied, not file-not-found.
    EXPECT_EQ(OpenRead(tmp.Win("full")), nullptr);
    EXPECT_EQ(LastError(), ErrorAccessDenied);
    EXPECT_EQ(CreateDir(tmp.Win("full")), ErrorAlreadyExists);
    // CreateDir makes no missing parents: with no "a", creating "a\b" gives ErrorPathNotFound.
    EXPECT_EQ(CreateDir(tmp.Win("a\\b")), ErrorPathNotFound);
    EXPECT_EQ(RemoveDir(tmp.Win("full")), ErrorDirNotEmpty);
    // RenameFile refuses an existing target with ErrorAlreadyExists instead of replacing it.
    EXPECT_EQ(RenameFile(tmp.Win("f"), tmp.Win("full\\x")), ErrorAlreadyExists);
    EXPECT_EQ(DeleteFile(tmp.Win("missing")), ErrorFileNotFound);
    EXPECT_EQ(DeleteFile(tmp.Win("full")), ErrorAccessDenied);
    EXPECT_EQ(CreateNewFile(tmp.Win("f")), nullptr);
    EXPECT_EQ(LastError(), ErrorFileExists);
    // A missing file gives the InvalidFileAttributes value instead of an error code.
    EXPECT_EQ(GetFileAttributes(tmp.Win("missing")), InvalidFileAttributes);
    // A path on drive Q fails the same way a missing folder does.
    EXPECT_EQ(OpenRead("Q:\\x"), nullptr);
    EXPECT_EQ(LastError(), ErrorPathNotFound);
}

TEST(FileSystem, PathsLongerThan259CharactersAreRefused)
{
    TTempFolder tmp;
    const std::string base = tmp.Win("");
    // fits pads base with 'a' to exactly 259 characters, and tooLong adds one more, giving 260.
    const std::string fits = base + std::string(259 - base.size(), 'a');
    const std::string tooLong = fits + "b";
    EXPECT_FALSE(PathTooLong(fits));
    EXPECT_TRUE(PathTooLong(tooLong));
    // 259 characters is still usable: the file is written.
    EXPECT_EQ(WriteText(fits, "x"), "ok");
    EXPECT_EQ(OpenWrite(tooLong), nullptr);
    // Each entry point refuses 260 characters with ErrorFilenameExcedRange, and FileExists just
    // answers false.
    EXPECT_EQ(LastError(), ErrorFilenameExcedRange);
    EXPECT_EQ(CreateDir(tooLong), ErrorFilenameExcedRange);
    EXPECT_FALSE(FileExists(tooLong));
    TSearchRec rec;
    EXPECT_EQ(FindFirst(tooLong, faAnyFile, rec), ErrorFilenameExcedRange);
    // Characters count as UTF-16 units, not bytes.
    const std::string umlauts = base + std::string("\\") + [&] {
        std::string s;
        for (std::size_t i = base.size() + 1; i < 259; ++i) {
            s += "ä";
        }
        return s;
    }();
    EXPECT_FALSE(PathTooLong(umlauts));
    // Beyond the basic plane a character takes two units (and four bytes).
    std::string faces;
    // 60 four-byte characters make 120 UTF-16 units, but 240 bytes.
    for (int i = 0; i < 60; ++i) {
        faces += "\xF0\x9F\x98\x80";
    }
    // The total is base.size() + 1 + (260 - base.size() - 121) + 120 = 260 units, which is
    // refused. One 'a' fewer gives 259, which fits.
    const std::string padding(260 - base.size() - 1 - 120, 'a');
    EXPECT_TRUE(PathTooLong(base + "\\" + padding + faces));
    EXPECT_FALSE(PathTooLong(base + "\\" + padding.substr(1) + faces));
}

TEST(FileSystem, FoldersAreCreatedForcedRenamedAndRemoved)
{
    TTempFolder tmp;
    // All three levels are created, and a second call on existing folders still returns 0.
    EXPECT_EQ(ForceDirectories(tmp.Win("x\\y\\z")), 0);
    EXPECT_TRUE(DirectoryExists(tmp.Win("x\\y\\z")));
    EXPECT_EQ(ForceDirectories(tmp.Win("x\\y\\z")), 0);
    // Renaming a folder carries its contents along, so z is found under w.
    EXPECT_EQ(RenameFile(tmp.Win("x\\y"), tmp.Win("x\\w")), 0);
    EXPECT_TRUE(DirectoryExists(tmp.Win("x\\w\\z")));
    EXPECT_EQ(RemoveDir(tmp.Win("x\\w\\z")), 0);
    EXPECT_FALSE(AnyExists(tmp.Win("x\\w\\z")));
    tmp.WriteHostFile("plain", "");
    // A plain file in the way gives ErrorAlreadyExists, both as a parent and as the target itself.
    EXPECT_EQ(ForceDirectories(tmp.Win("plain\\sub")), ErrorAlreadyExists);
    EXPECT_EQ(ForceDirectories(tmp.Win("plain")), ErrorAlreadyExists);
    // Missing levels are added below an existing path.
    EXPECT_EQ(ForceDirectories(tmp.Win("x\\w\\a\\b")), 0);
    EXPECT_TRUE(DirectoryExists(tmp.Win("x\\w\\a\\b")));
}

TEST(FileSystem, FilesAreWrittenReadSoughtAndShared)
{
    TTempFolder tmp;
    const std::string name = tmp.Win("data.bin");
    {
        auto out = OpenWrite(name, TShare::None);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Write("hello world", 11), 11);
        // A second writer is refused while the first shares nothing.
        EXPECT_EQ(OpenWrite(name), nullptr);
        EXPECT_EQ(LastError(), ErrorSharingViolation);
        // Size reports the 11 bytes while the writer is still open.
        EXPECT_EQ(out->Size(), 11);
    }
    auto in = OpenRead(name);
    ASSERT_NE(in, nullptr);
    char buffer[16] = {};
    // Seek returns the new position. Reading from 6 yields only the 5 bytes of "world" although
    // the buffer holds 16, and a further read at the end returns 0.
    EXPECT_EQ(in->Seek(6), 6);
    EXPECT_EQ(in->Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(in->Read(buffer, sizeof buffer), 0);
    // A position before the start is refused: -1 is returned and LastError gives
    // ErrorNegativeSeek.
    EXPECT_EQ(in->Seek(-1, TSeekOrigin::Begin), -1);
    EXPECT_EQ(LastError(), ErrorNegativeSeek);

    // OpenAppend writes after the existing content. reset closes the handle so ReadWholeFile sees
    // the write.
    auto append = OpenAppend(name);
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(append->Write("!", 1), 1);
    append.reset();
    std::string all;
    EXPECT_EQ(ReadWholeFile(name, all), 0);
    EXPECT_EQ(all, "hello world!");
    // OpenWrite truncates, so "new" replaces "hello world!" completely.
    EXPECT_EQ(WriteText(name, "new"), "ok");
    EXPECT_EQ(ReadWholeFile(name, all), 0);
    EXPECT_EQ(all, "new");

    // Two appenders at once (two runs' logs): each write goes to the end as it is then.
    auto first = OpenAppend(name, TShare::ReadWrite);
    auto second = OpenAppend(name, TShare::ReadWrite);
    ASSERT_TRUE(first && second);
    // Each write goes to the file's current end, not to an offset the handle remembered. Second's
    // " 2" lands after first's " 1", and first's " 3" after that, giving "new 1 2 3".
    EXPECT_EQ(first->Write(" 1", 2), 2);
    EXPECT_EQ(second->Write(" 2", 2), 2);
    EXPECT_EQ(first->Write(" 3", 2), 2);
    first.reset();
    second.reset();
    EXPECT_EQ(ReadWholeFile(name, all), 0);
    EXPECT_EQ(all, "new 1 2 3");
}

TEST(FileSystem, AtomicWriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    TTempFolder tmp;
    tmp.WriteHostFile("settings.ini", "old");
    // The 0600 mode on the original must survive the replacement.
    chmod(tmp.Host("settings.ini").c_str(), 0600);
    EXPECT_EQ(WriteFileAtomic(tmp.Win("settings.ini"), "new"), 0);
    EXPECT_EQ(tmp.ReadHostFile("settings.ini"), "new");
    struct stat st = {};
    stat(tmp.Host("settings.ini").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only settings.ini is left in the folder afterwards, so no temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Host()), {}), 1);
    // Writing into a missing folder gives ErrorPathNotFound.
    EXPECT_EQ(WriteFileAtomic(tmp.Win("no\\folder\\x.ini"), "x"), ErrorPathNotFound);
}

TEST(FileSystem, AttributesRoundTripThroughTheEmulation)
{
    TTempFolder tmp;
    tmp.WriteHostFile("f.txt", "abc");
    const std::string name = tmp.Win("f.txt");
    EXPECT_EQ(GetFileAttributes(name), faArchive); // a new file waits for its backup

    // Each combination, including 0 with no bits at all, must read back exactly. So the bits are
    // stored, not derived from the mode alone.
    const std::uint32_t combos[] = {0,
                                    faReadOnly,
                                    faHidden,
                                    faSysFile,
                                    faArchive,
                                    faReadOnly | faHidden | faSysFile | faArchive,
                                    faHidden | faSysFile};
    for (std::uint32_t attr : combos) {
        ASSERT_EQ(SetFileAttributes(name, attr), 0) << attr;
        EXPECT_EQ(GetFileAttributes(name), attr) << attr;
    }
    // faNormal reads back as no bits.
    ASSERT_EQ(SetFileAttributes(name, faNormal), 0);
    EXPECT_EQ(GetFileAttributes(name), 0u);

    std::filesystem::create_directory(tmp.Host("d"));
    // A folder carries faDirectory without the archive bit, and hidden and read-only can be added
    // to it.
    EXPECT_EQ(GetFileAttributes(tmp.Win("d")), faDirectory);
    ASSERT_EQ(SetFileAttributes(tmp.Win("d"), faHidden | faReadOnly), 0);
    EXPECT_EQ(GetFileAttributes(tmp.Win("d")), faDirectory | faHidden | faReadOnly);
    tmp.WriteHostFile(".dot", "");
    // A leading dot makes a name hidden. As a new file it also keeps faArchive.
    EXPECT_EQ(GetFileAttributes(tmp.Win(".dot")), faHidden | faArchive);
}

TEST(FileSystem, ArchiveBitTurnsSetAgainWhenTheFileIsWritten)
{
    TTempFolder tmp;
    tmp.WriteHostFile("f.txt", "abc");
    const std::string name = tmp.Win("f.txt");
    // Clears every bit, so the archive bit starts off.
    ASSERT_EQ(SetFileAttributes(name, 0), 0);
    EXPECT_EQ(GetFileAttributes(name) & faArchive, 0u);

    // Setting a time is no write.
    const TFileTime stamp = FileTimeFromUnix(1600000000);
    // Only the last-write time is given; null pointers leave creation and access alone.
    ASSERT_EQ(SetFileTimes(name, nullptr, nullptr, &stamp), 0);
    EXPECT_EQ(GetFileAttributes(name) & faArchive, 0u);

    // A real write turns the archive bit on again.
    ASSERT_EQ(WriteText(name, "changed"), "ok");
    EXPECT_EQ(GetFileAttributes(name) & faArchive, faArchive);
}

TEST(FileSystem, AnOpenFileTakesTimesAndAttributesLikeItsPath)
{
    TTempFolder tmp;
    // 123456700 ns is a multiple of 100 ns, the FILETIME unit, so the stamp converts back without
    // loss.
    const TFileTime stamp = FileTimeFromUnix(1234567890, 123456700);
    for (std::uint32_t attr : {0u, faArchive, faHidden | faSysFile, faReadOnly | faHidden}) {
        // One after the other, and both at once.
        for (const bool together : {false, true}) {
            // The name depends on the attributes and the mode, so each run gets a fresh name for
            // CreateNewFile.
            const std::string name = tmp.Win("f" + std::to_string(attr) + (together ? "t" : ""));
            auto file = CreateNewFile(name);
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(file->Write("abc", 3), 3);
            // Starts true so the check below shows the call actually cleared it.
            bool timesFailed = true;
            if (together) {
                ASSERT_EQ(file->SetTimesAndAttributes(nullptr, &stamp, attr, timesFailed), 0) << attr;
                EXPECT_FALSE(timesFailed);
            } else {
                // Times are set before attributes, so a read-only attribute is applied only after
                // the stamp.
                ASSERT_EQ(file->SetTimes(nullptr, &stamp), 0);
                ASSERT_EQ(file->SetAttributes(attr), 0) << attr;
            }
            // After Close, the path view must show both the attributes and the stamp set through
            // the handle.
            ASSERT_EQ(file->Close(), 0);
            TFindData data;
            ASSERT_TRUE(GetFindData(name, data));
            EXPECT_EQ(data.Attr, attr) << together;
            EXPECT_EQ(data.LastWriteTime, stamp);
        }
    }

    // The handle stays open after its path is deleted. All three setters then give
    // ErrorFileNotFound, and timesFailed starts false so its turning true is shown.
    auto gone = CreateNewFile(tmp.Win("gone"));
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(DeleteFile(tmp.Win("gone")), 0);
    EXPECT_EQ(gone->SetTimes(nullptr, &stamp), ErrorFileNotFound);
    EXPECT_EQ(gone->SetAttributes(0), ErrorFileNotFound);
    bool timesFailed = false;
    EXPECT_EQ(gone->SetTimesAndAttributes(nullptr, &stamp, 0, timesFailed), ErrorFileNotFound);
    EXPECT_TRUE(timesFailed);
}

TEST(FileSystem, ASearchCanLeaveTheStoredAttributesForLater)
{
    TTempFolder tmp;
    // Stored bits per file. ".dot" stores 0 but must still read as hidden because of its name.
    const std::vector<std::pair<std::string, std::uint32_t>> files = {
        {"plain", faArchive}, {"backed-up", 0}, {"system", faSysFile}, {"ro", faReadOnly | faHidden}, {".dot", 0}};
    for (const auto& [name, attr] : files) {
        tmp.WriteHostFile(name, "x");
        ASSERT_EQ(SetFileAttributes(tmp.Win(name), attr), 0) << name;
    }
    ASSERT_EQ(CreateDir(tmp.Win("sys-dir")), 0);
    ASSERT_EQ(SetFileAttributes(tmp.Win("sys-dir"), faDirectory | faSysFile), 0);
    // Rewritten after its bits were stored, so its archive bit reads as set again although 0 was
    // stored.
    tmp.WriteHostFile("backed-up", "written since"); // the archive bit reads as set again

    TSearchRec full;
    TSearchRec lean;
    // full reads the stored records. lean, with faWithoutStored, reports only what mode and name
    // give. Both searches must return the same result codes and walk the folder in step.
    int found = FindFirst(tmp.Win("*"), faAnyFile, full);
    ASSERT_EQ(FindFirst(tmp.Win("*"), faAnyFile | faWithoutStored, lean), found);
    while (found == 0) {
        ASSERT_EQ(lean.Name, full.Name);
        const bool dir = (full.Attr & faDirectory) != 0;
        // Only what mode and name say, and every file waits for its backup.
        EXPECT_EQ(lean.Attr, (full.Attr & (faDirectory | faReadOnly)) | (lean.Name[0] == '.' ? faHidden : 0) |
                                 (dir ? 0 : faArchive))
            << lean.Name;
        // For example, "system" stored only faSysFile. lean reports faArchive as for any file, and
        // AddStoredAttributes replaces that with the stored faSysFile, matching full.
        TFindData completed = lean.FindData;
        AddStoredAttributes(tmp.Win(lean.Name), completed);
        EXPECT_EQ(completed.Attr, full.Attr) << lean.Name;
        // The same from the open file, without a second look by path.
        if (!dir) {
            // The handle variant must complete the bits the same way. It is used for files only,
            // since OpenRead refuses folders.
            auto file = OpenRead(tmp.Win(lean.Name));
            ASSERT_NE(file, nullptr);
            TFindData fromFile = lean.FindData;
            file->AddStoredAttributes(fromFile);
            EXPECT_EQ(fromFile.Attr, full.Attr) << lean.Name;
        }
        // Both searches advance together, and each FindNext must agree with the other.
        found = FindNext(full);
        ASSERT_EQ(FindNext(lean), found);
    }
    // Unsorted, the same entries.
    std::vector<std::string> unsorted = Names(Search(tmp.Win("*"), faAnyFile | faAnyOrder));
    std::vector<std::string> sorted = Names(Search(tmp.Win("*"), faAnyFile));
    std::sort(unsorted.begin(), unsorted.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(unsorted, sorted);
    FindClose(full);
    FindClose(lean);
}

TEST(FileSystem, ReadOnlyFilesRefuseWritesDeletesAndTimes)
{
    TTempFolder tmp;
    tmp.WriteHostFile("ro", "x");
    const std::string name = tmp.Win("ro");
    ASSERT_EQ(SetFileAttributes(name, faReadOnly), 0);
    EXPECT_EQ(OpenWrite(name), nullptr);
    EXPECT_EQ(LastError(), ErrorAccessDenied);
    EXPECT_EQ(DeleteFile(name), ErrorAccessDenied);
    const TFileTime stamp = FileTimeFromUnix(1600000000);
    // Setting times by path and replacing atomically are refused on a read-only file, just like
    // opening for write and deleting.
    EXPECT_EQ(SetFileTimes(name, nullptr, nullptr, &stamp), ErrorAccessDenied);
    EXPECT_EQ(WriteFileAtomic(name, "y"), ErrorAccessDenied);
    // Reading is still allowed.
    EXPECT_NE(OpenRead(name), nullptr);
    // Once read-only is cleared, leaving only archive, the delete succeeds.
    ASSERT_EQ(SetFileAttributes(name, faArchive), 0);
    EXPECT_EQ(DeleteFile(name), 0);
}

TEST(FileSystem, TimesAreUtcFileTimesAndCreationCannotBeSet)
{
    TTempFolder tmp;
    tmp.WriteHostFile("f", "");
    const std::string name = tmp.Win("f");
    const TFileTime write = FileTimeFromUnix(1234567890, 123456700);
    const TFileTime access = FileTimeFromUnix(1000000000);
    // The creation time is requested but not applied: the call returns 0, yet the stored creation
    // time differs.
    const TFileTime creation = FileTimeFromUnix(100);
    ASSERT_EQ(SetFileTimes(name, &creation, &access, &write), 0);
    TFindData data;
    ASSERT_TRUE(GetFindData(name, data));
    EXPECT_EQ(data.LastWriteTime, write);
    EXPECT_EQ(data.LastAccessTime, access);
    EXPECT_NE(data.CreationTime, creation);
    struct stat st = {};
    stat(tmp.Host("f").c_str(), &st);
    // The host mtime seconds equal the Unix seconds passed in.
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    // FILETIME counts 100 ns units since 1601, and the Unix epoch lies 116444736000000000 of them
    // later. The conversion works both ways.
    EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000ULL);
    EXPECT_EQ(UnixSecondsFromFileTime(116444736000000000ULL), 0);
}

TEST(FileSystem, ExpandFileNameResolvesAgainstTheCurrentFolder)
{
    TTempFolder tmp;
    // The process current folder changes here. Only EXPECTs follow, so the restore at the end
    // always runs.
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(tmp.Host());
    EXPECT_EQ(GetCurrentDir(), tmp.Win());
    // "sub" is never created, yet ".." cancels it and the result is tmp.Win("x.txt").
    EXPECT_EQ(ExpandFileName("sub\\..\\x.txt"), tmp.Win("x.txt"));
    // "." is dropped from an absolute path with a drive letter.
    EXPECT_EQ(ExpandFileName("C:\\a\\.\\b"), "C:\\a\\b");
    std::filesystem::current_path(before);
}

TEST(FileSystem, RealTmpfsMountIsARamDiskWithItsOwnFreeSpace)
{
    // Mounting needs root. The test is skipped otherwise, and also when the mount itself is
    // refused.
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    TTempFolder tmp;
    if (mount("tessaro-test", tmp.Host().c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "mount not permitted here";
    }
    const std::string win = tmp.Win();
    // A path below the mount point reports DriveRamdisk even though it does not exist.
    const int type = GetDriveType(win + "\\sub\\file");
    std::uint64_t avail = 0, total = 0, free = 0;
    const bool spaced = GetDiskFreeSpace(win, avail, total, free);
    const std::string volume = FindVolumeDrive(win + "\\x");
    // Unmounts before any check, so a failing ASSERT cannot leave the mount in place.
    umount(tmp.Host().c_str());
    EXPECT_EQ(type, DriveRamdisk);
    ASSERT_TRUE(spaced);
    // "size=4m" gives a total of 4 * 1024 * 1024 = 4194304 bytes.
    EXPECT_EQ(total, 4u * 1024 * 1024);
    // For a path inside the mount, the volume is the mount folder itself.
    EXPECT_EQ(volume, win);
}

TEST(FileSystem, PrivateTempFoldersAreNewAndClosedToOthers)
{
    // Two calls with the same prefix must give distinct folders.
    const std::string first = CreatePrivateTempFolder("tessaro-t");
    const std::string second = CreatePrivateTempFolder("tessaro-t");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.back(), '\\');
    const std::string host = WinToHost(first).value_or("");
    struct stat st = {};
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    // Mode 0700 lets only the owner in.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Both folders are empty, so RemoveDir removes them.
    EXPECT_EQ(RemoveDir(first), 0);
    EXPECT_EQ(RemoveDir(second), 0);
}

// The search looks names up relative to its open folder, the path calls by whole path:
// both must read the same stored records, and a damaged record counts as none.
TEST(FileSystem, SearchAndPathCallsReadStoredRecordsAlike)
{
    TTempFolder tmp;
    tmp.WriteHostFile("f.txt", "abc");
    struct stat st = {};
    ASSERT_EQ(stat(tmp.Host("f.txt").c_str(), &st), 0);
    // Matches the file's real mtime and its 3-byte size, so a record built with it counts as
    // current.
    const std::string stamp = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ";3";
    // A current record gives its hex bits: "2" reads as faHidden and "22" as faHidden | faArchive.
    // "4;1.0;3" has a stale stamp, so faArchive is added to the stored faSysFile. An empty record,
    // "zz", a missing size or non-numeric seconds count as no record, leaving a file's plain
    // faArchive.
    const std::pair<std::string, std::uint32_t> records[] = {
        {"2;" + stamp, faHidden},
        {"22;" + stamp, faHidden | faArchive},
        {"4;1.0;3", faSysFile | faArchive}, // written since the record was stored
        {"", faArchive},
        {"zz;" + stamp, faArchive},
        {"2;" + std::to_string(st.st_mtim.tv_sec), faArchive},
        {"2;x.5;3", faArchive},
    };
    for (const auto& [record, expected] : records) {
        // Each pass overwrites the record directly on the host file.
        ASSERT_EQ(setxattr(tmp.Host("f.txt").c_str(), "user.tessaro.dosattrib", record.data(), record.size(), 0), 0);
        EXPECT_EQ(GetFileAttributes(tmp.Win("f.txt")), expected) << record;
        // The search must read the same bits as the path call.
        const auto found = Search(tmp.Win("*"), faAnyFile);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].second, expected) << record;
    }
}

// Other programs of ours read the record as text: it keeps its exact form.
TEST(FileSystem, StoredRecordsAreWrittenAsHexAttributesStampAndSize)
{
    TTempFolder tmp;
    // 17 bytes of content become the record's size field.
    tmp.WriteHostFile("f.txt", "abcdefghijklmnopq");
    ASSERT_EQ(SetFileAttributes(tmp.Win("f.txt"), faHidden | faSysFile | faArchive), 0);
    struct stat st = {};
    ASSERT_EQ(stat(tmp.Host("f.txt").c_str(), &st), 0);
    char record[128] = {};
    const ssize_t length = getxattr(tmp.Host("f.txt").c_str(), "user.tessaro.dosattrib", record, sizeof record);
    ASSERT_GT(length, 0);
    // The expected record is "26;" for hidden, system and archive, then the file's mtime as
    // seconds.nanoseconds, then ";17".
    EXPECT_EQ(std::string(record, static_cast<std::size_t>(length)),
              "26;" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ";17");
    EXPECT_EQ(GetFileAttributes(tmp.Win("f.txt")), faHidden | faSysFile | faArchive);
}

TEST(FileSystem, OpeningChecksWhatIsThere)
{
    TTempFolder tmp;
    std::filesystem::create_directory(tmp.Host("d"));
    // A folder cannot be opened as a file, for reading or for writing.
    EXPECT_EQ(OpenRead(tmp.Win("d")), nullptr);
    EXPECT_EQ(LastError(), ErrorAccessDenied);
    EXPECT_EQ(OpenWrite(tmp.Win("d")), nullptr);
    EXPECT_EQ(LastError(), ErrorAccessDenied);
    EXPECT_EQ(OpenRead(tmp.Win("missing")), nullptr);
    EXPECT_EQ(LastError(), ErrorFileNotFound);
    // CreateNewFile on a folder is denied. On a dangling link it gives ErrorFileExists, so nothing
    // is created through the link.
    EXPECT_EQ(CreateNewFile(tmp.Win("d")), nullptr);
    EXPECT_EQ(LastError(), ErrorAccessDenied);
    std::filesystem::create_symlink(tmp.Host("nowhere"), tmp.Host("dangling"));
    EXPECT_EQ(CreateNewFile(tmp.Win("dangling")), nullptr);
    EXPECT_EQ(LastError(), ErrorFileExists);
    EXPECT_NE(CreateNewFile(tmp.Win("fresh")), nullptr);
    // A second CreateNewFile on the same name gives ErrorFileExists.
    EXPECT_EQ(CreateNewFile(tmp.Win("fresh")), nullptr);
    EXPECT_EQ(LastError(), ErrorFileExists);

    ASSERT_EQ(WriteText(tmp.Win("new.txt"), "first, longer"), "ok");
    // The second write truncates, so the 13-byte text shrinks to 6 bytes.
    ASSERT_EQ(WriteText(tmp.Win("new.txt"), "second"), "ok");
    EXPECT_EQ(tmp.ReadHostFile("new.txt"), "second");
    auto reader = OpenRead(tmp.Win("new.txt"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Size(), 6);
}

TEST(FileSystem, ADanglingLinkLeadsNowhere)
{
    TTempFolder tmp;
    std::filesystem::create_directories(tmp.Host("stick"));
    std::filesystem::create_directory_symlink(tmp.Host("stick"), tmp.Host("link"));
    std::filesystem::create_directory_symlink(tmp.Host("gone"), tmp.Host("dangling"));
    // Only a link whose target is missing counts. A working link, a real folder and a missing name
    // that is not a link all give false.
    EXPECT_TRUE(DanglingLink(tmp.Win("dangling")));
    EXPECT_FALSE(DanglingLink(tmp.Win("link")));
    EXPECT_FALSE(DanglingLink(tmp.Win("stick")));
    EXPECT_FALSE(DanglingLink(tmp.Win("gone")));
}

TEST(FileSystem, DestinationFoldersNeverGoThroughLinks)
{
    TTempFolder tmp;
    std::filesystem::create_directories(tmp.Host("root/a"));
    std::filesystem::create_directories(tmp.Host("outside"));
    tmp.WriteHostFile("outside/file", "outside");
    std::filesystem::create_directory_symlink(tmp.Host("outside"), tmp.Host("root/a/link"));
    std::filesystem::create_symlink(tmp.Host("outside/file"), tmp.Host("root/a/file-link"));

    auto root = TDestFolder::Open(tmp.Win("root"));
    ASSERT_NE(root, nullptr);
    std::string link;
    // The entry stops at the link and reports its path. Although create is true, nothing appears
    // under "outside".
    EXPECT_EQ(root->Enter("a\\link\\deeper", true, &link), nullptr);
    EXPECT_EQ(LastError(), ErrorStoppedOnSymlink);
    EXPECT_EQ(link, tmp.Win("root/a/link"));
    EXPECT_FALSE(std::filesystem::exists(tmp.Host("outside/deeper")));
    // ".." is refused instead of being resolved.
    EXPECT_EQ(root->Enter("a\\..\\a", false), nullptr);

    std::vector<std::string> created;
    // created collects only the folders this call made.
    auto made = root->Enter("a\\new\\deeper", true, nullptr, &created);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Path(), tmp.Win("root/a/new/deeper"));
    // Only the levels this call made, outer first: "a" was there.
    EXPECT_EQ(created, (std::vector<std::string>{tmp.Win("root/a/new"), tmp.Win("root/a/new/deeper")}));
    auto a = root->Enter("a", false);
    ASSERT_NE(a, nullptr);
    // Kind reports Link for folder links and file links alike, without following them.
    EXPECT_EQ(a->Kind("link"), TEntryKind::Link);
    EXPECT_EQ(a->Kind("file-link"), TEntryKind::Link);
    // A link name counts as taken, and GetFindData gives no data for it.
    EXPECT_EQ(a->CreateNewFile("file-link"), nullptr);
    EXPECT_EQ(LastError(), ErrorFileExists);
    TFindData data;
    EXPECT_FALSE(a->GetFindData("file-link", data));
    // SetAttributes applies to the open folder itself.
    EXPECT_EQ(a->SetAttributes(faHidden), 0);
    // Deleting a link removes the link itself.
    EXPECT_EQ(a->DeleteFile("file-link"), 0);
    EXPECT_EQ(a->DeleteFile("link"), 0);
    EXPECT_EQ(tmp.ReadHostFile("outside/file"), "outside");
    // DeleteFile refuses a folder.
    EXPECT_EQ(a->DeleteFile("new"), ErrorAccessDenied);
    // A finished temporary replaces its target in one rename.
    tmp.WriteHostFile("root/a/target", "old");
    auto temp = a->CreateNewFile("temp");
    ASSERT_NE(temp, nullptr);
    ASSERT_EQ(temp->Write("new", 3), 3);
    temp->Close();
    // RenameFile refuses an existing target, while ReplaceFile overwrites it.
    EXPECT_EQ(a->RenameFile("temp", "target"), ErrorAlreadyExists);
    EXPECT_EQ(a->ReplaceFile("temp", "target"), 0);
    EXPECT_EQ(tmp.ReadHostFile("root/a/target"), "new");
}

TEST(FileSystem, OpeningInAFolderAnswersAsOpeningByPath)
{
    TTempFolder tmp;
    std::filesystem::create_directories(tmp.Host("src/sub"));
    tmp.WriteHostFile("src/a:b", "carried");
    auto src = TDestFolder::Open(tmp.Win("src"));
    ASSERT_NE(src, nullptr);
    // The host name holds a colon. HostNameToWin gives the form the folder calls expect.
    const std::string name = HostNameToWin("a:b");
    auto file = src->OpenRead(name);
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    EXPECT_EQ(file->Read(text, sizeof text), 7);
    EXPECT_EQ(std::string(text), "carried");
    // OpenedSize reports the 7 bytes of "carried".
    EXPECT_EQ(file->OpenedSize(), 7);
    // For a missing name and for a folder, the open folder must leave the same LastError as the
    // call by path.
    for (const char* other : {"missing", "sub"}) {
        EXPECT_EQ(src->OpenRead(other), nullptr) << other;
        const int inFolder = LastError();
        EXPECT_EQ(OpenRead(tmp.Win("src\\") + other), nullptr);
        EXPECT_EQ(inFolder, LastError()) << other;
    }
}

// An open folder's search lists what a search of its path lists, and keeps listing that
// folder when its path is swapped for a link to another one.
TEST(FileSystem, AnOpenFolderIsSearchedAsItsPathWithoutFollowingItAgain)
{
    TTempFolder tmp;
    std::filesystem::create_directories(tmp.Host("src/Dir"));
    std::filesystem::create_directories(tmp.Host("outside"));
    tmp.WriteHostFile("src/b.txt", "12345");
    tmp.WriteHostFile("src/a:b", "");
    tmp.WriteHostFile("outside/secret.txt", "");
    std::filesystem::create_symlink(tmp.Host("src/b.txt"), tmp.Host("src/link"));
    auto src = TDestFolder::Open(tmp.Win("src"));
    ASSERT_NE(src, nullptr);
    // Searches the open folder with no pattern and checks each time that the link was passed over.
    const auto searchOpen = [&src](std::uint32_t attr) {
        std::vector<std::pair<std::string, std::uint64_t>> found;
        TSearchRec rec;
        for (int r = src->FindFirst(attr, rec); r == 0; r = FindNext(rec)) {
            found.emplace_back(rec.Name, rec.Size);
        }
        EXPECT_EQ(SkippedLinks(rec), std::vector<std::string>{"link"});
        FindClose(rec);
        return found;
    };
    std::vector<std::pair<std::string, std::uint64_t>> byPath;
    TSearchRec rec;
    for (int r = FindFirst(tmp.Win("src\\*"), faAnyFile, rec); r == 0; r = FindNext(rec)) {
        byPath.emplace_back(rec.Name, rec.Size);
    }
    FindClose(rec);
    EXPECT_EQ(searchOpen(faAnyFile), byPath);
    // Three entries: "Dir", "b.txt" and the colon name; the link is left out.
    EXPECT_EQ(byPath.size(), 3u);

    // src is moved away and replaced by a link to "outside". The open folder must still list the
    // moved contents, not "secret.txt".
    std::filesystem::rename(tmp.Host("src"), tmp.Host("moved"));
    std::filesystem::create_directory_symlink(tmp.Host("outside"), tmp.Host("src"));
    EXPECT_EQ(searchOpen(faAnyFile), byPath);
    // Once the moved folder is empty, its search gives ErrorFileNotFound.
    std::filesystem::remove_all(tmp.Host("moved/Dir"));
    std::filesystem::remove(tmp.Host("moved/b.txt"));
    std::filesystem::remove(tmp.Host("moved/a:b"));
    EXPECT_EQ(src->FindFirst(faAnyFile, rec), ErrorFileNotFound);
    FindClose(rec);
}

TEST(FileSystem, AFolderChainEntersFromTheNearestOpenFolder)
{
    TTempFolder tmp;
    std::filesystem::create_directories(tmp.Host("root/a"));
    std::filesystem::create_directories(tmp.Host("outside"));
    std::filesystem::create_directory_symlink(tmp.Host("outside"), tmp.Host("root/a/link"));
    TFolderChain chain;
    // A chain without a top folder refuses with ErrorInvalidName.
    EXPECT_EQ(chain.Enter(tmp.Win("root/a"), false), nullptr);
    EXPECT_EQ(LastError(), ErrorInvalidName);
    chain.Reset(TDestFolder::Open(tmp.Win("root")));
    ASSERT_NE(chain.Top(), nullptr);
    // Entering the top's own path returns the top itself.
    EXPECT_EQ(chain.Enter(tmp.Win("root"), false), chain.Top());

    std::vector<std::string> created;
    // Creates x and then y, listed outer first.
    TDestFolder* deep = chain.Enter(tmp.Win("root/a/x/y"), true, nullptr, &created);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->Path(), tmp.Win("root/a/x/y"));
    EXPECT_EQ(created, (std::vector<std::string>{tmp.Win("root/a/x"), tmp.Win("root/a/x/y")}));
    // A folder shared out stays open and usable when the chain moves on.
    const std::shared_ptr<TDestFolder> kept = chain.Current();
    ASSERT_EQ(kept.get(), deep);
    // A name that only begins like an open folder is no folder below it.
    TDestFolder* sibling = chain.Enter(tmp.Win("root/ab"), true, nullptr, &created);
    ASSERT_NE(sibling, nullptr);
    EXPECT_EQ(sibling->Path(), tmp.Win("root/ab"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.Host("root/ab")));
    EXPECT_FALSE(std::filesystem::exists(tmp.Host("root/a/b")));
    // kept still works after the chain moved on: the file lands in root/a/x/y.
    EXPECT_NE(kept->CreateNewFile("still"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(tmp.Host("root/a/x/y/still")));
    EXPECT_EQ(kept->DeleteFile("still"), 0);

    std::string link;
    // The chain stops at the link and reports it, and nothing is created under "outside".
    EXPECT_EQ(chain.Enter(tmp.Win("root/a/link/deeper"), true, &link), nullptr);
    EXPECT_EQ(LastError(), ErrorStoppedOnSymlink);
    EXPECT_EQ(link, tmp.Win("root/a/link"));
    EXPECT_FALSE(std::filesystem::exists(tmp.Host("outside/deeper")));
    // Without create, a missing level gives ErrorPathNotFound.
    EXPECT_EQ(chain.Enter(tmp.Win("root/a/missing"), false), nullptr);
    EXPECT_EQ(LastError(), ErrorPathNotFound);
    // An empty component from the doubled backslash, and a path outside the top, both give
    // ErrorInvalidName.
    EXPECT_EQ(chain.Enter(tmp.Win("root/a") + "\\\\x", false), nullptr);
    EXPECT_EQ(LastError(), ErrorInvalidName);
    EXPECT_EQ(chain.Enter(tmp.Win("outside"), false), nullptr);
    EXPECT_EQ(LastError(), ErrorInvalidName);
    // The chain can go back up to x, an outer level of the current folder.
    TDestFolder* back = chain.Enter(tmp.Win("root/a/x"), false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Path(), tmp.Win("root/a/x"));
    // y is removed while kept still holds it open.
    EXPECT_EQ(back->RemoveDir("y"), 0);
    // After CloseBelowTop, y has to be looked up again and is gone, so entering it gives
    // ErrorPathNotFound.
    chain.CloseBelowTop();
    EXPECT_EQ(chain.Enter(tmp.Win("root/a/x/y"), false), nullptr);
    EXPECT_EQ(LastError(), ErrorPathNotFound);
}
