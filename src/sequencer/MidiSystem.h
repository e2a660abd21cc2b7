#pragma once
// The sound-module standards a MIDI file may be written for (General MIDI, GM2, Roland GS, Yamaha
// XG): the messages that switch a module to one, and what the user may choose to reset it to
// before each song. No threads of its own; any thread may call it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace smf {
struct MidiFile;
}

namespace seq {

/// How a channel's bank select and drum parts are read.
enum class MidiSystem {
    /// The song names none: bank select MSB picks the SoundFont's bank where it has the
    /// instrument, the tenth channel plays drums (how the synthesizer has always played a song).
    Untold,
    GeneralMidi, ///< General MIDI: no banks; the tenth channel plays drums
    Gm2, ///< GM2: MSB 120 drums, 121 an instrument of bank LSB
    Gs, ///< Roland GS: MSB picks the variation; drum parts set by SysEx ("use for rhythm part")
    Xg, ///< Yamaha XG: MSB 127 (from 120) drums, LSB picks the variation; drum parts by SysEx too
};

/// The setting "Reset before each song".
enum class ResetMode {
    FromSong, ///< "From the song": the song's own system-on or reset message decides, else Untold
    GeneralMidi, ///< "General MIDI"
    Gm2, ///< "GM2"
    Gs, ///< "GS"
    Xg, ///< "XG"
    None, ///< "None": nothing is reset; the song's messages act as they come
};

/// What one system-exclusive message (without F0, with or without the closing F7) does.
struct SystemMessage {
    enum class Kind {
        Other, ///< anything else: left to the synthesizer
        Reset, ///< a system-on or reset to `system`
        DrumPart, ///< a GS "use for rhythm part" or an XG part mode: `channel` plays drums or not
    };
    Kind kind = Kind::Other;
    MidiSystem system = MidiSystem::Untold; ///< Reset: the system; DrumPart: GS or XG
    int channel = 0; ///< DrumPart: 0-15
    bool drums = false; ///< DrumPart
};
SystemMessage readSystemMessage(std::span<const std::uint8_t> data);

/// The reset message of a system as an outside module takes it (without F0 and F7): GM System On,
/// GM2 System On, GS Reset, XG System On. Untold: GM System On.
std::span<const std::uint8_t> resetMessage(MidiSystem system);

/// The system a song asks for: of its system-on and reset messages, the last one before its first
/// note (GS and XG songs often send GM System On first), else its first; none when it has none.
std::optional<MidiSystem> declaredSystem(const smf::MidiFile& song);

/// The system a reset mode imposes on every song; none for FromSong and None.
std::optional<MidiSystem> forcedSystem(ResetMode mode);

/// The names of the reset modes on the command line and in the settings file ("auto", "gm", "gm2",
/// "gs", "xg", "none"), and back; none for a name that is not one.
std::string_view resetModeName(ResetMode mode);
std::optional<ResetMode> resetModeNamed(std::string_view name);

} // namespace seq
