#pragma once
// Which instruments a song selects, known when it opens, so that their samples can be loaded before
// its first note instead of in the audio callback when the program change is played.

#include <compare>
#include <vector>

namespace smf {
struct MidiFile;
}

namespace seq {

/// One preset a song's channel selects, as the song asks for it: a drum channel's kit, or a melodic
/// channel's bank (bank select MSB) and program. The synthesizer maps it onto its SoundFont.
struct PresetUse {
    bool drums = false;
    int bank = 0;
    int program = 0;
    auto operator<=>(const PresetUse&) const = default;
};

struct PortSetup;

/// Every preset the song's notes play, each once, in the order it is first used: the program a
/// channel's note follows (its power-on preset before any program change), and the piano and drum
/// kit that a system-exclusive reset selects on every channel. Read as a port set up so plays it
/// (its system, its drum channels, the song's resets followed or not); the first form reads it as
/// the synthesizer has always played a song that names no system.
std::vector<PresetUse> presetsOf(const smf::MidiFile& song);
std::vector<PresetUse> presetsOf(const smf::MidiFile& song, const PortSetup& setup);

} // namespace seq
