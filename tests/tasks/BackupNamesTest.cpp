#include "tasks/BackupNames.h"

#include "foundation/PathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(BackupNames, KeptVersionsAndSuffixes)
{
    const TDateTime now = EncodeDateTime(2024, 3, 9, 14, 5, 7);
    const TFileTime stored = DateTimeToFileTime(EncodeDateTime(2023, 12, 31, 23, 58, 0));
    EXPECT_EQ(MakeBackupSuffix("", stored, now), ".bak");
    EXPECT_EQ(MakeBackupSuffix("%BDate%#3", stored, now), ".2024-03-09#3");
    EXPECT_EQ(MakeBackupSuffix("v%fdate%_%btime%_%fdate%", stored, now),
              ".v2023-12-31-23-58_14-05-07_2023-12-31-23-58");

    const std::string kept = KeptVersionName("E:\\B\\a.txt", ".2024-03-09#3", ".gz");
    EXPECT_EQ(kept, "E:\\B\\a.2024-03-09#3.txt.gz");
    EXPECT_EQ(KeptVersionNames(kept),
              (std::vector<std::string>{"E:\\B\\a.2024-03-091.txt.gz", "E:\\B\\a.2024-03-092.txt.gz",
                                        "E:\\B\\a.2024-03-093.txt.gz"}));
    EXPECT_EQ(KeptVersionNames("a.old#.txt"), (std::vector<std::string>{"a.old.txt"}));
    EXPECT_EQ(KeptVersionNames("a.#0#2.txt"), (std::vector<std::string>{"a.01.txt", "a.02.txt"}));
    EXPECT_EQ(KeptVersionName("E:\\B.d\\README", ".bak", ""), "E:\\B.d\\README.bak");

    // Read back: the plain names a kept version can have been made from, by any suffix.
    using Names = std::vector<std::string>;
    EXPECT_EQ(KeptVersionOrigins("anna.BAK-2.txt"), (Names{"anna.txt", "anna"}));
    EXPECT_EQ(KeptVersionOrigins("a.2025-01-313.txt"), (Names{"a.txt", "a"}));
    EXPECT_EQ(KeptVersionOrigins("a.bak.b.bak.txt"), (Names{"a.txt", "a.bak.txt", "a.bak.b.txt", "a"}));
    EXPECT_EQ(KeptVersionOrigins("README.bak"), Names{"README"});
    EXPECT_EQ(KeptVersionOrigins(".bak.bashrc"), Names{".bashrc"});
    for (const char* none : {"a", "a.", ".bak"}) {
        EXPECT_EQ(KeptVersionOrigins(none), Names{}) << none;
    }
    for (const std::string plain : {"anna.txt", "README", ".bashrc", "a.b.c"}) {
        const std::string rotating = InsertBeforeExt(plain, MakeBackupSuffix("bak-#3", stored, now));
        for (const std::string& version : KeptVersionNames(rotating)) {
            const Names origins = KeptVersionOrigins(version);
            EXPECT_NE(std::find(origins.begin(), origins.end(), plain), origins.end()) << version;
        }
    }
}

// What a task's own suffix text can have made, and the kept versions it made of a file.
TEST(BackupNames, KeptVersionsOfATasksOwnSuffix)
{
    for (const auto& [text, made] :
         std::vector<std::pair<std::string, std::string>>{{"", "bak"},
                                                          {"", "BAK"},
                                                          {"bak-#3", "bak-3"},
                                                          {"old#", "old"},
                                                          {"%fdate%", "2026-12-10-11-22"},
                                                          {"v%BDate%_%btime%#2", "v2026-12-10_08-09-10"
                                                                                 "1"},
                                                          {"#0#2", "01"}}) {
        EXPECT_TRUE(SuffixTextMade(text, made)) << text << " " << made;
    }
    for (const auto& [text, made] : std::vector<std::pair<std::string, std::string>>{{"", "2019"},
                                                                                     {"", "old"},
                                                                                     {"bak-#3", "bak-4"},
                                                                                     {"bak-#3", "bak-"},
                                                                                     {"%fdate%", "2026-12-10"},
                                                                                     {"%bdate%", "2026-1x-10"}}) {
        EXPECT_FALSE(SuffixTextMade(text, made)) << text << " " << made;
    }
    TOriginNames origin;
    for (const char* name : {"photo.jpg", "README", "Notes.txt"}) {
        origin.Add(name);
    }
    for (const char* kept : {"photo.bak-2.jpg", "photo.bak-1.jpg.gz", "README.bak-3", "notes.bak-1.txt.enc"}) {
        EXPECT_TRUE(origin.HasKeptVersion(kept, "bak-#3")) << kept;
    }
    for (const char* user : {"photo.2019.jpg", "README.md", "notes.old.txt", "photo.bak.jpg", "photo.jpg"}) {
        EXPECT_FALSE(origin.HasKeptVersion(user, "bak-#3")) << user;
    }
    EXPECT_TRUE(origin.HasCopyOf("photo.jpg.gz") && origin.HasCopyOf("notes.txt") && !origin.HasCopyOf("README.md"));
}

TEST(BackupNames, ReplacedCharactersAsFound)
{
    // A ':' arrives as its stand-in character, then '?'.
    EXPECT_EQ(ConvertFileName("a\xEF\x80\xBA"
                              "b?.TXT",
                              1, true),
              "a-b-.txt");
}

// A backup file stands for a file of its origin folder as its copy in any form, or as what
// may be a kept version of it, under any of the name conversions.
TEST(BackupNames, OriginsOfBackupFiles)
{
    TOriginNames origin;
    for (const char* name : {"Report00.TXT",
                             "a\xEF\x80\xBA"
                             "b.txt",
                             "notes"}) {
        origin.Add(name);
    }
    for (const char* copy : {"Report00.TXT", "report00.txt", "REPORT00.TXT.gz", "report00.txt.ENC",
                             "report00.bak-1.txt.enc", "a-b.txt", "a-b.2026-12-10.txt.gz", "notes.old", "notes.txt"}) {
        EXPECT_TRUE(origin.HasOriginOf(copy)) << copy;
    }
    for (const char* orphan : {"report01.txt", "report00.txt.zip", "Report00.TXT.gz.gz", "a:b.txt", "note"}) {
        EXPECT_FALSE(origin.HasOriginOf(orphan)) << orphan;
    }
}

// Several files of a folder that would give back one name: only the backup's own forms of
// it stay forms; the others come back as they are.
TEST(BackupNames, RestoredNamesKeptApart)
{
    const auto gz = [](const char* name, const char* stored, bool ownLayout, bool encrypted) {
        TRestoreName file = RestoreNameOf(name, true);
        file.Header.Name = stored;
        file.Header.OwnLayout = ownLayout;
        file.Header.Encrypted = encrypted;
        return file;
    };
    const auto settled = [](std::vector<TRestoreName> files) {
        KeepRestoredNamesApart(files);
        std::string out;
        for (const TRestoreName& file : files) {
            out += file.Name + ">" + file.Restored + (file.Unpacked ? " unpacked" : "") +
                   (file.Decrypted ? " decrypted" : "") + ";";
        }
        return out;
    };
    // Beside a plain "a.txt" no ".gz" is a form of it, however alike to ours its header is;
    // the user's own archive, and what a file given back as it is then meets, come back too.
    EXPECT_EQ(settled({RestoreNameOf("a.txt", true), gz("a.txt.gz", "a.txt", true, false)}),
              "a.txt>a.txt;a.txt.gz>a.txt.gz;");
    EXPECT_EQ(settled({RestoreNameOf("a.txt", true), gz("a.txt.gz", "a.txt", false, false)}),
              "a.txt>a.txt;a.txt.gz>a.txt.gz;");
    EXPECT_EQ(settled({gz("a.txt.gz.gz", "a.txt.gz", true, false), gz("a.txt.gz", "a.txt", true, false),
                       RestoreNameOf("a.txt", true)}),
              "a.txt.gz.gz>a.txt.gz.gz;a.txt.gz>a.txt.gz;a.txt>a.txt;");
    // ".enc" is a form only beside an encrypted form of the backup's own.
    EXPECT_EQ(settled({RestoreNameOf("b.enc", true), gz("b.gz", "b", true, true)}),
              "b.enc>b decrypted;b.gz>b unpacked;");
    EXPECT_EQ(settled({RestoreNameOf("b.enc", true), gz("b.gz", "b", true, false)}), "b.enc>b.enc;b.gz>b unpacked;");
    EXPECT_EQ(settled({RestoreNameOf("b", true), RestoreNameOf("b.enc", true)}), "b>b;b.enc>b.enc;");
    // Alone, every ".gz" and ".enc" is given back as before.
    EXPECT_EQ(settled({gz("c.gz", "../x", false, false), RestoreNameOf("d.enc", false), RestoreNameOf("e.gz", false)}),
              "c.gz>c unpacked;d.enc>d decrypted;e.gz>e.gz;");
}

// "a.txt", "a.txt.enc" and "a.txt.enc.enc" in one folder: the backup encrypted the user's
// "a.txt.enc", so the ".enc" beside it is a.txt's encrypted copy, unless it is the plain copy
// of the same file as the encrypted one (its time, 20, 24 or 28 bytes fewer). Whatever is
// given back as it is meets no other file's name.
TEST(BackupNames, AnEncBesideTheEncryptedCopyOfItsNameIsToldByWhatItIs)
{
    const auto listed = [](const char* name, uint64_t size, int64_t time) {
        TRestoreName file = RestoreNameOf(name, true);
        file.Listed = {size, time};
        return file;
    };
    const auto settled = [](std::vector<TRestoreName> files) {
        KeepRestoredNamesApart(files);
        std::string out;
        for (const TRestoreName& file : files) {
            out += file.Name + ">" + file.Restored + (file.Decrypted ? " decrypted" : "") +
                   (file.NameTakenByAnother ? " held" : "") + ";";
        }
        return out;
    };
    EXPECT_EQ(settled({listed("a.txt", 10, 300), listed("a.txt.enc", 30, 100), listed("a.txt.enc.enc", 45, 200)}),
              "a.txt>a.txt;a.txt.enc>a.txt decrypted held;a.txt.enc.enc>a.txt.enc decrypted;");
    for (const uint64_t overhead : {20, 24, 28}) {
        EXPECT_EQ(settled({listed("a.txt", 10, 300), listed("a.txt.enc", 25, 201),
                           listed("a.txt.enc.enc", 25 + overhead, 200)}),
                  "a.txt>a.txt;a.txt.enc>a.txt.enc;a.txt.enc.enc>a.txt.enc decrypted;");
    }
    EXPECT_EQ(settled({listed("a.txt", 10, 300), listed("a.txt.enc", 25, 200), listed("a.txt.enc.enc", 25 + 22, 200)}),
              "a.txt>a.txt;a.txt.enc>a.txt decrypted held;a.txt.enc.enc>a.txt.enc decrypted;");
    // Beside the compressed copy of ours of the user's "a.txt.enc" too.
    TRestoreName compressed = listed("a.txt.enc.gz", 20, 100);
    compressed.Header = {"a.txt.enc", 200, 25, false, true};
    EXPECT_EQ(settled({listed("a.txt", 10, 300), listed("a.txt.enc", 25, 200), compressed}),
              "a.txt>a.txt;a.txt.enc>a.txt.enc;a.txt.enc.gz>a.txt.enc;");
    // Alone, "x.enc" is decrypted; given back as it is it would take the decrypted name.
    EXPECT_EQ(settled({listed("x.enc", 40, 100), listed("x.enc.enc", 60, 100)}),
              "x.enc>x decrypted held;x.enc.enc>x.enc decrypted;");
}

// What stands under "a.txt.enc" where the source holds "a.txt" (10 bytes, time 100) and the
// user's "a.txt.enc" (50 bytes, time 200).
TEST(BackupNames, WhatAnEncNameHoldsIsToldBySizeTimeAndVerifier)
{
    const TSizeAndTime user{50, 200};
    const TSizeAndTime file{10, 100};
    const auto holds = [&](TSizeAndTime stored, std::optional<bool> verifier = std::nullopt) {
        return WhatEncNameHolds(stored, user, file, verifier, 2);
    };
    EXPECT_EQ(holds({50, 201}), TEncNameHolds::PlainCopy);
    EXPECT_EQ(holds({50, 201}, true), TEncNameHolds::PlainCopy);
    for (const uint64_t size : {30, 34, 38}) {
        EXPECT_EQ(holds({size, 99}), TEncNameHolds::EncryptedCopy) << size;
    }
    EXPECT_EQ(holds({31, 100}), TEncNameHolds::InDoubt);
    EXPECT_EQ(holds({30, 150}), TEncNameHolds::InDoubt);
    EXPECT_EQ(holds({49, 200}), TEncNameHolds::InDoubt);
    // An older a.txt encrypted with the task's password.
    EXPECT_EQ(holds({77, 50}, true), TEncNameHolds::EncryptedCopy);
    EXPECT_EQ(holds({77, 50}, false), TEncNameHolds::InDoubt);
}

} // namespace
