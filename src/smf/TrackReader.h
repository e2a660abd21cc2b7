#pragma once
// Reads one track chunk event by event, forgiving what real files get wrong where the meaning is plain.

#include "ByteCursor.h"

#include <cstdint>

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

/// One track chunk, read an event at a time with a cursor of its own, so that several tracks can
/// be read side by side. Errors are SmfErrors whose reason starts "track chunk N: ".
class TrackReader {
public:
    /// The track chunk whose header starts at cursor.pos ("MTrk", checked by the caller).
    TrackReader(const ByteCursor& cursor, const TrackPlace& place);

    /// Reads the next event into e; its payload (payloadOffset, payloadSize) lies in the cursor's
    /// bytes. False, with e untouched, once the track has ended.
    bool next(Event& e);
    /// Where and when the track ended; valid once next() returned false.
    const TrackEnd& end() const { return end_; }
    /// The payload of an event this reader read.
    std::span<const std::uint8_t> payloadOf(const Event& e) const
    {
        return { c_.data(e.payloadOffset), e.payloadSize };
    }

private:
    void readEvent(Event& e);
    void channelMessage(Event& e, std::uint8_t status);
    void withPayload(Event& e, const char* kind, const char* lengthName);
    std::size_t afterEndOfTrack(std::size_t eventEnd) const;
    void finish(std::size_t nextChunk);

    ByteCursor c_;
    TrackPlace place_;
    std::size_t chunkStart_ = 0;
    std::uint64_t declaredEnd_ = 0;
    std::uint64_t tick_ = 0;
    std::size_t lastEventAt_ = 0;
    std::uint8_t running_ = 0;
    bool ended_ = false;
    TrackEnd end_;
};

} // namespace smf::detail
