#pragma once
// Which SoundFont the synthesizer loads.

#include <string>
#include <vector>

namespace seq {

/// The system's standard places for a General MIDI SoundFont, in the order they are tried.
const std::vector<std::string>& standardSoundFonts();

/// The first .sf2 or .sf3 file (by name, ignoring case of the extension) in midiFolder, else the
/// first standard SoundFont that exists; empty when there is none.
std::string findSoundFont(const std::string& midiFolder);

} // namespace seq
