#pragma once
// A song's messages that set a sound module up (system-on and reset messages, drum parts), found
// once when it opens, so that a start anywhere in it sets the port up as the song has it there:
// the chase of channel messages replays no system-exclusive message. The driving thread's.

#include "sequencer/MidiSystem.h"
#include "sequencer/SoundModule.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace smf {
struct MidiFile;
}

namespace seq {

class SongSystem {
public:
    SongSystem() = default;
    explicit SongSystem(const smf::MidiFile& song);

    /// The system the song asks for (declaredSystem), if any.
    std::optional<MidiSystem> declared() const { return declared_; }
    /// How a start before event `next` sets the port up under the reset mode: the system in force
    /// there and the channels that play drums, after the song's messages before it.
    PortSetup setupAt(ResetMode mode, std::size_t next) const;

private:
    struct Mark {
        std::size_t event = 0;
        SystemMessage message;
    };
    std::optional<MidiSystem> declared_;
    std::vector<Mark> marks_;
};

} // namespace seq
