#pragma once
// How a sound module of a MIDI system picks what a port's channels play: which channels play drum
// kits, and which SoundFont bank a bank select asks for. The synthesizer keeps one per port, and a
// song is read through one to know its instruments before it plays. Not thread-safe: each owner's.

#include "sequencer/MidiSystem.h"
#include "sequencer/SongPresets.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace seq {

/// How a device sets up its port before a start: the system and the drum channels as they stand at
/// the position, and whether the song's own system messages may switch the system.
struct PortSetup {
    std::optional<MidiSystem> system; ///< none: leave the port as it is (the reset mode None)
    std::uint16_t drums = 1u << 9; ///< bit c: channel c plays drum kits
    bool followsSong = true; ///< the song's system-on and reset messages switch the system
    bool announce = false; ///< an outside module gets the system's reset message first
    bool operator==(const PortSetup&) const = default;
};

class SoundModule {
public:
    explicit SoundModule(MidiSystem system = MidiSystem::Untold) { reset(system); }

    MidiSystem system() const { return system_; }
    /// Power-on: the system's rules, drums on the tenth channel only, every bank select at 0.
    void reset(MidiSystem system);
    /// Takes a setup with a system (one without changes nothing but followsSong).
    void setUp(const PortSetup& setup);
    bool followsSong() const { return followsSong_; }

    /// A controller message: bank selects (0 and 32) are kept, and under XG and GM2 the MSB also
    /// makes the channel a drum or an instrument channel; other controllers change nothing here.
    void control(int channel, int number, int value);
    /// Takes a system-exclusive message (without F0): a reset (the song's system, when it follows
    /// the song), or a drum part of the system in force. Returns what the message is.
    SystemMessage sysex(std::span<const std::uint8_t> data);
    /// The same for a message already read.
    void take(const SystemMessage& message);

    bool drums(int channel) const { return (drums_ >> channel) & 1u; }
    std::uint16_t drumChannels() const { return drums_; }
    /// What a program change to `program` on the channel asks the SoundFont for now.
    PresetUse presetFor(int channel, int program) const;

private:
    MidiSystem system_ = MidiSystem::Untold;
    bool followsSong_ = true;
    std::uint16_t drums_ = 1u << 9;
    std::array<std::uint8_t, 16> msb_ {};
    std::array<std::uint8_t, 16> lsb_ {};
};

} // namespace seq
