#pragma once
// Copying the files an adding takes from outside into the MIDI folder, as one transaction with the
// entries it lists: a failure undoes every copy and entry, and the copies' names are kept in a
// journal as they land, so that an adding cut short (the program killed) leaves the next start a
// record of what no list holds.

#include "core/AtomicSave.h"
#include "core/ProgramPaths.h"
#include "core/StringList.h"

#include <string>
#include <string_view>
#include <vector>

namespace jukebox {

/// A name a list file can hold: its lines end at CR and LF, byte 1A ends the whole file, and a listed
/// name holding a backslash reads as a missing file. Those bytes become '_'.
std::string listableName(std::string name);

/// One adding's copies and the entries it appends to a list pair, undone unless committed.
class CopyIn {
public:
    /// titles and files: the list pair the adding appends to (what it holds now stays). calls: the
    /// copies' writes; without an fsync of their own each copy waits for flush() instead of one each.
    CopyIn(StringList& titles, StringList& files, TrackFolder& folder, WriteCalls calls);
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;
    /// Listed or undone, the journal goes; uncommitted, the copies, a MIDI folder made for them and
    /// the entries appended since the start go too.
    ~CopyIn();

    /// The name in the MIDI folder for a file from outside, name as a list can hold it: its own when
    /// free, or the first numbered one ("stem (2).ext"...) that is free or holds the same bytes,
    /// bytes copied there when free. FileError when the copy fails or no name is free.
    std::string place(const std::string& name, std::string_view bytes);

    /// Every copy complete on disk, by one flush of the file system (a thousand files would wait for
    /// a thousand flushes one by one): before the list names them. FileError when it fails.
    void flush();

    void commit() { committed_ = true; }

private:
    void copied(const std::string& path);

    StringList& titles_;
    StringList& files_;
    int count_;
    TrackFolder& folder_;
    WriteCalls calls_;
    std::vector<std::string> copies_;
    std::string madeFolder_;
    bool committed_ = false;
    int journal_ = -1;
    std::string journalPath_;
};

/// Removes what copies cut short (the program killed while adding) left in the own MIDI folder of exeDir:
/// "<MIDI file name>.<digits>.tmp" files that no running copy holds; nothing else.
void removeCopyLeftovers(const std::string& exeDir);

/// While an adding runs, the names of the copies it has made are kept, one a line as each lands, in
/// this file of the own MIDI folder, which it removes when it ends (listed or undone); an adding
/// cut short (the program killed) leaves it behind.
inline constexpr const char* kAddingJournal = ".adding";

/// The copies an adding cut short left: the names of its journal that the own MIDI folder of exeDir
/// holds and the full list does not list, in the journal's order; the journal is removed. Empty when
/// there is none.
std::vector<std::string> copiesCutShort(const StringList& fullFiles, const std::string& exeDir);

/// What a start says of them: how many, the first ten by name, and how to list them.
std::string copiesCutShortNotice(const std::vector<std::string>& names);

} // namespace jukebox
