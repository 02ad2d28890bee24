#include "tasks/BackupWorkRecord.h"

#include "foundation/NumberText.h"
#include "foundation/PathUtils.h"
#include "platform/DestFolder.h"
#include "platform/FileSystem.h"
#include "tasks/BackupTemporary.h"

#include <algorithm>

namespace {

// The first line; a file of the record's name without it is not ours.
constexpr std::string_view Header = "Tessaro work record 1\n";
// Larger than any record a walk writes (a few folders at a time).
constexpr std::size_t MostRead = std::size_t{1} << 20;

constexpr char Delim = '\\';
constexpr char MadeMark = 'M';
constexpr char WrittenMark = 'W';

// One folder a line: names may hold line ends and "%".
std::string Escaped(const std::string& text)
{
    if (text.find_first_of("%\n\r") == std::string::npos) {
        return text;
    }
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\n' || c == '\r') {
            out += '%' + ByteToHex(static_cast<std::uint8_t>(c));
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string Unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Up to most bytes of the file; empty when it cannot be read.
std::string ReadUpTo(std::unique_ptr<Platform::TFile> file, std::size_t most)
{
    return file ? file->ReadUpTo(most) : std::string();
}

// A file of a record's name is the program's only when it begins as a record does: a
// user's own file of that name is a file of the backup.
bool IsRecordIn(const Platform::TDestFolder& root, const std::string& name)
{
    return ReadUpTo(root.OpenRead(name), Header.size()) == Header;
}

struct TRecorded
{
    std::string Relative;
    bool Made = false;
};

// Whether the text can be what a run wrote of a folder below the record's folder: parts
// that are names of the walk's own (Windows text, whose forbidden characters the walk
// carries as others), no "." or "..", nothing absolute, nothing the host reads as a path.
// Others can write in a destination: a line that is no such name never leads out of it.
bool IsFolderBelowRoot(const std::string& relative)
{
    if (relative.empty()) {
        return true;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = std::min(relative.find(Delim, pos), relative.size());
        const std::string_view part = std::string_view(relative).substr(pos, end - pos);
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view("/:*?\"<>|\0", 9)) != std::string_view::npos) {
            return false;
        }
        if (end == relative.size()) {
            return true;
        }
        pos = end + 1;
    }
}

// The second line: the mark the run's temporaries bear.
constexpr std::string_view MarkLine = "T ";
constexpr std::size_t MarkSize = 8;

// The mark of the record's temporaries; empty when the text names none. text then begins
// after it.
std::string TakeMark(std::string_view& text)
{
    if (!text.starts_with(MarkLine) || text.size() < MarkLine.size() + MarkSize + 1 ||
        text[MarkLine.size() + MarkSize] != '\n') {
        return {};
    }
    std::string mark(text.substr(MarkLine.size(), MarkSize));
    text.remove_prefix(MarkLine.size() + MarkSize + 1);
    return mark;
}

struct TParsed
{
    std::string Mark;
    std::vector<TRecorded> Folders;
};

// The folders a record names; none when the text is no record. refused: a line was none
// of the backup's own folders.
TParsed ParseRecord(std::string_view text, bool& refused)
{
    TParsed parsed;
    std::vector<TRecorded>& folders = parsed.Folders;
    if (!text.starts_with(Header)) {
        return parsed;
    }
    text.remove_prefix(Header.size());
    parsed.Mark = TakeMark(text);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank lines pad a record that became shorter.
        if (line.empty()) {
            continue;
        }
        std::string relative;
        if (line.size() >= 2 && (line[0] == MadeMark || line[0] == WrittenMark) && line[1] == ' ' &&
            IsFolderBelowRoot(relative = Unescaped(line.substr(2)))) {
            folders.push_back({std::move(relative), line[0] == MadeMark});
        } else {
            refused = true;
        }
    }
    return parsed;
}

// The root folder; a drive root keeps its delimiter ("E:\\").
std::unique_ptr<Platform::TDestFolder> OpenRoot(const std::string& root)
{
    const std::string path = RemovePathDelimiter(root);
    return Platform::TDestFolder::Open(!path.empty() && path.back() == ':' ? path + Delim : path);
}

std::size_t Depth(const std::string& relative)
{
    return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), '\\'));
}

// The temporaries of the run whose record bears mark; a record without one (or of an
// earlier version) names none: a name alone never makes a file the program's.
void RemoveMarkedTemporaries(const Platform::TDestFolder& folder, const std::string& mark,
                             std::vector<std::string>& removed)
{
    const std::vector<std::string> gone = RemoveBackupTemporaries(folder, mark);
    removed.insert(removed.end(), gone.begin(), gone.end());
}

// A folder the dead run made holds nothing but what that run put there: its temporaries go
// at every level, and each folder left empty, the innermost first. Links are not entered.
void TidyMadeFolder(const Platform::TDestFolder& parent, const std::string& name, const std::string& mark,
                    std::vector<std::string>& removed)
{
    auto folder = parent.Enter(name, false);
    if (!folder) {
        return;
    }
    RemoveMarkedTemporaries(*folder, mark, removed);
    std::vector<std::string> subfolders;
    Platform::TSearchRec rec;
    if (folder->FindFirst(faAnyFile, rec) == 0) {
        do {
            if ((rec.Attr & faDirectory) != 0 && rec.Name != "." && rec.Name != "..") {
                subfolders.push_back(rec.Name);
            }
        } while (Platform::FindNext(rec) == 0);
    }
    Platform::FindClose(rec);
    for (const std::string& subfolder : subfolders) {
        TidyMadeFolder(*folder, subfolder, mark, removed);
    }
    folder.reset();
    if (parent.RemoveDir(name) == 0) {
        removed.push_back(parent.PathOf(name));
    }
}

void TidyAfterRecord(const Platform::TDestFolder& root, const std::string& name, std::vector<std::string>& removed,
                     bool& refused)
{
    // No record (nor a link or a folder of its name) reads as no text.
    const std::string text = ReadUpTo(root.OpenRead(name), MostRead);
    if (!text.starts_with(Header)) {
        return;
    }
    TParsed parsed = ParseRecord(text, refused);
    std::vector<TRecorded>& folders = parsed.Folders;
    for (const TRecorded& folder : folders) {
        if (folder.Made) {
            continue;
        }
        if (const auto entered = root.Enter(folder.Relative, false)) {
            RemoveMarkedTemporaries(*entered, parsed.Mark, removed);
        }
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const TRecorded& a, const TRecorded& b) { return Depth(a.Relative) > Depth(b.Relative); });
    for (const TRecorded& folder : folders) {
        if (folder.Made && !folder.Relative.empty()) {
            if (const auto above = root.Enter(RemovePathDelimiter(ExtractFilePath(folder.Relative)), false)) {
                TidyMadeFolder(*above, ExtractFileName(folder.Relative), parsed.Mark, removed);
            }
        }
    }
    root.DeleteFile(name);
}

} // namespace

TWorkRecord::TWorkRecord(const std::string& root) : Root(RemovePathDelimiter(root)), Mark(MakeTemporaryMark())
{}

TWorkRecord::~TWorkRecord()
{
    // Only the record itself: a copy of a file of that name may have taken its place.
    if (File && RootFolder->Names(Name, *File)) {
        RootFolder->DeleteFile(Name);
    }
}

bool TWorkRecord::RelativeOf(const std::string& folder, std::string& relative) const
{
    // The walk's folders are named from the root's own text: a plain comparison does (and
    // costs little, once or twice a folder).
    std::string_view path = folder;
    if (path.ends_with(Delim)) {
        path.remove_suffix(1);
    }
    relative.clear();
    if (path == Root) {
        return true;
    }
    if (path.size() <= Root.size() + 1 || !path.starts_with(Root) || path[Root.size()] != Delim) {
        return false;
    }
    relative = path.substr(Root.size() + 1);
    return true;
}

void TWorkRecord::Note(const std::string& folder, bool made)
{
    std::string relative;
    if (!RelativeOf(folder, relative)) {
        return;
    }
    const auto named =
        std::find_if(Folders.begin(), Folders.end(), [&](const TNamed& entry) { return entry.Relative == relative; });
    if (named != Folders.end() && (named->Line.front() == MadeMark || !made)) {
        return;
    }
    std::string line = std::string{made ? MadeMark : WrittenMark, ' '} + Escaped(relative) + '\n';
    if (named != Folders.end()) {
        named->Line = std::move(line);
    } else {
        Folders.push_back({std::move(relative), std::move(line)});
    }
    Write();
}

void TWorkRecord::Drop(const std::string& folder)
{
    // Written with the next change: a folder named that holds nothing of the run costs the
    // next run one look, and an unchanged destination costs this one no write.
    std::string relative;
    if (RelativeOf(folder, relative)) {
        std::erase_if(Folders, [&](const TNamed& entry) { return entry.Relative == relative; });
    }
}

void TWorkRecord::Write()
{
    if (Failed) {
        return;
    }
    // A copy of a user's file of the record's name may have taken its place: the record
    // goes on under the next free name.
    if (File && !RootFolder->Names(Name, *File)) {
        File.reset();
    }
    if (!File && !Create()) {
        Failed = true;
        return;
    }
    Text.assign(Header);
    Text += std::string(MarkLine) + Mark + '\n';
    for (const TNamed& folder : Folders) {
        Text += folder.Line;
    }
    // One write over the old text; what is left of a longer one becomes blank lines.
    Text.resize(std::max(Text.size(), Written), '\n');
    if (File->WriteAt(Text.data(), Text.size(), 0) != static_cast<std::int64_t>(Text.size())) {
        Failed = true;
        return;
    }
    Written = Text.size();
}

bool TWorkRecord::Create()
{
    if (!RootFolder) {
        RootFolder = OpenRoot(Root);
    }
    Name.clear(); // its last name holds a file of the backup now, or nothing
    if (!RootFolder || (Name = FreeName()).empty()) {
        return false;
    }
    File = RootFolder->CreateNewFile(Name, Platform::TShare::ReadWrite);
    Written = 0;
    return File != nullptr;
}

std::string TWorkRecord::FreeName() const
{
    for (int index = 0; index < WorkRecordNames; ++index) {
        std::string name = WorkRecordNameAt(index);
        if (name == Name) {
            continue;
        }
        const Platform::TEntryKind kind = RootFolder->Kind(name);
        if (kind == Platform::TEntryKind::File && IsRecordIn(*RootFolder, name)) {
            RootFolder->DeleteFile(name); // a record no run tidied
        } else if (kind != Platform::TEntryKind::Missing) {
            continue; // a file of the backup, or something no run of ours made
        }
        return name;
    }
    return {};
}

bool TWorkRecord::IsNamedBy(const Platform::TDestFolder& folder, const std::string& name) const
{
    return File && name == Name && folder.Names(name, *File);
}

void TWorkRecord::GiveWay(const Platform::TDestFolder& folder, const std::string& name)
{
    if (!IsNamedBy(folder, name)) {
        return;
    }
    // Renamed, the open file stays the record: written in place under its new name.
    const std::string next = FreeName();
    if (!next.empty() && RootFolder->RenameFile(Name, next) == 0) {
        Name = next;
        return;
    }
    RootFolder->DeleteFile(Name);
    File.reset();
    Failed = true;
}

std::vector<std::string> TidyInterruptedRun(const std::string& root, std::vector<std::string>* refusedRecords)
{
    std::vector<std::string> removed;
    if (const auto rootFolder = OpenRoot(root)) {
        for (int index = 0; index < WorkRecordNames; ++index) {
            const std::string name = WorkRecordNameAt(index);
            bool refused = false;
            TidyAfterRecord(*rootFolder, name, removed, refused);
            if (refused && refusedRecords) {
                refusedRecords->push_back(AddPathDelimiter(RemovePathDelimiter(root)) + name);
            }
        }
    }
    return removed;
}

TRunFiles::TRunFiles(const std::string& folder)
{
    for (std::string level = RemovePathDelimiter(folder);;) {
        if (const auto open = OpenRoot(level)) {
            for (int index = 0; index < WorkRecordNames; ++index) {
                const std::string head =
                    ReadUpTo(open->OpenRead(WorkRecordNameAt(index)), Header.size() + MarkLine.size() + MarkSize + 1);
                std::string_view text = head;
                if (!text.starts_with(Header)) {
                    continue;
                }
                text.remove_prefix(Header.size());
                if (std::string mark = TakeMark(text); !mark.empty()) {
                    Marks.push_back(std::move(mark));
                }
            }
        }
        const std::string parent = RemovePathDelimiter(ExtractFilePath(level));
        if (parent.empty() || parent.size() >= level.size()) {
            break;
        }
        level = parent;
    }
}

bool TRunFiles::Holds(const std::string& folder, const std::string& name) const
{
    if (IsBackupTemporaryName(name)) {
        const std::string_view mark = TemporaryMark(name);
        return std::find(Marks.begin(), Marks.end(), mark) != Marks.end();
    }
    if (!IsWorkRecordName(name)) {
        return false;
    }
    const auto open = Platform::TDestFolder::Open(folder);
    return open && IsRecordIn(*open, name);
}
