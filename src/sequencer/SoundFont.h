#pragma once
// Which SoundFont the synthesizer loads: the MIDI folder's own first, then the system's, each tried
// in turn until one loads.

#include <functional>
#include <string>
#include <vector>

namespace seq {

/// The system's standard places for a General MIDI SoundFont, in the order they are tried.
const std::vector<std::string>& standardSoundFonts();

/// The SoundFonts to try, in order: the .sf2 and .sf3 files of midiFolder (by name, ignoring the
/// case of the extension) but those named as a song there (songSoundFont), then the standard
/// SoundFonts that exist.
std::vector<std::string> soundFontCandidates(const std::string& midiFolder);

/// The same with a SoundFont the user chose (empty: none) first, as the player tries them.
std::vector<std::string> soundFontCandidates(const std::string& midiFolder, const std::string& chosen);

/// The first of soundFontCandidates(midiFolder); empty when there is none.
std::string findSoundFont(const std::string& midiFolder);

/// The SoundFont a song brings: a .sf2 or .sf3 file beside it with its name but for the extension,
/// ignoring case ("song.mid" and "Song.SF2"), the first by name; empty when there is none.
std::string songSoundFont(const std::string& songPath);

/// The SoundFont that loaded, and what the user is to be told about the way there.
struct SoundFontChoice {
    std::string path; ///< empty when none loaded
    std::string notice; ///< empty, or one sentence naming each that failed and the one that plays
};

/// Tries the candidates in order with load, which throws std::exception for one it cannot load,
/// until one loads.
SoundFontChoice loadFirstSoundFont(
    const std::vector<std::string>& candidates, const std::function<void(const std::string&)>& load);

} // namespace seq
