#pragma once
// The tempo map: tick to time and back, as a value type.

#include <cstdint>
#include <vector>

namespace smf {

/// Time division of the header: ticks per quarter note, or SMPTE frames per second and ticks per frame.
struct Division {
    bool smpte = false;
    int ticksPerQuarter = 480;     ///< when !smpte
    double framesPerSecond = 0;    ///< when smpte: 24, 25, 29.97 (the -29 code) or 30
    int ticksPerFrame = 0;         ///< when smpte
};

class TempoMap {
public:
    TempoMap() = default;
    explicit TempoMap(Division division);

    /// Adds a tempo change (microseconds per quarter) at an absolute tick; ignored for SMPTE division.
    /// Changes may be added in any order.
    void addTempo(std::uint32_t tick, std::uint32_t microsPerQuarter);

    std::int64_t tickToMicros(std::uint32_t tick) const;
    /// The last tick at or before the given time.
    std::uint32_t microsToTick(std::int64_t micros) const;
    std::int64_t tickToMillis(std::uint32_t tick) const { return tickToMicros(tick) / 1000; }

    const Division& division() const { return division_; }

private:
    struct Segment {
        std::uint32_t tick;
        std::uint32_t microsPerQuarter;
        double micros; ///< time at tick
    };
    void rebuild();
    Division division_;
    std::vector<Segment> segments_; ///< sorted by tick; first at tick 0 (120 bpm by default)
};

} // namespace smf
