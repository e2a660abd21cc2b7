#pragma once
// Writes Standard MIDI Files: the melody builder and the test fixtures use it.

#include <cstdint>
#include <string>
#include <vector>

namespace smf {

/// Builds a format 0 or 1 file track by track, events at absolute ticks (sorted on write, stable).
class MidiWriter {
public:
    explicit MidiWriter(int ticksPerQuarter = 480, int format = 1);

    /// Starts a new track and returns its index.
    int addTrack();
    void tempo(int track, std::uint32_t tick, std::uint32_t microsPerQuarter);
    void trackName(int track, const std::string& name);
    void program(int track, std::uint32_t tick, int channel, int program);
    void controller(int track, std::uint32_t tick, int channel, int controller, int value);
    void pitchBend(int track, std::uint32_t tick, int channel, int value14bit);
    /// Note on at tick, note off (velocity 0 note on is NOT used; a real 0x80) at tick + duration.
    void note(int track, std::uint32_t tick, int channel, int key, int velocity, std::uint32_t duration);
    /// Any raw event bytes (channel, sysex F0 ... with its length written, or meta) at tick.
    void raw(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes);
    /// Puts the end-of-track of a track at tick (default: its last event).
    void endOfTrack(int track, std::uint32_t tick);

    /// The file's bytes; runningStatus drops repeated channel status bytes.
    std::vector<std::uint8_t> bytes(bool runningStatus = true) const;
    /// Writes bytes() to path; throws std::runtime_error naming the path on failure.
    void save(const std::string& path, bool runningStatus = true) const;

private:
    struct Item {
        std::uint32_t tick;
        std::uint32_t order;
        std::vector<std::uint8_t> bytes;
    };
    struct Track {
        std::vector<Item> items;
        std::int64_t endTick = -1;
    };
    int ticksPerQuarter_;
    int format_;
    std::uint32_t order_ = 0;
    std::vector<Track> tracks_;
};

} // namespace smf
