#include "tasks/BackupNames.h"

#include "engine/Encryption.h"
#include "foundation/Encodings.h"
#include "foundation/NumberText.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Drives.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

namespace {

// Every occurrence of an ASCII token, found ignoring case.
std::string ReplaceToken(const std::string& text, const std::string& token, const std::string& value)
{
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t pos = TextPos(token, std::string_view(text).substr(from));
        if (pos == 0) {
            break;
        }
        out += text.substr(from, pos - 1) + value;
        from += pos - 1 + token.size();
    }
    return out + text.substr(from);
}

std::string TwoDigits(int value)
{
    return ZeroPaddedInt(2, value);
}

// The placeholders of a kept version's suffix text and the shape of what each becomes:
// "y", "m", "d", "h", "n" and "s" are the digits of year, month, day, hour, minute, second.
struct TSuffixPlaceholder
{
    const char* Token;
    const char* Shape;
    bool FileDate; // the existing copy's write time, else the time of the run
};
constexpr TSuffixPlaceholder SuffixPlaceholders[] = {
    {"%fdate%", "yyyy-mm-dd-hh-nn", true}, {"%bdate%", "yyyy-mm-dd", false}, {"%btime%", "hh-nn-ss", false}};

std::string FillShape(const char* shape, TDateTime time)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDateTime(time, year, month, day, hour, minute, second, ms);
    std::string text = ReplaceText(shape, "yyyy", std::to_string(year));
    text = ReplaceText(text, "mm", TwoDigits(month));
    text = ReplaceText(text, "dd", TwoDigits(day));
    text = ReplaceText(text, "hh", TwoDigits(hour));
    text = ReplaceText(text, "nn", TwoDigits(minute));
    return ReplaceText(text, "ss", TwoDigits(second));
}

// "." + the suffix text ("bak" when empty), each placeholder replaced by value(placeholder).
template <class F> std::string ExpandSuffix(const std::string& text, F&& value)
{
    std::string suffix = text.empty() ? std::string("bak") : text;
    for (const TSuffixPlaceholder& placeholder : SuffixPlaceholders) {
        if (TextPos(placeholder.Token, suffix) != 0) {
            suffix = ReplaceToken(suffix, placeholder.Token, value(placeholder));
        }
    }
    return "." + suffix;
}

bool HasSuffix(const std::string& name, const char* suffix)
{
    const std::string s = suffix;
    return name.size() > s.size() && SameTextIgnoringCase(name.substr(name.size() - s.size()), s);
}

} // namespace

std::string ConvertFileName(const std::string& name, int32_t filenameCase, bool replaceChars)
{
    std::string out = ConvertCase(name, filenameCase);
    if (replaceChars) {
        // Characters Windows forbids travel as stand-ins in found names: replace the
        // characters themselves.
        out = ReplaceInvalidChars(Platform::WinNameToHost(out), '-');
    }
    return out;
}

std::string DestinationSuffix(bool compressed, bool encrypted)
{
    if (compressed) {
        return ".gz";
    }
    return encrypted ? ".enc" : "";
}

std::string MakeBackupSuffix(const std::string& text, TFileTime destWrite, TDateTime now)
{
    return ExpandSuffix(text, [&](const TSuffixPlaceholder& placeholder) {
        return FillShape(placeholder.Shape, placeholder.FileDate ? FileTimeToDateTime(destWrite) : now);
    });
}

std::string KeptVersionName(const std::string& plainName, const std::string& suffix, const std::string& destSuffix)
{
    return InsertBeforeExt(plainName, suffix) + destSuffix;
}

std::vector<std::string> KeptVersionNames(const std::string& keptName)
{
    for (std::size_t pos = keptName.find('#'); pos != std::string::npos; pos = keptName.find('#', pos + 1)) {
        const char digit = pos + 1 < keptName.size() ? keptName[pos + 1] : '\0';
        if (digit < '1' || digit > '9') {
            continue;
        }
        const std::string before = ReplaceText(keptName.substr(0, pos), "#", "");
        const std::string after = ReplaceText(keptName.substr(pos + 2), "#", "");
        std::vector<std::string> names;
        for (int k = 1; k <= digit - '0'; ++k) {
            names.push_back(std::string(before).append(std::to_string(k)).append(after));
        }
        return names;
    }
    return {ReplaceText(keptName, "#", "")};
}

namespace {

// A plain name a kept version can have been made from and the suffix text that made it.
struct TKeptSplit
{
    std::string Plain;
    std::string SuffixText;
};

std::vector<TKeptSplit> KeptVersionSplits(const std::string& name)
{
    std::vector<TKeptSplit> splits;
    const std::size_t ext = name.rfind('.');
    if (ext == std::string::npos) {
        return splits;
    }
    // "." + text taken out right before the extension, every way the name allows...
    for (std::size_t dot = name.find('.'); dot < ext; dot = name.find('.', dot + 1)) {
        if (dot + 1 < ext) {
            splits.push_back({name.substr(0, dot) + name.substr(ext), name.substr(dot + 1, ext - dot - 1)});
        }
    }
    // ... or at the end of a plain name without an extension.
    const std::size_t first = name.find('.');
    if (first > 0 && first + 1 < name.size()) {
        splits.push_back({name.substr(0, first), name.substr(first + 1)});
    }
    return splits;
}

// One character of what a suffix text makes: itself (ignoring case), any digit ('d'), or a
// counter digit from 1 to max.
struct TSuffixChar
{
    char Literal = 0;
    bool Digit = false;
    char Max = 0;
    bool Matches(char c) const
    {
        if (Max != 0) {
            return c >= '1' && c <= Max;
        }
        if (Digit) {
            return c >= '0' && c <= '9';
        }
        return std::tolower(static_cast<unsigned char>(c)) == std::tolower(static_cast<unsigned char>(Literal));
    }
};

// The characters a suffix text makes, as MakeBackupSuffix and KeptVersionNames fill it.
std::vector<TSuffixChar> SuffixPattern(const std::string& text)
{
    const std::string suffix = text.empty() ? std::string("bak") : text;
    std::vector<TSuffixChar> pattern;
    for (std::size_t i = 0; i < suffix.size();) {
        const auto placeholder = std::find_if(
            std::begin(SuffixPlaceholders), std::end(SuffixPlaceholders),
            [&](const TSuffixPlaceholder& p) { return TextPos(p.Token, std::string_view(suffix).substr(i)) == 1; });
        if (placeholder != std::end(SuffixPlaceholders)) {
            for (const char* c = placeholder->Shape; *c != 0; ++c) {
                pattern.push_back(*c == '-' ? TSuffixChar{'-'} : TSuffixChar{0, true});
            }
            i += std::string_view(placeholder->Token).size();
        } else if (suffix[i] == '#') {
            const char digit = i + 1 < suffix.size() ? suffix[i + 1] : '\0';
            const bool counter = digit >= '1' && digit <= '9' &&
                                 std::none_of(pattern.begin(), pattern.end(), [](auto& p) { return p.Max != 0; });
            if (counter) {
                pattern.push_back({0, false, digit});
            }
            i += counter ? 2 : 1;
        } else {
            pattern.push_back({suffix[i]});
            ++i;
        }
    }
    return pattern;
}

} // namespace

std::vector<std::string> KeptVersionOrigins(const std::string& name)
{
    std::vector<std::string> plains;
    for (TKeptSplit& split : KeptVersionSplits(name)) {
        plains.push_back(std::move(split.Plain));
    }
    return plains;
}

bool SuffixTextMade(const std::string& suffixText, const std::string& made)
{
    const std::vector<TSuffixChar> pattern = SuffixPattern(suffixText);
    if (pattern.size() != made.size()) {
        return false;
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (!pattern[i].Matches(made[i])) {
            return false;
        }
    }
    return true;
}

std::string KeptVersionSuffix(const std::string& fileName)
{
    return GetExtension(RemoveExtension(RestoreNameOf(ExtractFileName(fileName), true).Restored));
}

bool BearsKeptVersionSuffix(const std::string& restoredName, const std::string& suffix)
{
    return !suffix.empty() && SameTextIgnoringCase(GetExtension(RemoveExtension(restoredName)), suffix);
}

bool ValidKeptVersionSuffix(const std::string& suffix)
{
    return !suffix.empty() && IsValidFileName(suffix);
}

void TOriginNames::Add(const std::string& originName)
{
    // A copy was named by the conversions the program's settings asked for when it was
    // made: any of them may have been.
    for (const int32_t nameCase : {0, 1, 2}) {
        for (const bool replaceChars : {false, true}) {
            names.insert(ConvertFileName(originName, nameCase, replaceChars));
        }
    }
}

bool TOriginNames::Holds(const std::string& name) const
{
    if (CopiedAs(name)) {
        return true;
    }
    // The history a task keeps of a file goes with that file, not before it.
    const std::vector<std::string> keptFor = KeptVersionOrigins(name);
    return std::any_of(keptFor.begin(), keptFor.end(),
                       [this](const std::string& plain) { return names.contains(plain); });
}

bool TOriginNames::HasKeptVersion(const std::string& backupName, const std::string& suffixText) const
{
    for (const std::string& name : {backupName, RestoreNameOf(backupName, true).Restored}) {
        const std::vector<TKeptSplit> splits = KeptVersionSplits(name);
        if (std::any_of(splits.begin(), splits.end(), [&](const TKeptSplit& split) {
                return names.contains(split.Plain) && SuffixTextMade(suffixText, split.SuffixText);
            })) {
            return true;
        }
    }
    return false;
}

bool TOriginNames::HasOriginOf(const std::string& backupName) const
{
    if (Holds(backupName)) {
        return true;
    }
    const std::string withoutForm = RestoreNameOf(backupName, true).Restored;
    return withoutForm != backupName && Holds(withoutForm);
}

bool TOriginNames::HasCopyOf(const std::string& backupName) const
{
    return CopiedAs(backupName) || CopiedAs(RestoreNameOf(backupName, true).Restored);
}

bool TSourceNames::NamedForAnother(const std::string& own, const std::string& name, bool keptApart) const
{
    for (const char* suffix : FormSuffixes) {
        const std::string_view form = suffix;
        if (name.ends_with(form)) {
            const std::string source = name.substr(0, name.size() - form.size());
            const bool plainKeptApart = form.empty() && keptApart && MustCompress(source);
            if (source != own && names.contains(source) && !plainKeptApart) {
                return true;
            }
        }
    }
    return false;
}

bool TSourceNames::Holds(const std::string& backupName) const
{
    return std::any_of(std::begin(FormSuffixes), std::end(FormSuffixes), [&](std::string_view form) {
        return backupName.ends_with(form) && names.contains(backupName.substr(0, backupName.size() - form.size()));
    });
}

bool TSourceNames::MustCompress(const std::string& converted) const
{
    return LikeACompressedCopy(converted) && names.contains(RemoveExtension(converted));
}

namespace {

// The names a compressed copy's file may have been copied under, by its stored name.
TOriginNames StoredNames(const TGzFileInfo& header)
{
    TOriginNames stored;
    stored.Add(WindowsTextToUtf8(header.Name));
    return stored;
}

} // namespace

bool IsCompressedCopyOf(const TGzFileInfo& header, const std::string& plainName)
{
    return header.OwnLayout && StoredNames(header).CopiedAs(plainName);
}

bool StoresSourceName(const TGzFileInfo& header, const std::string& sourceName)
{
    return header.OwnLayout && WindowsTextToUtf8(header.Name) == sourceName;
}

bool IsOwnCompressedCopy(const TGzFileInfo& header, const std::string& restoredName)
{
    return header.OwnLayout && StoredNames(header).Holds(restoredName);
}

TRestoreName RestoreNameOf(const std::string& name, bool unpack)
{
    TRestoreName file;
    file.Name = file.Restored = name;
    file.Unpacked = unpack && HasSuffix(name, ".gz");
    file.Decrypted = !file.Unpacked && HasSuffix(name, ".enc");
    if (file.Unpacked || file.Decrypted) {
        file.Restored = RemoveExtension(name);
    }
    return file;
}

void UnpackOnlyOwnCopy(TRestoreName& file, bool headerRead)
{
    if (file.Unpacked && (!headerRead || !IsOwnCompressedCopy(file.Header, file.Restored))) {
        file.Restored = file.Name;
        file.Unpacked = false;
    }
}

bool IsEncryptedSizeOf(uint64_t encryptedSize, uint64_t plainSize)
{
    return std::any_of(std::begin(AesModes), std::end(AesModes), [&](int mode) {
        return encryptedSize == plainSize + static_cast<uint64_t>(StreamOverhead(mode));
    });
}

namespace {

bool SameCopyTime(int64_t a, int64_t b, int64_t tolerance)
{
    return std::llabs(a - b) <= tolerance;
}

} // namespace

TEncNameHolds WhatEncNameHolds(const TSizeAndTime& stored, const TSizeAndTime& namedSo,
                               const TSizeAndTime& encryptedFrom, std::optional<bool> verifier, int64_t tolerance)
{
    if (stored.Size == namedSo.Size && SameCopyTime(stored.Time, namedSo.Time, tolerance)) {
        return TEncNameHolds::PlainCopy;
    }
    if (verifier.value_or(false) || (SameCopyTime(stored.Time, encryptedFrom.Time, tolerance) &&
                                     IsEncryptedSizeOf(stored.Size, encryptedFrom.Size))) {
        return TEncNameHolds::EncryptedCopy;
    }
    return TEncNameHolds::InDoubt;
}

namespace {

// Copies keep their file's time; the restore compares them as FAT stores times.
constexpr int64_t RestoredTimeTolerance = 2;

using TRestoredNames = std::unordered_map<std::string, std::vector<TRestoreName*>>;

TRestoredNames ByRestoredName(std::vector<TRestoreName>& files)
{
    TRestoredNames byName;
    for (TRestoreName& file : files) {
        byName[file.Restored].push_back(&file);
    }
    return byName;
}

void GiveBackAsItIs(TRestoreName& file)
{
    file.Restored = file.Name;
    file.Unpacked = file.Decrypted = false;
}

// The files other than file that give back name decrypted or unpacked.
std::vector<const TRestoreName*> OtherFormsGivingBack(const TRestoredNames& byName, const std::string& name,
                                                      const TRestoreName& file)
{
    std::vector<const TRestoreName*> forms;
    if (const auto named = byName.find(name); named != byName.end()) {
        for (const TRestoreName* other : named->second) {
            if (other != &file && other->Restored == name && (other->Decrypted || other->Unpacked)) {
                forms.push_back(other);
            }
        }
    }
    return forms;
}

// The file is the plain copy of the same file as form: its time, and the size that form
// was made of.
bool IsPlainCopyBeside(const TRestoreName& file, const TRestoreName& form)
{
    if (form.Unpacked) {
        return SameCopyTime(file.Listed.Time, form.Header.MTime, RestoredTimeTolerance) &&
               static_cast<uint32_t>(file.Listed.Size) == form.Header.ISize;
    }
    return SameCopyTime(file.Listed.Time, form.Listed.Time, RestoredTimeTolerance) &&
           IsEncryptedSizeOf(form.Listed.Size, file.Listed.Size);
}

// An ".enc" file whose decrypted name another file bears is the encrypted copy of that name
// when the backup encrypts (an encrypted compressed copy of it), or when a file of the
// ".enc" file's own name is in the backup in another form that it is no plain copy of.
bool IsEncryptedForm(const TRestoreName& file, const TRestoredNames& byName, bool encrypting)
{
    if (encrypting) {
        return true;
    }
    const std::vector<const TRestoreName*> forms = OtherFormsGivingBack(byName, file.Name, file);
    return !forms.empty() && std::none_of(forms.begin(), forms.end(),
                                          [&file](const TRestoreName* form) { return IsPlainCopyBeside(file, *form); });
}

// Unpacked files that share their name with another file, given back as they are where they
// are no compressed form of that name: by their header, and never beside a plain file of the
// name ("a.txt" and "a.txt.gz": no run leaves both forms of one file, and the ".gz" may be the
// user's, alike to ours in every header byte). True when one was.
bool KeepCompressedNamesApart(std::vector<TRestoreName>& files)
{
    bool kept = false;
    for (auto& [restored, group] : ByRestoredName(files)) {
        if (group.size() < 2) {
            continue;
        }
        const bool plainBeside = std::any_of(
            group.begin(), group.end(), [](const TRestoreName* file) { return !file->Unpacked && !file->Decrypted; });
        for (TRestoreName* file : group) {
            if (file->Unpacked && (plainBeside || !IsCompressedCopyOf(file->Header, restored))) {
                GiveBackAsItIs(*file);
                kept = true;
            }
        }
    }
    return kept;
}

// Decrypted files that share their name with another file, given back as they are where
// they are no encrypted form of that name. Decided on the names as they stand before: one
// given back as it is meets no other file's name but a form of the same file.
void KeepEncryptedNamesApart(std::vector<TRestoreName>& files)
{
    const TRestoredNames byName = ByRestoredName(files);
    for (const auto& [restored, group] : byName) {
        if (group.size() < 2) {
            continue;
        }
        const bool encrypting = std::any_of(group.begin(), group.end(), [](const TRestoreName* file) {
            return file->Unpacked && file->Header.Encrypted;
        });
        for (TRestoreName* file : group) {
            if (file->Decrypted && !IsEncryptedForm(*file, byName, encrypting)) {
                GiveBackAsItIs(*file);
            }
        }
    }
}

} // namespace

void KeepRestoredNamesApart(std::vector<TRestoreName>& files)
{
    // A ".gz" is told first: what an ".enc" is depends on the forms beside it. One given back
    // as it is may meet the name another gives back unpacked ("a.txt.gz" beside
    // "a.txt.gz.gz"): told again until none meets; each pass gives a file its own name.
    while (KeepCompressedNamesApart(files)) {
    }
    KeepEncryptedNamesApart(files);
    const TRestoredNames byName = ByRestoredName(files);
    for (TRestoreName& file : files) {
        file.NameTakenByAnother = file.Decrypted && !OtherFormsGivingBack(byName, file.Name, file).empty();
    }
}
