#pragma once
// The names General MIDI gives the programs, as a mixer shows what a channel plays.

#include "sequencer/SongPresets.h"

#include <string>
#include <string_view>

namespace jukebox {

/// The General MIDI name of program 0-127 ("Acoustic Grand Piano"); on the drum channel (channel
/// 9 counted from 0) the drum kit's name ("Standard Kit"). Out-of-range programs name nothing.
std::string_view instrumentName(int channel, int program);

/// What a mixer shows a channel plays (use: as the song's MIDI system reads it): the General MIDI
/// name of a bank-0 instrument or of the tenth channel's kit; else the name the SoundFont gives the
/// preset with its bank ("12 String Guitar (bank 8)") or as drums ("Standard (drums)"), the General
/// MIDI name when the SoundFont has none (a missing variation plays the General MIDI instrument).
std::string shownInstrument(int channel, const seq::PresetUse& use, std::string_view soundFontName);

} // namespace jukebox
