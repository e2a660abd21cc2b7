/*
 * Builds the ordered list of SoundFont paths to try and finds the first that loads. The folder
 * scans compare names in lower case and sort what they find, because directory order is
 * unspecified. A candidate is only a path: whether it loads shows when loadFirstSoundFont hands it
 * to the caller's load function, which throws to pass to the next.
 */
#include "sequencer/SoundFont.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace seq {

namespace fs = std::filesystem;

const std::vector<std::string>& standardSoundFonts()
{
    static const std::vector<std::string> places = {
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    return places;
}

namespace {

    std::string lowered(std::string text)
    {
        // tolower is undefined for negative values other than EOF, so each char goes in as an
        // unsigned char.
        std::transform(
            text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    }

    bool isSoundFontName(const fs::path& p)
    {
        const std::string ext = lowered(p.extension().string());
        return ext == ".sf2" || ext == ".sf3";
    }

    bool isFile(const fs::path& p)
    {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    }

    bool isSongName(const fs::path& p)
    {
        const std::string ext = lowered(p.extension().string());
        return ext == ".mid" || ext == ".midi" || ext == ".kar" || ext == ".rmi" || ext == ".smf";
    }

} // namespace

std::vector<std::string> soundFontCandidates(const std::string& midiFolder)
{
    std::vector<std::string> candidates;
    if (!midiFolder.empty()) {
        // A SoundFont named as a song of the folder is that song's own, not the folder's.
        std::vector<std::string> fonts, songs;
        std::error_code ec;
        // With the error code a folder that cannot be opened gives no entries instead of throwing.
        for (fs::directory_iterator it(midiFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (isSoundFontName(it->path()) && isFile(it->path()))
                fonts.push_back(it->path().string());
            else if (isSongName(it->path()))
                songs.push_back(lowered(it->path().stem().string()));
        }
        // Compared only after the whole scan, since a song may be listed after its SoundFont. With
        // song.mid, Song.SF2 and piano.sf2 in the folder, only piano.sf2 stays.
        for (const std::string& font : fonts) {
            if (std::find(songs.begin(), songs.end(), lowered(fs::path(font).stem().string())) == songs.end())
                candidates.push_back(font);
        }
        std::sort(candidates.begin(), candidates.end());
    }
    for (const std::string& place : standardSoundFonts()) {
        if (isFile(place))
            candidates.push_back(place);
    }
    return candidates;
}

std::vector<std::string> soundFontCandidates(const std::string& midiFolder, const std::string& chosen)
{
    std::vector<std::string> candidates = soundFontCandidates(midiFolder);
    // Not checked for existence, unlike the standard places: a missing file is left for the load
    // to refuse, so its name can reach the notice.
    if (!chosen.empty())
        candidates.insert(candidates.begin(), chosen);
    return candidates;
}

std::string findSoundFont(const std::string& midiFolder)
{
    const std::vector<std::string> candidates = soundFontCandidates(midiFolder);
    return candidates.empty() ? std::string() : candidates.front();
}

std::string songSoundFont(const std::string& songPath)
{
    const fs::path song(songPath);
    const std::string stem = lowered(song.stem().string());
    // A bare file name has an empty parent path, which cannot be opened as a folder.
    const fs::path folder = song.parent_path().empty() ? fs::path(".") : song.parent_path();
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (isSoundFontName(p) && lowered(p.stem().string()) == stem && isFile(p))
            found.push_back(p.string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

SoundFontChoice loadFirstSoundFont(
    const std::vector<std::string>& candidates, const std::function<void(const std::string&)>& load)
{
    SoundFontChoice choice;
    std::vector<std::string> failed;
    for (const std::string& candidate : candidates) {
        try {
            load(candidate);
            choice.path = candidate;
            break;
        } catch (const std::exception&) {
            failed.push_back(candidate);
        }
    }
    // Nothing failed: the first candidate loaded, or there were none and the path is empty too.
    if (failed.empty())
        return choice;
    std::string names;
    // Three failures a, b and c read "a, b and c"; two read "a and b".
    for (std::size_t i = 0; i < failed.size(); ++i)
        names += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + failed[i];
    choice.notice
        = std::string("FluidSynth cannot load the SoundFont") + (failed.size() > 1 ? "s " : " ") + names;
    // Without a path the sentence stays open, for the caller to add what happens instead.
    if (!choice.path.empty())
        choice.notice += "; " + choice.path + " plays instead.";
    return choice;
}

} // namespace seq
