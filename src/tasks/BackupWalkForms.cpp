// The forms of a file's copy and what its name meets: the form chosen (plain, ".gz",
// ".enc"), another source file's copy standing under the name, the copies in other forms
// and the kept versions they become.

#include "engine/Encryption.h"
#include "engine/GZipThread.h"
#include "foundation/FileStream.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/DestFolder.h"
#include "tasks/BackupNames.h"
#include "tasks/BackupWalk.h"
#include "tasks/BackupWalkParts.h"
#include "tasks/IniValues.h"

#include <algorithm>

using namespace WalkParts;

std::string WalkParts::VersionNameHeldText(const std::string& holder)
{
    return FormatText(TrDefault("Previous version not kept, the source's own file %s has its name (choose another "
                                "suffix for kept versions in the task's options): "),
                      holder);
}

namespace {

std::string DisplacedNotKeptText()
{
    return TrDefault("Earlier form of another file not kept, a copy takes its name: ");
}

constexpr const char* EncryptedSuffix = ".enc";
// Copies on FAT media keep their times in steps of two seconds.
constexpr int64_t FatTimeStep = 2;

// What stands under "X.enc" when it is the copy of the job whose form that is: plain, the
// user's "X.enc"; ".enc", X's.
TEncNameHolds OwnEncForm(std::string_view form)
{
    return form.empty() ? TEncNameHolds::PlainCopy : TEncNameHolds::EncryptedCopy;
}

TSizeAndTime SizeAndTimeOf(const TFindData& data)
{
    return {data.Size, Platform::UnixSecondsFromFileTime(data.LastWriteTime)};
}

// Enough of two files of one size and time to tell a copy of one from a file that only meets
// it in these: the gzip header, and the start of what follows.
constexpr std::size_t ComparedBytes = std::size_t{64} << 10;

bool BeginAlike(std::unique_ptr<Platform::TFile> one, std::unique_ptr<Platform::TFile> other)
{
    return one && other && one->ReadUpTo(ComparedBytes) == other->ReadUpTo(ComparedBytes);
}

} // namespace

void TBackupWalk::ChooseForm(TFolder& folder, TFileJob& job, bool shellCopy)
{
    // The shell copies the file as it is: no gzip, no encryption, no suffix.
    job.Compress = !shellCopy && ShouldCompress(Task, CompSize, job.Info.Size, job.Type);
    job.Encrypted = Encryption != nullptr && !shellCopy;
    // A plain copy must not take the name of another file's compressed copy.
    job.Compress = job.Compress || (KeepsNamesakesApart(shellCopy) && TSourceNames::LikeACompressedCopy(job.DestName) &&
                                    SourceNamesOf(folder).MustCompress(job.DestName));
    job.DestSuffix = DestinationSuffix(job.Compress, job.Encrypted);
}

bool TBackupWalk::HoldsCompressedCopyOf(TFolder& folder, const std::string& name, const std::string& plainName)
{
    // A header alone is no proof where a source file bears the name: the plain copy of the
    // user's own "a.txt.gz" may carry a header laid out as ours.
    const TSearchRec* source = SourceFileNamed(folder, plainName);
    if (!source || HoldsPlainCopyOfSource(folder, name)) {
        return false;
    }
    TGzFileInfo header;
    uint64_t headerSize = 0;
    std::unique_ptr<Platform::TFile> file = folder.Dest->OpenRead(name);
    if (!file) {
        return false;
    }
    TFileStream stream(std::move(file));
    return ReadGzHeader(stream, header, headerSize) == 0 && StoresSourceName(header, source->Name);
}

bool TBackupWalk::HoldsPlainCopyOfSource(TFolder& folder, const std::string& name)
{
    // A plain copy keeps its file's size, write time and bytes. Size and time alone may meet
    // by chance: "gzip -k" dates its file as the file it packed, whose compressed copy by
    // the backup then has that time too, and often that size.
    const TSearchRec* source = SourceFileNamed(folder, name);
    TFindData copy;
    return source && folder.Source && folder.Dest->GetFindData(name, copy) && copy.Size == source->Size &&
           copy.LastWriteTime == source->FindData.LastWriteTime &&
           BeginAlike(folder.Dest->OpenRead(name), folder.Source->OpenRead(source->Name));
}

void TBackupWalk::FindDisplaced(TFolder& folder, TFileJob& job)
{
    // Two source files ("a.txt" and the user's "a.txt.gz") share a name across runs when
    // compression changed: one's compressed copy and the other's plain copy. What stands
    // under it is told by its header, never by its name.
    const TSourceNames& names = SourceNamesOf(folder);
    if (job.DestSuffix.empty() && TSourceNames::LikeACompressedCopy(job.DestName)) {
        const std::string other = RemoveExtension(job.DestName);
        if (names.Contains(other) && HoldsCompressedCopyOf(folder, job.FinalName, other)) {
            job.DisplacedOwner = other;
            job.DisplacedForm = job.FinalName.substr(other.size());
        }
    } else if (job.Compress && names.Contains(job.FinalName) &&
               !HoldsCompressedCopyOf(folder, job.FinalName, job.DestName)) {
        // Also what a run made before both were kept apart: the user's file copied as it is.
        job.DisplacedOwner = job.FinalName;
    } else if (const std::optional<TEncNameHolds> holds = EncNamesakeHolds(folder, job.FinalName)) {
        // "a.txt" and the user's "a.txt.enc" share a name across runs when encryption changed:
        // a.txt's encrypted copy and the user's plain one. No header tells them apart.
        const bool plain = job.DestSuffix.empty();
        if (*holds == TEncNameHolds::InDoubt) {
            job.DestInDoubt = true;
        } else if (*holds != OwnEncForm(job.DestSuffix)) {
            job.DisplacedOwner = plain ? RemoveExtension(job.FinalName) : job.FinalName;
            job.DisplacedForm = plain ? EncryptedSuffix : "";
        }
    }
}

std::optional<TEncNameHolds> TBackupWalk::EncNamesakeHolds(TFolder& folder, const std::string& name)
{
    if (Ftp || !name.ends_with(EncryptedSuffix)) {
        return std::nullopt;
    }
    const TSearchRec* namedSo = SourceFileNamed(folder, name);
    const TSearchRec* encryptedFrom = namedSo ? SourceFileNamed(folder, RemoveExtension(name)) : nullptr;
    if (!encryptedFrom) {
        return std::nullopt;
    }
    TFindData stored;
    if (!folder.Dest || !folder.Dest->GetFindData(name, stored)) {
        return TEncNameHolds::InDoubt;
    }
    return WhatEncNameHolds(SizeAndTimeOf(stored), SizeAndTimeOf(namedSo->FindData),
                            SizeAndTimeOf(encryptedFrom->FindData), BearsTaskPassword(folder, name, stored.Size),
                            std::max<int64_t>(Task.Timespan, FatTimeStep));
}

std::optional<bool> TBackupWalk::BearsTaskPassword(TFolder& folder, const std::string& name, uint64_t size)
{
    // The run's password, or one the task keeps while it does not encrypt.
    const std::string password = Encryption ? Encryption->Password : Task.FixPassword ? Task.Password : "";
    std::unique_ptr<Platform::TFile> file = password.empty() ? nullptr : folder.Dest->OpenRead(name);
    if (!file) {
        return std::nullopt;
    }
    TFileStream stream(std::move(file));
    return BearsVerifierOf(stream, static_cast<int64_t>(size), password);
}

void TBackupWalk::MoveDisplaced(TFolder& folder, TFileJob& job)
{
    // Without kept versions an earlier form goes: the copy replaces it.
    if (!Task.BakFiles || Task.NoBaks) {
        return;
    }
    const std::vector<std::string> names =
        VersionNames(folder, job.DestWrite, AddPathDelimiter(folder.DestDir) + job.DisplacedOwner);
    ++folder.DestChanges;
    if (names.empty() ||
        KeepPreviousVersion(*folder.Dest, job.FinalName, job.DisplacedForm, names, folder.DestRenamed).empty()) {
        WarnOtherFormStays(DisplacedNotKeptText(), folder.Dest->PathOf(job.FinalName));
    }
}

bool TBackupWalk::KeepsNamesakesApart(bool shellCopy) const
{
    // Only where some copies are compressed and others plain can two names meet.
    return Task.Compress && !shellCopy && Encryption == nullptr;
}

const TSourceNames& TBackupWalk::SourceNamesOf(TFolder& folder)
{
    if (!folder.SourceNamesMade) {
        folder.SourceNamesMade = true;
        for (const auto& named : SourceFilesByName(folder)) {
            folder.SourceNames.Add(named.first);
        }
    }
    return folder.SourceNames;
}

const std::unordered_map<std::string, const TSearchRec*>& TBackupWalk::SourceFilesByName(TFolder& folder)
{
    if (!folder.SourceByNameMade) {
        folder.SourceByNameMade = true;
        for (const TSearchRec& rec : *folder.SourceFiles) {
            folder.SourceByName.emplace(ConvertFileName(rec.Name, FilenameCase, ReplaceChars), &rec);
        }
    }
    return folder.SourceByName;
}

const TSearchRec* TBackupWalk::SourceFileNamed(TFolder& folder, const std::string& converted)
{
    const auto& byName = SourceFilesByName(folder);
    const auto found = byName.find(converted);
    return found == byName.end() ? nullptr : found->second;
}

std::vector<std::pair<std::string, TFileTime>> TBackupWalk::OtherForms(TFolder& folder, const TFileJob& job)
{
    std::vector<std::pair<std::string, TFileTime>> forms;
    for (const char* suffix : FormSuffixes) {
        const std::string name = job.DestName + suffix;
        TFileTime write = 0;
        if (suffix != job.DestSuffix && (Ftp ? Ftp->Listed(name) : FindDestFile(folder, name, write)) &&
            !HoldsAnotherFilesCopy(folder, job, name, suffix)) {
            forms.emplace_back(name, write);
        }
    }
    return forms;
}

bool TBackupWalk::HoldsAnotherFilesCopy(TFolder& folder, const TFileJob& job, const std::string& name,
                                        std::string_view form)
{
    // Beside the user's "a.txt.gz", the name "a.txt.gz" held a.txt's compressed copy in one
    // run and the user's plain copy in another: where it can be read, its header tells whose.
    if (!Ftp && form == ".gz") {
        return !HoldsCompressedCopyOf(folder, name, job.DestName);
    }
    if (!Ftp && form.empty() && TSourceNames::LikeACompressedCopy(job.DestName)) {
        return HoldsCompressedCopyOf(folder, name, RemoveExtension(job.DestName));
    }
    // Under "a.txt.enc" beside the user's "a.txt.enc": only what is told the job's own goes.
    if (const std::optional<TEncNameHolds> holds = EncNamesakeHolds(folder, name)) {
        return *holds != OwnEncForm(form);
    }
    return SourceNamesOf(folder).NamedForAnother(job.DestName, name, KeepsNamesakesApart(!Ftp && Task.ShellCopy));
}

void TBackupWalk::RemoveOtherForms(TFolder& folder, const TFileJob& job)
{
    // A file that crossed the smallest compressed size, or a run that changed its options,
    // has its copy in another form: that one goes (as a kept version when versions are
    // kept), so that no older copy stands beside the new one.
    for (const auto& [name, write] : OtherForms(folder, job)) {
        const std::string suffix = name.substr(job.DestName.size());
        if (Ftp) {
            Ftp->DeleteRemoteFile(name);
        } else if (Task.BakFiles && !Task.NoBaks) {
            // Where no kept version can be made, the other form stays (and is warned of).
            std::string holder;
            const std::vector<std::string> names =
                VersionNames(folder, write, AddPathDelimiter(folder.DestDir) + job.DestName, &holder);
            ++folder.DestChanges;
            if (names.empty()) {
                WarnOtherFormStays(VersionNameHeldText(holder), folder.Dest->PathOf(name));
            } else if (KeepPreviousVersion(*folder.Dest, name, suffix, names, folder.DestRenamed).empty()) {
                WarnOtherFormStays(TrDefault("The previous version could not be kept: "), folder.Dest->PathOf(name));
            }
        } else if (folder.Dest->DeleteFile(name) == 0) {
            folder.DestRenamed.insert(name);
        }
    }
}

// The new copy stands; the older one beside it is the warning, as a version not kept is.
void TBackupWalk::WarnOtherFormStays(const std::string& why, const std::string& path)
{
    if (Counters) {
        ++Counters->Warnings;
    }
    Log.WriteLog(LogErrorPrefix + why + path);
}

std::vector<std::string> TBackupWalk::VersionNames(TFolder& folder, TFileTime destWrite, const std::string& plain,
                                                   std::string* holder)
{
    std::vector<std::string> names =
        KeptVersionNames(KeptVersionName(plain, MakeBackupSuffix(Task.BakSuffix, destWrite, Now()), ""));
    for (std::string& name : names) {
        name = ExtractFileName(name);
        // The user's own "report.bak-1.txt" beside "report.txt" is a file of the source,
        // not a kept version: the rotation never takes, moves or deletes its name, in any form.
        for (const char* form : FormSuffixes) {
            if (SourceNamesOf(folder).Holds(name + form)) {
                if (holder) {
                    *holder = SourceFileCopiedAs(folder, name + form);
                }
                return {};
            }
        }
    }
    return names;
}

std::string TBackupWalk::SourceFileCopiedAs(TFolder& folder, const std::string& converted)
{
    for (const std::string_view form : FormSuffixes) {
        if (converted.ends_with(form)) {
            if (const TSearchRec* source =
                    SourceFileNamed(folder, converted.substr(0, converted.size() - form.size()))) {
                return JoinRelative(folder.Rel, source->Name);
            }
        }
    }
    return JoinRelative(folder.Rel, converted);
}

std::string TBackupWalk::KeepPreviousVersion(const Platform::TDestFolder& dest, const std::string& current,
                                             const std::string& form, const std::vector<std::string>& names,
                                             std::set<std::string>& renamed)
{
    // One file's versions are counted across their forms: a version keeps its own form as
    // it moves on, and a slot holds one version, whichever form it has.
    renamed.insert(current);
    for (const std::string& name : names) {
        for (const char* each : FormSuffixes) {
            renamed.insert(name + each);
        }
    }
    // Only files are deleted or renamed: a link in the way stays and stops the rotation.
    const auto isFile = [&dest](const std::string& name) { return dest.Kind(name) == Platform::TEntryKind::File; };
    const auto deleteSlot = [&](const std::string& name) {
        for (const char* each : FormSuffixes) {
            if (isFile(name + each)) {
                dest.DeleteFile(name + each);
            }
        }
    };
    for (std::size_t k = names.size() - 1; k >= 1; --k) {
        deleteSlot(names[k]);
        for (const char* each : FormSuffixes) {
            if (isFile(names[k - 1] + each)) {
                dest.RenameFile(names[k - 1] + each, names[k] + each);
            }
        }
    }
    deleteSlot(names.front());
    return dest.RenameFile(current, names.front() + form) == 0 ? names.front() + form : std::string();
}
