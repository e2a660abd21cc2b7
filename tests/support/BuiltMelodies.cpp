/*
 * Joins folder and file names into paths without checking that the files exist; an environment
 * variable that is set but empty counts as unset, and the compiled-in program folder is used.
 */
#include "support/BuiltMelodies.h"

#include "core/DefaultList.h"

#include <cstdlib>

namespace jukebox::test {

std::string builtMidiFolder()
{
    const char* dir = std::getenv("JUKEBOX_PROGRAM_DIR");
    return std::string(dir && *dir ? dir : JUKEBOX_BUILT_PROGRAM_DIR) + "/MIDI/";
}

std::string builtMelody(const std::string& fileName)
{
    return builtMidiFolder() + fileName;
}

std::vector<std::string> builtInMelodies()
{
    std::vector<std::string> files;
    for (const DefaultTrack& track : defaultTracks())
        files.push_back(builtMelody(std::string(track.fileName)));
    return files;
}

} // namespace jukebox::test
