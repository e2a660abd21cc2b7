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

    bool isSoundFontName(const fs::path& p)
    {
        std::string ext = p.extension().string();
        std::transform(
            ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return ext == ".sf2" || ext == ".sf3";
    }

    bool isFile(const fs::path& p)
    {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    }

} // namespace

std::vector<std::string> soundFontCandidates(const std::string& midiFolder)
{
    std::vector<std::string> candidates;
    if (!midiFolder.empty()) {
        std::error_code ec;
        for (fs::directory_iterator it(midiFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (isSoundFontName(it->path()) && isFile(it->path()))
                candidates.push_back(it->path().string());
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
    if (!chosen.empty())
        candidates.insert(candidates.begin(), chosen);
    return candidates;
}

std::string findSoundFont(const std::string& midiFolder)
{
    const std::vector<std::string> candidates = soundFontCandidates(midiFolder);
    return candidates.empty() ? std::string() : candidates.front();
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
    if (failed.empty())
        return choice;
    std::string names;
    for (std::size_t i = 0; i < failed.size(); ++i)
        names += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + failed[i];
    choice.notice
        = std::string("FluidSynth cannot load the SoundFont") + (failed.size() > 1 ? "s " : " ") + names;
    if (!choice.path.empty())
        choice.notice += "; " + choice.path + " plays instead.";
    return choice;
}

} // namespace seq
