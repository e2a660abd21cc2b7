#include "windows/Levelling.h"

#include "core/LoudnessMeasurer.h"
#include "core/ProgramPaths.h"
#include "services/SoundControl.h"
#include "windows/Globals.h"

#include <vector>

namespace jukebox {

void levelSongStart(const std::string& path)
{
    if (hasSound())
        sound().songStarting(path);
}

void measurePlayListAhead(const StringList& files, int current, bool playing)
{
    if (!hasSound())
        return;
    std::vector<std::string> names;
    for (const std::size_t index : songsAhead(std::size_t(files.count()), current, playing))
        names.push_back(files.item(int(index)));
    // The files are looked up on the measurer's thread: this one never waits for the disk.
    const MidiFolders folders = midiFolders(::ExeDir);
    sound().measureAhead(
        std::move(names), [folders](const std::string& name) { return findTrackFile(folders, name).path; });
}

} // namespace jukebox
