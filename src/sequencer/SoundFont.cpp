#include "sequencer/SoundFont.h"

#include <algorithm>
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

std::string findSoundFont(const std::string& midiFolder)
{
    if (!midiFolder.empty()) {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(midiFolder, ec), end; !ec && it != end; it.increment(ec)) {
            if (isSoundFontName(it->path()) && isFile(it->path()))
                found.push_back(it->path().string());
        }
        if (!found.empty())
            return *std::min_element(found.begin(), found.end());
    }
    for (const std::string& place : standardSoundFonts()) {
        if (isFile(place))
            return place;
    }
    return {};
}

} // namespace seq
