#pragma once

// Where a backup run works: the destination folders it makes and those it writes
// temporaries in. Before it makes anything in a folder, the walk names that folder in a
// small file (WorkRecordName, tasks/BackupTemporary.h) in the folder the run locks, and it
// removes the file when the walk is over. The file is known by its content: a user's own file
// of that name in the folder is a file of the backup like any other, and the record takes
// the next free name. A run that dies (killed, power cut) leaves the
// file behind: the next run in that destination tidies each folder it names before it
// walks, however the sources were renamed or moved meanwhile. A restore keeps one the same
// way for each top folder it writes in (where that folder's files go), and a zip run in its
// destination while the archive's temporary is there: their temporaries too are known by a
// record, never by a name alone.
//
//   TWorkRecord         the record of a walk in progress
//   TidyInterruptedRun  what the next run does with a record it finds
//
// Only what a run is working on right now is named: a folder whose turn is over is dropped
// from the record (written with the next change), nothing below a folder named as made is
// named again (all of it is the run's), and a run that makes nothing (an unchanged backup)
// never writes the file at all.

#include <memory>
#include <string>
#include <vector>

namespace Platform {
class TDestFolder;
class TFile;
} // namespace Platform

class TWorkRecord
{
public:
    // root: Windows path of the folder the record lies in; the folders named are below it.
    explicit TWorkRecord(const std::string& root);
    ~TWorkRecord(); // removes the file
    TWorkRecord(const TWorkRecord&) = delete;
    TWorkRecord& operator=(const TWorkRecord&) = delete;

    // Names the folder (Windows path below the root) before something is made in it; made:
    // the folder itself is about to be made. Written at once. When the file cannot be
    // written the run goes on without it, as runs did before.
    void Note(const std::string& folder, bool made);
    // The folder's turn is over: nothing of the run is left in it.
    void Drop(const std::string& folder);
    // Whether name in folder (the record's own folder, however reached) is the record itself:
    // no file of the backup stands there, whatever the folder's listing says.
    bool IsNamedBy(const Platform::TDestFolder& folder, const std::string& name) const;
    // A copy of a source file is to take name in folder: where that is the record, the record
    // moves to the next free of its names first. Where none is free it is given up, and the
    // run goes on without it.
    void GiveWay(const Platform::TDestFolder& folder, const std::string& name);
    const std::string& RootPath() const { return Root; }
    // What the names of the run's temporaries begin with (CreateBackupTemporary): the
    // record names it, and the next run removes only temporaries that bear it.
    const std::string& TemporaryMark() const { return Mark; }

private:
    // The folder's path below the root (empty: the root); false when it is not below it.
    bool RelativeOf(const std::string& folder, std::string& relative) const;
    void Write();
    // Opens the file under the first of the record's names that is free or holds a record.
    bool Create();
    // The first of the record's names, but its own, that is free or holds a record no run
    // tidied (removed); empty when none is.
    std::string FreeName() const;

    std::string Root;
    std::string Mark;
    std::unique_ptr<Platform::TDestFolder> RootFolder;
    std::unique_ptr<Platform::TFile> File;
    std::string Name; // the file's name in the root
    bool Failed = false;
    std::size_t Written = 0; // the file's length: a shorter text is padded to it
    std::string Text;        // what was written last, kept for its room
    // The folders named, in the order noted: the path below the root and its line.
    struct TNamed
    {
        std::string Relative;
        std::string Line;
    };
    std::vector<TNamed> Folders;
};

// Removes what a run that died left in the folders named by the record in root: the
// temporaries in a folder it worked in; in a folder it made, and in all below it, the
// temporaries and then each folder left empty, the innermost first; then the record.
// Returns the Windows paths removed. A file of that name that is no record is left alone.
// Each line is checked as the name of a folder below root, entered from root's open folder
// one part at a time without following a link; a line that is not is left out, and
// refusedRecords (when given) gets the Windows path of each record that held one.
std::vector<std::string> TidyInterruptedRun(const std::string& root,
                                            std::vector<std::string>* refusedRecords = nullptr);

// What of a backup is a run's own, not a file of the backup: the records of runs in the
// folder read or in a folder above it (a backup running beside the reader, or one that died,
// whose next run tidies after it), and the temporaries that bear their marks. Anything else
// is a file of the backup, whatever its name (a user's own ".tessaro-....part" too).
class TRunFiles
{
public:
    // folder: Windows path of the backup folder read (a restore's or clean-up's).
    explicit TRunFiles(const std::string& folder);
    // Whether the file name in folder (below the one given) is a run's.
    bool Holds(const std::string& folder, const std::string& name) const;

private:
    std::vector<std::string> Marks;
};
