#pragma once
// Where a song loops, as the files of games and sound modules mark it: a controller 111 (from there
// to the end), the markers "loopStart" and "loopEnd", or the controllers 116 (start, with a count)
// and 117 (end). Only read here; whether and how often the loop plays is the player's choice.

#include "smf/MidiFile.h"

#include <cstdint>
#include <optional>

namespace smf {

/// A loop shorter than this is no loop a listener hears as music (it can only come from a damaged
/// or odd file): it is not taken, and a player never jumps thousands of times a second.
inline constexpr std::int64_t kMinLoopMicros = 100'000;

struct LoopPoints {
    /// How the file marks its loop.
    enum class Mark { Controller111, Markers, Controllers116And117 };
    Mark mark = Mark::Controller111;
    /// The loop's body is the events from startMicros (included) to endMicros (excluded).
    std::int64_t startMicros = 0;
    std::int64_t endMicros = 0;
    /// The passes controller 116 asks for (its value); 0 when it says "for ever" or for other marks.
    int count = 0;

    bool operator==(const LoopPoints&) const = default;
};

/// The song's loop. The markers are taken before the controllers 116/117, and those before a
/// controller 111; of each kind the first start counts and the first end after it. An end with no
/// start before it loops from the song's start; a start with no end after it loops to the song's
/// end. A kind whose loop is shorter than kMinLoopMicros is passed over. None when no kind marks one.
std::optional<LoopPoints> findLoop(const MidiFile& file);

} // namespace smf
