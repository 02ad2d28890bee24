/*
 * Names, makes and recognises the hidden files a backup leaves in a destination folder: temporary
 * copies (".tessaro-", 16 lowercase hex digits, ".part"), security copies (".~", final name, dot,
 * number, ".tsbak") and work records. The first 8 hex digits of a temporary name can carry a run's
 * mark. CreateBackupTemporary writes that mark into new files, and RemoveBackupTemporaries later
 * deletes the files carrying the same mark. Random numbers come from one shared generator.
 */
#include "tasks/BackupTemporary.h"

#include "platform/DestFolder.h"
#include "platform/FileSystem.h"

#include <mutex>
#include <random>

namespace {

constexpr std::string_view TemporaryPrefix = ".tessaro-";
constexpr std::string_view TemporarySuffix = ".part";
constexpr std::size_t TemporaryDigits = 16;

constexpr std::string_view SecurityPrefix = ".~";
constexpr std::string_view SecuritySuffix = ".tsbak";

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr std::size_t MarkDigits = 8;

// One 64-bit Mersenne Twister, seeded once from std::random_device, serves every caller; the mutex
// lets several threads draw from it.
std::uint64_t RandomBits()
{
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    return random();
}

} // namespace

bool IsBackupTemporaryName(std::string_view name)
{
    if (name.size() != TemporaryPrefix.size() + TemporaryDigits + TemporarySuffix.size() ||
        !name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix)) {
        return false;
    }
    const std::string_view digits = name.substr(TemporaryPrefix.size(), TemporaryDigits);
    for (char c : digits) {
        if (!IsHexDigit(c)) {
            return false;
        }
    }
    return true;
}

std::string MakeBackupTemporaryName(std::uint64_t random)
{
    // Made once per copied file: written by hand, as formatting costs more than the name.
    std::string name;
    name.reserve(TemporaryPrefix.size() + TemporaryDigits + TemporarySuffix.size());
    name.append(TemporaryPrefix);
    // digit counts down from 15 to 0, so the highest nibble comes first; for example, random 0x1F
    // gives fourteen '0's and then "1f".
    for (std::size_t digit = TemporaryDigits; digit-- > 0;) {
        name.push_back("0123456789abcdef"[(random >> (4 * digit)) & 0xF]);
    }
    name.append(TemporarySuffix);
    return name;
}

bool IsSecurityCopyName(std::string_view name, std::string* finalName)
{
    if (!name.starts_with(SecurityPrefix) || !name.ends_with(SecuritySuffix)) {
        return false;
    }
    std::string_view rest =
        name.substr(SecurityPrefix.size(), name.size() - SecurityPrefix.size() - SecuritySuffix.size());
    // rest = final name + "." + number
    std::size_t digitsStart = rest.size();
    // Walks back over the trailing decimal digits; ".~a.txt.3.tsbak" gives rest "a.txt.3" and
    // digitsStart 6.
    while (digitsStart > 0 && IsDigit(rest[digitsStart - 1])) {
        --digitsStart;
    }
    // Refused when there are no digits, no dot before them, or nothing before that dot; in the
    // example rest[5] is '.', and the final name is "a.txt".
    if (digitsStart == rest.size() || digitsStart < 2 || rest[digitsStart - 1] != '.') {
        return false;
    }
    if (finalName) {
        *finalName = std::string(rest.substr(0, digitsStart - 1));
    }
    return true;
}

std::string WorkRecordNameAt(int index)
{
    return index == 0 ? std::string(WorkRecordName) : std::string(WorkRecordName) + "." + std::to_string(index);
}

bool IsWorkRecordName(std::string_view name)
{
    if (!name.starts_with(WorkRecordName)) {
        return false;
    }
    name.remove_prefix(WorkRecordName.size());
    // Accepts the bare name, or a dot and one digit from 1 up to WorkRecordNames - 1.
    return name.empty() || (name.size() == 2 && name[0] == '.' && name[1] >= '1' && name[1] < '0' + WorkRecordNames);
}

std::string_view TemporaryMark(std::string_view name)
{
    // Any name that is not a temporary name gives an empty mark.
    return IsBackupTemporaryName(name) ? name.substr(TemporaryPrefix.size(), MarkDigits) : std::string_view();
}

std::string MakeTemporaryMark()
{
    return MakeBackupTemporaryName(RandomBits()).substr(TemporaryPrefix.size(), MarkDigits);
}

std::unique_ptr<Platform::TFile> CreateBackupTemporary(const Platform::TDestFolder& folder, std::string& name,
                                                       std::string_view mark)
{
    // Only "file exists" leads to another random name, at most 100 tries; any other error stops at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = MakeBackupTemporaryName(RandomBits());
        // A mark that is not exactly 8 characters is ignored, and the whole name stays random.
        if (mark.size() == MarkDigits) {
            name.replace(TemporaryPrefix.size(), MarkDigits, mark);
        }
        // Nobody else knows the random name: a lock would only cost a call per file.
        if (auto file = folder.CreateNewFile(name, Platform::TShare::ReadWrite)) {
            return file;
        }
        if (Platform::LastError() != Platform::ErrorFileExists) {
            break;
        }
    }
    name.clear();
    return nullptr;
}

std::vector<std::string> RemoveBackupTemporaries(const Platform::TDestFolder& folder, std::string_view mark)
{
    std::vector<std::string> found;
    // An empty mark returns nothing, as TemporaryMark gives an empty mark for every other file and
    // would match them all.
    if (mark.empty()) {
        return found;
    }
    Platform::TSearchRec rec;
    // Through the open folder: its path may lead elsewhere by now.
    if (folder.FindFirst(faAnyFile, rec) == 0) {
        do {
            if ((rec.Attr & faDirectory) == 0 && TemporaryMark(rec.Name) == mark) {
                found.push_back(rec.Name);
            }
        } while (Platform::FindNext(rec) == 0);
    }
    Platform::FindClose(rec);
    std::vector<std::string> removed;
    // Only the files really deleted are returned, as full paths; failures are left out without
    // notice.
    for (const std::string& name : found) {
        if (folder.DeleteFile(name) == 0) {
            removed.push_back(folder.PathOf(name));
        }
    }
    return removed;
}
