#pragma once
// The names General MIDI gives the programs, as a mixer shows what a channel plays.

#include <string_view>

namespace jukebox {

/// The General MIDI name of program 0-127 ("Acoustic Grand Piano"); on the drum channel (channel
/// 9 counted from 0) the drum kit's name ("Standard Kit"). Out-of-range programs name nothing.
std::string_view instrumentName(int channel, int program);

} // namespace jukebox
