#pragma once
// A melody as the builder understands it: parts of timed notes plus the song-wide tempo changes,
// everything already expanded (repeats unrolled, phrases inserted) and in ticks.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace melody {

/// Bad melody text. what() reads "name:line: reason", so an editor can jump to the spot.
class ParseError : public std::runtime_error {
public:
    ParseError(const std::string& file, int line, const std::string& reason);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    int line_;
    std::string reason_;
};

/// One sounding note (or one key of a chord).
struct Note {
    std::uint32_t tick = 0;
    std::uint32_t duration = 0; ///< sounding length in ticks, at least 1
    int key = 60; ///< MIDI key 0-127
    int velocity = 90; ///< 1-127
};

/// One instrument on one channel; becomes one track of the file.
struct Part {
    std::string name;
    int channel = 1; ///< 1-16 as musicians count; 10 is the GM drum channel
    int program = 1; ///< GM program 1-128 as printed in the GM list
    int volume = 100; ///< controller 7
    int pan = 64; ///< controller 10, 64 is the centre
    int reverb = 40; ///< controller 91
    int chorus = 0; ///< controller 93
    std::vector<Note> notes;
    std::uint32_t endTick = 0; ///< where the part's last note or rest ends
};

/// A tempo change in quarter notes per minute at a tick.
struct TempoChange {
    std::uint32_t tick = 0;
    double bpm = 120;
};

/// A whole melody, ready to be written as a MIDI file.
struct Melody {
    std::string title;
    int ticksPerQuarter = 480;
    int beatsPerBar = 4; ///< time signature numerator
    int beatUnit = 4; ///< time signature denominator (a power of two)
    std::vector<TempoChange> tempos; ///< sorted by tick, the first at tick 0
    std::vector<Part> parts;

    /// The tick at which the last part ends.
    std::uint32_t endTick() const;
};

/// Parses melody text; `name` is used in error texts. Throws ParseError.
Melody parseMelody(std::string_view text, const std::string& name);
/// Reads and parses the file at path; ParseError (line 0) when it cannot be read.
Melody readMelodyFile(const std::string& path);

} // namespace melody
