#pragma once
// The catalogue as adding sees it (which file each entry stands for, under which title), and the
// full-list file saved with what an adding listed, merged into what the file holds already.

#include "core/AtomicSave.h"
#include "core/ProgramPaths.h"
#include "core/StringList.h"

#include <map>
#include <string>
#include <vector>

namespace jukebox {

struct CatalogueTrack;

/// The entries of a list pair by the file each stands for in a MIDI folder: one file under two
/// names (a case apart, the own folder and the program's) is one entry.
class ListedTracks {
public:
    ListedTracks(const StringList& titles, const StringList& files, TrackFolder& folder);
    /// The title of the entry that stands for the folder's file of that name; null when none does.
    const std::string* titleOf(const std::string& fileName);
    /// Takes in an entry just listed.
    void add(const std::string& fileName, const std::string& title);

private:
    TrackFolder& folder_;
    std::map<std::string, std::string> byPath_;
};

/// Saves the full-list file of folders.own with the tracks an adding listed (those with added set):
/// appended to the file's own entries when it exists (it may list more than this run's catalogue
/// shows: a personal list file hides it, and entries whose files are gone for now), else the whole
/// catalogue, the built-in tracks with it. FileError when it cannot be read or saved.
void saveFullListWith(const StringList& titles, const StringList& files,
    const std::vector<CatalogueTrack>& added, const MidiFolders& folders, const WriteCalls& calls);

} // namespace jukebox
