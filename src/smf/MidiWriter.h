#pragma once
// Writes Standard MIDI Files: the melody builder and the test fixtures use it.

#include <cstdint>
#include <span>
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
    /// Written exactly as given: a sysex or meta event must carry its own length. Bytes that start
    /// with a data byte lean on the running status before them (fixtures for odd real files).
    void raw(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes);
    /// A meta event (FF type length data) at tick.
    void meta(int track, std::uint32_t tick, int type, std::span<const std::uint8_t> data);
    /// A sysex event at tick: status F0 (data usually ends with F7) or F7 (an escape), length written here.
    void sysex(int track, std::uint32_t tick, std::span<const std::uint8_t> data, std::uint8_t status = 0xF0);
    /// Puts the end-of-track of a track at tick (default: its last event).
    void endOfTrack(int track, std::uint32_t tick);

    /// SMPTE division instead of ticks per quarter: framesPerSecond 24, 25, 29 (29.97 drop frame) or 30.
    void smpte(int framesPerSecond, int ticksPerFrame);

    /// The file's bytes; runningStatus drops repeated channel status bytes.
    std::vector<std::uint8_t> bytes(bool runningStatus = true) const;
    /// Writes bytes() to path; throws std::runtime_error naming the path on failure.
    void save(const std::string& path, bool runningStatus = true) const;

    /// Wraps SMF bytes in a RIFF RMID file (RIFF size RMID "data" size smf).
    static std::vector<std::uint8_t> rmid(std::span<const std::uint8_t> smf);
    /// Appends a variable-length quantity (7 bits a byte, high bit set on all but the last).
    static void appendVarLen(std::vector<std::uint8_t>& out, std::uint32_t value);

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
    void add(int track, std::uint32_t tick, std::vector<std::uint8_t> bytes);
    std::vector<std::uint8_t> trackBytes(const Track& track, bool runningStatus) const;

    int ticksPerQuarter_;
    int format_;
    std::uint16_t division_; ///< raw SMPTE division word; 0 for ticks per quarter
    std::uint32_t order_ = 0;
    std::vector<Track> tracks_;
};

} // namespace smf
