#include "core/AddToCatalogue.h"

#include "core/FullListMerge.h"
#include "core/ProgramPaths.h"
#include "sequencer/SongFile.h"
#include "smf/MidiFile.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace jukebox {

namespace fs = std::filesystem;

namespace {

    std::string canonicalFolder(const std::string& folder)
    {
        std::error_code error;
        const fs::path canonical = fs::canonical(folder, error);
        return error ? std::string() : canonical.string();
    }

    // Read once, from one descriptor with the reader's limits: what is measured, named and copied
    // is the very same bytes, whatever becomes of the file meanwhile. The length and the texts of
    // its errors are those an open of the file by the device gives.
    bool readForAdding(const std::string& path, seq::ReadSong& read, std::string& error)
    {
        try {
            read = seq::readSongOnce(path);
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }

} // namespace

AddReport addToCatalogue(StringList& fullTitles, StringList& fullFiles, const std::vector<std::string>& paths,
    const std::string& exeDir, const AddCallbacks& callbacks, const AddCalls& calls)
{
    AddReport report;
    // A copy cut short earlier would otherwise lie in the folder for good.
    removeCopyLeftovers(exeDir);
    const FilesToAdd candidates = filesToAdd(paths, callbacks.warn);
    report.skipped = candidates.skipped;
    const int total = int(candidates.midiFiles.size());

    const MidiFolders folders = midiFolders(exeDir);
    const std::string canonicalMidi = canonicalFolder(folders.own);
    TrackFolder folder(folders);
    ListedTracks listed(fullTitles, fullFiles, folder);
    CopyIn copyIn(fullTitles, fullFiles, folder, calls.copy);

    for (int done = 0; done < total; ++done) {
        if (callbacks.progress && !callbacks.progress(done, total)) {
            report.cancelled = true;
            break;
        }
        const std::string& path = candidates.midiFiles[std::size_t(done)];
        seq::ReadSong read;
        std::string error;
        if (!readForAdding(path, read, error)) {
            ++report.unreadable;
            if (callbacks.warn)
                callbacks.warn(error);
            continue;
        }

        const std::string ownName = fs::path(path).filename().string();
        const std::string name = listableName(ownName);
        const bool inside = name == ownName && !canonicalMidi.empty()
            && canonicalFolder(fs::path(path).parent_path().string()) == canonicalMidi;
        const std::string fileName = inside
            ? name
            : copyIn.place(
                name, std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));

        CatalogueTrack track { {}, fileName, read.lengthMillis, false };
        if (const std::string* title = listed.titleOf(fileName)) {
            track.title = *title;
            ++report.alreadyListed;
        } else {
            track.title = newTrackTitle(*read.file, fileName);
            track.added = true;
            fullTitles.add(track.title);
            fullFiles.add(track.fileName);
            listed.add(track.fileName, track.title);
            ++report.added;
        }
        report.tracks.push_back(std::move(track));
    }
    if (callbacks.progress && !report.cancelled)
        callbacks.progress(total, total);

    if (report.added > 0) {
        copyIn.flush();
        saveFullListWith(fullTitles, fullFiles, report.tracks, folders, calls.save);
    }
    copyIn.commit();
    // The composer's commands expect a list with entries to have one selected.
    if (fullTitles.itemIndex() < 0 && fullTitles.count() > 0)
        fullTitles.setItemIndex(0);
    return report;
}

} // namespace jukebox
