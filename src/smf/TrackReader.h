#pragma once
// Reads one track chunk into events, forgiving what real files get wrong where the meaning is plain.

#include "ByteCursor.h"

#include <cstdint>
#include <vector>

namespace smf::detail {

struct TrackPlace {
    int index = 0; ///< 0-based track number
    bool lastAnnounced = false; ///< the header announces no track after this one
    std::uint64_t tickOffset = 0; ///< added to every tick (format 2 plays tracks one after another)
};

struct TrackEnd {
    std::uint64_t endTick = 0; ///< its end-of-track, or its last event when it has none
    std::size_t nextChunk = 0; ///< where the next chunk starts
    std::size_t lastEventAt = 0; ///< where its last event starts (the chunk's start when it has none)
};

/// Reads the track chunk whose header starts at cursor.pos, appending to events and payload.
TrackEnd readTrack(ByteCursor& cursor, const TrackPlace& place, std::vector<Event>& events,
    std::vector<std::uint8_t>& payload);

} // namespace smf::detail
