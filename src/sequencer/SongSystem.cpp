/*
 * Picks out a song's recognised system-exclusive messages once, with their event indices, so that
 * setupAt can replay those before a position through a fresh SoundModule and return the port setup
 * that results.
 */
#include "sequencer/SongSystem.h"

#include "smf/MidiFile.h"

namespace seq {

SongSystem::SongSystem(const smf::MidiFile& song)
    : declared_(declaredSystem(song))
{
    std::size_t i = 0;
    for (auto it = song.events.begin(); it != song.events.end(); ++it, ++i) {
        if (it->status != 0xF0)
            continue;
        const SystemMessage m = readSystemMessage(song.payloadOf(*it));
        if (m.kind != SystemMessage::Kind::Other)
            marks_.push_back({ i, m });
    }
}

PortSetup SongSystem::setupAt(ResetMode mode, std::size_t next) const
{
    PortSetup setup;
    if (mode == ResetMode::None)
        return setup;
    setup.followsSong = mode == ResetMode::FromSong;
    SoundModule module(forcedSystem(mode).value_or(declared_.value_or(MidiSystem::Untold)));
    module.setUp({ module.system(), module.drumChannels(), setup.followsSong, false });
    for (const Mark& mark : marks_) {
        // Marks were gathered in event order, so the first one at or past `next` ends the replay.
        if (mark.event >= next)
            break;
        module.take(mark.message);
    }
    setup.system = module.system();
    setup.drums = module.drumChannels();
    return setup;
}

} // namespace seq
