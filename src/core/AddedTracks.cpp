/*
 * Loads a saved pair of lists (titles and file names), extends it in memory and writes it back
 * whole, or merges it into the caller's full list. Titles and file names are parallel, joined only
 * by their index, so both lists grow together. Nothing is kept in memory between calls.
 */
#include "core/AddedTracks.h"

#include "core/ProgramPaths.h"
#include "core/Ufiles2.h"

#include <unordered_set>

namespace jukebox {

namespace {

    struct ListFile {
        MemoryStringList titles;
        MemoryStringList files;
    };

    // A missing file gives empty lists, so the first remembered track starts a new file.
    ListFile readIfThere(const std::string& path)
    {
        ListFile list;
        if (fileExists(path))
            ReadFullList(list.titles, list.files, path);
        return list;
    }

} // namespace

void rememberAddedTracks(const std::vector<CatalogueTrack>& tracks, const std::string& midiFolder)
{
    const std::string path = addedListPath(midiFolder);
    ListFile list = readIfThere(path);
    const std::vector<std::string> names = list.files.items();
    std::unordered_set<std::string> listed(names.begin(), names.end());
    bool changed = false;
    for (const CatalogueTrack& track : tracks) {
        // The insert both tests and records the name, so two tracks with one file name in the same
        // call give one entry.
        if (!track.added || !listed.insert(track.fileName).second)
            continue;
        list.titles.add(track.title);
        list.files.add(track.fileName);
        changed = true;
    }
    if (changed)
        WriteFullList(list.titles, list.files, path);
}

bool appendToPersonalList(const std::vector<CatalogueTrack>& tracks, const std::string& midiFolder)
{
    const std::string path = myListPath(midiFolder);
    // Tested before reading, since readIfThere would give empty lists for a missing file and the
    // write below would then create it.
    if (!fileExists(path) || tracks.empty())
        return false;
    ListFile list = readIfThere(path);
    for (const CatalogueTrack& track : tracks) {
        list.titles.add(track.title);
        list.files.add(track.fileName);
    }
    WriteMyList(list.titles, list.files, path);
    return true;
}

void addRememberedTracks(StringList& fullTitles, StringList& fullFiles, const std::string& midiFolder)
{
    const ListFile added = readIfThere(addedListPath(midiFolder));
    if (added.files.count() == 0)
        return;
    const std::vector<std::string> names = fullFiles.items();
    std::unordered_set<std::string> listed(names.begin(), names.end());
    const std::vector<std::string> titles = added.titles.items();
    const std::vector<std::string> files = added.files.items();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // File names alone decide; a differing title does not make a second entry.
        if (!listed.insert(files[i]).second)
            continue;
        fullTitles.add(titles[i]);
        fullFiles.add(files[i]);
    }
    // The composer's commands expect a list with entries to have one selected.
    if (fullTitles.itemIndex() < 0 && fullTitles.count() > 0)
        fullTitles.setItemIndex(0);
}

} // namespace jukebox
