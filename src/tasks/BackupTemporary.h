#pragma once

// Names a backup writes under in a destination folder before a finished copy takes its
// final name, and the hidden security copies that earlier versions of the program left
// there. A name alone never makes a file the program's: a user's own file may bear it and
// is then backed up and restored as any other. A backup's temporaries bear the mark of its
// work record (tasks/BackupWorkRecord.h): that tells them from the user's files.
//
//   IsBackupTemporaryName    ".tessaro-" + 16 hex digits + ".part"
//   MakeBackupTemporaryName  a fresh name of that pattern
//   TemporaryMark            its first 8 digits, the mark a run's record names (a backup's,
//                            a restore's, a zip archive's written whole)
//   IsSecurityCopyName       ".~" + final name + "." + number + ".tsbak"
//   IsWorkRecordName         ".tessaro-work" (or ".1" to ".7" after it): where a run works
//                            (tasks/BackupWorkRecord.h), a file of the backup unless it
//                            holds a record (TRunFiles)
//   RemoveBackupTemporaries  the temporaries a killed run left in a folder

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// True for a name (no folder part) that a copy in progress writes under.
bool IsBackupTemporaryName(std::string_view name);

// A temporary name made from 64 bits of randomness; callers create it exclusively and
// take another one when it exists.
std::string MakeBackupTemporaryName(std::uint64_t random);

// True for a security copy name; finalName (when given) receives the name it was made for.
// The program makes none: a file of such a name is a file of the backup.
bool IsSecurityCopyName(std::string_view name, std::string* finalName = nullptr);

// The name of a run's record of the folders it works in, in the folder the run locks; where
// a file of the backup bears it (a user's own file of that name), the next free one of
// WorkRecordNames names after it (".tessaro-work.1" ...).
inline constexpr std::string_view WorkRecordName = ".tessaro-work";
inline constexpr int WorkRecordNames = 8;
std::string WorkRecordNameAt(int index);
bool IsWorkRecordName(std::string_view name);

namespace Platform {
class TDestFolder;
class TFile;
} // namespace Platform

// The mark of a temporary name (its first 8 hex digits); empty for another name.
std::string_view TemporaryMark(std::string_view name);

// A fresh mark for a run's temporaries: 8 random hex digits.
std::string MakeTemporaryMark();

// Creates a fresh temporary file in the folder, exclusively and never through a link;
// name receives its name, which begins with mark (8 hex digits; empty: random too).
// nullptr with Platform::LastError() when none can be made.
std::unique_ptr<Platform::TFile> CreateBackupTemporary(const Platform::TDestFolder& folder, std::string& name,
                                                       std::string_view mark = {});

// Deletes the temporaries bearing mark (named by a run's record) that a run that died
// (killed, power cut) left in the folder, never through a link; returns the Windows paths of
// those removed. An empty mark removes none.
std::vector<std::string> RemoveBackupTemporaries(const Platform::TDestFolder& folder, std::string_view mark);
