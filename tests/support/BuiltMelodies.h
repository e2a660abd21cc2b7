#pragma once
// The ten built-in melodies as the build writes them into the program folder's MIDI folder.

#include <string>
#include <vector>

namespace jukebox::test {

/// The build's MIDI folder, ending in '/': under JUKEBOX_PROGRAM_DIR when CTest sets it, else under the
/// program folder this build writes, so a test program run by hand from any folder finds them too.
std::string builtMidiFolder();

/// The path of one built-in melody, such as "turkish.mid".
std::string builtMelody(const std::string& fileName);

/// All ten, in the built-in list's order.
std::vector<std::string> builtInMelodies();

} // namespace jukebox::test
