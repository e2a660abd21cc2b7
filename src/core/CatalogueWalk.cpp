/*
 * Picks MIDI files by their names alone, without opening them. filesToAdd takes a file given
 * directly as it stands and hands a folder to addFolder, which walks the whole tree below it.
 * unlistedMidiFiles reads only the top level of the MIDI folders and leaves out what the full list
 * holds. Both rely on isMidiFileName, so they agree on what counts.
 */
#include "core/CatalogueWalk.h"

#include "core/CopyIn.h"
#include "core/FullListMerge.h"
#include "core/ProgramPaths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace jukebox {

namespace fs = std::filesystem;

namespace {

    std::string fileNameOf(const std::string& path)
    {
        return fs::path(path).filename().string();
    }

    void addFolder(
        const std::string& folder, FilesToAdd& out, const std::function<void(const std::string&)>& warn)
    {
        std::vector<std::string> files;
        std::error_code error;
        // Links to folders are not followed, as that option is not set, so a link back to a parent
        // cannot make the walk endless.
        const auto options = fs::directory_options::skip_permission_denied;
        fs::recursive_directory_iterator it(folder, options, error), end;
        // An error ends the walk, but the files found before it are still sorted and added below.
        for (; !error && it != end; it.increment(error)) {
            std::error_code ignored;
            if (it->is_regular_file(ignored))
                files.push_back(it->path().string());
        }
        if (error && warn)
            warn("Cannot read the folder " + folder + ": " + error.message());
        std::sort(files.begin(), files.end());
        for (std::string& file : files) {
            if (isMidiFileName(fileNameOf(file)))
                out.midiFiles.push_back(std::move(file));
            else
                ++out.skipped;
        }
    }

} // namespace

bool isMidiFileName(const std::string& name)
{
    // The last dot decides: "a.b.MID" gives "mid", while ".mid" is a name without an extension.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string extension = asciiLower(name.substr(dot + 1));
    return extension == "mid" || extension == "midi" || extension == "kar" || extension == "smf"
        || extension == "rmi";
}

FilesToAdd filesToAdd(
    const std::vector<std::string>& paths, const std::function<void(const std::string&)>& warn)
{
    FilesToAdd out;
    for (const std::string& path : paths) {
        // A path that does not exist is no directory either, so it goes by its name: a missing
        // "x.mid" is still handed on.
        std::error_code error;
        if (fs::is_directory(path, error))
            addFolder(path, out, warn);
        else if (isMidiFileName(fileNameOf(path)))
            out.midiFiles.push_back(path);
        else
            ++out.skipped;
    }
    return out;
}

std::vector<std::string> unlistedMidiFiles(const StringList& fullFiles, const std::string& exeDir)
{
    const MidiFolders folders = midiFolders(exeDir);
    TrackFolder folder(folders);
    // Blank titles, one for each listed file: only whether a name is listed matters here.
    const MemoryStringList noTitles(std::vector<std::string>(std::size_t(fullFiles.count())));
    ListedTracks listed(noTitles, fullFiles, folder);
    std::vector<std::string> unlisted;
    std::vector<std::string> folderPaths { folders.own };
    if (folders.separate())
        folderPaths.push_back(folders.program);
    for (const std::string& folderPath : folderPaths) {
        // A folder that cannot be read ends its own loop quietly; the next one is still tried.
        std::error_code error;
        for (fs::directory_iterator it(folderPath, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code ignored;
            // A name no list file can hold is listed, once added, as its copy under one it can.
            if (isMidiFileName(name) && it->is_regular_file(ignored) && !listed.titleOf(name)
                && !listed.titleOf(listableName(name)))
                unlisted.push_back(it->path().string());
        }
    }
    std::sort(unlisted.begin(), unlisted.end());
    return unlisted;
}

} // namespace jukebox
