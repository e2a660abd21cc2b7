#pragma once
// The tempo map: tick to time and back, as a value type.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace smf {

/// Time division of the header: ticks per quarter note, or SMPTE frames per second and ticks per frame.
struct Division {
    bool smpte = false;
    int ticksPerQuarter = 480; ///< when !smpte
    double framesPerSecond = 0; ///< when smpte: 24, 25, 29.97 (the -29 code) or 30
    int ticksPerFrame = 0; ///< when smpte
};

class TempoMap {
public:
    TempoMap() = default;
    explicit TempoMap(Division division);

    /// Adds a tempo change (microseconds per quarter) at an absolute tick; ignored for SMPTE division.
    /// Changes may be added in any order (in time order each costs O(1)); at one tick the last added holds.
    void addTempo(std::uint32_t tick, std::uint32_t microsPerQuarter);

    std::int64_t tickToMicros(std::uint32_t tick) const;
    /// As tickToMicros, searching on from the segment `hint` holds (and updating it): for ticks in
    /// rising order, as when timing a whole song, each lookup is O(1).
    std::int64_t tickToMicros(std::uint32_t tick, std::size_t& hint) const;
    /// The last tick at or before the given time.
    std::uint32_t microsToTick(std::int64_t micros) const;
    std::int64_t tickToMillis(std::uint32_t tick) const { return tickToMicros(tick) / 1000; }

    const Division& division() const { return division_; }

private:
    struct Change {
        std::uint32_t tick;
        std::uint32_t microsPerQuarter;
    };
    struct Segment {
        std::uint32_t tick;
        std::uint32_t microsPerQuarter;
        /// Time at tick times ticks per quarter, kept exact so that no rounding builds up over a song.
        std::int64_t scaledMicros;
    };
    void rebuild();
    void extend(const Change& change);
    std::int64_t smpteMicros(std::uint32_t tick) const;
    std::uint32_t smpteTick(std::int64_t micros) const;

    Division division_;
    std::vector<Change> changes_; ///< by tick; at one tick the change added last holds
    std::vector<Segment> segments_ { { 0, 500000,
        0 } }; ///< sorted by tick; first at tick 0 (120 bpm by default)
};

} // namespace smf
