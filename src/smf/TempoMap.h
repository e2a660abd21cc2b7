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

/// Ticks are 64-bit: a song's deltas may add up far past 2^32. Times are microseconds; a time past
/// what 64 bits of microseconds hold reads as the largest value (the reader refuses such songs).
class TempoMap {
public:
    TempoMap() = default;
    explicit TempoMap(Division division);

    /// Adds a tempo change (microseconds per quarter) at an absolute tick; ignored for SMPTE division.
    /// Changes may be added in any order (in time order each costs O(1)); at one tick the last added holds.
    void addTempo(std::uint64_t tick, std::uint32_t microsPerQuarter);

    /// Makes room for this many changes in time order, so that adding them allocates nothing more.
    void reserve(std::size_t changes) { segments_.reserve(changes + 1); }

    std::int64_t tickToMicros(std::uint64_t tick) const;
    /// As tickToMicros, searching on from the segment `hint` holds (and updating it): for ticks in
    /// rising order, as when timing a whole song, each lookup is O(1).
    std::int64_t tickToMicros(std::uint64_t tick, std::size_t& hint) const;
    /// The last tick at or before the given time (the largest tick when time stands still there).
    std::uint64_t microsToTick(std::int64_t micros) const;
    std::int64_t tickToMillis(std::uint64_t tick) const { return tickToMicros(tick) / 1000; }

    const Division& division() const { return division_; }

private:
    /// From its tick on, one tempo holds. Its time is kept exact, as whole microseconds and the
    /// remainder in ticks-per-quarter parts, so that no rounding builds up over a song.
    struct Segment {
        std::uint64_t tick;
        std::int64_t micros;
        std::uint32_t remainder; ///< 0 <= remainder < ticks per quarter
        std::uint32_t microsPerQuarter;
    };
    int ticksPerQuarter() const;
    __int128 scaled(const Segment& s) const;
    std::int64_t microsAt(const Segment& s, std::uint64_t tick) const;
    void retime(std::size_t from);
    std::int64_t smpteMicros(std::uint64_t tick) const;
    std::uint64_t smpteTick(std::int64_t micros) const;

    Division division_;
    std::vector<Segment> segments_ { { 0, 0, 0, 500000 } }; ///< by tick; first at tick 0 (120 bpm by default)
};

} // namespace smf
