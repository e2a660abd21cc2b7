#include "core/FullListMerge.h"

#include "core/AddToCatalogue.h"
#include "core/Ufiles2.h"

namespace jukebox {

ListedTracks::ListedTracks(const StringList& titles, const StringList& files, TrackFolder& folder)
    : folder_(folder)
{
    const std::vector<std::string> names = files.items();
    const std::vector<std::string> shown = titles.items();
    for (std::size_t i = 0; i < names.size() && i < shown.size(); ++i)
        add(names[i], shown[i]);
}

const std::string* ListedTracks::titleOf(const std::string& fileName)
{
    const auto it = byPath_.find(folder_.find(fileName).path);
    return it == byPath_.end() ? nullptr : &it->second;
}

void ListedTracks::add(const std::string& fileName, const std::string& title)
{
    const TrackFile file = folder_.find(fileName);
    if (file.exists)
        byPath_.emplace(file.path, title);
}

void saveFullListWith(const StringList& titles, const StringList& files,
    const std::vector<CatalogueTrack>& added, const MidiFolders& folders, const WriteCalls& calls)
{
    const std::string path = fullListPath(folders.own);
    // Beside a read-only program folder the user's file starts as a copy of the program's.
    const std::string read = fullListToRead(folders);
    if (!fileExists(read)) {
        // The catalogue as it stands, the built-in tracks with it, becomes the file.
        WriteFullList(titles, files, path, calls);
        return;
    }
    // The file may list more than this run's catalogue shows (a personal list file hides it, and
    // entries whose files are gone for now): it keeps all of that.
    MemoryStringList fileTitles, fileNames;
    ReadFullList(fileTitles, fileNames, read);
    TrackFolder lookup(folders);
    ListedTracks inFile(fileTitles, fileNames, lookup);
    for (const CatalogueTrack& track : added) {
        if (!track.added || inFile.titleOf(track.fileName))
            continue;
        fileTitles.add(track.title);
        fileNames.add(track.fileName);
    }
    WriteFullList(fileTitles, fileNames, path, calls);
}

} // namespace jukebox
